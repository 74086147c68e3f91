// Path and file helpers of the shared state: digests, music-file tests, the folder scan, stream
// addresses, artwork beside a track, sample-bit labels, moves, file-name cleaning, free names.
#include "core/HVGlobalData.h"
#include "core/StreamOpen.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Md5.h"
#include "platform/foundation/NameText.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <set>

namespace fs = platform::fs;

namespace {

// Copies the text and lowers each byte with std::tolower; the cast to unsigned char keeps bytes
// above 127 from reaching tolower as negative values.
std::string lowercase(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// substr clamps to the text's length, so a prefix longer than the text simply fails the
// comparison.
bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view text, std::string_view suffix)
{
    // The size test comes first, because text.size() - suffix.size() would wrap around for a
    // shorter text.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

using Identity = std::pair<unsigned long long, unsigned long long>;

// Walks depth first and adds every music file under folder to contents. visited holds the identity
// of each folder already entered, so a folder reached again by another path is walked only once
// and a cycle ends.
void scanFolder(const HVGlobalData& g, const std::string& folder, std::vector<std::string>& contents,
                std::set<Identity>& visited)
{
    auto names = fs::listFolder(folder);
    // An unreadable folder adds nothing and is not reported.
    if (!names)
        return;
    for (const auto& name : *names) {
        const std::string path = folder + "/" + name;
        if (HVGlobalData::checkValidDirectory(path)) {
            auto id = fs::fileIdentity(path);
            // insert(...).second is false for an identity already seen; a folder whose identity
            // cannot be read is not entered.
            if (id && visited.insert(*id).second)
                scanFolder(g, path, contents, visited);
        } else if (HVGlobalData::checkValidMusicFile(path, g)) {
            contents.push_back(path);
        }
    }
}

// A text made of digits only, read as a number; nullopt otherwise or when it overflows.
std::optional<std::int64_t> plainInteger(std::string_view text)
{
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }))
        return std::nullopt;
    std::int64_t value = 0;
    auto res = std::from_chars(text.data(), text.data() + text.size(), value);
    // Overflow makes from_chars fail. INT64_MAX is refused too, since nextCandidate adds one to
    // the result.
    if (res.ec != std::errc() || value == INT64_MAX)
        return std::nullopt;
    return value;
}

// Splits at every separator and keeps empty parts: "a)" gives {"a", ""}, and a text without the
// separator gives one part, the whole text.
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        auto at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

// The variant that follows a taken candidate: "song" → "song(1)", "take(3)" → "take(4)".
std::string nextCandidate(const std::string& candidate)
{
    const std::string folder = fs::deletingLastPathComponent(candidate);
    const std::string extension = fs::pathExtension(candidate);
    const std::string base = fs::lastPathComponent(fs::deletingPathExtension(candidate));

    std::string stem = base;
    std::int64_t number = 1;
    const auto closing = split(base, ')');
    // For "take(3)", splitting at ')' gives {"take(3", ""}, and splitting the first part at '('
    // gives {"take", "3"}, so the stem is "take" and the number 4. For "a(b)c" the second part is
    // "c", not empty, so the result is "a(b)c(1)".
    if (closing.size() >= 2 && closing[1].empty()) {
        const auto opening = split(closing[0], '(');
        if (opening.size() > 1) {
            // A bracket that is not all digits, as in "mix(live)", keeps the whole base as the
            // stem: "mix(live)(1)".
            if (auto n = plainInteger(opening[1])) {
                stem = opening[0];
                number = *n + 1;
            }
        }
    }
    // The extension goes back after the counter: "song.mp3" becomes "song(1).mp3".
    std::string name = stem + "(" + std::to_string(number) + ")";
    if (!extension.empty())
        name += "." + extension;
    return fs::joinPath(folder, name);
}

// lowerName must already be lowercase. The prefixes count for names that begin with them; the
// suffixes count for any name ending with them, so "mycover.jpg" matches but "mycover.png" does
// not.
bool isArtworkName(const std::string& lowerName)
{
    static constexpr const char* prefixes[] = {"front.png", "folder.png", "cover.png", "1.png"};
    static constexpr const char* suffixes[] = {
        "front.jpg", "folder.jpg", "cover.jpg", "1.jpg",
        "album.png", "album.jpg", "image.png", "image.jpg", "cdimage.png", "cdimage.jpg",
        "art.png", "art.jpg", "albumart.png", "albumart.jpg", "albumartimage.png",
        "albumartimage.jpg", "artimage.png", "artimage.jpg"};
    for (const char* p : prefixes)
        if (startsWith(lowerName, p))
            return true;
    for (const char* s : suffixes)
        if (endsWith(lowerName, s))
            return true;
    return false;
}

} // namespace

