#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Reads a CUE sheet into the album's title, performer and file name and one CueTrackEntry per
// track. Every keyword (TRACK, INDEX, FILE, TITLE, PERFORMER, in any case) counts only at the
// start of a line after any white space (none, spaces or tabs), so a title holding "FILE " or
// "TRACK " is just text; a keyword's value is the first quoted text on its line.
//
// A track plays from the FILE in force at its INDEX 01. When its INDEX 00 lies in an earlier
// file (the next FILE line stands between INDEX 00 and INDEX 01), that pregap is the end of the
// earlier file and so belongs to the track before.
//
// A sheet with a UTF-16 byte-order mark (either order) is read as UTF-16; any other as
// undeclared text (platform::text::readUndeclaredText, a leading UTF-8 byte-order mark dropped),
// the reading whose FILE names exist in the sheet's folder winning over the others. A file
// larger than kMaxSheetBytes, UTF-16 that does not convert and text holding a zero byte are
// unreadable sheets.
//
// Start positions are kept exactly: CueTrackEntry::frames holds the INDEX 01 position in CD
// frames (75 a second) and CueTrackEntry::index the same as double seconds (frames / 75), exact
// to the sample at any rate. Read them with startFrames / startSample / endFrames below.
class HVCueParser {
public:
    static constexpr int kFramesPerSecond = 75;
    // Far above any real sheet (a few kilobytes).
    static constexpr std::uintmax_t kMaxSheetBytes = std::uintmax_t{4} << 20;
    // The highest sample rate a sheet's file can have (DSD512), and the latest INDEX a file can
    // hold: one whose sample at that rate still has a 64-bit count (about 170 years). A sheet
    // with a later or a negative INDEX is refused as unreadable.
    static constexpr std::int64_t kMaxSampleRate = 8 * 2822400;
    static constexpr std::int64_t kMaxIndexFrames = INT64_MAX / kMaxSampleRate;

    // The tracks in sheet order (a JSON array of CueTrackEntry), or nullopt when the sheet
    // cannot be read; also sets the album properties.
    std::optional<nlohmann::json> doParse(const std::string& path);
    // Reads only the album title and performer into cdAlbum and cdAlbumArtist.
    void doPaseAlbumTitle(const std::string& path);

    // The text inside the first pair of double quotes on the first line that starts with the word.
    static std::optional<std::string> getContent(std::string_view text, std::string_view word);
    // Position of the first INDEX 01 (mm:ss:ff) in CD frames; 0 when absent or malformed.
    static std::int64_t getIndexFrames(std::string_view text);
    // The same in seconds (frames / 75).
    static double getIndex(std::string_view text);
    // For each FILE line of the text, the quoted name on it ("" when none is quoted).
    static std::vector<std::string> getFileList(std::string_view text);

    // Start of a track entry in CD frames, within ±kMaxIndexFrames.
    static std::int64_t startFrames(const nlohmann::json& entry);
    // Start of a track entry in samples at the rate: frames × rate / 75 (exact for rates that are
    // multiples of 75, 588 samples a frame at 44.1 kHz; rounded to the nearest sample otherwise),
    // for rates up to kMaxSampleRate.
    static std::int64_t startSample(const nlohmann::json& entry, std::int64_t sampleRate);
    // End of track i of a parsed list in CD frames: the next track's start when that track plays
    // the same file and starts later; nullopt when the track runs to the end of its file.
    static std::optional<std::int64_t> endFrames(const nlohmann::json& tracks, std::size_t i);

    const std::optional<std::string>& cdTitle() const { return cdTitle_; }
    const std::optional<std::string>& cdAlbum() const { return cdAlbum_; }
    const std::optional<std::string>& cdArtist() const { return cdArtist_; }
    const std::optional<std::string>& cdAlbumArtist() const { return cdAlbumArtist_; }
    const std::optional<std::string>& cdFilename() const { return cdFilename_; }
    long cdTracks() const { return cdTracks_; }

private:
    std::optional<std::string> cdTitle_, cdAlbum_, cdArtist_, cdAlbumArtist_, cdFilename_;
    long cdTracks_ = 0;
};
