#pragma once

#include <string>
#include <vector>

// What the background metadata reader asks of the player window at the end of a pass. The
// window controller implements it; tests use a fake. Called on the main thread.
class IPlayerWindow {
public:
    virtual ~IPlayerWindow() = default;
    // The files of these rows are absent (a disk not mounted): the rows kept what they held,
    // and are shown as missing. Called before the refresh or sort.
    virtual void markMissingFiles(const std::vector<std::string>& paths) = 0;
    virtual void sortPlaylistByAlbum() = 0;
    virtual void sortPlaylistByTrack() = 0;
    virtual void refreshPlaylistTable() = 0;
    virtual void refreshGenreList() = 0;
};