std::string HVGlobalData::MD5(std::string_view text)
{
    return platform::md5Hex(text);
}

// Only the extension is tested, lowercased, against the codec list, so list entries must be
// lowercase to match; a path without an extension never counts.
bool HVGlobalData::checkValidMusicFile(const std::string& path, const HVGlobalData& g)
{
    const std::string extension = lowercase(fs::pathExtension(path));
    if (extension.empty())
        return false;
    const auto& codecs = g.codecList();
    return std::find(codecs.begin(), codecs.end(), extension) != codecs.end();
}

// The start folder's identity goes into visited first, so a way back to it is not walked again.
// The return value is the full size of contents, including anything the caller had already put
// there.
std::size_t HVGlobalData::getAllMusicFilsFromDictory(const std::string& folder, std::vector<std::string>& contents,
                                                     const HVGlobalData& g)
{
    std::set<Identity> visited;
    if (auto id = fs::fileIdentity(folder))
        visited.insert(*id);
    scanFolder(g, folder, contents, visited);
    return contents.size();
}

bool HVGlobalData::checkInternetUrl(std::string_view text)
{
    return hasStreamScheme(text);
}

std::shared_ptr<const HVImage> HVGlobalData::getArtworkImageFromPath(const std::string& trackPath)
{
    const std::string folder = fs::deletingLastPathComponent(trackPath);
    // A track path without a folder part looks in the current folder.
    auto names = fs::listFolder(folder.empty() ? "." : folder);
    if (!names)
        return nullptr;
    std::shared_ptr<const HVImage> image;
    // Each match overwrites image, so the last matching name in listing order decides; if that one
    // fails to load, the second pass over every .png and .jpg runs.
    for (const auto& name : *names)
        if (isArtworkName(lowercase(name)))
            image = HVImage::fromFile(fs::joinPath(folder, name));
    if (image)
        return image;
    for (const auto& name : *names) {
        const std::string lower = lowercase(name);
        if (endsWith(lower, ".png") || endsWith(lower, ".jpg"))
            image = HVImage::fromFile(fs::joinPath(folder, name));
    }
    return image;
}

// Every other format, float formats included, is labelled 16.
std::int64_t HVGlobalData::getSampleBitFormFormat(int sampleFormat)
{
    // 2 and 7 are the 32-bit signed integer formats, interleaved and planar.
    return sampleFormat == 2 || sampleFormat == 7 ? 24 : 16;
}

bool HVGlobalData::moveFileWithDirtory(const std::string& folder, const std::string& file)
{
    // The folder and any missing parents are made first; if that fails, the file is not touched.
    if (!fs::exists(folder)) {
        if (auto ec = fs::makeFolders(folder)) {
            platform::log("Failed to create directory \"" + folder + "\". Error: " + ec.message());
            return false;
        }
    }
    const std::string destination = fs::joinPath(folder, fs::lastPathComponent(file));
    if (auto ec = fs::moveItem(file, destination)) {
        platform::log("Failed to move vault \"" + destination + "\". Error: " + ec.message());
        return false;
    }
    return true;
}

std::string HVGlobalData::sanitizeFileNameString(std::string_view text)
{
    // The length 10 is given so that the trailing NUL is part of the set; a view built from the
    // literal alone would stop before it.
    static constexpr std::string_view removed("/\\?%*|\"<>\0", 10);
    std::string out;
    out.reserve(text.size());
    // The text passes through platform::nameText first, then the listed characters are dropped; an
    // empty result stays empty.
    for (char c : platform::nameText(text))
        if (removed.find(c) == std::string_view::npos)
            out.push_back(c);
    // "." and ".." would name the folder itself or its parent.
    if (out == "." || out == "..")
        out.assign(out.size(), '_');
    return out;
}

// Steps through nextCandidate until a name is free. With folderFd at 0 or above, only the last
// component is looked up, relative to that open folder and without following a final symbolic
// link, so a link counts as taken even when it points nowhere. A negative folderFd leaves the
// decision to fs::entryExists.
std::string HVGlobalData::renameDuplicate(const std::string& path, int folderFd)
{
    const auto taken = [folderFd](const std::string& candidate) {
        struct stat st {};
        return folderFd < 0 ? fs::entryExists(candidate)
                            : ::fstatat(folderFd, fs::lastPathComponent(candidate).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    };
    std::string candidate = path;
    while (taken(candidate))
        candidate = nextCandidate(candidate);
    // A free path comes back unchanged, and no file is created here.
    return candidate;
}
