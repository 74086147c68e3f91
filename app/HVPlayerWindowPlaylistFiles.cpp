// The user's playlist files: the save, open and add dialogs, writing the shown list and
// reading a file into the own list.
#include "app/HVPlayerWindowController.h"

#include "app/HVPlaylistSaveAccessory.h"
#include "core/HVFolderGrant.h"
#include "core/HVGlobalData.h"
#include "core/HVMetaPaser.h"
#include "core/HVPlaylistFiles.h"
#include "core/PlaylistEntry.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Localized.h"
#include "platform/ui/Modal.h"

namespace fs = platform::fs;
using platform::ui::localized;

namespace {

QString qs(const std::string& s)
{
    return QString::fromStdString(s);
}

} // namespace

void HVPlayerWindowController::showUnreadable(const std::string& path, const std::string& problem)
{
    // The path is always shown, and a non-empty problem follows it on a second line.
    platform::ui::showAlert(localized("The playlist file could not be read."),
                            problem.empty() ? qs(path) : qs(path + "\n" + problem));
}

void HVPlayerWindowController::savePlaylistAs()
{
    auto& defaults = platform::UserDefaults::standard();
    platform::ui::OpenPanelRequest request;
    // The panel picks a folder, not a file; the file name and extension come from the accessory's
    // shared choice, which is read after the panel closes.
    request.chooseFiles = false;
    request.chooseFolders = true;
    request.multiple = false;
    request.canCreateFolders = true;
    request.prompt = localized("Save");
    request.fileTypes = {QStringLiteral("vnl"), QStringLiteral("m3u"), QStringLiteral("pls"), QStringLiteral("xspf")};
    // The music folder is the start folder only when no root bookmark is stored.
    if (!defaults.value(HVFolderGrant::kRootBookmark))
        request.startFolder = qs(platform::paths::musicFolder());
    const auto choice = std::make_shared<HVPlaylistSaveChoice>();
    request.accessoryName = QStringLiteral("HVPlaylistSaveAccessory");
    request.accessoryView = [choice] { return new HVPlaylistSaveAccessory(choice); };
    const auto result = platform::ui::modal()->runOpenPanel(request);
    if (!result || result->paths.isEmpty())
        return;
    const std::string folder = result->paths.front().toStdString();
    // Folder /Music, name Mix and extension m3u give /Music/Mix.m3u.
    const std::string target = folder + "/" + choice->name.toStdString() + "." + choice->extension();
    platform::log("save playlist : " + target);
    // A bookmark for the folder is stored under kPlaylistBookmark; if none can be made, the user
    // is alerted and any old bookmark is removed, but the file is still written.
    if (const auto bookmark = HVFolderGrant::makeBookmark(folder)) {
        defaults.set(HVFolderGrant::kPlaylistBookmark, *bookmark);
    } else {
        const std::string error = "No such folder";
        platform::log("Error creating bookmark for URL (file://" + folder + "): " + error);
        platform::ui::showAlert(localized("The folder permission could not be stored."), qs(folder),
                                platform::ui::AlertStyle::Critical);
        defaults.remove(HVFolderGrant::kPlaylistBookmark);
    }
    defaults.synchronize();
    exportPlaylistFile(target);
}

void HVPlayerWindowController::savePlaylist()
{
    // Only a stored path longer than four characters is written back, so an empty path or a bare
    // .vnl is skipped.
    if (playlistPath_.size() > 4)
        exportPlaylistFile(playlistPath_);
}

bool HVPlayerWindowController::exportPlaylistFile(const std::string& path)
{
    const auto list = HVGlobalData::theGlobalData().curPlayList();
    // The shown list is written as it stands; with no list, an empty array is written.
    const nlohmann::json entries = list ? list->snapshot() : nlohmann::json::array();
    if (HVPlaylistFiles::exportPlaylistFile(path, entries))
        return true;
    platform::ui::showAlert(localized("The playlist file could not be written."), qs(path),
                            platform::ui::AlertStyle::Critical);
    return false;
}

