#include "core/HVPlaylistFiles.h"

#include "core/HVGlobalData.h"
#include "core/PlaylistEntry.h"

#include "platform/foundation/AsciiCase.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/TextEncoding.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

namespace fs = platform::fs;
using nlohmann::json;

namespace {

constexpr std::string_view kCrLf = "\r\n";

std::string text(const json& entry, const char* key)
{
    if (!entry.is_object())
        return {};
    const auto it = entry.find(key);
    return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::optional<double> timeOf(const json& entry)
{
    if (!entry.is_object())
        return std::nullopt;
    const auto it = entry.find(PlaylistEntry::time);
    if (it == entry.end() || !it->is_number())
        return std::nullopt;
    return it->get<double>();
}

std::string upperExtension(const std::string& path)
{
    return platform::asciiUpper(fs::pathExtension(path));
}

// Every occurrence of `from`, taken left to right without overlaps, replaced by `to`; one pass,
// so a text of any size costs its length.
std::string replacedAll(std::string_view s, std::string_view from, std::string_view to)
{
    std::string out;
    out.reserve(s.size());
    std::size_t start = 0;
    for (std::size_t at = s.find(from); at != std::string_view::npos; at = s.find(from, start)) {
        out.append(s.substr(start, at - start));
        out.append(to);
        start = at + from.size();
    }
    out.append(s.substr(start));
    return out;
}

// Pieces between the separators, as many as there are separators plus one.
std::vector<std::string> split(std::string_view s, std::string_view separator)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (std::size_t at = s.find(separator); at != std::string_view::npos; at = s.find(separator, start)) {
        pieces.emplace_back(s.substr(start, at - start));
        start = at + separator.size();
    }
    pieces.emplace_back(s.substr(start));
    return pieces;
}

bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

// Calls visit(line) for each line, in one pass: CR and LF alike end a line, and a run of n of
// them ends n / 2 lines, rounded up (CR LF ends one; the lines between the others are empty).
template <typename Visit>
void forEachLine(std::string_view text, Visit&& visit)
{
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (!isLineEnd(text[i])) {
            ++i;
            continue;
        }
        std::size_t run = 0;
        while (i + run < text.size() && isLineEnd(text[i + run]))
            ++run;
        visit(text.substr(start, i - start));
        for (std::size_t empty = 1; empty < (run + 1) / 2; ++empty)
            visit(std::string_view());
        i += run;
        start = i;
    }
    visit(text.substr(start));
}

std::string resolved(const std::string& folder, const std::string& path)
{
    return !path.empty() && path[0] == '/' ? path : folder + "/" + path;
}

// A path as the list wrote it, as UTF-8 where it is not already: a name that is not UTF-8 stays
// as its bytes when a file of that name exists (a list written on this system), else it is
// read as undeclared text (a list written elsewhere, in its code page).
std::string pathText(std::string_view path, const std::string& folder)
{
    std::string bytes(path);
    if (platform::text::isValidUtf8(bytes) || fs::exists(resolved(folder, bytes)))
        return bytes;
    return platform::text::decodeUndeclaredText(bytes);
}

json newEntry(long number, const std::string& idText, const std::string& path, const std::string& typeSource)
{
    json e = json::object();
    e[PlaylistEntry::id] = HVGlobalData::MD5(std::to_string(number) + "+" + idText);
    e[PlaylistEntry::filepath] = path;
    e[PlaylistEntry::type] = upperExtension(typeSource);
    return e;
}

bool startsWith(std::string_view s, std::string_view prefix)
{
    return s.substr(0, prefix.size()) == prefix;
}

json readPlt(std::string_view content, const std::string& folder)
{
    json entries = json::array();
    forEachLine(content, [&](std::string_view text) {
        const std::string line = pathText(text, folder);
        if (line.size() <= 3 || upperExtension(line) == "PLT")
            return;
        const std::string path = resolved(folder, line);
        if (!fs::exists(path))
            return;
        entries.push_back(newEntry(static_cast<long>(entries.size()) + 1, line, path, line));
    });
    return entries;
}

