// Editing the shown list: adding, removing (also to the Trash), emptying, reverting, pruning,
// sorting, the search and genre filter, and re-finding the playing row.
#include "app/HVPlayerWindowController.h"

#include "app/HVPlayerWindowUi.h"
#include "app/HVSearchField.h"
#include "app/HVTextButton.h"
#include "core/HVGlobalData.h"
#include "core/HVMetaPaser.h"
#include "core/HVPlaylistEditing.h"
#include "core/PlaylistEntry.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationNames.h"
#include "platform/ui/DesktopServices.h"
#include "platform/ui/Localized.h"
#include "platform/ui/Modal.h"
#include "platform/ui/PathText.h"

#include <QComboBox>
#include <QMainWindow>
#include <QPushButton>
#include <QSignalBlocker>

#include <algorithm>

namespace note = platform::notification;
using platform::ui::localized;

namespace {

// QString::fromStdString reads the bytes as UTF-8, so paths and messages reach Qt unchanged in
// their non-ASCII characters.
QString qs(const std::string& s)
{
    return QString::fromStdString(s);
}

// At most this many paths are listed in the Trash question.
constexpr std::size_t kListedFiles = 12;

// Hands the end of a metadata pass to the window while it exists; the pass never keeps the
// window alive, so the window is never destroyed on the pass's thread.
class WeakPlayerWindow : public IPlayerWindow {
public:
    // Holds only a weak reference, so the metadata pass can outlive the window without keeping it.
    explicit WeakPlayerWindow(std::weak_ptr<HVPlayerWindowController> window) : window_(std::move(window)) {}
    // Each forwarded call is dropped when the window no longer exists at the moment the pass calls
    // it.
    void sortPlaylistByAlbum() override { forward(&IPlayerWindow::sortPlaylistByAlbum); }
    void sortPlaylistByTrack() override { forward(&IPlayerWindow::sortPlaylistByTrack); }
    void refreshPlaylistTable() override { forward(&IPlayerWindow::refreshPlaylistTable); }
    void refreshGenreList() override { forward(&IPlayerWindow::refreshGenreList); }
    // Takes an argument, so it cannot go through forward, which only accepts members without
    // parameters; it locks the window the same way.
    void markMissingFiles(const std::vector<std::string>& paths) override
    {
        if (const auto window = window_.lock())
            window->markMissingFiles(paths);
    }

private:
    // The strong reference from lock lasts only for this one call; the cast to IPlayerWindow lets
    // the interface's member pointer apply, and virtual dispatch still reaches the controller's
    // own override.
    void forward(void (IPlayerWindow::*call)())
    {
        if (const auto window = window_.lock())
            (static_cast<IPlayerWindow&>(*window).*call)();
    }
    // Weak, never strong: see the class comment.
    std::weak_ptr<HVPlayerWindowController> window_;
};

// The selected rows in ascending order.
std::vector<std::int64_t> selectedRows(const std::optional<HVIndexSet>& selection)
{
    // An empty optional and an empty set both give an empty vector, which callers treat as
    // "nothing to do".
    std::vector<std::int64_t> rows;
    if (selection)
        for (const std::size_t row : *selection)
            rows.push_back(static_cast<std::int64_t>(row));
    return rows;
}

// Runs the task on the main thread while the window exists: what a worker hands back.
void landOn(const std::weak_ptr<HVPlayerWindowController>& window, std::function<void(HVPlayerWindowController&)> task)
{
    // The window is locked when the task runs on the main thread, not when it is posted, so a
    // window destroyed in between simply drops the task.
    platform::mainQueue().post([window, task = std::move(task)] {
        if (const auto w = window.lock())
            task(*w);
    });
}

} // namespace

