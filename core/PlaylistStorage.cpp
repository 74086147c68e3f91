// The stored playlists "VornPlayer_Playlist.vnl" and "iTunes_Playlist.vnl".
#include "core/HVGlobalData.h"

#include "core/PlaylistEntry.h"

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

bool unchangedSinceStored(const HVRowsRef& list, const std::string& path)
{
    const auto stamp = fileStamp(path);
    std::lock_guard lock(storedMutex());
    const auto it = storedStates().find(path);
    return stamp && it != storedStates().end() && it->second.list.lock() == list &&
           it->second.revision == list->revision() && it->second.size == stamp->first &&
           it->second.written == stamp->second;
}

bool saveList(const HVRowsRef& list, const std::string& path)
{
    if (unchangedSinceStored(list, path)) {
        platform::log("Playlist unchanged, not written: " + path);
        return true;
    }
    // Written from the list itself, under its lock, rather than from a copy. The text takes
    // about the room the file does now.
    std::error_code noFile;
    const std::uintmax_t stored = std::filesystem::file_size(path, noFile);
    const std::size_t sizeHint = noFile ? 0 : static_cast<std::size_t>(stored + stored / 8);
    std::uint64_t revision = 0;
    const auto text = list->read([&](const HVRows& rows) {
        revision = list->revision();
        return platform::json::dumpPrettyArray(
            rows.size(), [&](std::size_t i) { return rows[i]->toJson(); }, sizeHint);
    });
    if (!text || !platform::writeFileAtomically(path, *text)) {
        platform::reportStoredFileProblem("Could not write playlist file " + path);
        return false;
    }
    rememberStored(list, revision, path);
    return true;
}

// The usable rows of a stored playlist: objects whose "filepath" is a text. Anything else is
// skipped with a log line. nullopt when there is no file, or when it cannot be read or holds no
// array: the next save would write over it, so it is kept aside. Each row is made as soon as it
// is read, so the file's whole JSON is never held.
std::optional<HVRows> readRows(const std::string& path)
{
    HVRows rows;
    std::size_t skipped = 0;
    const bool read = platform::readStoredArray(path, [&](nlohmann::json row) {
        const auto file = row.is_object() ? row.find(PlaylistEntry::filepath) : row.end();
        if (!row.is_object() || file == row.end() || !file->is_string())
            ++skipped;
        else
            rows.push_back(makeRow(std::move(row)));
    });
    if (!read)
        return std::nullopt;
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
    const std::string path = getApplicationPath() + kPlaylistFile;
    platform::log("readPlaylistFile=" + path);
    if (auto rows = readRows(path))
        appendRows(g.playList(), std::move(*rows), path);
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
