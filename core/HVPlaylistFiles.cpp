#include "core/HVPlaylistFiles.h"

#include "core/HVGlobalData.h"
#include "core/PlaylistEntry.h"
#include "core/WindowsNames.h"

#include "platform/foundation/AsciiCase.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/FileReplace.h"
#include "platform/foundation/FolderNames.h"
#include "platform/foundation/HeldNames.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/TextEncoding.h"
#include "platform/foundation/UndeclaredText.h"

#include <algorithm>
#include <cerrno>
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

std::string joined(const std::string& folder, const std::string& path)
{
    return !path.empty() && path[0] == '/' ? path : folder + "/" + path;
}

// The path a list names, a relative one taken in the list's folder: as written where something
// is there (a name here may hold a backslash); else a relative name written on Windows
// ("Album\01.wav", ".\Album\01.wav") read with its backslashes as separators, where that is
// there; else as written. A Windows path from a drive, a share or the root stays as written:
// its file may be anywhere. "There" is as the disk spells it (fs::spelledOnDisk): a last
// component in the other Unicode normal form finds its file.
std::string resolved(const std::string& folder, const std::string& path, fs::FolderNames& names)
{
    std::string asWritten = joined(folder, path);
    if (std::optional<std::string> found = fs::spelledOnDisk(asWritten, names))
        return std::move(*found);
    const std::optional<windowsname::Reading> windows = windowsname::reading(path);
    if (!windows || windows->fromRoot)
        return asWritten;
    return fs::spelledOnDisk(joined(folder, windows->path), names).value_or(asWritten);
}

// A path as the list wrote it, as UTF-8 where it is not already: a name that is not UTF-8 stays
// as its bytes when a file of that name exists (a list written on this system), else it is
// read as undeclared text (a list written elsewhere, in its code page), a reading that names a
// file there confirmed by it.
std::string pathText(std::string_view path, const std::string& folder, fs::FolderNames& names)
{
    std::string bytes(path);
    if (platform::text::isValidUtf8(bytes) || fs::exists(joined(folder, bytes)))
        return bytes;
    return platform::text::readUndeclaredText(bytes, [&](const std::string& reading) {
               return fs::exists(resolved(folder, reading, names)) ? 1 : 0;
           }).text;
}

json newEntry(long number, const std::string& idText, const std::string& path, const std::string& typeSource)
{
    json e = json::object();
    e[PlaylistEntry::id] = HVGlobalData::MD5(std::to_string(number) + "+" + idText);
    e[PlaylistEntry::filepath] = path;
    e[PlaylistEntry::type] = upperExtension(typeSource);
    return e;
}

// Where a text format's reader puts its rows: first only counted, so that a file of too many rows
// is refused before any is made, then made. A path holding a control character (NUL, a line
// end, an escape) names no file a list means and gives no row.
class Rows {
public:
    explicit Rows(bool make) : make_(make) {}

    long count() const { return count_; }
    void add(long number, const std::string& idText, const std::string& path, const std::string& typeSource)
    {
        if (platform::text::holdsControlCharacter(path)) {
            skip();
            return;
        }
        ++count_;
        if (make_)
            entries_.push_back(newEntry(number, idText, path, typeSource));
    }
    // The same, with the "t[number]=path" log line.
    void addLogged(long number, const std::string& path)
    {
        if (make_ && !platform::text::holdsControlCharacter(path))
            platform::log("t[" + std::to_string(number) + "]=" + path);
        add(number, path, path, path);
    }
    // An entry that names nothing this machine can read.
    void skip() { ++skipped_; }
    std::size_t skipped() const { return skipped_; }
    json take() { return std::move(entries_); }
    // The folders the list's names are looked up in.
    fs::FolderNames& names() { return names_; }

private:
    bool make_;
    long count_ = 0;
    std::size_t skipped_ = 0;
    fs::FolderNames names_{fs::NameCase::Kept};
    json entries_ = json::array();
};

bool startsWith(std::string_view s, std::string_view prefix)
{
    return s.substr(0, prefix.size()) == prefix;
}

// The path of a file URL's text after "file://": from the first "/" on, when the host before it
// is empty or "localhost" (any case); nullopt for another host, whose files are another
// machine's, not the ones of that path here.
std::optional<std::string_view> pathOnThisMachine(std::string_view afterSlashes)
{
    const std::size_t slash = afterSlashes.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    const std::string host(afterSlashes.substr(0, slash));
    if (!host.empty() && platform::asciiLower(host) != "localhost")
        return std::nullopt;
    return afterSlashes.substr(slash);
}