// Every connection uses this as its context object, so Qt disconnects them when the controller
// goes away.
void HVPlayerWindowController::connectPlaylistControls()
{
    auto& u = *ui_;
    connect(u.buttonImport, &QPushButton::clicked, this, [this] { openPlaylist(); });
    connect(u.buttonExport, &QPushButton::clicked, this, [this] { savePlaylistAs(); });
    connect(u.buttonRemove, &QPushButton::clicked, this, [this] { removeSelectedPlaylist(); });
    connect(u.buttonRemoveAll, &QPushButton::clicked, this, [this] { removeAllPlaylist(); });
    connect(u.buttoniTuneTable, &HVTextButton::clicked, this, [this] { showiTunesTable(); });
    connect(u.buttonPlaylistTable, &HVTextButton::clicked, this, [this] { showPlaylistTable(); });
    connect(u.searchPlaylist, &QLineEdit::textChanged, this, [this] { searchPlaylist(); });
    // activated gives an index; the item's text is passed on, and doGenrePlaylist compares it with
    // the localized "All Genre" text.
    connect(u.genrePlaylist, &QComboBox::activated, this,
            [this](int index) { doGenrePlaylist(ui_->genrePlaylist->itemText(index)); });
}

void HVPlayerWindowController::startMetadataPass()
{
    // The pass reports back through WeakPlayerWindow, so its sorts, refreshes and missing-file
    // marks reach the controller only while it exists.
    HVMetaPaser::create()->doBackgroundUpdate(std::make_shared<WeakPlayerWindow>(weak_from_this()));
}

void HVPlayerWindowController::setSelectedPlaylist(std::optional<HVIndexSet> rows)
{
    // The selection is kept even while ui_ is null; an empty optional selects no rows in the view.
    selectedPlaylist_ = std::move(rows);
    if (ui_)
        ui_->mPlaylist->selectRows(selectedPlaylist_.value_or(HVIndexSet{}));
}

void HVPlayerWindowController::addPlayistFromArray(const QStringList& items)
{
    // The open-files request may come from another thread; the list is changed on this one.
    if (!platform::mainQueue().isMainThread()) {
        // The items are copied into the task, and the call runs again from the top on the main
        // thread.
        runOnMain([this, items] { addPlayistFromArray(items); });
        return;
    }
    auto& g = HVGlobalData::theGlobalData();
    // Switches back to the own list first, so the files are always added to g.playList() and never
    // to the library list.
    doReturnPlaylistTable();
    const HVRowsRef list = g.playList();
    platform::log("file cnt " + std::to_string(items.size()));
    std::vector<std::string> paths;
    for (const QString& item : items)
        paths.push_back(platform::ui::pathFromQString(item));
    // Depending on the paths and the delete-playlist setting, the own list may be emptied before
    // anything is added.
    if (HVPlaylistEditing::emptiesBeforeAdd(paths, g.isDeletePlaylistOpen()))
        list->clear();
    std::optional<std::string> first;
    // Each entry is numbered with the row count at the moment it is added, so new rows continue
    // the numbering after the existing ones; first remembers the first path actually appended.
    auto append = [&](const std::string& path) {
        list->modify([&](HVRows& rows) { rows.push_back(makeRow(HVPlaylistEditing::newEntry(rows.size(), path))); });
        if (!first)
            first = path;
    };
    using Kind = HVPlaylistEditing::AddKind;
    for (const std::string& path : paths) {
        platform::log("file " + path);
        switch (HVPlaylistEditing::classifyForAdd(path, g)) {
        case Kind::PlaylistFile: addPlaylistFile(path); break;  // an add, not an open: nothing plays
        case Kind::Folder:
            // A folder contributes the music files found in it, each appended as its own row.
            for (const std::string& f : HVPlaylistEditing::musicFilesOfFolder(path, g))
                append(f);
            break;
        case Kind::MusicFile: append(path); break;
        case Kind::Skip:
            // Skipped paths that exist get a refusal message; paths that do not exist are dropped
            // silently.
            if (platform::fs::exists(path))
                sayRefused(path);
            break;
        }
    }
    // The table and genre list are refreshed once after all paths, not per file.
    refreshPlaylistTable();
    refreshGenreList();
    // Selects the row of the first added file, but only while something is playing, since
    // resetPlayingIndexIcon returns early otherwise.
    resetPlayingIndexIcon(first);
    post(note::menuupdate2);
    // Reads tags for the rows just added.
    startMetadataPass();
}