std::optional<std::string> HVPlayerWindowController::pickPlaylistFile()
{
    auto& g = HVGlobalData::theGlobalData();
    platform::ui::OpenPanelRequest request;
    request.chooseFiles = true;
    // Only vnl files can be picked, and the chosen file's folder becomes the next start folder.
    request.fileTypes = {QStringLiteral("vnl")};
    request.startFolder = qs(g.lastOpenDir());
    const auto result = platform::ui::modal()->runOpenPanel(request);
    if (!result || result->paths.isEmpty())
        return std::nullopt;
    std::string path = result->paths.front().toStdString();
    g.setLastOpenDir(fs::deletingLastPathComponent(path));
    return path;
}

void HVPlayerWindowController::openPlaylist()
{
    if (auto path = pickPlaylistFile()) {
        playlistPath_ = std::move(*path);
        // playlistPath_ is set before reading, so savePlaylist later writes to this file even when
        // reading it fails.
        importPlaylistFile(playlistPath_);
    }
}

void HVPlayerWindowController::addPlaylist()
{
    if (auto path = pickPlaylistFile()) {
        playlistPath_ = std::move(*path);
        // Unlike openPlaylist, this appends the file's rows to the shown list.
        addPlaylistFile(playlistPath_);
    }
}

void HVPlayerWindowController::importPlaylistFile(const std::string& path)
{
    // The file is read first: a file that does not read leaves the list as it is.
    std::string problem;
    const auto entries = HVPlaylistFiles::readPlaylistFileAs(path, "VNL", &problem);
    if (!entries) {
        platform::log("Could not read playlist file " + path);
        showUnreadable(path, problem);
        return;
    }
    auto& g = HVGlobalData::theGlobalData();
    // The order matters: the player stops before the list changes, the own table and an empty
    // selection come back, and the index is reset; only then are the rows assigned, their metadata
    // pass started and the table redrawn.
    stopMusicFile();
    if (const auto player = mAudioPlayer())
        player->setIsCue(false);  // Play starts the new list, not the stopped sheet
    doReturnPlaylistTable();
    setSelectedPlaylist({});
    indexReset();
    g.playList()->assign(*entries);
    startMetadataPass();
    refreshPlaylistTable();
    refreshGenreList();
}

bool HVPlayerWindowController::addPlaylistFile(const std::string& path, bool listRow, std::string* problem)
{
    // Off the main thread the call repeats itself there; added and problem are filled in by that
    // run and read once runOnMain returns.
    if (!platform::mainQueue().isMainThread()) {
        bool added = false;
        runOnMain([&] { added = addPlaylistFile(path, listRow, problem); });
        return added;
    }
    doReturnPlaylistTable();
    std::string why;
    const auto entries = HVPlaylistFiles::readPlaylistFile(path, &why);
    if (!entries) {
        platform::log("Could not read playlist file " + path);
        // A caller that passes problem gets the reason back instead of an alert.
        if (problem)
            *problem = why;
        else
            showUnreadable(path, why);
        return false;
    }
    // With listRow false the file is a fresh start: the index is reset now, and after the rows are
    // added the playing icon is set from the first entry's path.
    if (!listRow)
        indexReset();
    std::optional<std::string> first;
    // first stays empty for an empty file, or when the first entry has no path.
    if (!entries->empty() && (*entries)[0].contains(PlaylistEntry::filepath))
        first = (*entries)[0][PlaylistEntry::filepath].get<std::string>();
    // All rows are appended in file order within one hold of the shown list.
    HVGlobalData::theGlobalData().curPlayList()->modify([&](HVRows& rows) {
        for (const auto& e : *entries)
            rows.push_back(makeRow(e));
    });
    startMetadataPass();
    refreshPlaylistTable();
    refreshGenreList();
    if (!listRow)
        resetPlayingIndexIcon(first);
    return true;
}
