// The stored playlists "VornPlayer_Playlist.vnl" and "iTunes_Playlist.vnl".
#include "core/HVGlobalData.h"

#include "core/PlaylistEntry.h"
#include "core/StoredRowsReader.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/StoredFile.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* kPlaylistFile = "/VornPlayer_Playlist.vnl";
constexpr const char* kITunesPlaylistFile = "/iTunes_Playlist.vnl";

// What a stored playlist file held when the program last read or wrote it: that list at that
// revision, and the file's size and change time then. A save finding all of them as they were
// has nothing to write.
struct StoredState {
    std::weak_ptr<HVSharedRows> list;
    std::uint64_t revision = 0;
    std::uintmax_t size = 0;
    std::filesystem::file_time_type written;
};

std::mutex& storedMutex()
{
    static std::mutex m;
    return m;
}

std::map<std::string, StoredState>& storedStates()
{
    static std::map<std::string, StoredState> states;
    return states;
}

std::optional<std::pair<std::uintmax_t, std::filesystem::file_time_type>> fileStamp(const std::string& path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error)
        return std::nullopt;
    const auto written = std::filesystem::last_write_time(path, error);
    if (error)
        return std::nullopt;
    return std::pair{size, written};
}

void rememberStored(const HVRowsRef& list, std::uint64_t revision, const std::string& path)
{
    const auto stamp = fileStamp(path);
    std::lock_guard lock(storedMutex());
    if (stamp)
        storedStates()[path] = StoredState{list, revision, stamp->first, stamp->second};
    else
        storedStates().erase(path);
}

// Whether the file holds the list at that revision.
bool storedAt(const HVRowsRef& list, std::uint64_t revision, const std::string& path)
{
    const auto stamp = fileStamp(path);
    std::lock_guard lock(storedMutex());
    const auto it = storedStates().find(path);
    return stamp && it != storedStates().end() && it->second.list.lock() == list &&
           it->second.revision == revision && it->second.size == stamp->first && it->second.written == stamp->second;
}

HVGlobalData::StoredListWriter& storedListWriter()
{
    static HVGlobalData::StoredListWriter writer = platform::writeFileAtomically;
    return writer;
}

// The rows as dumpPrettyArray lays them out, each row writing its entry itself. A large list is
// written in shares by several threads at once, the shares joined in order.
std::optional<std::string> rowsText(const HVRows& rows, std::size_t sizeHint)
{
    const auto entry = [&rows](platform::json::PrettyWriter& w, std::size_t i) { return rows[i]->writePretty(w); };
    constexpr std::size_t kRowsAlone = 20000;
    const std::size_t shares =
        rows.size() < kRowsAlone ? 1 : std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4);
    if (shares == 1)
        return platform::json::dumpPrettyArray(rows.size(), entry, sizeHint);
    std::vector<std::string> texts(shares);
    std::vector<char> written(shares, 0);
    std::vector<std::thread> writers;
    const std::size_t per = (rows.size() + shares - 1) / shares;
    for (std::size_t k = 0; k < shares; ++k)
        writers.emplace_back([&, k] {
            texts[k].reserve(sizeHint / shares + sizeHint / 16);
            platform::json::PrettyWriter writer(texts[k]);
            const std::size_t first = std::min(rows.size(), k * per);
            written[k] = platform::json::appendPrettyElements(writer, first, std::min(rows.size(), first + per),
                                                              rows.size(), entry);
        });
    for (std::thread& t : writers)
        t.join();
    if (std::find(written.begin(), written.end(), 0) != written.end())
        return std::nullopt;
    std::string text;
    text.reserve(sizeHint);
    text = "[\n";
    for (std::string& share : texts) {
        text += share;
        std::string().swap(share);
    }
    text += ']';
    return text;
}

// Writes the rows, which are the list at that revision. The text takes about the room the file
// does now.
bool writeRows(const HVRowsRef& list, const HVRows& rows, std::uint64_t revision, const std::string& path)
{
    std::error_code noFile;
    const std::uintmax_t stored = std::filesystem::file_size(path, noFile);
    const std::size_t sizeHint = noFile ? 0 : static_cast<std::size_t>(stored + stored / 8);
    const auto text = rowsText(rows, sizeHint);
    if (!text)
        return false;
    if (!storedListWriter()(path, *text))
        return false;
    rememberStored(list, revision, path);
    return true;
}

// Saves run one at a time, whichever thread asks (the quit's, the library import's): a save
// that ends after another began would otherwise put older rows over newer ones.
std::mutex& saveMutex()
{
    static std::mutex m;
    return m;
}