void readPlt(std::string_view content, const std::string& folder, Rows& rows)
{
    forEachLine(content, [&](std::string_view text) {
        const std::string line = pathText(text, folder, rows.names());
        if (line.size() <= 3 || upperExtension(line) == "PLT")
            return;
        const std::string path = resolved(folder, line, rows.names());
        if (!fs::exists(path))
            return;
        rows.add(rows.count() + 1, line, path, line);
    });
}

// Every line that is not a comment or directive ("#") names an entry; a "file://" line is a URL.
bool readM3u(std::string_view content, const std::string& folder, Rows& rows)
{
    if (content.find("#EXTINF:") != std::string::npos && !startsWith(content, "#EXTM3U"))
        return false;
    forEachLine(content, [&](std::string_view text) {
        if (text.size() <= 3 || text[0] == '#')
            return;
        const std::string line = pathText(text, folder, rows.names());
        if (startsWith(line, "file://")) {
            if (const auto path = HVPlaylistFiles::pathFromUrl(line)) {
                const std::string onDisk = fs::spelledOnDisk(*path, rows.names()).value_or(*path);
                rows.add(rows.count() + 1, line, onDisk, onDisk);
            } else {
                rows.skip();
            }
            return;
        }
        const std::string path = HVGlobalData::checkInternetUrl(line) ? line : resolved(folder, line, rows.names());
        rows.add(rows.count() + 1, line, path, path);
    });
    return true;
}

bool readPls(std::string_view content, const std::string& folder, Rows& rows)
{
    // A file of one line needs no header.
    const std::size_t firstEnd = content.find_first_of("\r\n");
    if (firstEnd != std::string::npos && !startsWith(content.substr(0, firstEnd), "[playlist]"))
        return false;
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
        if (startsWith(value, "file://")) {
            // Not percent-encoded: the path as it stands after its host, which must be this machine.
            const std::string url = replacedAll(value, "file://", "");
            const std::optional<std::string_view> local = pathOnThisMachine(url);
            if (!local) {
                rows.skip();
                return;
            }
            value = pathText(*local, folder, rows.names());
            value = fs::spelledOnDisk(value, rows.names()).value_or(value);
        } else {
            value = resolved(folder, pathText(value, folder, rows.names()), rows.names());
        }
        rows.addLogged(counter, value);
    });
    return true;
}

constexpr std::pair<std::string_view, char> kEntities[] = {
    {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&amp;", '&'}};

int hexValue(char c);
bool isUrlChar(unsigned char c);
bool isUrl(std::string_view text);

// The character a numeric reference ("&#38;", "&#x26;") at the start of the text stands for,
// and the reference's length; nullopt when it is none or names no character XML allows.
std::optional<std::pair<char32_t, std::size_t>> numericReference(std::string_view text)
{
    if (!startsWith(text, "&#"))
        return std::nullopt;
    const bool hex = text.size() > 2 && (text[2] == 'x' || text[2] == 'X');
    std::size_t at = hex ? 3 : 2;
    char32_t value = 0;
    const std::size_t digits = at;
    for (; at < text.size() && text[at] != ';'; ++at) {
        const int digit = hex ? hexValue(text[at]) : (text[at] >= '0' && text[at] <= '9' ? text[at] - '0' : -1);
        if (digit < 0 || at - digits >= 8)
            return std::nullopt;
        value = value * (hex ? 16 : 10) + static_cast<char32_t>(digit);
    }
    const bool xmlChar = value == 0x9 || value == 0xA || value == 0xD || (value >= 0x20 && value <= 0xD7FF) ||
                         (value >= 0xE000 && value <= 0xFFFD) || (value >= 0x10000 && value <= 0x10FFFF);
    if (at == digits || at == text.size() || !xmlChar)
        return std::nullopt;
    return std::pair{value, at + 1};
}

// The location's URL: its XML references undone in one pass, left to right ("&amp;lt;" gives
// "&lt;"), the five entities and numeric references, before the URL's own escapes are read (so
// "&#37;26" is "%26", an escaped "&"). A character so written that a URL does not allow as it
// stands ("&gt;", "&quot;", "&#233;") is taken as part of the name, percent-encoded. nullopt
// when "&#" starts no reference XML allows ("&#0;") or one stands for a control character.
std::optional<std::string> locationText(std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    const auto put = [&](char c) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80 && isUrlChar(byte)) {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    };
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '&') {
            out += text[i++];
            continue;
        }
        const std::string_view rest = text.substr(i);
        if (startsWith(rest, "&#")) {
            const auto reference = numericReference(rest);
            if (!reference || platform::text::isControlCharacter(reference->first))
                return std::nullopt;
            std::string bytes;
            platform::text::appendUtf8(bytes, reference->first);
            for (char c : bytes)
                put(c);
            i += reference->second;
            continue;
        }
        const auto entity = std::find_if(std::begin(kEntities), std::end(kEntities),
                                         [&](const auto& e) { return startsWith(rest, e.first); });
        if (entity == std::end(kEntities)) {
            out += text[i++];
            continue;
        }
        put(entity->second);
        i += entity->first.size();
    }
    return out;
}