void HVPlayerWindowController::removeSelectedPlaylist()
{
    const HVRowsRef list = HVGlobalData::theGlobalData().curPlayList();
    const std::vector<std::int64_t> rows = selectedRows(selectedPlaylist_);
    if (!list || list->empty() || rows.empty())
        return;
    dropRows(list, rows);
}

void HVPlayerWindowController::dropRows(const HVRowsRef& list, const std::vector<std::int64_t>& rows)
{
    // If the playing row is among those removed, the playback position is cleared; a paused file
    // is not stopped, only its row is forgotten.
    if (std::find(rows.begin(), rows.end(), playingIndex()) != rows.end()) {
        if (!isPause_)
            stopMusicFile();
        seletedIndex_ = -1;
        playing_.point(-1);
    }
    // The removal goes through editShownList, so the shown list and its view stay in step.
    editShownList(list, [&](HVRows& a) { HVPlaylistEditing::removeRows(a, rows); });
    resetPlayingIndexIcon(std::nullopt);
    refreshPlaylistTable();
    refreshGenreList();
    setSelectedPlaylist({});
    post(note::menuupdate2);
    // With no rows left, both positions are cleared even when the playing row was not among those
    // removed.
    if (list->empty()) {
        seletedIndex_ = -1;
        playing_.point(-1);
    }
}

void HVPlayerWindowController::removeSelectedPlaylistAndTrash()
{
    const HVRowsRef list = HVGlobalData::theGlobalData().curPlayList();
    const std::vector<std::int64_t> rows = selectedRows(selectedPlaylist_);
    // rows is ascending, so rows.back() is the highest index; a selection reaching past the list
    // end cancels the whole action.
    if (!list || rows.empty() || static_cast<std::size_t>(rows.back()) >= list->size())
        return;
    // Only regular files go to the Trash, and only once the user has seen which.
    const std::vector<std::string> files =
        list->read([&](const HVRows& entries) { return HVPlaylistEditing::trashableFiles(entries, rows); });
    if (!files.empty()) {
        // For example, 15 files list the first 12 paths, followed by "and 3 more".
        QStringList listed;
        for (std::size_t i = 0; i < files.size() && i < kListedFiles; ++i)
            listed << qs(files[i]);
        if (files.size() > kListedFiles)
            listed << localized("and %1 more").arg(files.size() - kListedFiles);
        platform::ui::AlertRequest alert;
        alert.message = localized("Do you move the selected files to the Trash?");
        alert.informativeText = listed.join('\n');
        alert.buttons = {localized("Move to Trash"), localized("Cancel")};
        // runAlert returns the index of the chosen button: 0 is "Move to Trash", and anything
        // else, Cancel included, leaves everything as it was.
        if (platform::ui::modal()->runAlert(alert) != 0)
            return;
    }
    if (std::find(rows.begin(), rows.end(), playingIndex()) != rows.end() && !isPause_)
        stopMusicFile();  // the playing file is let go before it moves
    // A file that cannot be moved is only logged; its row is still removed below.
    for (const std::string& file : files)
        if (!platform::ui::moveToTrash(qs(file)))
            platform::log("Could not move to the Trash: " + file);
    // When no selected row is a regular file, no question is asked and the rows are simply removed
    // from the list.
    dropRows(list, rows);
}

void HVPlayerWindowController::removeAllPlaylist()
{
    platform::ui::AlertRequest alert;
    alert.message = localized("Do you remove all play list items?");
    alert.informativeText = localized("All play list items now will remove forever.");
    alert.buttons = {localized("Remove All"), localized("Cancel")};
    // Button 0 is "Remove All"; on Cancel, nothing is stopped or cleared.
    if (platform::ui::modal()->runAlert(alert) == 0) {
        if (!isPause_)
            stopMusicFile();
        if (const HVRowsRef list = HVGlobalData::theGlobalData().curPlayList())
            list->clear();
        setSelectedPlaylist({});
        seletedIndex_ = -1;
        playing_.point(-1);
        refreshPlaylistTable();
        refreshGenreList();
    }
    // Posted whether or not the user confirmed.
    post(note::menuupdate2);
}

