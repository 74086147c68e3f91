/*
 * Helpers for editing a playlist, with no state of their own: each takes the rows or paths it
 * works on and returns a result or edits the rows in place. Sorting goes through stableSortBy,
 * which reads each row's keys once and then reorders the rows. Search and genre filtering build a
 * fresh HVSearchIndex over the given rows on every call. Other helpers make new JSON rows, decide
 * how an added path is handled, drop rows whose files are gone, remove rows by index, list files
 * that may be trashed, and pick the row to select.
 */
#include "core/HVPlaylistEditing.h"

#include "core/HVGlobalData.h"
#include "core/HVSearchIndex.h"
#include "core/PlaylistEntry.h"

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

// Keys are compared in the given order, and the first that differs decides. A missing key sorts
// before any text, and rows that tie on all three keep their order because the sort is stable.
void stableSortBy(HVRows& rows, const std::array<const char*, 3>& keys)
{
    // Each row's keys are looked up once, not at every comparison.
    struct Keyed {
        // These pointers point into the rows and are read only during the sort, before the rows
        // are moved out below.
        std::array<const std::string*, 3> texts;
        std::size_t row;
    };
    std::vector<Keyed> keyed(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        keyed[i].row = i;
        for (std::size_t k = 0; k < keys.size(); ++k)
            keyed[i].texts[k] = rows[i]->text(keys[k]);
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        for (std::size_t k = 0; k < a.texts.size(); ++k) {
            const std::string* x = a.texts[k];
            const std::string* y = b.texts[k];
            // If only one key is missing, that row goes first. For example, a null artist sorts
            // before "B". If both are missing, the next key decides.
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
    HVRows sorted;
    sorted.reserve(rows.size());
    // The new order is built by moving each row out of its old position, which leaves the old
    // vector's slots empty until it is replaced.
    for (const Keyed& k : keyed)
        sorted.push_back(std::move(rows[k.row]));
    rows = std::move(sorted);
}

// The index is taken by value and built over these rows, so nothing is carried over between calls.
HVRows filtered(const HVRows& rows, std::string_view needle, HVSearchIndex index)
{
    index.build(rows);
    return index.find(rows, needle);
}

} // namespace

bool HVPlaylistEditing::isPlaylistExtension(const std::string& upperExt)
{
    // The match is exact, so the extension must already be upper-case: "m3u" does not match.
    // Callers pass it through upperExtension.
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
    // For example, countBefore 4 and path "/a.mp3" hash "5+/a.mp3". The same path added at another
    // position gets another id.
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
    // Emptying is only considered when a single path is added and the option is on.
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
    // The extension is checked before the folder test, so a folder whose name ends in ".m3u" is
    // classified as a playlist file.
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
    // The collected paths are filtered again: only valid music files are kept, and any with a
    // playlist extension are dropped.
    HVGlobalData::getAllMusicFilsFromDictory(folder, found, g);
    for (std::string& f : found)
        if (HVGlobalData::checkValidMusicFile(f, g) && !isPlaylistExtension(upperExtension(f)))
            files.push_back(std::move(f));
    return files;
}

void HVPlaylistEditing::sortByAlbum(HVRows& entries)
{
    stableSortBy(entries, {PlaylistEntry::artist, PlaylistEntry::album, PlaylistEntry::title});
}

void HVPlaylistEditing::sortByTrack(HVRows& entries)
{
    stableSortBy(entries, {PlaylistEntry::album, PlaylistEntry::disc, PlaylistEntry::track});
}

HVRows HVPlaylistEditing::searchEntries(const HVRows& entries, std::string_view searchText)
{
    return filtered(entries, searchText, HVSearchIndex::forTextSearch());
}

HVRows HVPlaylistEditing::genreEntries(const HVRows& entries, std::string_view genre)
{
    return filtered(entries, genre, HVSearchIndex({PlaylistEntry::genre}));
}

HVRows HVPlaylistEditing::existingEntries(const HVRows& entries)
{
    HVRows out;
    for (const HVRow& e : entries) {
        const std::string* path = e->text(PlaylistEntry::filepath);
        if (path && fs::exists(*path) && !fs::isFolder(*path) && fs::isReadable(*path))
            out.push_back(e);
    }
    return out;
}

std::size_t HVPlaylistEditing::removeRows(HVRows& entries, const std::vector<std::int64_t>& rows)
{
    // Each index only sets a flag, so duplicates count once and indexes outside the list are
    // ignored. For example, 5 entries and rows {3,1,1,9} remove rows 1 and 3 and return 2.
    std::vector<bool> removed(entries.size());
    for (const std::int64_t row : rows)
        if (row >= 0 && static_cast<std::size_t>(row) < entries.size())
            removed[static_cast<std::size_t>(row)] = true;
    std::size_t kept = 0;
    // The kept rows are compacted in place in their original order, and the tail is cut off
    // afterwards.
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (!removed[i])
            entries[kept++] = std::move(entries[i]);
    const std::size_t count = entries.size() - kept;
    entries.resize(kept);
    return count;
}

std::vector<std::string> HVPlaylistEditing::trashableFiles(const HVRows& entries, const std::vector<std::int64_t>& rows)
{
    std::vector<std::int64_t> ordered = rows;
    // The rows are sorted so the result follows list order whatever order they were given in. The
    // set drops a path that appears in several rows.
    std::sort(ordered.begin(), ordered.end());
    std::vector<std::string> files;
    std::set<std::string> seen;
    for (const std::int64_t row : ordered) {
        if (row < 0 || static_cast<std::size_t>(row) >= entries.size())
            continue;
        const std::string* path = entries[static_cast<std::size_t>(row)]->text(PlaylistEntry::filepath);
        std::error_code ec;
        // symlink_status does not follow links, so a link to a file is left out. A stat error
        // counts as not a regular file, and that row is skipped.
        if (!path || path->empty() || !std::filesystem::is_regular_file(std::filesystem::symlink_status(*path, ec)))
            continue;
        if (seen.insert(*path).second)
            files.push_back(*path);
    }
    return files;
}

HVPlaylistEditing::SelectedRow HVPlaylistEditing::findSelectedRow(const HVRows& entries, const std::string& selectPath)
{
    SelectedRow row;
    // The loop does not stop at the first match, so the last row with the path wins. The index
    // stays -1 if there is no match.
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (const std::string* path = entries[i]->text(PlaylistEntry::filepath); path && *path == selectPath)
            row.seletedIndex = static_cast<std::int64_t>(i);
    // A match at row 0 leaves selectRow empty even though seletedIndex is 0.
    if (row.seletedIndex > 0)
        row.selectRow = row.seletedIndex;
    return row;
}