bool readXspf(std::string decoded, const std::string& folder, Rows& rows)
{
    std::erase_if(decoded, [](char c) { return c == '\r' || c == '\n'; });
    const std::vector<std::string> pieces = split(decoded, "<location>");
    if (pieces.size() >= 2 && !startsWith(pieces[0], "<?xml"))
        return false;
    for (const std::string& piece : pieces) {
        const std::vector<std::string> parts = split(piece, "</location>");
        if (parts.size() != 2)
            continue;
        const std::optional<std::string> location = locationText(parts[0]);
        if (location && isUrl(*location) && HVGlobalData::checkInternetUrl(*location)) {
            rows.addLogged(rows.count() + 1, *location);
            continue;
        }
        const auto path = location ? HVPlaylistFiles::pathFromUrl(*location) : std::nullopt;
        if (!path) {
            rows.skip();
            continue;
        }
        rows.addLogged(rows.count() + 1, resolved(folder, *path, rows.names()));
    }
    return true;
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

// Every character one a URL allows, every "%" followed by two hex digits.
bool isUrl(std::string_view text)
{
    if (text.empty())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80 || !isUrlChar(c))
            return false;
        if (c == '%' && (i + 2 >= text.size() || hexValue(text[i + 1]) < 0 || hexValue(text[i + 2]) < 0))
            return false;
    }
    return true;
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
    if (!isUrl(url))
        return std::nullopt;
    std::string_view rest = url.substr(0, url.find_first_of("?#"));
    // A scheme: a letter, then letters, digits, "+", "-" or ".", then ":".
    std::size_t n = 0;
    while (n < rest.size() && (std::isalnum(static_cast<unsigned char>(rest[n])) || rest[n] == '+' ||
                               rest[n] == '-' || rest[n] == '.'))
        ++n;
    if (n > 0 && n < rest.size() && rest[n] == ':' && std::isalpha(static_cast<unsigned char>(rest[0]))) {
        if (platform::asciiLower(std::string(rest.substr(0, n))) != "file")
            return std::nullopt;
        rest.remove_prefix(n + 1);
        if (startsWith(rest, "//")) {
            const std::optional<std::string_view> local = pathOnThisMachine(rest.substr(2));
            if (!local)
                return std::nullopt;
            rest = *local;
        }
    }
    std::string path;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '%') {
            path += static_cast<char>(hexValue(rest[i + 1]) * 16 + hexValue(rest[i + 2]));
            i += 2;
        } else {
            path += rest[i];
        }
    }
    if (path.empty() || !platform::text::isValidUtf8(path) || platform::text::holdsControlCharacter(path))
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
    // A new file under the first free name, made at that name itself: a file or a link another
    // user puts there after the name was chosen is never written through or replaced; the next
    // free name is taken then. The folder is opened once: names are chosen and made in it,
    // whatever is put at its name meanwhile.
    const platform::HeldFolder folder(platform::folderOf(path));
    if (folder.fd < 0) {
        platform::log("Could not open the folder of playlist file " + path);
        return std::nullopt;
    }
    constexpr int kTries = 100;
    std::string target;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        target = HVGlobalData::renameDuplicate(path, folder.fd);
        const auto text = exportText(entries, upperExtension(target));
        if (text && platform::writeNewFileAtomically(folder.fd, target, *text))
            return target;
        if (!text || errno != EEXIST)
            break;
    }
    platform::log("Could not write playlist file " + target);
    return std::nullopt;
}