void HVPlayerWindowController::selectPlaylistAll()
{
    platform::log("select all");
    // Selects every row in the view, then scrolls back to the playing row.
    ui_->mPlaylist->selectAll();
    resetPlayingIndexIcon(std::nullopt);
    refreshPlaylistTable();
}

void HVPlayerWindowController::revertPlaylistAll()
{
    platform::log("revert all");
    auto& g = HVGlobalData::theGlobalData();
    // Only the own list has a stored file to revert to; for the library list nothing happens.
    if (!g.isMyPlaylist())
        return;
    if (!isPause_)
        stopMusicFile();
    setSelectedPlaylist({});
    seletedIndex_ = -1;
    playing_.point(-1);
    // The stored file is read on the worker, after the sorts asked for before; the list shown
    // meanwhile stays usable.
    listWork_.post([window = weak_from_this()] {
        // The init-capture runs readStoredPlaylist on the worker thread; only its result crosses
        // to the main thread, and it is dropped if the window is gone by then.
        landOn(window, [stored = HVGlobalData::readStoredPlaylist()](HVPlayerWindowController& w) mutable {
            w.showRevertedList(std::move(stored));
        });
    });
}

void HVPlayerWindowController::showRevertedList(std::optional<HVRows> stored)
{
    auto& g = HVGlobalData::theGlobalData();
    // A row started while the stored file was read is found again in its rows (by its file).
    releaseRows(g.playList()->assign(HVRows()));
    setSelectedPlaylist({});
    seletedIndex_ = -1;
    HVGlobalData::appendStoredPlaylist(std::move(stored));
    doReturnPlaylistTable();
    refreshPlaylistTable();
    refreshGenreList();
    setSelectedPlaylist({});
    // The search is set up for the rows now shown.
    listSearch_.prepare(g.playList());
}

void HVPlayerWindowController::refreshPlayListAction()
{
    auto& g = HVGlobalData::theGlobalData();
    if (!g.isMyPlaylist()) {
        // For the library list a refresh means a new import from the music library.
        doRefreshiTunesTable();
        return;
    }
    {
        // Blocks textChanged while the field is cleared, so clearing does not start a search of
        // its own.
        const QSignalBlocker quiet(ui_->searchPlaylist);
        ui_->searchPlaylist->clear();
    }
    isSearching_ = false;
    listSearch_.release();
    doRestorePlaylist();
    // Keeps only entries whose files still exist.
    editShownList(g.playList(), [](HVRows& rows) { rows = HVPlaylistEditing::existingEntries(rows); });
    refreshPlaylistTable();
    // Reads tags again for the remaining rows.
    startMetadataPass();
}

void HVPlayerWindowController::sortShownPlaylist(const char* name, void (*sort)(HVRows&))
{
    const HVRowsRef list = HVGlobalData::theGlobalData().curPlayList();
    // With no list or an empty one there is nothing to sort, and nothing is logged.
    if (!list || list->empty())
        return;
    platform::log(std::string(name) + "..");
    sortList(list, sort);
}

