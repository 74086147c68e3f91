#pragma once

#include "core/HVSharedRows.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class HVGlobalData;

// The player window's playlist edits that need no window: new rows, what an add does with a
// path, the two sorts, search and genre filter, pruning, removal and the row to select after a
// change. Lists are rows of PlaylistEntry objects.
class HVPlaylistEditing {
public:
    // "VNL", "PLT", "M3U", "M3U8", "PLS" or "XSPF".
    static bool isPlaylistExtension(const std::string& upperExt);
    static std::string upperExtension(const std::string& path);

    // A fresh row: id of (count before + 1, path), the path, empty artist, title, album and
    // track, the path's upper-case extension as type, time 0.
    static nlohmann::json newEntry(std::size_t countBefore, const std::string& path);

    // Whether an add of these paths empties the shown list first: exactly one path, the option
    // on, and the path an existing folder or a playlist file. Logs the decision.
    static bool emptiesBeforeAdd(const std::vector<std::string>& paths, bool isDeletePlaylistOpen);

    enum class AddKind { PlaylistFile, Folder, MusicFile, Skip };
    static AddKind classifyForAdd(const std::string& path, const HVGlobalData& g);
    // The music files below a folder (recursively, listing order) without playlist files.
    static std::vector<std::string> musicFilesOfFolder(const std::string& folder, const HVGlobalData& g);

    // Stable sorts, ascending, comparing texts byte by byte; a missing key (or one that is not
    // a text) sorts first. By "artist", "album", "title" / by "album", "disc", "track".
    static void sortByAlbum(HVRows& entries);
    static void sortByTrack(HVRows& entries);

    // The entries whose "artist", "title" or "album" contains the text, ignoring case and
    // diacritics, in order (HVListSearch keeps the folded texts between searches).
    static HVRows searchEntries(const HVRows& entries, std::string_view searchText);
    // The entries whose "genre" contains the genre, ignoring case and diacritics.
    static HVRows genreEntries(const HVRows& entries, std::string_view genre);

    // The entries whose "filepath" is a readable file that exists, in order.
    static HVRows existingEntries(const HVRows& entries);

    // Removes the rows (any order, duplicates and rows outside the list ignored). Returns the
    // number removed.
    static std::size_t removeRows(HVRows& entries, const std::vector<std::int64_t>& rows);
    // The distinct paths of the rows that are regular files (not folders, not links), in row
    // order: what "move to Trash" may move.
    static std::vector<std::string> trashableFiles(const HVRows& entries, const std::vector<std::int64_t>& rows);

    // The row to select after a change of the shown list: the last row of the path. Row 0 is
    // never selected.
    struct SelectedRow {
        std::int64_t seletedIndex = -1;
        std::optional<std::int64_t> selectRow;  // the row to select and scroll to
    };
    static SelectedRow findSelectedRow(const HVRows& entries, const std::string& selectPath);
};
