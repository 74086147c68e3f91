#include "core/HVPlaylistEditing.h"

#include "core/HVGlobalData.h"
#include "core/PlaylistEntry.h"
#include "core/SearchFold.h"

#include "platform/foundation/AsciiCase.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <set>

namespace fs = platform::fs;
using nlohmann::json;

namespace {

const std::string* textValue(const json& entry, const char* key)
{
    if (!entry.is_object())
        return nullptr;
    const auto it = entry.find(key);
    return it != entry.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

void stableSortBy(json& entries, const std::array<const char*, 3>& keys)
{
    if (!entries.is_array())
        return;
    auto& rows = entries.get_ref<json::array_t&>();
    // Each row's keys are looked up once, not at every comparison.
    struct Keyed {
        std::array<const std::string*, 3> texts;
        std::size_t row;
    };
    std::vector<Keyed> keyed(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        keyed[i].row = i;
        for (std::size_t k = 0; k < keys.size(); ++k)
            keyed[i].texts[k] = textValue(rows[i], keys[k]);
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        for (std::size_t k = 0; k < a.texts.size(); ++k) {
            const std::string* x = a.texts[k];
            const std::string* y = b.texts[k];
            if (!x || !y) {
                if (x != y)
                    return !x;  // the missing one first
                continue;
            }
            if (const int c = x->compare(*y); c != 0)
                return c < 0;
        }
        return false;
    });
    json::array_t sorted;
    sorted.reserve(rows.size());
    for (const Keyed& k : keyed)
        sorted.push_back(std::move(rows[k.row]));
    rows = std::move(sorted);
}

json filtered(const json& entries, std::string_view needle, std::initializer_list<const char*> keys)
{
    json out = json::array();
    const std::u32string folded = foldForSearch(needle);
    if (!entries.is_array() || folded.empty())
        return out;
    for (const json& e : entries)
        for (const char* key : keys)
            if (const std::string* v = textValue(e, key); v && containsFoldedNeedle(*v, folded)) {
                out.push_back(e);
                break;
            }
    return out;
}

} // namespace

bool HVPlaylistEditing::isPlaylistExtension(const std::string& upperExt)
{
    static const std::set<std::string> kinds = {"VNL", "PLT", "M3U", "M3U8", "PLS", "XSPF"};
    return kinds.count(upperExt) > 0;
}

std::string HVPlaylistEditing::upperExtension(const std::string& path)
{
    return platform::asciiUpper(fs::pathExtension(path));
}

json HVPlaylistEditing::newEntry(std::size_t countBefore, const std::string& path)
{
    json e = json::object();
    e[PlaylistEntry::id] = HVGlobalData::MD5(std::to_string(countBefore + 1) + "+" + path);
    e[PlaylistEntry::filepath] = path;
    e[PlaylistEntry::artist] = "";
    e[PlaylistEntry::title] = "";
    e[PlaylistEntry::album] = "";
    e[PlaylistEntry::track] = "";
    e[PlaylistEntry::type] = upperExtension(path);
    e[PlaylistEntry::time] = 0.0;
    return e;
}

bool HVPlaylistEditing::emptiesBeforeAdd(const std::vector<std::string>& paths, bool isDeletePlaylistOpen)
{
    if (paths.size() != 1 || !isDeletePlaylistOpen)
        return false;
    const std::string& path = paths.front();
    platform::log("file is folder : " + path);
    if (HVGlobalData::checkValidDirectory(path)) {
        platform::log(path + " is a directory");
        return true;
    }
    if (isPlaylistExtension(upperExtension(path))) {
        platform::log(path + " is a playlist");
        return true;
    }
    return false;
}

HVPlaylistEditing::AddKind HVPlaylistEditing::classifyForAdd(const std::string& path, const HVGlobalData& g)
{
    if (isPlaylistExtension(upperExtension(path)))
        return AddKind::PlaylistFile;
    if (HVGlobalData::checkValidDirectory(path))
        return AddKind::Folder;
    if (HVGlobalData::checkValidMusicFile(path, g))
        return AddKind::MusicFile;
    return AddKind::Skip;
}