void HVPlayerWindowController::sortList(const HVRowsRef& list, void (*sort)(HVRows&))
{
    // Lists below deps_.inlineListRows are sorted at once on the main thread.
    if (list->size() < deps_.inlineListRows) {
        editShownList(list, sort);
        showSortedList(list);
        return;
    }
    // Sorted from a copy of the row pointers; the sorted order replaces the list only when the
    // list is still as the copy found it, otherwise the sort runs again on the list as it is.
    listWork_.post([window = weak_from_this(), list, sort] {
        // The rows and the revision are read inside one read call, so the revision belongs to
        // exactly the rows that were copied.
        auto [rows, revision] = list->read([&](const HVRows& items) { return std::pair{items, list->revision()}; });
        sort(rows);
        landOn(window, [list, sort, revision = revision, rows = std::move(rows)](HVPlayerWindowController& w) mutable {
            if (list->revision() != revision) {
                // The list changed while the copy was being sorted: sorting again from the list as
                // it is now.
                w.sortList(list, sort);
                return;
            }
            // swap puts the sorted order into the shown list and the old order into rows, which is
            // then freed off the main thread when it is large.
            w.editShownList(list, [&](HVRows& shown) { shown.swap(rows); });
            w.releaseRows(std::move(rows));
            w.showSortedList(list);
        });
    });
}

void HVPlayerWindowController::releaseRows(HVRows rows)
{
    if (rows.size() < deps_.inlineListRows)
        return;  // freed here, at once
    // Freeing a large vector is moved to the worker; swapping with an empty vector releases its
    // storage there.
    listWork_.post([rows = std::move(rows)]() mutable { HVRows().swap(rows); });
}

void HVPlayerWindowController::showSortedList(const HVRowsRef& list)
{
    auto& g = HVGlobalData::theGlobalData();
    resetPlayingIndexIcon(std::nullopt);
    refreshPlaylistTable();
    // A search typed over the list meanwhile is found again in the sorted order.
    const HVRowsRef searched = g.isMyPlaylist() ? g.playList() : g.itunsePlayList();
    if (isSearching_ && list == searched)
        searchPlaylist();
    else
        listSearch_.prepare(list);
}

void HVPlayerWindowController::sortPlaylistByAlbum()
{
    // The name is used only for the log line.
    sortShownPlaylist("sortPlaylistByAlbum", &HVPlaylistEditing::sortByAlbum);
}

void HVPlayerWindowController::sortPlaylistByTrack()
{
    sortShownPlaylist("sortPlaylistByTrack", &HVPlaylistEditing::sortByTrack);
}

void HVPlayerWindowController::searchPlaylistFocus()
{
    // Opens the list if it is hidden; selecting all the text lets the next typed characters
    // replace the old search.
    if (!HVGlobalData::theGlobalData().isPlayListOn())
        playlistShow();
    ui_->window->activateWindow();
    ui_->searchPlaylist->setFocus(Qt::ShortcutFocusReason);
    ui_->searchPlaylist->selectAll();
}

void HVPlayerWindowController::searchPlaylist()
{
    auto& g = HVGlobalData::theGlobalData();
    const std::string text = ui_->searchPlaylist->text().toStdString();
    platform::log("search=" + text);
    // An empty field ends the search and shows the whole list and all genres again.
    if (text.empty()) {
        doSearchRestorePlaylist();  // also drops a result still to come
        showAllGenres();
        isSearching_ = false;
        resetPlayingIndexIcon(std::nullopt);
        return;
    }
    isSearching_ = true;
    // The own or library list is searched from a copy of its rows, on the worker when it is
    // large: a running metadata pass never holds the window up. The result shares the rows.
    const HVRowsRef searched = g.isMyPlaylist() ? g.playList() : g.itunsePlayList();
    // The callback may run on the main thread, for a list searched inline, or on the worker;
    // either way the result reaches showSearchResult only while the window exists.
    listSearch_.find(searched, text, [window = weak_from_this()](HVListSearch::Result result) {
        if (platform::mainQueue().isMainThread()) {
            if (const auto w = window.lock())
                w->showSearchResult(std::move(result));
            return;
        }
        landOn(window, [result = std::move(result)](HVPlayerWindowController& w) mutable {
            w.showSearchResult(std::move(result));
        });
    });
}

