#include "core/HVCueParser.h"

#include "core/CueTrackEntry.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/TextEncoding.h"

#include <cctype>
#include <fstream>
#include <iterator>

namespace {

constexpr std::string_view kTrack = " TRACK ";
constexpr std::string_view kFile = "FILE ";
constexpr const char* kUnknown = "Unknown";

// The sheet as text; nullopt unless it is UTF-8 (ASCII included).
std::optional<std::string> readSheet(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad() || !platform::text::isValidUtf8(text))
        return std::nullopt;
    return text;
}

// Offsets of every occurrence of the word.
std::vector<std::size_t> occurrences(std::string_view text, std::string_view word)
{
    std::vector<std::size_t> at;
    for (std::size_t pos = text.find(word); pos != std::string_view::npos; pos = text.find(word, pos + word.size()))
        at.push_back(pos);
    return at;
}

// The part of the text after the occurrence at `start` up to the next occurrence (or the end).
std::string_view partAfter(std::string_view text, std::string_view word, std::size_t start)
{
    const std::size_t from = start + word.size();
    const std::size_t next = text.find(word, from);
    return text.substr(from, next == std::string_view::npos ? std::string_view::npos : next - from);
}

// The text inside the first pair of quotes; nullopt without a quote.
std::optional<std::string> quoted(std::string_view part)
{
    const std::size_t open = part.find('"');
    if (open == std::string_view::npos)
        return std::nullopt;
    const std::size_t close = part.find('"', open + 1);
    return std::string(part.substr(open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1));
}

// The leading integer of the text (after blanks, with an optional sign), 0 when there is none.
long leadingInteger(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && value < 100000000; ++i)
        value = value * 10 + (text[i] - '0');
    return negative ? -value : value;
}

std::string_view header(std::string_view text)
{
    return text.substr(0, text.find(kTrack));
}

} // namespace

std::optional<std::string> HVCueParser::getContent(std::string_view text, std::string_view word)
{
    const std::size_t at = word.empty() ? std::string_view::npos : text.find(word);
    if (at == std::string_view::npos)
        return std::nullopt;
    return quoted(partAfter(text, word, at));
}

float HVCueParser::getIndex(std::string_view text)
{
    constexpr std::string_view kIndex = " INDEX 01 ";
    const std::size_t at = text.find(kIndex);
    if (at == std::string_view::npos)
        return 0.0f;
    const std::string_view part = partAfter(text, kIndex, at);
    const std::size_t c1 = part.find(':');
    const std::size_t c2 = c1 == std::string_view::npos ? c1 : part.find(':', c1 + 1);
    if (c2 == std::string_view::npos)
        return 0.0f;
    const std::size_t c3 = part.find(':', c2 + 1);
    const long mm = leadingInteger(part.substr(0, c1));
    const long ss = leadingInteger(part.substr(c1 + 1, c2 - c1 - 1));
    const long ff = leadingInteger(part.substr(c2 + 1, c3 == std::string_view::npos ? c3 : c3 - c2 - 1));
    return static_cast<float>(mm * 60 + ss) + static_cast<float>(ff) / 75.0f;
}

std::vector<std::string> HVCueParser::getFileList(std::string_view text)
{
    std::vector<std::string> files;
    for (std::size_t at : occurrences(text, kFile))
        files.push_back(quoted(partAfter(text, kFile, at)).value_or(""));
    return files;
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

    // Each track plays from the last FILE line before its TRACK line.
    const std::vector<std::size_t> fileAt = occurrences(text, kFile);
    const std::vector<std::string> files = getFileList(text);
    nlohmann::json tracks = nlohmann::json::array();
    std::size_t nextFile = 0;
    for (std::size_t trackAt : occurrences(text, kTrack)) {
        while (nextFile < fileAt.size() && fileAt[nextFile] < trackAt)
            ++nextFile;
        const std::string_view part = partAfter(text, kTrack, trackAt);
        nlohmann::json entry = nlohmann::json::object();
        entry[CueTrackEntry::title] = getContent(part, "TITLE").value_or(*cdTitle_);
        entry[CueTrackEntry::artist] = getContent(part, "PERFORMER").value_or(*cdArtist_);
        entry[CueTrackEntry::filename] = nextFile > 0 ? files[nextFile - 1] : cdFilename_.value_or("");
        entry[CueTrackEntry::index] = getIndex(part);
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
