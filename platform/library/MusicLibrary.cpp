/*
 * Turns an exported music library's property list into MusicLibraryItem values. readMusicLibrary
 * bounds the file size, reads the file whole and passes the text to musicLibraryFromText. That
 * function streams the "Tracks" dict through streamPlistDict and builds one item per entry, paired
 * with its id. It then orders the ids numerically and keeps only the last entry for each repeated
 * id.
 */
#include "platform/library/MusicLibrary.h"

#include "platform/library/PlistXml.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Paths.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace platform::library {

namespace {

// Absent keys and non-string values both give nullopt, so a number stored where text is expected
// reads as missing.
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

// A non-empty environment override wins; otherwise the first of the two names in the music folder
// if it exists, else the second, whether or not it exists.
std::string musicLibraryPath()
{
    if (const char* chosen = std::getenv("VORN_MUSIC_LIBRARY"); chosen && *chosen)
        return chosen;
    const std::string folder = platform::paths::musicFolder() + "/iTunes/";
    const std::string first = folder + "iTunes Library.xml";
    return fs::exists(first) ? first : folder + "iTunes Music Library.xml";
}

std::optional<std::vector<MusicLibraryItem>> musicLibraryFromText(std::string_view xml, std::string* problem,
                                                                  std::size_t maxTracks)
{
    std::vector<std::pair<std::string, MusicLibraryItem>> rows;
    const auto read = streamPlistDict(xml, "Tracks", [&](std::string id, const nlohmann::json& row) {
        if (!row.is_object())
            return true;
        // The check comes before the add, so exactly maxTracks items are accepted: with maxTracks
        // 2, a third dict entry returns false and the read ends as Stopped. Non-dict entries are
        // skipped and not counted.
        if (rows.size() == maxTracks)
            return false;
        MusicLibraryItem item;
        item.location = text(row, "Location");
        item.totalTime = static_cast<std::int64_t>(count(row, "Total Time"));
        item.artist = text(row, "Artist");
        item.title = text(row, "Name");
        item.album = text(row, "Album");
        item.genre = text(row, "Genre");
        item.trackNumber = count(row, "Track Number");
        rows.emplace_back(std::move(id), std::move(item));
        return true;
    });
    if (read == StreamedDict::Stopped && problem)
        *problem = "It holds more than " + std::to_string(maxTracks) + " tracks.";
    if (read != StreamedDict::Read)
        return std::nullopt;
    // The track ids are decimal texts: ordered by number they give the file's order of tracks.
    // An id given twice is the track given last, as in a dictionary.
    const auto byId = [](const auto& a, const auto& b) {
        // Shorter ids sort first, so "9" comes before "10", which plain text order would reverse;
        // ids of equal length compare as text.
        return a.first.size() != b.first.size() ? a.first.size() < b.first.size() : a.first < b.first;
    };
    std::stable_sort(rows.begin(), rows.end(), byId);
    std::vector<MusicLibraryItem> items;
    items.reserve(rows.size());
    // After the stable sort, equal ids sit together in read order, so keeping each entry whose
    // successor differs keeps the last one: ids 10, 9, 10 give 9 and the second 10.
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (i + 1 == rows.size() || rows[i + 1].first != rows[i].first)
            items.push_back(std::move(rows[i].second));
    return items;
}

std::optional<std::vector<MusicLibraryItem>> readMusicLibrary(const std::string& path, std::string* problem)
{
    const auto tooLarge = [&] {
        if (problem)
            *problem = "It is larger than " + std::to_string(kMaxLibraryBytes >> 20) + " MiB.";
        return std::nullopt;
    };
    std::error_code error;
    // Checking before reading avoids loading an oversized file; when the size cannot be queried
    // the read still runs, and the size is checked afterwards on the bytes.
    if (const auto size = std::filesystem::file_size(path, error); !error && size > kMaxLibraryBytes)
        return tooLarge();
    const auto bytes = platform::readWholeFile(path);
    if (!bytes)
        return std::nullopt;
    if (bytes->size() > kMaxLibraryBytes)  // grown since
        return tooLarge();
    return musicLibraryFromText(*bytes, problem);
}

} // namespace platform::library
