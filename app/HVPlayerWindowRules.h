#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

// The player window's decisions that need no window: label texts, row choice, scales and
// thresholds. Each is a plain function of its inputs.
namespace hvplayer {

// --- now-playing labels ---

struct NowPlayingSource {
    std::string playingPath;   // the player's file (the sheet for a CUE track)
    bool isCue = false;
    bool isISODSD = false;
    std::uint64_t isoCurIndex = 0;  // 0-based
    std::uint64_t isoTrackCount = 0;
    bool isDSDFormat = false;
};

struct NowPlayingLabels {
    std::string title, titleTip;
    std::string artist, artistTip;
    std::string formatLine;
    std::string artworkTip;
    std::string genre;
    // For the playing file's own playlist row: the artist without the album beside it (the
    // title's part before "-" when the tags name none), and the album and track tags.
    std::string entryArtist;
    std::optional<std::string> album, track;
    // The tags named an artist, a title: otherwise the texts above stand in for them.
    bool artistTagged = false, titleTagged = false;
};

// Labels from the tag dictionary (keys matched without regard to case; null = no tags).
NowPlayingLabels deriveNowPlaying(const nlohmann::json& metaDic, const NowPlayingSource& source);

// "%02ld:%02ld / %02ld:%02ld" of whole minutes and seconds of both values.
std::string positionText(double position, double duration);
// "%02ld:%02ld" of the value.
std::string minutesSeconds(double seconds);

// --- next and previous rows ---

struct RowState {
    std::int64_t playingIndex = -1;
    std::vector<std::int64_t> playedIndexArray;  // oldest first
};

enum class NextRow { Play, ListDone };

// Steps playingIndex forward by repeat mode (0 all, 1 one, 2 none, 3 list once) and shuffle.
// ListDone: repeat mode 3 went past the end (playingIndex is then reset to 0 by the caller's
// indexReset). Shuffle draws, with the generator, a row not yet in the history (a full history
// starts a new cycle), never the current row while another one is left.
NextRow nextRow(RowState& rows, std::size_t count, int repeatMode, bool shuffle, std::mt19937& random);
// Steps playingIndex back (shuffle walks the history back).
void prevRow(RowState& rows, std::size_t count, bool shuffle);
// The playing row joins the history; a history as long as the list starts again.
void insertPlayed(RowState& rows, std::size_t count);

// --- the outcome of an open ---

// How an open of the road ends: the file plays, the decoder or the road refused it, it is gone,
// it opened and does not decode, it was a playlist file handed to the importer (its rows are
// added, nothing plays), or an image's tracks are being extracted (the end of the extraction
// settles it). Every outcome but Playing and Extracting ends the open without playing.
enum class OpenOutcome { Playing, Refused, Missing, Broken, HandedOff, Extracting };
// The open goes on, or plays: nothing is to step over it.
inline bool openGoesOn(OpenOutcome outcome)
{
    return outcome == OpenOutcome::Playing || outcome == OpenOutcome::Extracting;
}
// The road took the request (it plays, extracts or handed the file to the importer): nothing
// failed to be said.
inline bool openTaken(OpenOutcome outcome)
{
    return openGoesOn(outcome) || outcome == OpenOutcome::HandedOff;
}
enum class NextStep { Stay, Step, Stop };

// Missing files met in a row after which the list stops stepping: a disk that is not mounted
// makes whole albums missing, and the rows after them are rarely elsewhere.
inline constexpr std::size_t kMissingRowsInARow = 100;

// After a failed open: Step (to the next or previous row) while the failed file is the row the
// list reached, the window runs, the row is not to be repeated, fewer rows than the list holds
// failed in a row and fewer than kMissingRowsInARow files were missing in a row; Stop otherwise.
NextStep afterFailedOpen(bool rowOfTheList, bool stopped, int repeatMode, std::size_t failuresInARow,
                         std::size_t missingInARow, std::size_t count);

// --- cross-fade ---

struct CrossFadeInput {
    int crossFade = 0;          // hvCrossFadeOut
    double duration = 0;        // mDurationTime
    long secs = 0;              // position in whole seconds
    bool dacMode = false;
    bool isCue = false;
    bool isAudioCD = false;
    int repeatMode = 0;
    std::int64_t playingIndex = -1;
    std::size_t count = 0;
};
// Every condition but the row choice itself.
bool crossFadeDue(const CrossFadeInput& in);

// --- SACD track cache ---

// Whether the extracted tracks can be played again: the stored digest equals the image's and
// every track file 01.dff … NN.dff is present.
bool sacdCacheReusable(const std::optional<std::string>& storedDigest, const std::string& digest,
                       std::uint64_t trackCount, const std::string& trackFolder);
// "<folder>/NN.dff" of the 1-based track number.
std::string sacdTrackPath(const std::string& trackFolder, std::uint64_t trackNumber);

// --- level meter and volume ---

// The meter's scale factor c.
float levelMeterScale(bool dacMode, bool dsdSource, bool eqMode, float preDB, float preGain);
// Mode after a press of the level button: 0 → 1 → 2 → 0, anything else → 0.
std::uint64_t nextLevelMeterMode(std::uint64_t mode);
// One volume step up (+1) or down (-1), clamped to 0 … 1 in single precision.
float volumeStep(float volume, int direction);
// "%d" of the volume × 100, truncated.
std::string volumeLabel(float volume);

// The device chosen by name: the last entry whose "deviceName" equals the name.
struct DeviceChoice {
    bool matched = false;
    std::uint32_t deviceID = 0;
    std::string deviceUID;
    bool hasUSBDevice = false;  // some entry is a USB device
};
DeviceChoice chooseOutputDevice(const std::vector<nlohmann::json>& devices, const std::string& name);

// Output format texts: bit label, rate label ("%ldhz": the rate the file plays at), level-meter
// factor.
struct OutFormat {
    std::string bits;
    std::string rate;
    float preDB = 1;
};
OutFormat outFormat(bool dacMode, bool dsdSource, std::int64_t playedRate);

// Upper-cased extension of the path's last component ("" when it has none).
std::string upperExtension(const std::string& path);
std::string lastPathComponent(const std::string& path);

} // namespace hvplayer
