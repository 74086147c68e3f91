#pragma once

#include "core/IPlayerWindow.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// Fills the rows of playList with their files' tags, duration and format on a thread of its
// own, then asks the player window (on the main thread) to sort or redraw and to rebuild its
// genre list. Each request makes a new reader; the thread keeps it alive until the pass ends.
//
// Passes run one after another (passMutex()); the list itself is locked only to read a row and
// to replace it in place, never while a file is read. A row whose file is absent keeps what it
// holds (the user's tags stay while a disk is not mounted); the window is told which are.
class HVMetaPaser : public std::enable_shared_from_this<HVMetaPaser> {
public:
    // The disc information of an SACD image (SacdDiscInfo), when it can be had.
    using DiscInfoQuery = std::function<std::optional<nlohmann::json>(const std::string& isoPath)>;

    static std::shared_ptr<HVMetaPaser> create();

    // Starts a pass over playList when it has rows; returns at once.
    void doBackgroundUpdate(std::shared_ptr<IPlayerWindow> controller);
    // Starts a pass only when a CUE row has not been read yet ("time" 0).
    void doBackgroundCheckAndUpdateIfNeed(std::shared_ptr<IPlayerWindow> controller);

    // Tags and stream facts of one file: 0, -1 (cannot be opened), -2 (no stream information).
    static long getAudioInfo(const std::string& path, nlohmann::json& metaDic, bool needAtrwork,
                             std::vector<std::uint8_t>& artWorkData);
    // Rebuilds the row at the index from the dictionary (nullopt: from the file name alone, for
    // a file that exists but cannot be read).
    static void updatePlaylist(const std::optional<nlohmann::json>& metaDic, std::size_t playlistIndex);
    // Rebuilds a CUE row from the sheet's album title and performer while its "time" is 0.
    static void updatePlaylistTitle(const std::string& title, const std::string& artist, std::size_t playlistIndex);

    // Taken for the whole of a pass (passes run one after another; the search never waits for it).
    static std::mutex& passMutex();
    // SACD image rows get "artist" and "title" from the disc when a query is installed.
    static void setDiscInfoQuery(DiscInfoQuery query);

private:
    HVMetaPaser() = default;
    void start(std::shared_ptr<IPlayerWindow> controller);
    void updateLoop();
    void updateTable();

    std::shared_ptr<IPlayerWindow> playerWindowController_;
    std::vector<std::string> missing_;  // written by the pass, read on the main thread after it
};
