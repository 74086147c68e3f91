#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The user's playlist files: .vnl (a JSON array of PlaylistEntry objects), M3U, PLS and XSPF
// written; those and PLT and M3U8 read. Plain functions over JSON arrays, no window.
class HVPlaylistFiles {
public:
    // --- writing ---

    // The text of the entries in the format of the upper-case extension: "M3U", "PLS",
    // "XSPF"; any other extension gives the pretty-printed JSON array (nullopt when a row nests
    // too deep to be written).
    static std::optional<std::string> exportText(const nlohmann::json& entries, const std::string& upperExt);
    static std::string m3uText(const nlohmann::json& entries);
    static std::string plsText(const nlohmann::json& entries);
    static std::string xspfText(const nlohmann::json& entries);
    // Writes the entries to the first free variant of the path (renameDuplicate), atomically.
    // Returns the path written, nullopt when the file could not be written.
    static std::optional<std::string> exportPlaylistFile(const std::string& path, const nlohmann::json& entries);

    // --- reading ---

    // The entries of a playlist file by its upper-case extension ("VNL", "PLT", "M3U", "M3U8",
    // "PLS", "XSPF"). nullopt when the file cannot be read or decoded (XSPF that is not UTF-8),
    // fails its header check, or has another extension, is larger than kMaxFileBytes, would
    // add more than kMaxFileRows rows, is UTF-16 that does not convert or holds a zero byte; an
    // array (maybe empty) otherwise. For the last four, `problem` (when given) says so in a
    // sentence for the user. The text formats are read after a byte-order mark: UTF-8, or UTF-16
    // of either order, converted. A path of PLT, M3U or PLS that is not UTF-8 stays as its bytes
    // when that file exists, else is read as undeclared text (platform::text::readUndeclaredText,
    // a reading that names an existing file winning). A relative path names the file in the list's
    // folder; one written on Windows ("Album\01.wav", ".\Album\01.wav") is read with its
    // backslashes as separators where the name as written names nothing (windowsname::reading).
    // A path that names nothing takes the one entry of its folder whose name equals its last
    // component in Unicode normal form, where there is one (platform::fs::spelledOnDisk).
    // A location names a file of this machine (a "file:" URL of no host or "localhost", or a
    // path) or, in M3U and XSPF, a stream address; an entry naming another machine's file, or
    // whose path holds a control character, gives no row.
    static std::optional<nlohmann::json> readPlaylistFile(const std::string& path, std::string* problem = nullptr);
    // The same, the file read as the format of `upperExt` whatever its name (Open reads any file
    // as a .vnl).
    static std::optional<nlohmann::json> readPlaylistFileAs(const std::string& path, const std::string& upperExt,
                                                            std::string* problem = nullptr);
    static constexpr std::uintmax_t kMaxFileBytes = 256u * 1024 * 1024;
    // The rows one playlist file may add: a file of more is refused, counted before any row is
    // made (a .vnl once that many are held), so no file takes more room than that many rows.
    static constexpr std::size_t kMaxFileRows = 1'000'000;
    // The same from the file's bytes; `folder` resolves relative paths.
    static std::optional<nlohmann::json> entriesFromBytes(std::string_view bytes, const std::string& upperExt,
                                                          const std::string& folder, std::string* problem = nullptr);
    // The usable rows of a parsed .vnl: objects with a text "filepath"; a known key whose value
    // has the wrong kind is dropped. nullopt when the value is not an array.
    static std::optional<nlohmann::json> vnlEntries(const nlohmann::json& parsed);

    // --- helpers, shared with the tests ---

    // The shortest decimal text of the entry's "time" ("215", "215.5"); "" when absent.
    static std::string timeText(const nlohmann::json& entry);
    // "file://" and the path, percent-encoded outside the characters a URL path allows.
    static std::string fileUrl(const std::string& path);
    // The percent-decoded path of a URL text that names a file of this machine: a "file:" URL
    // whose host is empty or "localhost" (any case), or a reference without a scheme; nullopt
    // when it is not a valid URL, has another scheme or host, or does not decode to UTF-8 free of
    // control characters.
    static std::optional<std::string> pathFromUrl(std::string_view url);
    // The five XML special characters as entities.
    static std::string xmlEscape(std::string_view text);
};