bool saveList(const HVRowsRef& list, const std::string& path)
{
    const std::lock_guard saving(saveMutex());
    if (storedAt(list, list->revision(), path)) {
        platform::log("Playlist unchanged, not written: " + path);
        return true;
    }
    // The rows are taken with their revision and written outside the list's lock: they never
    // change, and the list stays free for the window meanwhile.
    const auto [rows, revision] = list->read([&](const HVRows& items) { return std::pair{items, list->revision()}; });
    if (!writeRows(list, rows, revision, path)) {
        platform::reportStoredFileProblem("Could not write playlist file " + path);
        return false;
    }
    return true;
}

// The usable rows of a stored playlist: objects whose "filepath" is a text. Anything else is
// skipped with a log line. nullopt when there is no file, or when it cannot be read or holds no
// array: the next save would write over it, so it is kept aside. Each row is made as soon as it
// is read, so the file's whole JSON is never held.
std::optional<HVRows> readRows(const std::string& path)
{
    if (!platform::fs::entryExists(path))
        return std::nullopt;
    const auto text = platform::readWholeFile(path);
    std::size_t skipped = 0;
    // The layout the program writes is read straight into rows; anything else the general way.
    std::optional<HVRows> rows = text ? readStoredRows(*text, skipped) : std::nullopt;
    if (!rows && text) {
        rows.emplace();
        const bool read = platform::json::parseArrayElements(*text, [&](nlohmann::json row) {
            const auto file = row.is_object() ? row.find(PlaylistEntry::filepath) : row.end();
            if (!row.is_object() || file == row.end() || !file->is_string())
                ++skipped;
            else
                rows->push_back(makeRow(std::move(row)));
        });
        if (!read)
            rows.reset();
    }
    if (!rows) {
        platform::keepAside(path);
        return std::nullopt;
    }
    if (skipped)
        platform::log("Skipped " + std::to_string(skipped) + " unusable playlist rows in " + path);
    return rows;
}

// Appends the rows read from the file; a list that held nothing before now holds what the file
// does, so it is remembered as stored.
void appendRows(const HVRowsRef& list, HVRows rows, const std::string& path)
{
    const auto revision = list->modify([&](HVRows& items) -> std::optional<std::uint64_t> {
        const bool wasEmpty = items.empty();
        if (wasEmpty)
            items = std::move(rows);
        else
            items.insert(items.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
        return wasEmpty ? std::optional(list->revision()) : std::nullopt;
    });
    if (revision)
        rememberStored(list, *revision, path);
}

} // namespace

bool HVGlobalData::savePlaylistFile(HVGlobalData& g)
{
    const std::string path = getApplicationPath() + kPlaylistFile;
    platform::log("savePlaylistFile=" + path);
    return saveList(g.playList(), path);
}

void HVGlobalData::readPlaylistFile(HVGlobalData& g)
{
    appendStoredPlaylist(readStoredPlaylist(), g);
}

std::optional<HVRows> HVGlobalData::readStoredPlaylist()
{
    const std::string path = getApplicationPath() + kPlaylistFile;
    platform::log("readPlaylistFile=" + path);
    return readRows(path);
}

void HVGlobalData::appendStoredPlaylist(std::optional<HVRows> rows, HVGlobalData& g)
{
    if (rows)
        appendRows(g.playList(), std::move(*rows), getApplicationPath() + kPlaylistFile);
}

HVGlobalData::StoredListWriter HVGlobalData::setStoredListWriter(StoredListWriter writer)
{
    const std::lock_guard saving(saveMutex());
    return std::exchange(storedListWriter(), std::move(writer));
}

bool HVGlobalData::saveiTunesPlaylistFile(HVGlobalData& g)
{
    const std::string path = getApplicationPath() + kITunesPlaylistFile;
    platform::log("saveiTunesPlaylistFile=" + path);
    return saveList(g.itunsePlayList(), path);
}

bool HVGlobalData::readiTunesPlaylistFile(HVGlobalData& g)
{
    const std::string path = getApplicationPath() + kITunesPlaylistFile;
    platform::log("readiTunesPlaylistFile=" + path);
    if (!platform::readWholeFile(path))
        return false;
    g.itunsePlayList()->clear();
    auto rows = readRows(path);
    if (!rows || rows->empty())
        return false;
    appendRows(g.itunsePlayList(), std::move(*rows), path);
    return true;
}