std::vector<std::string> HVPlaylistEditing::musicFilesOfFolder(const std::string& folder, const HVGlobalData& g)
{
    std::vector<std::string> found, files;
    HVGlobalData::getAllMusicFilsFromDictory(folder, found, g);
    for (std::string& f : found)
        if (HVGlobalData::checkValidMusicFile(f, g) && !isPlaylistExtension(upperExtension(f)))
            files.push_back(std::move(f));
    return files;
}

void HVPlaylistEditing::sortByAlbum(json& entries)
{
    stableSortBy(entries, {PlaylistEntry::artist, PlaylistEntry::album, PlaylistEntry::title});
}

void HVPlaylistEditing::sortByTrack(json& entries)
{
    stableSortBy(entries, {PlaylistEntry::album, PlaylistEntry::disc, PlaylistEntry::track});
}

json HVPlaylistEditing::searchEntries(const json& entries, std::string_view searchText)
{
    return filtered(entries, searchText, {PlaylistEntry::artist, PlaylistEntry::title, PlaylistEntry::album});
}

json HVPlaylistEditing::genreEntries(const json& entries, std::string_view genre)
{
    return filtered(entries, genre, {PlaylistEntry::genre});
}

json HVPlaylistEditing::existingEntries(const json& entries)
{
    json out = json::array();
    if (!entries.is_array())
        return out;
    for (const json& e : entries) {
        const std::string* path = textValue(e, PlaylistEntry::filepath);
        if (path && fs::exists(*path) && !fs::isFolder(*path) && fs::isReadable(*path))
            out.push_back(e);
    }
    return out;
}

std::size_t HVPlaylistEditing::removeRows(json& entries, std::vector<std::int64_t> rows)
{
    if (!entries.is_array())
        return 0;
    std::sort(rows.begin(), rows.end(), std::greater<>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::size_t removed = 0;
    for (const std::int64_t row : rows)
        if (row >= 0 && static_cast<std::size_t>(row) < entries.size()) {
            entries.erase(static_cast<std::size_t>(row));
            ++removed;
        }
    return removed;
}

std::vector<std::string> HVPlaylistEditing::trashableFiles(const json& entries, const std::vector<std::int64_t>& rows)
{
    std::vector<std::int64_t> ordered = rows;
    std::sort(ordered.begin(), ordered.end());
    std::vector<std::string> files;
    std::set<std::string> seen;
    for (const std::int64_t row : ordered) {
        if (!entries.is_array() || row < 0 || static_cast<std::size_t>(row) >= entries.size())
            continue;
        const std::string* path = textValue(entries[static_cast<std::size_t>(row)], PlaylistEntry::filepath);
        std::error_code ec;
        if (!path || path->empty() || !std::filesystem::is_regular_file(std::filesystem::symlink_status(*path, ec)))
            continue;
        if (seen.insert(*path).second)
            files.push_back(*path);
    }
    return files;
}

HVPlaylistEditing::PlayingRows HVPlaylistEditing::findPlayingRows(const json& entries,
                                                                  const std::optional<std::string>& playingPath,
                                                                  const std::optional<std::string>& selectPath)
{
    PlayingRows rows;
    if (!playingPath || playingPath->empty() || !entries.is_array())
        return rows;
    platform::log("playing path=" + *playingPath);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string* path = textValue(entries[i], PlaylistEntry::filepath);
        if (!path)
            continue;
        if (*path == *playingPath)
            rows.playingIndex = static_cast<std::int64_t>(i);
        if (selectPath && *path == *selectPath)
            rows.seletedIndex = static_cast<std::int64_t>(i);
    }
    if (selectPath) {
        if (rows.seletedIndex > 0)
            rows.selectRow = rows.seletedIndex;
    } else if (rows.playingIndex > 0) {
        rows.scrollRow = rows.playingIndex;
    }
    return rows;
}