// Every line that is not a comment or directive ("#") names an entry.
std::optional<json> readM3u(const std::string& content, const std::string& folder)
{
    if (content.find("#EXTINF:") != std::string::npos && !startsWith(content, "#EXTM3U"))
        return std::nullopt;
    json entries = json::array();
    forEachLine(content, [&](std::string_view text) {
        if (text.size() <= 3 || text[0] == '#')
            return;
        const std::string line = pathText(text, folder);
        const std::string path = HVGlobalData::checkInternetUrl(line) ? line : resolved(folder, line);
        entries.push_back(newEntry(static_cast<long>(entries.size()) + 1, line, path, path));
    });
    return entries;
}

std::optional<json> readPls(const std::string& content, const std::string& folder)
{
    // A file of one line needs no header.
    const std::size_t firstEnd = content.find_first_of("\r\n");
    if (firstEnd != std::string::npos && !startsWith(std::string_view(content).substr(0, firstEnd), "[playlist]"))
        return std::nullopt;
    json entries = json::array();
    long counter = 0;
    forEachLine(content, [&](std::string_view line) {
        ++counter;
        if (!startsWith(line, "File"))
            return;
        // Cut at the first "=": a path may hold "=" itself.
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            return;
        std::string value(line.substr(eq + 1));
        if (value.empty())
            return;
        if (startsWith(value, "file://"))
            value = pathText(replacedAll(value, "file://", ""), folder);
        else
            value = resolved(folder, pathText(value, folder));
        platform::log("t[" + std::to_string(counter) + "]=" + value);
        entries.push_back(newEntry(counter, value, value, value));
    });
    return entries;
}

// "&amp;" last, so that what it leaves is not read as another entity.
constexpr std::pair<std::string_view, std::string_view> kEntities[] = {
    {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};

std::optional<json> readXspf(std::string decoded, const std::string& folder)
{
    std::erase_if(decoded, [](char c) { return c == '\r' || c == '\n'; });
    const std::vector<std::string> pieces = split(decoded, "<location>");
    if (pieces.size() >= 2 && !startsWith(pieces[0], "<?xml"))
        return std::nullopt;
    json entries = json::array();
    for (const std::string& piece : pieces) {
        const std::vector<std::string> parts = split(piece, "</location>");
        if (parts.size() != 2)
            continue;
        std::string location = parts[0];
        for (const auto& [entity, character] : kEntities)
            location = replacedAll(location, entity, character);
        const auto path = HVPlaylistFiles::pathFromUrl(location);
        if (!path)
            continue;
        const std::string full = resolved(folder, *path);
        const long number = static_cast<long>(entries.size()) + 1;
        platform::log("t[" + std::to_string(number) + "]=" + full);
        entries.push_back(newEntry(number, full, full, full));
    }
    return entries;
}

bool isUrlChar(unsigned char c)
{
    static constexpr std::string_view kOthers = "-._~:/?#[]@!$&'()*+,;=%";
    return std::isalnum(c) || kOthers.find(static_cast<char>(c)) != std::string_view::npos;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

std::string HVPlaylistFiles::timeText(const json& entry)
{
    const auto t = timeOf(entry);
    if (!t)
        return {};
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, *t);
    return ec == std::errc() ? std::string(buf, end) : std::string();
}

std::string HVPlaylistFiles::xmlEscape(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '\'': out += "&apos;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string HVPlaylistFiles::fileUrl(const std::string& path)
{
    static constexpr std::string_view kPathChars = "-._~!$&'()*+,;=:@/";
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (char ch : path) {
        const auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) && c < 0x80) {
            url += ch;
        } else if (kPathChars.find(ch) != std::string_view::npos) {
            url += ch;
        } else {
            url += '%';
            url += kHex[c >> 4];
            url += kHex[c & 0x0F];
        }
    }
    return url;
}

