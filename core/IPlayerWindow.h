#pragma once

// What the background metadata reader asks of the player window at the end of a pass. The
// window controller implements it; tests use a fake. Called on the main thread.
class IPlayerWindow {
public:
    virtual ~IPlayerWindow() = default;
    virtual void sortPlaylistByAlbum() = 0;
    virtual void sortPlaylistByTrack() = 0;
    virtual void refreshPlaylistTable() = 0;
    virtual void refreshGenreList() = 0;
};
