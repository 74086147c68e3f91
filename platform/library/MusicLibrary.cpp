#include "platform/library/MusicLibrary.h"

#include "platform/library/PlistXml.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Paths.h"

#include <algorithm>
#include <cstdlib>

namespace platform::library {

namespace {

std::optional<std::string> text(const nlohmann::json& item, const char* key)
{
    const auto it = item.find(key);
    if (it == item.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

// A non-negative integer value; anything else (absent, other kinds, negative) is 0.
std::uint64_t count(const nlohmann::json& item, const char* key)
{
    const auto it = item.find(key);
    if (it == item.end())
        return 0;
    if (it->is_number_unsigned())
        return it->get<std::uint64_t>();
    if (it->is_number_integer()) {
        const std::int64_t v = it->get<std::int64_t>();
        return v > 0 ? static_cast<std::uint64_t>(v) : 0;
    }
    return 0;
}

} // namespace

std::string musicLibraryPath()
{
    if (const char* chosen = std::getenv("VORN_MUSIC_LIBRARY"); chosen && *chosen)
        return chosen;
    const std::string folder = platform::paths::musicFolder() + "/iTunes/";
    const std::string first = folder + "iTunes Library.xml";
    return fs::exists(first) ? first : folder + "iTunes Music Library.xml";
}

std::optional<std::vector<MusicLibraryItem>> musicLibraryFromText(std::string_view xml)
{
    const auto plist = parsePlistXml(xml);
    if (!plist || !plist->is_object())
        return std::nullopt;
    const auto tracks = plist->find("Tracks");
    if (tracks == plist->end() || !tracks->is_object())
        return std::nullopt;
    std::vector<MusicLibraryItem> items;
    items.reserve(tracks->size());
    // JSON objects sort their keys; the track ids are decimal texts, so order them by number to
    // keep the file's order of tracks.
    std::vector<std::pair<std::string, const nlohmann::json*>> rows;
    for (auto it = tracks->begin(); it != tracks->end(); ++it)
        rows.emplace_back(it.key(), &it.value());
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        return a.first.size() != b.first.size() ? a.first.size() < b.first.size() : a.first < b.first;
    });
    for (const auto& [id, row] : rows) {
        if (!row->is_object())
            continue;
        MusicLibraryItem item;
        item.location = text(*row, "Location");
        item.totalTime = static_cast<std::int64_t>(count(*row, "Total Time"));
        item.artist = text(*row, "Artist");
        item.title = text(*row, "Name");
        item.album = text(*row, "Album");
        item.genre = text(*row, "Genre");
        item.trackNumber = count(*row, "Track Number");
        items.push_back(std::move(item));
    }
    return items;
}

std::optional<std::vector<MusicLibraryItem>> readMusicLibrary(const std::string& path)
{
    const auto bytes = platform::readWholeFile(path);
    if (!bytes)
        return std::nullopt;
    return musicLibraryFromText(*bytes);
}

} // namespace platform::library
