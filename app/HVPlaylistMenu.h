#pragma once

#include <nlohmann/json.hpp>

#include <QKeySequence>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QMenu;
class QWidget;

// The playlist's context menu as data: built for one row, inspected by tests, shown as a QMenu.
enum class HVPlaylistAction {
    None,
    Play,            // the row from its start (track 0)
    PlayTrack,       // the item's track number
    SplitCue,
    SplitIsoDff,
    SplitIsoDsf,
    ShowInFinder,
    MetaEditor,
    Convert,
    OpenSoundEditor,
    Refresh,
    SortAlbum,
    SortTrack,
    Delete,
    DeleteAndTrash,
    SearchArtistVideo,
    SearchTitleVideo,
    SearchArtistWeb,
    SearchTitleWeb,
    SearchArtistStore,
    SearchTitleStore,
};

struct HVPlaylistMenuItem {
    bool separator = false;
    QString title;
    // Key equivalent with the Control key; a capital letter adds Shift. Empty for none.
    QString key;
    HVPlaylistAction action = HVPlaylistAction::None;
    long track = 0;  // the number a PlayTrack item plays
    std::vector<HVPlaylistMenuItem> submenu;
};

struct HVPlaylistMenuContext {
    std::string filepath;  // the row's file
    bool isMyPlaylist = true;
    bool isSpliteRunning = false;
    std::int64_t osVersion = 15;
    std::string soundEditor;
    // The hosts named in the search items.
    QString videoHost, webHost, storeHost;
    // The tracks of a CUE sheet (CueTrackEntry array); nullopt when it cannot be read.
    std::function<std::optional<nlohmann::json>(const std::string& path)> parseCue;
    // The disc information of an SACD image; only asked for an existing regular file.
    std::function<std::optional<nlohmann::json>(const std::string& path)> discInfo;
    // Asks for a folder grant when the file exists but cannot be read.
    std::function<void(const std::string& path)> askGrant;
};

struct HVPlaylistMenu {
    QString title = QStringLiteral("PlayItem");
    std::vector<HVPlaylistMenuItem> items;
    nlohmann::json cueTracks = nlohmann::json::array();
    bool isSingleTrack = false;
    std::string isoFilePath;
};

HVPlaylistMenu buildPlaylistMenu(const HVPlaylistMenuContext& context);

QKeySequence playlistMenuShortcut(const QString& key);
// A QMenu of the items; choosing one calls `choose` with it.
QMenu* makePlaylistQMenu(const HVPlaylistMenu& menu, QWidget* parent,
                         std::function<void(const HVPlaylistMenuItem&)> choose);

// The table's keys. Every other key does nothing.
enum class HVPlaylistKey {
    None,
    SearchTitleStore,
    SearchTitleWeb,
    SearchTitleVideo,
    SetATime,
    SetBTime,
    SeekBack,
    SeekFront,
    PlayPause,
    Remove,
};
HVPlaylistKey playlistKeyAction(int qtKey);
