// The stored playlists "VornPlayer_Playlist.vnl" and "iTunes_Playlist.vnl".
#include "core/HVGlobalData.h"

#include "core/PlaylistEntry.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/StoredFile.h"

namespace {

constexpr const char* kPlaylistFile = "/VornPlayer_Playlist.vnl";
constexpr const char* kITunesPlaylistFile = "/iTunes_Playlist.vnl";

bool saveList(const HVSharedList& list, const std::string& path)
{
    if (!platform::writeFileAtomically(path, platform::json::dumpPretty(list.snapshot()))) {
        platform::reportStoredFileProblem("Could not write playlist file " + path);
        return false;
    }
    return true;
}

// The usable rows of a stored playlist: objects whose "filepath" is a text. Anything else is
// skipped with a log line. nullopt when there is no file, or when it cannot be read or holds no
// array: the next save would write over it, so it is kept aside.
std::optional<nlohmann::json> readRows(const std::string& path)
{
    auto parsed = platform::readStoredJson(path, [](const nlohmann::json& v) { return v.is_array(); });
    if (!parsed)
        return std::nullopt;
    nlohmann::json rows = nlohmann::json::array();
    std::size_t skipped = 0;
    for (auto& row : *parsed) {
        auto file = row.is_object() ? row.find(PlaylistEntry::filepath) : row.end();
        if (!row.is_object() || file == row.end() || !file->is_string()) {
            ++skipped;
            continue;
        }
        rows.push_back(std::move(row));
    }
    if (skipped)
        platform::log("Skipped " + std::to_string(skipped) + " unusable playlist rows in " + path);
    return rows;
}

void appendRows(HVSharedList& list, nlohmann::json rows)
{
    list.modify([&](nlohmann::json& items) {
        for (auto& row : rows)
            items.push_back(std::move(row));
    });
}

} // namespace

bool HVGlobalData::savePlaylistFile(HVGlobalData& g)
{
    const std::string path = getApplicationPath() + kPlaylistFile;
    platform::log("savePlaylistFile=" + path);
    return saveList(*g.playList(), path);
}

void HVGlobalData::readPlaylistFile(HVGlobalData& g)
{
    const std::string path = getApplicationPath() + kPlaylistFile;
    platform::log("readPlaylistFile=" + path);
    if (auto rows = readRows(path))
        appendRows(*g.playList(), std::move(*rows));
}

bool HVGlobalData::saveiTunesPlaylistFile(HVGlobalData& g)
{
    const std::string path = getApplicationPath() + kITunesPlaylistFile;
    platform::log("saveiTunesPlaylistFile=" + path);
    return saveList(*g.itunsePlayList(), path);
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
    appendRows(*g.itunsePlayList(), std::move(*rows));
    return true;
}