void HVPlayerWindowController::showSearchResult(HVListSearch::Result result)
{
    if (!listSearch_.isLatest(result.ticket))
        return;  // typed on, or another list shown, since this search was asked for
    auto& g = HVGlobalData::theGlobalData();
    // Restores the list first, which empties the previous search rows before the new result is
    // shown.
    doSearchRestorePlaylist();
    showAllGenres();
    releaseRows(g.searchPlayList()->assign(std::move(result.rows)));
    // The same state doGenrePlaylist sets when it shows the search list.
    g.setPlaylistStat(3);
    showList(g.searchPlayList());
    refreshPlaylistTable();
}

void HVPlayerWindowController::showAllGenres()
{
    // findText returns -1 when the entry is missing; the combo box is then left as it is.
    const int all = ui_->genrePlaylist->findText(localized("All Genre"));
    if (all >= 0)
        ui_->genrePlaylist->setCurrentIndex(all);
}

void HVPlayerWindowController::doGenrePlaylist(const QString& genre)
{
    auto& g = HVGlobalData::theGlobalData();
    doSearchRestorePlaylist();
    platform::log("search=" + genre.toStdString());
    // "All Genre" only restores the unfiltered list.
    if (genre == localized("All Genre")) {
        resetPlayingIndexIcon(std::nullopt);
        return;
    }
    const HVRowsRef shown = g.curPlayList();
    const std::string needle = genre.toStdString();
    // With no current list, the search list is emptied and still shown.
    releaseRows(g.searchPlayList()->assign(
        shown ? shown->read([&](const HVRows& rows) { return HVPlaylistEditing::genreEntries(rows, needle); }) : HVRows()));
    g.setPlaylistStat(3);
    showList(g.searchPlayList());
    refreshPlaylistTable();
}

void HVPlayerWindowController::doRestorePlaylist()
{
    auto& g = HVGlobalData::theGlobalData();
    listSearch_.cancel();  // a search result still to come is not shown over this list
    showList(g.isMyPlaylist() ? g.playList() : g.itunsePlayList());
    // Marks the restored own or library list as the one shown.
    g.setPlaylistStat(0);
    resetPlayingIndexIcon(std::nullopt);
}

void HVPlayerWindowController::doSearchRestorePlaylist()
{
    doRestorePlaylist();
    // The search list is emptied, and its old rows are freed through releaseRows.
    releaseRows(HVGlobalData::theGlobalData().searchPlayList()->assign(HVRows()));
    refreshPlaylistTable();
}

std::optional<std::string> HVPlayerWindowController::playingPathForRows() const
{
    // For an ISO the image file's path stands for the row, not the track being decoded; an empty
    // path counts as nothing playing.
    if (isISODSD_)
        return isoFilePath_.empty() ? std::nullopt : std::optional<std::string>(isoFilePath_);
    const auto player = mAudioPlayer();
    if (!player)
        return std::nullopt;
    // An empty player path also counts as nothing playing.
    std::string path = player->mPlayingFilePath();
    return path.empty() ? std::nullopt : std::optional<std::string>(std::move(path));
}

void HVPlayerWindowController::resetPlayingIndexIcon(const std::optional<std::string>& selectPath)
{
    // The selection index is cleared before any early return below, so it never points at a stale
    // row.
    seletedIndex_ = -1;
    followPlayingRow();
    const HVRowsRef list = HVGlobalData::theGlobalData().curPlayList();
    const std::optional<std::string> playing = playingPathForRows();
    if (!list || !playing)
        return;  // nothing plays: nothing is selected either
    platform::log("playing path=" + *playing);
    if (selectPath) {
        // Row 0 is never selected or scrolled to here.
        const auto row =
            list->read([&](const HVRows& entries) { return HVPlaylistEditing::findSelectedRow(entries, *selectPath); });
        // seletedIndex_ takes the value found even when no row is selected in the view.
        seletedIndex_ = row.seletedIndex;
        if (row.selectRow) {
            setSelectedPlaylist(HVIndexSet{static_cast<std::size_t>(*row.selectRow)});
            scrollRowToVisiblePlaylist(*row.selectRow);
        }
    } else if (playingIndex() > 0) {
        scrollRowToVisiblePlaylist(playingIndex());
    }
}