std::optional<std::string> HVPlaylistFiles::pathFromUrl(std::string_view url)
{
    if (url.empty())
        return std::nullopt;
    for (std::size_t i = 0; i < url.size(); ++i) {
        const auto c = static_cast<unsigned char>(url[i]);
        if (c >= 0x80 || !isUrlChar(c))
            return std::nullopt;
        if (c == '%' && (i + 2 >= url.size() || hexValue(url[i + 1]) < 0 || hexValue(url[i + 2]) < 0))
            return std::nullopt;
    }
    std::string_view rest = url;
    // A scheme: a letter, then letters, digits, "+", "-" or ".", then ":".
    std::size_t n = 0;
    while (n < rest.size() && (std::isalnum(static_cast<unsigned char>(rest[n])) || rest[n] == '+' ||
                               rest[n] == '-' || rest[n] == '.'))
        ++n;
    if (n > 0 && n < rest.size() && rest[n] == ':' && std::isalpha(static_cast<unsigned char>(rest[0]))) {
        rest.remove_prefix(n + 1);
        if (startsWith(rest, "//")) {
            rest.remove_prefix(2);
            const std::size_t slash = rest.find_first_of("/?#");
            rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash);
        }
    }
    rest = rest.substr(0, rest.find_first_of("?#"));
    std::string path;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '%') {
            path += static_cast<char>(hexValue(rest[i + 1]) * 16 + hexValue(rest[i + 2]));
            i += 2;
        } else {
            path += rest[i];
        }
    }
    if (path.empty() || !platform::text::isValidUtf8(path) || path.find('\0') != std::string::npos)
        return std::nullopt;
    return path;
}

std::string HVPlaylistFiles::m3uText(const json& entries)
{
    std::string out = "#EXTM3U";
    out += kCrLf;
    for (const json& e : entries) {
        out += "#EXTINF:" + timeText(e) + "," + text(e, PlaylistEntry::title) + " - " + text(e, PlaylistEntry::artist);
        out += kCrLf;
        out += text(e, PlaylistEntry::filepath);
        out += kCrLf;
    }
    return out;
}

std::string HVPlaylistFiles::plsText(const json& entries)
{
    std::string out = "[playlist]\r";
    std::size_t n = 0;
    for (const json& e : entries) {
        const std::string number = std::to_string(++n);
        out += "File" + number + "=file://" + text(e, PlaylistEntry::filepath);
        out += kCrLf;
        out += "Title" + number + "=" + text(e, PlaylistEntry::title) + " - " + text(e, PlaylistEntry::artist);
        out += kCrLf;
        out += "Length" + number + "=" + timeText(e);
        out += kCrLf;
    }
    return out;
}

std::string HVPlaylistFiles::xspfText(const json& entries)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
                      "<playlist xmlns=\"http://xspf.org/ns/0/\" version=\"1\">\r\n"
                      "<title>Playlist</title>\r<creator>Vorn Player</creator>\r\n"
                      "<date>2018-01-01T00:00:00+00:00</date>\r\n<trackList>\r\n";
    std::size_t n = 0;
    auto element = [&out](const char* name, const std::string& value) {
        out += std::string("<") + name + ">" + xmlEscape(value) + "</" + name + ">\r\n";
    };
    for (const json& e : entries) {
        out += "<track>\r\n";
        element("location", fileUrl(text(e, PlaylistEntry::filepath)));
        element("title", text(e, PlaylistEntry::title));
        element("creator", text(e, PlaylistEntry::artist));
        element("album", text(e, PlaylistEntry::album));
        element("trackNum", std::to_string(++n));
        std::string duration;
        if (const auto t = timeOf(e); t && std::isfinite(*t) && std::fabs(*t) < 9e15)
            duration = std::to_string(static_cast<long long>(*t * 1000));
        element("duration", duration);
        out += "</track>\r\n";
    }
    out += "</trackList>\r</playlist>\r\n";
    return out;
}

