/*
 * Pure rules for the player window: they turn a metadata dictionary into label and format texts,
 * format play times, choose the next or previous row in order or in shuffle, decide when a
 * cross-fade is due, name and check cached SACD track files, and derive level meter, volume,
 * output device and output format values. nextRow, prevRow and insertPlayed share a RowState,
 * which holds playingIndex and a history of played rows. The history starts over once it holds as
 * many entries as the list has rows.
 */
#include "app/HVPlayerWindowRules.h"

#include "core/HVSystemSound.h"
#include "core/OutputDeviceEntry.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/AsciiCase.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace hvplayer {
namespace {

constexpr const char* kDot = "\xE2\x88\x99"; // the separator "∙"

std::string valueText(const nlohmann::json& v)
{
    if (v.is_string())
        return v.get<std::string>();
    if (v.is_number_integer())
        return std::to_string(v.get<long long>());
    // Whole floats below 1e15 print without a fraction, so 44100.0 gives 44100; other values are
    // dumped as JSON text.
    if (v.is_number_float()) {
        double d = v.get<double>();
        if (d == std::floor(d) && std::fabs(d) < 1e15)
            return std::to_string(static_cast<long long>(d));
        return platform::json::dumpText(v, -1);
    }
    return platform::json::dumpText(v, -1);
}

std::string trim(const std::string& s)
{
    auto space = [](unsigned char c) { return std::isspace(c) != 0; };
    auto b = std::find_if_not(s.begin(), s.end(), space);
    auto e = std::find_if_not(s.rbegin(), s.rend(), space).base();
    // A string of only spaces gives an empty string.
    return b < e ? std::string(b, e) : std::string();
}

long long bitRateValue(const nlohmann::json& v)
{
    if (v.is_number())
        return static_cast<long long>(v.get<double>());
    if (v.is_string()) {
        // A string that does not parse as a number gives 0, as does any value that is neither a
        // number nor a string.
        try {
            return static_cast<long long>(std::stod(v.get<std::string>()));
        } catch (...) {
            return 0;
        }
    }
    return 0;
}

std::string stem(const std::string& path)
{
    std::string name = lastPathComponent(path);
    auto dot = name.rfind('.');
    // A leading dot does not start an extension: .hidden stays whole, while song.flac gives song.
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

} // namespace

std::string lastPathComponent(const std::string& path)
{
    std::string p = path;
    // Trailing slashes are dropped but a lone / is kept, so /a/b/ gives b and / gives /.
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    auto slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string upperExtension(const std::string& path)
{
    std::string name = lastPathComponent(path);
    auto dot = name.rfind('.');
    // Only the last component is searched, so a dot in a folder name is ignored; x.flac gives
    // FLAC, and a name without a dot gives an empty string.
    return dot == std::string::npos ? std::string() : platform::asciiUpper(name.substr(dot + 1));
}

NowPlayingLabels deriveNowPlaying(const nlohmann::json& metaDic, const NowPlayingSource& source)
{
    NowPlayingLabels out;
    std::string artist, album, info;
    std::optional<std::string> bits, rate;
    std::optional<nlohmann::json> bitRate;
    if (metaDic.is_object()) {
        for (const auto& [key, value] : metaDic.items()) {
            // Keys match in any case; each key, lower-cased with underscores turned into spaces,
            // is also added to the tooltip text, so SAMPLE_RATE 44100 becomes sample rate ∙ 44100.
            const std::string k = platform::asciiUpper(key);
            const std::string text = valueText(value);
            if (k == "ARTIST") {
                artist = text;
            } else if (k == "ALBUM") {
                album = text;
                out.album = text;
            } else if (k == "TRACK") {
                out.track = text;
            } else if (k == "TITLE") {
                if (source.isISODSD) {
                    // ISO titles get a one-based track prefix: index 1 of 9 tracks puts [2/9]
                    // before the title.
                    char head[64];
                    std::snprintf(head, sizeof head, "[%llu/%llu] ",
                                  static_cast<unsigned long long>(source.isoCurIndex + 1),
                                  static_cast<unsigned long long>(source.isoTrackCount));
                    out.title = head + text;
                } else {
                    out.title = text;
                }
            } else if (k == "BITRATE") {
                bitRate = value;
            } else if (k == "SAMPLE_BIT") {
                // For DSD sources the bit depth reads DSD, whatever the tag says.
                bits = source.isDSDFormat ? std::string("DSD") : text;
            } else if (k == "SAMPLE_RATE") {
                rate = text;
            } else if (k == "GENRE") {
                out.genre = text;
            }
            std::string shown = platform::asciiLower(key);
            std::replace(shown.begin(), shown.end(), '_', ' ');
            info += shown + " " + kDot + " " + text + "\n";
        }
    }
    out.titleTip = out.title;
    out.artistTagged = !artist.empty();
    out.titleTagged = !out.title.empty();
    // Without an artist tag, the row's artist is the trimmed title text before its first hyphen,
    // so Band - Song gives Band; a title with no hyphen is used whole, and no title gives a single
    // space.
    if (!artist.empty())
        out.entryArtist = artist;
    else
        out.entryArtist = out.title.empty() ? std::string(" ") : trim(out.title.substr(0, out.title.find('-')));
    if (!album.empty()) {
        // With an album, the shown artist line is artist ∙ album with spaces around the dot, and
        // the tooltip is the same without the spaces.
        out.artist = artist + " " + kDot + " " + album;
        out.artistTip = artist + kDot + album;
    } else {
        out.artist = out.artistTip = artist;
    }
    // The last newline is dropped, and info of two characters or fewer leaves the tip unset.
    if (info.size() > 2)
        out.artworkTip = info.substr(0, info.size() - 1);
    if (out.artist.empty()) {
        if (!out.title.empty())
            out.artist = trim(out.title.substr(0, out.title.find('-')));
        else
            out.artist = " ";
        out.artistTip = out.artist;
    }
    // With no title tag, the file name without its extension becomes both title and tip.
    if (out.title.empty())
        out.title = out.titleTip = stem(source.playingPath);

    // Bits 24, rate 96000, bitrate 2304000 and a .flac path give 24 ∙ 96000 ∙ 2304kbps ∙ FLAC; a
    // missing bitrate shows 0kbps, and missing bits leave the line starting with the separator.
    std::string line = bits.value_or("");
    if (rate)
        line += std::string(" ") + kDot + " " + *rate;
    line += std::string(" ") + kDot + " " + std::to_string(bitRate ? bitRateValue(*bitRate) / 1000 : 0) + "kbps";
    const std::string ext = upperExtension(source.playingPath);
    if (source.isCue)
        line += std::string(" ") + kDot + " CUE+" + ext;
    else if (source.isISODSD)
        line += std::string(" ") + kDot + " SACD ISO";
    else
        line += std::string(" ") + kDot + " " + ext;
    out.formatLine = line;
    return out;
}

std::string minutesSeconds(double seconds)
{
    // Seconds are truncated and minutes never roll into hours: 125.7 gives 02:05 and 3725 gives
    // 62:05.
    long s = static_cast<long>(seconds);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02ld:%02ld", s / 60, s % 60);
    return buf;
}

std::string positionText(double position, double duration)
{
    return minutesSeconds(position) + " / " + minutesSeconds(duration);
}

NextStep afterFailedOpen(bool rowOfTheList, bool stopped, int repeatMode, std::size_t failuresInARow,
                         std::size_t missingInARow, std::size_t count)
{
    // The caller stops for a row outside the list, a stopped player, repeat mode 1, failures at
    // least as many as the rows, or kMissingRowsInARow missing files in a row; otherwise it steps
    // on.
    if (!rowOfTheList || stopped || repeatMode == 1 || failuresInARow >= count || missingInARow >= kMissingRowsInARow)
        return NextStep::Stop;
    return NextStep::Step;
}

NextRow nextRow(RowState& rows, std::size_t count, int repeatMode, bool shuffle, std::mt19937& random)
{
    const auto n = static_cast<std::int64_t>(count);
    // Repeat mode 1 plays the same row again.
    if (repeatMode == 1)
        return NextRow::Play;
    if (shuffle) {
        auto& h = rows.playedIndexArray;
        // A full history starts a new cycle.
        if (h.size() >= count)
            h.clear();
        // A row not played in this cycle, drawn uniformly; the current row only when it is the
        // one row left.
        std::vector<std::int64_t> fresh, others;
        for (std::int64_t r = 0; r < n; ++r)
            if (std::find(h.begin(), h.end(), r) == h.end()) {
                fresh.push_back(r);
                if (r != rows.playingIndex)
                    others.push_back(r);
            }
        const auto& pool = others.empty() ? fresh : others;
        // With no rows the pool is empty, and playingIndex stays as it was.
        if (!pool.empty()) {
            std::uniform_int_distribution<std::size_t> pick(0, pool.size() - 1);
            rows.playingIndex = pool[pick(random)];
        }
        return NextRow::Play;
    }
    // With 5 rows, index 4 moves to 5; mode 0 then wraps to 0, mode 3 wraps and reports ListDone,
    // and any other mode stays at 5.
    rows.playingIndex += 1;
    if (rows.playingIndex >= n) {
        if (repeatMode == 3) {
            rows.playingIndex = 0;
            return NextRow::ListDone;
        }
        if (repeatMode == 0)
            rows.playingIndex = 0;
        // repeat mode 2: one past the last row
    }
    return NextRow::Play;
}

void prevRow(RowState& rows, std::size_t count, bool shuffle)
{
    auto& h = rows.playedIndexArray;
    // In shuffle the current row is popped from the history, and the one before it becomes current
    // and is popped too: history [3,1,4] gives row 1 and history [3].
    if (shuffle && h.size() > 1) {
        h.pop_back();
        rows.playingIndex = h.back();
        h.pop_back();
        return;
    }
    // In order, the index steps back, wrapping from 0 to the last row, and one history entry is
    // dropped.
    rows.playingIndex -= 1;
    if (!h.empty())
        h.pop_back();
    if (rows.playingIndex < 0)
        rows.playingIndex = static_cast<std::int64_t>(count) - 1;
}

void insertPlayed(RowState& rows, std::size_t count)
{
    // A history that already holds one entry per row is cleared before the current row is added.
    if (rows.playedIndexArray.size() == count)
        rows.playedIndexArray.clear();
    rows.playedIndexArray.push_back(rows.playingIndex);
}

bool crossFadeDue(const CrossFadeInput& in)
{
    const long dur = static_cast<long>(in.duration);
    // A fade is due only when it is at least 2 seconds and under half the duration, the position
    // lies within the last crossFade seconds, no DAC, cue or CD mode is on, the repeat mode is
    // neither 1 nor 2, and a next row exists; duration 200, fade 5 and position 196 give 201 >
    // 200, so it is due.
    return 2L * in.crossFade < dur && !in.dacMode && !in.isCue && !in.isAudioCD && in.crossFade >= 2 &&
           in.secs + in.crossFade > dur && in.repeatMode != 1 && in.repeatMode != 2 &&
           in.playingIndex + 1 < static_cast<std::int64_t>(in.count);
}

std::string sacdTrackPath(const std::string& trackFolder, std::uint64_t trackNumber)
{
    char name[32];
    // Track numbers are zero-padded to two digits: 3 gives /03.dff and 123 gives /123.dff.
    std::snprintf(name, sizeof name, "/%02llu.dff", static_cast<unsigned long long>(trackNumber));
    return trackFolder + name;
}

bool sacdCacheReusable(const std::optional<std::string>& storedDigest, const std::string& digest,
                       std::uint64_t trackCount, const std::string& trackFolder)
{
    // The cache is reused only when the stored digest matches, there is at least one track, and
    // every track file from 1 to trackCount exists.
    if (!storedDigest || *storedDigest != digest || trackCount == 0)
        return false;
    for (std::uint64_t t = 1; t <= trackCount; ++t)
        if (!platform::fs::exists(sacdTrackPath(trackFolder, t)))
            return false;
    return true;
}

float levelMeterScale(bool dacMode, bool dsdSource, bool eqMode, float preDB, float preGain)
{
    // The checks run in order, so DAC mode wins over a DSD source, and a DSD source wins over EQ
    // mode.
    if (dacMode)
        return preDB * 98.0f;
    if (dsdSource)
        return preDB * 18.0f * 3.4f;
    if (eqMode)
        return preDB * 18.0f * (3.6f - preGain);
    return preDB * 98.0f;
}

std::uint64_t nextLevelMeterMode(std::uint64_t mode)
{
    // The mode cycles 0, 1, 2 and back to 0; any other value also gives 0.
    return mode == 0 ? 1 : mode == 1 ? 2 : 0;
}

float volumeStep(float volume, int direction)
{
    // Volume moves in steps of 0.005 within 0 to 1, and a direction of 0 counts as down.
    return direction > 0 ? std::min(1.0f, volume + 0.005f) : std::max(0.0f, volume - 0.005f);
}

std::string volumeLabel(float volume)
{
    // The percentage is truncated, so 0.347 gives 34.
    return std::to_string(static_cast<int>(volume * 100.0f));
}

DeviceChoice chooseOutputDevice(const std::vector<nlohmann::json>& devices, const std::string& name)
{
    DeviceChoice c;
    for (const auto& d : devices) {
        if (!d.is_object())
            continue;
        if (HVSystemSound::isUSBDevice(d))
            c.hasUSBDevice = true;
        // Every device is checked for USB, even after a match, and the last device with the wanted
        // name wins.
        if (d.value(OutputDeviceEntry::deviceName, std::string()) != name)
            continue;
        c.matched = true;
        try {
            // The id is read as text; a missing id gives 0, and so does text that does not parse.
            c.deviceID = static_cast<std::uint32_t>(std::stoul(d.value(OutputDeviceEntry::deviceID, std::string("0"))));
        } catch (...) {
            c.deviceID = 0;
        }
        c.deviceUID = d.value(OutputDeviceEntry::deviceUID, std::string());
    }
    return c;
}

OutFormat outFormat(bool dacMode, bool dsdSource, std::int64_t playedRate)
{
    OutFormat f;
    // Only a DSD source outside DAC mode gets F32Bit and preDB 0.2; a rate of 44100 gives 44100hz.
    f.bits = !dacMode && dsdSource ? "F32Bit" : "32Bit";
    f.preDB = !dacMode && dsdSource ? 0.2f : 1.0f;
    f.rate = std::to_string(playedRate) + "hz";
    return f;
}

} // namespace hvplayer
