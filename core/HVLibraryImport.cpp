/*
 * Turns items of an exported music library into playlist entry objects. Each item's location text
 * is percent-decoded into a path and stripped of its file scheme, then checked as a music file and
 * copied field by field into a JSON object. entriesFromItems sorts the items by artist first, then
 * builds the entries in that order, polling the cancel callback and reporting progress as it goes.
 * Every entry of one call uses the same id number, which is hashed together with the path.
 */
#include "core/HVLibraryImport.h"

#include "core/HVGlobalData.h"
#include "core/HVPlaylistEditing.h"
#include "core/PlaylistEntry.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/TextEncoding.h"

#include <algorithm>
#include <cmath>

using nlohmann::json;
using platform::library::MusicLibraryItem;

namespace {

// Value of one hexadecimal digit of either case; -1 for any other character, which percentDecoded
// treats as a bad escape.
int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> percentDecoded(const std::string& s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        // A '%' needs two hex digits after it; "%2" at the end of the text or "%zz" makes the
        // whole text undecodable instead of being kept as written.
        if (i + 2 >= s.size() || hexValue(s[i + 1]) < 0 || hexValue(s[i + 2]) < 0)
            return std::nullopt;
        // Escapes become single bytes and are joined before any check, so a multi-byte character
        // written as two escapes, such as "%C3%A9", is checked as UTF-8 only as a whole at the
        // end.
        out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
        i += 2;
    }
    // Decoded bytes that are not valid UTF-8, or that include a zero byte such as one from "%00",
    // reject the whole text.
    if (!platform::text::isValidUtf8(out) || out.find('\0') != std::string::npos)
        return std::nullopt;
    return out;
}

} // namespace

std::optional<std::string> HVLibraryImport::pathFromLocation(const std::string& location)
{
    auto path = percentDecoded(location);
    if (!path)
        return std::nullopt;
    // Exported files name the local host: "file://localhost/Music/a.m4a".
    static constexpr std::string_view kLocalHost = "file://localhost/";
    if (path->compare(0, kLocalHost.size(), kLocalHost) == 0)
        path->erase(0, kLocalHost.size() - 1);
    for (std::size_t at = path->find("file://"); at != std::string::npos; at = path->find("file://", at))
        path->erase(at, 7);
    return path;
}

std::optional<json> HVLibraryImport::entryFromItem(const MusicLibraryItem& item, long number, const HVGlobalData& g)
{
    if (!item.location)
        return std::nullopt;
    const auto path = pathFromLocation(*item.location);
    if (!path)
        return std::nullopt;
    platform::log("itune=" + *path);
    if (!HVGlobalData::checkValidMusicFile(*path, g))
        return std::nullopt;
    json e = json::object();
    // The id hashes the shared number with the path, for example "6+/Music/a.m4a" when countBefore
    // is 5. Within one call the same path therefore always gets the same id.
    e[PlaylistEntry::id] = HVGlobalData::MD5(std::to_string(number) + "+" + *path);
    e[PlaylistEntry::filepath] = *path;
    e[PlaylistEntry::artist] = item.artist.value_or("");
    e[PlaylistEntry::title] = item.title.value_or("");
    e[PlaylistEntry::album] = item.album.value_or("");
    // A track number of 0 means none and leaves the text empty.
    e[PlaylistEntry::track] = item.trackNumber == 0 ? std::string() : std::to_string(item.trackNumber);
    e[PlaylistEntry::type] = HVPlaylistEditing::upperExtension(*path);
    // totalTime is in milliseconds. Only a length whose whole seconds are at most 3599 is stored,
    // so 3600500 ms gives 3600.5 s and no "time" key at all.
    const float seconds = static_cast<float>(item.totalTime) / 1000.0f;
    if (std::floor(seconds) <= 3599.0f)
        e[PlaylistEntry::time] = platform::json::fromFloat(seconds);
    e[PlaylistEntry::genre] = item.genre.value_or("");
    return e;
}

json HVLibraryImport::entriesFromItems(std::vector<MusicLibraryItem> items, std::size_t countBefore,
                                       const HVGlobalData& g, const std::function<bool()>& cancelled,
                                       const std::function<void(std::size_t, std::size_t)>& progress)
{
    // Stable sort by byte order of the artist. Items without an artist compare as empty text and
    // come first, and items of one artist keep their exported order.
    std::stable_sort(items.begin(), items.end(), [](const MusicLibraryItem& a, const MusicLibraryItem& b) {
        return a.artist.value_or("") < b.artist.value_or("");
    });
    // One number for the whole call, taken from the list's size before the import.
    const long number = static_cast<long>(countBefore) + 1;
    json entries = json::array();
    for (const MusicLibraryItem& item : items) {
        if (cancelled && cancelled())
            break;
        auto entry = entryFromItem(item, number, g);
        if (!entry)
            continue;
        entries.push_back(std::move(*entry));
        // Skipped items are not counted in the second figure, so it can stay below the item count
        // even when the walk finishes.
        if (progress)
            progress(items.size(), entries.size());
    }
    return entries;
}