namespace {

// A row of a .vnl as the list takes it: a known key whose value has the wrong kind is dropped;
// false for anything but an object with a text "filepath".
bool usableVnlRow(json& entry)
{
    static const char* const kTextKeys[] = {PlaylistEntry::id,     PlaylistEntry::filepath, PlaylistEntry::artist,
                                            PlaylistEntry::title,  PlaylistEntry::album,    PlaylistEntry::disc,
                                            PlaylistEntry::track,  PlaylistEntry::type,     PlaylistEntry::format,
                                            PlaylistEntry::rate,   PlaylistEntry::genre};
    if (!entry.is_object())
        return false;
    for (const char* key : kTextKeys)
        if (entry.contains(key) && !entry[key].is_string())
            entry.erase(key);
    if (entry.contains(PlaylistEntry::time) && !entry[PlaylistEntry::time].is_number())
        entry.erase(PlaylistEntry::time);
    return entry.contains(PlaylistEntry::filepath);
}

void logSkipped(std::size_t skipped)
{
    if (skipped)
        platform::log("Skipped " + std::to_string(skipped) + " unusable playlist rows");
}

std::string tooManyRows()
{
    return "It holds more than " + std::to_string(HVPlaylistFiles::kMaxFileRows) + " rows.";
}

// The rows of a .vnl text, each made as soon as it is read; refused past kMaxFileRows, once that
// many are held.
std::optional<json> vnlRows(std::string_view bytes, std::string* problem)
{
    json entries = json::array();
    std::size_t skipped = 0;
    bool tooMany = false;
    const bool read = platform::json::parseArrayElements(bytes, [&](json row) {
        if (tooMany)
            return;
        if (!usableVnlRow(row))
            ++skipped;
        else if (entries.size() == HVPlaylistFiles::kMaxFileRows)
            tooMany = true;
        else
            entries.push_back(std::move(row));
    });
    if (!read)
        return std::nullopt;
    if (tooMany) {
        if (problem)
            *problem = tooManyRows();
        return std::nullopt;
    }
    logSkipped(skipped);
    return entries;
}

} // namespace

std::optional<json> HVPlaylistFiles::vnlEntries(const json& parsed)
{
    if (!parsed.is_array())
        return std::nullopt;
    json entries = json::array();
    for (json entry : parsed)
        if (usableVnlRow(entry))
            entries.push_back(std::move(entry));
    logSkipped(parsed.size() - entries.size());
    return entries;
}

std::optional<json> HVPlaylistFiles::entriesFromBytes(std::string_view bytes, const std::string& upperExt,
                                                      const std::string& folder, std::string* problem)
{
    if (upperExt == "VNL")
        return vnlRows(bytes, problem);
    if (upperExt != "PLT" && upperExt != "M3U" && upperExt != "M3U8" && upperExt != "PLS" && upperExt != "XSPF")
        return std::nullopt;
    // A leading byte-order mark is not part of the first line; UTF-16 after its mark (a
    // "Unicode" list as Windows programs save it) is read as its UTF-8.
    std::optional<std::string> utf16;
    if (platform::text::hasUtf16Mark(bytes)) {
        utf16 = platform::text::fromMarkedUtf16(bytes);
        if (!utf16) {
            if (problem)
                *problem = "Its UTF-16 text is damaged.";
            return std::nullopt;
        }
        bytes = *utf16;
    } else {
        bytes = platform::text::withoutUtf8Mark(bytes);
    }
    if (bytes.find('\0') != std::string_view::npos) {
        if (problem)
            *problem = "It holds zero bytes: it is no text file, or UTF-16 text without a byte-order mark.";
        return std::nullopt;
    }
    // XSPF is XML, UTF-8 unless it says otherwise; the line formats name no encoding, and each
    // of their paths is read on its own (pathText).
    if (upperExt == "XSPF" && !platform::text::isValidUtf8(bytes))
        return std::nullopt;
    const auto read = [&](Rows& rows) {
        if (upperExt == "PLT") {
            readPlt(bytes, folder, rows);
            return true;
        }
        if (upperExt == "PLS")
            return readPls(bytes, folder, rows);
        if (upperExt == "XSPF")
            return readXspf(std::string(bytes), folder, rows);
        return readM3u(bytes, folder, rows);
    };
    Rows counted(false);
    if (!read(counted))
        return std::nullopt;
    if (static_cast<std::size_t>(counted.count()) > kMaxFileRows) {
        if (problem)
            *problem = tooManyRows();
        return std::nullopt;
    }
    Rows made(true);
    read(made);
    logSkipped(made.skipped());
    return made.take();
}

std::optional<json> HVPlaylistFiles::readPlaylistFile(const std::string& path, std::string* problem)
{
    return readPlaylistFileAs(path, upperExtension(path), problem);
}

std::optional<json> HVPlaylistFiles::readPlaylistFileAs(const std::string& path, const std::string& upperExt,
                                                        std::string* problem)
{
    if (upperExt != "VNL" && upperExt != "PLT" && upperExt != "M3U" && upperExt != "M3U8" && upperExt != "PLS"
        && upperExt != "XSPF")
        return std::nullopt;
    std::error_code error;
    if (const auto size = std::filesystem::file_size(path, error); !error && size > kMaxFileBytes) {
        platform::log("Playlist file too large to read: " + path);
        if (problem)
            *problem = "It is larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB.";
        return std::nullopt;
    }
    const auto bytes = platform::readWholeFile(path);
    if (!bytes)
        return std::nullopt;
    auto entries = entriesFromBytes(*bytes, upperExt, fs::deletingLastPathComponent(path), problem);
    if (!entries && problem && !problem->empty())
        platform::log("Playlist file refused: " + path + ": " + *problem);
    return entries;
}
