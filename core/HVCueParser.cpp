#include "core/HVCueParser.h"

#include "core/CueFiles.h"
#include "core/CueTrackEntry.h"
#include "core/LeadingInteger.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/TextEncoding.h"
#include "platform/foundation/UndeclaredText.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>

namespace {

constexpr std::string_view kTrack = "TRACK";
constexpr std::string_view kIndex = "INDEX";
constexpr std::string_view kFile = "FILE";
constexpr const char* kUnknown = "Unknown";
constexpr std::size_t npos = std::string_view::npos;

// How many of the FILE names of a reading of the sheet exist in its folder.
int namesFound(const std::string& text, cuefile::Lookup& lookup)
{
    int found = 0;
    for (const std::string& name : HVCueParser::getFileList(text))
        if (!name.empty() && lookup.find(name, cuefile::Lookup::OutsideName::LastComponent).where == cuefile::Lookup::Where::Found)
            ++found;
    return found;
}

// The sheet as UTF-8 text without its byte-order mark: UTF-16 of either byte order after its
// mark (a "Unicode" sheet as Windows rippers save it), else the bytes (after a UTF-8 mark) read
// as undeclared text, the FILE names that exist beside the sheet confirming a reading. nullopt
// when the file cannot be read, is too large to be a sheet, its UTF-16 does not convert or it
// holds a zero byte (no text file, or UTF-16 without a mark).
std::optional<std::string> readSheet(const std::string& path)
{
    std::error_code ec;
    if (const std::uintmax_t size = std::filesystem::file_size(path, ec); !ec && size > HVCueParser::kMaxSheetBytes) {
        platform::log("CUEPARSER ERROR : CUE file larger than 4 MB: " + path);
        return std::nullopt;
    }
    const std::optional<std::string> bytes = platform::readWholeFile(path);
    if (!bytes || bytes->size() > HVCueParser::kMaxSheetBytes)
        return std::nullopt;
    const std::string_view text = *bytes;
    cuefile::Lookup lookup(std::filesystem::path(path).parent_path().string());
    const std::optional<std::string> decoded =
        platform::text::hasUtf16Mark(text)
            ? platform::text::fromMarkedUtf16(text)
            : platform::text::readUndeclaredText(platform::text::withoutUtf8Mark(text),
                                                 [&](const std::string& reading) { return namesFound(reading, lookup); })
                  .text;
    if (decoded && decoded->find('\0') != std::string::npos)
        return std::nullopt;
    return decoded;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

char asciiUpper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Offset of the next `word` at or after `from`, ASCII case ignored; npos when there is none.
std::size_t findNoCase(std::string_view text, std::string_view word, std::size_t from)
{
    const auto at = std::search(text.begin() + static_cast<std::ptrdiff_t>(std::min(from, text.size())), text.end(),
                                word.begin(), word.end(), [](char a, char b) { return asciiUpper(a) == asciiUpper(b); });
    return at == text.end() ? npos : static_cast<std::size_t>(at - text.begin());
}

// Offset of the next `word` (ASCII case ignored) at or after `from` that starts a
// line after any blanks and is followed by a blank; npos when there is none.
std::size_t findLineKeyword(std::string_view text, std::string_view word, std::size_t from)
{
    for (std::size_t at = findNoCase(text, word, from); at != npos; at = findNoCase(text, word, at + 1)) {
        std::size_t begin = at;
        while (begin > 0 && isBlank(text[begin - 1]))
            --begin;
        const bool lineStart = begin == 0 || text[begin - 1] == '\n' || text[begin - 1] == '\r';
        const std::size_t end = at + word.size();
        if (lineStart && end < text.size() && isBlank(text[end]))
            return at;
    }
    return npos;
}

// Offsets of every line that starts with the keyword.
std::vector<std::size_t> lineKeywords(std::string_view text, std::string_view word)
{
    std::vector<std::size_t> at;
    for (std::size_t pos = findLineKeyword(text, word, 0); pos != npos; pos = findLineKeyword(text, word, pos + 1))
        at.push_back(pos);
    return at;
}

// The rest of the keyword's line at `start`.
std::string_view lineAfter(std::string_view text, std::string_view word, std::size_t start)
{
    const std::size_t from = start + word.size();
    const std::size_t end = text.find_first_of("\r\n", from);
    return text.substr(from, end == npos ? npos : end - from);
}

// The text inside the first pair of quotes; nullopt without a quote.
std::optional<std::string> quoted(std::string_view part)
{
    const std::size_t open = part.find('"');
    if (open == npos)
        return std::nullopt;
    const std::size_t close = part.find('"', open + 1);
    return std::string(part.substr(open + 1, close == npos ? npos : close - open - 1));
}

// The first INDEX 01 line of the text: where its keyword stands and the text after its number.
struct IndexLine {
    std::size_t at = npos;
    std::string_view position;
};

IndexLine findIndex01(std::string_view text)
{
    for (std::size_t at = findLineKeyword(text, kIndex, 0); at != npos; at = findLineKeyword(text, kIndex, at + 1)) {
        std::size_t i = at + kIndex.size();
        while (i < text.size() && isBlank(text[i]))
            ++i;
        if (text.substr(i, 2) == "01" && i + 2 < text.size() && isBlank(text[i + 2]))
            return {at, text.substr(i + 3)};
    }
    return {};
}

// mm:ss:ff in CD frames; 0 with fewer than three pieces.
std::int64_t framesOf(std::string_view position)
{
    const std::size_t c1 = position.find(':');
    const std::size_t c2 = c1 == npos ? c1 : position.find(':', c1 + 1);
    if (c2 == npos)
        return 0;
    const std::size_t c3 = position.find(':', c2 + 1);
    const std::int64_t mm = leadingInteger(position.substr(0, c1));
    const std::int64_t ss = leadingInteger(position.substr(c1 + 1, c2 - c1 - 1));
    const std::int64_t ff = leadingInteger(position.substr(c2 + 1, c3 == npos ? c3 : c3 - c2 - 1));
    return (mm * 60 + ss) * HVCueParser::kFramesPerSecond + ff;
}

std::string_view header(std::string_view text)
{
    return text.substr(0, findLineKeyword(text, kTrack, 0));
}

} // namespace

std::optional<std::string> HVCueParser::getContent(std::string_view text, std::string_view word)
{
    const std::size_t at = word.empty() ? npos : findLineKeyword(text, word, 0);
    if (at == npos)
        return std::nullopt;
    return quoted(lineAfter(text, word, at));
}

std::int64_t HVCueParser::getIndexFrames(std::string_view text)
{
    const IndexLine line = findIndex01(text);
    return line.at == npos ? 0 : framesOf(line.position);
}

double HVCueParser::getIndex(std::string_view text)
{
    return static_cast<double>(getIndexFrames(text)) / kFramesPerSecond;
}

std::vector<std::string> HVCueParser::getFileList(std::string_view text)
{
    std::vector<std::string> files;
    for (std::size_t at : lineKeywords(text, kFile))
        files.push_back(quoted(lineAfter(text, kFile, at)).value_or(""));
    return files;
}

std::int64_t HVCueParser::startFrames(const nlohmann::json& entry)
{
    if (!entry.is_object())
        return 0;
    if (const auto f = entry.find(CueTrackEntry::frames); f != entry.end() && f->is_number_integer())
        return std::clamp<std::int64_t>(f->get<std::int64_t>(), -kMaxIndexFrames, kMaxIndexFrames);
    if (const auto s = entry.find(CueTrackEntry::index); s != entry.end() && s->is_number()) {
        const double frames = s->get<double>() * kFramesPerSecond;
        const double bound = static_cast<double>(kMaxIndexFrames);
        return std::isnan(frames) ? 0 : std::llround(std::clamp(frames, -bound, bound));
    }
    return 0;
}

std::int64_t HVCueParser::startSample(const nlohmann::json& entry, std::int64_t sampleRate)
{
    const std::int64_t product = startFrames(entry) * std::clamp<std::int64_t>(sampleRate, 0, kMaxSampleRate);
    constexpr std::int64_t half = kFramesPerSecond / 2;
    return product >= 0 ? (product + half) / kFramesPerSecond : -((half - product) / kFramesPerSecond);
}

std::optional<std::int64_t> HVCueParser::endFrames(const nlohmann::json& tracks, std::size_t i)
{
    if (!tracks.is_array() || i + 1 >= tracks.size())
        return std::nullopt;
    const nlohmann::json& track = tracks[i];
    const nlohmann::json& next = tracks[i + 1];
    const auto fileOf = [](const nlohmann::json& e) {
        return e.is_object() ? e.value(CueTrackEntry::filename, std::string()) : std::string();
    };
    const std::int64_t start = startFrames(track), nextStart = startFrames(next);
    if (fileOf(track) != fileOf(next) || nextStart <= start)
        return std::nullopt;
    return nextStart;
}

std::optional<nlohmann::json> HVCueParser::doParse(const std::string& path)
{
    const std::optional<std::string> sheet = readSheet(path);
    if (!sheet) {
        platform::log("CUEPARSER ERROR : Invaild CUE File.");
        cdAlbum_ = cdAlbumArtist_ = kUnknown;
        return std::nullopt;
    }
    const std::string_view text = *sheet;
    const std::string_view head = header(text);
    cdTitle_ = getContent(head, "TITLE").value_or(kUnknown);
    cdAlbum_ = cdTitle_;
    cdArtist_ = getContent(head, "PERFORMER").value_or(kUnknown);
    cdAlbumArtist_ = cdArtist_;
    cdFilename_ = getContent(head, "FILE");

    const std::vector<std::size_t> fileAt = lineKeywords(text, kFile);
    const std::vector<std::string> files = getFileList(text);
    const std::vector<std::size_t> trackAt = lineKeywords(text, kTrack);
    nlohmann::json tracks = nlohmann::json::array();
    std::size_t file = 0; // FILE lines before the current track's INDEX 01; only ever grows
    for (std::size_t t = 0; t < trackAt.size(); ++t) {
        const std::size_t from = trackAt[t] + kTrack.size();
        const std::size_t to = t + 1 < trackAt.size() ? trackAt[t + 1] : text.size();
        const std::string_view part = text.substr(from, to - from);
        const IndexLine index = findIndex01(part);
        // The file in force at INDEX 01 (at the TRACK line when the track has none).
        const std::size_t playsAt = index.at == npos ? trackAt[t] : from + index.at;
        while (file < fileAt.size() && fileAt[file] < playsAt)
            ++file;
        const std::int64_t frames = index.at == npos ? 0 : framesOf(index.position);
        if (frames < 0 || frames > kMaxIndexFrames) {
            platform::log("CUEPARSER ERROR : INDEX past what a file can hold.");
            return std::nullopt;
        }

        nlohmann::json entry = nlohmann::json::object();
        entry[CueTrackEntry::title] = getContent(part, "TITLE").value_or(*cdTitle_);
        const std::optional<std::string> performer = getContent(part, "PERFORMER");
        entry[CueTrackEntry::artist] = performer.value_or(*cdArtist_);
        if (performer)
            entry[CueTrackEntry::performer] = *performer;
        entry[CueTrackEntry::filename] = file > 0 ? files[file - 1] : cdFilename_.value_or("");
        entry[CueTrackEntry::frames] = frames;
        entry[CueTrackEntry::index] = static_cast<double>(frames) / kFramesPerSecond;
        tracks.push_back(std::move(entry));
    }
    cdTracks_ = static_cast<long>(tracks.size());
    return tracks;
}

void HVCueParser::doPaseAlbumTitle(const std::string& path)
{
    const std::optional<std::string> sheet = readSheet(path);
    if (!sheet) {
        platform::log("CUEPARSER ERROR : Invaild CUE File.");
        cdAlbum_ = cdAlbumArtist_ = kUnknown;
        return;
    }
    const std::string_view head = header(*sheet);
    cdAlbum_ = getContent(head, "TITLE").value_or(kUnknown);
    cdAlbumArtist_ = getContent(head, "PERFORMER").value_or(kUnknown);
}