std::optional<std::string> HVPlaylistFiles::exportText(const json& entries, const std::string& upperExt)
{
    const json list = entries.is_array() ? entries : json::array();
    if (upperExt == "M3U")
        return m3uText(list);
    if (upperExt == "PLS")
        return plsText(list);
    if (upperExt == "XSPF")
        return xspfText(list);
    return platform::json::dumpPretty(list);
}

std::optional<std::string> HVPlaylistFiles::exportPlaylistFile(const std::string& path, const json& entries)
{
    const std::string target = HVGlobalData::renameDuplicate(path);
    const auto text = exportText(entries, upperExtension(target));
    if (!text || !platform::writeFileAtomically(target, *text)) {
        platform::log("Could not write playlist file " + target);
        return std::nullopt;
    }
    return target;
}

std::optional<json> HVPlaylistFiles::vnlEntries(const json& parsed)
{
    if (!parsed.is_array())
        return std::nullopt;
    static const char* const kTextKeys[] = {PlaylistEntry::id,     PlaylistEntry::filepath, PlaylistEntry::artist,
                                            PlaylistEntry::title,  PlaylistEntry::album,    PlaylistEntry::disc,
                                            PlaylistEntry::track,  PlaylistEntry::type,     PlaylistEntry::format,
                                            PlaylistEntry::rate,   PlaylistEntry::genre};
    json entries = json::array();
    for (const json& row : parsed) {
        if (!row.is_object())
            continue;
        json entry = row;
        for (const char* key : kTextKeys)
            if (entry.contains(key) && !entry[key].is_string())
                entry.erase(key);
        if (entry.contains(PlaylistEntry::time) && !entry[PlaylistEntry::time].is_number())
            entry.erase(PlaylistEntry::time);
        if (!entry.contains(PlaylistEntry::filepath))
            continue;
        entries.push_back(std::move(entry));
    }
    if (entries.size() != parsed.size())
        platform::log("Skipped " + std::to_string(parsed.size() - entries.size()) + " unusable playlist rows");
    return entries;
}

std::optional<json> HVPlaylistFiles::entriesFromBytes(std::string_view bytes, const std::string& upperExt,
                                                      const std::string& folder)
{
    if (upperExt == "VNL") {
        const auto parsed = platform::json::parse(bytes);
        return parsed ? vnlEntries(*parsed) : std::nullopt;
    }
    if (upperExt != "PLT" && upperExt != "M3U" && upperExt != "M3U8" && upperExt != "PLS" && upperExt != "XSPF")
        return std::nullopt;
    // A leading byte-order mark is not part of the first line.
    if (startsWith(bytes, "\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    // XSPF is XML, UTF-8 unless it says otherwise; the line formats name no encoding, and each
    // of their paths is read on its own (pathText).
    if (upperExt == "XSPF" && !platform::text::isValidUtf8(bytes))
        return std::nullopt;
    std::string content(bytes);
    if (upperExt == "PLT")
        return readPlt(content, folder);
    if (upperExt == "PLS")
        return readPls(content, folder);
    if (upperExt == "XSPF")
        return readXspf(std::move(content), folder);
    return readM3u(content, folder);
}

std::optional<json> HVPlaylistFiles::readPlaylistFile(const std::string& path)
{
    const std::string ext = upperExtension(path);
    if (ext != "VNL" && ext != "PLT" && ext != "M3U" && ext != "M3U8" && ext != "PLS" && ext != "XSPF")
        return std::nullopt;
    std::error_code error;
    if (const auto size = std::filesystem::file_size(path, error); !error && size > kMaxFileBytes) {
        platform::log("Playlist file too large to read: " + path);
        return std::nullopt;
    }
    const auto bytes = platform::readWholeFile(path);
    if (!bytes)
        return std::nullopt;
    return entriesFromBytes(*bytes, ext, fs::deletingLastPathComponent(path));
}
