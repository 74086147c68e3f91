// Commands of the player window carried out elsewhere: the converter, the tag editor, the file
// manager, the web searches and the sound editor; the menu choices and keys of the table.
#include "app/HVPlayerWindowController.h"

#include "app/HVPlaylistActions.h"
#include "app/HVPlaylistRows.h"
#include "core/PlaylistEntry.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationNames.h"
#include "platform/ui/DesktopServices.h"
#include "platform/ui/Localized.h"
#include "platform/ui/Modal.h"

#include <QFileInfo>

namespace note = platform::notification;
using platform::ui::localized;
using hvplaylist::SearchSite;

namespace {

// Shows a modal alert with a single OK button and ignores which button closed it. Conversion and
// the tag editor call it when there is no selection.
void alertNoSelection()
{
    platform::ui::AlertRequest alert;
    alert.message = localized("File Not Selected.");
    alert.informativeText = localized("Select a file(s) from the music list first.");
    alert.buttons = {localized("OK")};
    platform::ui::modal()->runAlert(alert);
}

// Returns nullptr when there is no current playlist or the row is negative, so an unselected
// seletedIndex_ of -1 makes every caller below return quietly. Any other row is passed as is to
// list->at.
HVRow rowEntry(std::int64_t row)
{
    const auto list = HVGlobalData::theGlobalData().curPlayList();
    if (!list || row < 0)
        return nullptr;
    return list->at(static_cast<std::size_t>(row));
}

// First asks for access to the folder that holds the file (its absolutePath, not the file itself),
// then reveals the file. A failure is only logged.
void revealPath(const QString& path)
{
    hvplaylist::askGrantIfUnreadable(QFileInfo(path).absolutePath());
    if (!platform::ui::revealFile(path))
        platform::log("The file could not be shown: " + path.toStdString());
}

} // namespace

// Hands the selected indices and the rows, read through list->read, to convertRows. The result
// replaces the converter list, or becomes an empty JSON array when there is no current playlist.
// The list is filled before popupconverter is posted, so it is ready when the popup is shown.
void HVPlayerWindowController::convertSelectedPlaylist()
{
    if (!selectedPlaylist_) {
        alertNoSelection();
        return;
    }
    auto& g = HVGlobalData::theGlobalData();
    const auto list = g.curPlayList();
    g.convertList()->assign(list ? list->read([&](const HVRows& rows) { return hvplaylist::convertRows(rows, *selectedPlaylist_); })
                                 : nlohmann::json::array());
    post(note::popupconverter);
}

// Works on the playing row rather than the selection. A negative playingIndex or a missing list
// leaves it doing nothing. The index is stored before popupmetaeditor is posted.
void HVPlayerWindowController::metaPlayingPlaylist()
{
    const std::int64_t row = playingIndex();
    const auto entry = rowEntry(row);
    if (!entry)
        return;
    hvplaylist::askGrantIfUnreadable(hvplaylist::entryText(*entry, PlaylistEntry::filepath));
    HVGlobalData::theGlobalData().setMetaIndex(static_cast<int>(row));
    post(note::popupmetaeditor);
}

void HVPlayerWindowController::metaSelectedPlaylistAction()
{
    if (!selectedPlaylist_) {
        alertNoSelection();
        return;
    }
    // runAlert returns the index of the button pressed. Only 0 ("Edit All") goes on; Cancel or any
    // other answer stops here. A single selection is never asked.
    if (selectedPlaylist_->size() >= 2) {
        platform::ui::AlertRequest ask;
        ask.message = localized("Do you edit meta info all selected items?");
        ask.informativeText = localized("It may add or modify all the selected item's meta information. On slower "
                                        "systems it may take longer preparation. Please wait a minute.");
        ask.buttons = {localized("Edit All"), localized("Cancel")};
        if (platform::ui::modal()->runAlert(ask) != 0)
            return;
    }
    metaSelectedPlaylist();
}

void HVPlayerWindowController::metaSelectedPlaylist()
{
    // An empty selection returns here as well, because back() below needs at least one element.
    if (!selectedPlaylist_ || selectedPlaylist_->empty())
        return;
    // The selection's last element is the row the editor opens on.
    const auto highest = static_cast<std::int64_t>(selectedPlaylist_->back());
    const auto entry = rowEntry(highest);
    if (!entry)
        return;
    auto& g = HVGlobalData::theGlobalData();
    // With two or more rows the whole selection goes to the editor as its index set. With one row
    // the set is cleared, so a set left from an earlier edit does not carry over.
    g.setMetaIndexSet(selectedPlaylist_->size() >= 2 ? selectedPlaylist_ : std::nullopt);
    hvplaylist::askGrantIfUnreadable(hvplaylist::entryText(*entry, PlaylistEntry::filepath));
    g.setMetaIndex(static_cast<int>(highest));
    post(note::popupmetaeditor);
}

void HVPlayerWindowController::showInFinderAction()
{
    // With nothing selected (seletedIndex_ is -1) rowEntry returns null and nothing is shown.
    if (const auto entry = rowEntry(seletedIndex_))
        revealPath(hvplaylist::entryText(*entry, PlaylistEntry::filepath));
}

void HVPlayerWindowController::searchArtistAction(SearchSite site, std::int64_t row)
{
    const auto entry = rowEntry(row);
    if (!entry)
        return;
    // Passes std::nullopt as the title, so the search URL is built from the artist alone.
    platform::ui::openWebUrl(hvplaylist::webSearchUrl(site, hvplaylist::entryText(*entry, PlaylistEntry::artist), std::nullopt));
}

void HVPlayerWindowController::searchTitleAction(SearchSite site, std::int64_t row)
{
    const auto entry = rowEntry(row);
    if (!entry)
        return;
    // A title search sends the artist and the title together.
    platform::ui::openWebUrl(hvplaylist::webSearchUrl(site, hvplaylist::entryText(*entry, PlaylistEntry::artist),
                                                      hvplaylist::entryText(*entry, PlaylistEntry::title)));
}

// These six act on seletedIndex_, the table's selection, while the menu passes the row that was
// clicked.
void HVPlayerWindowController::searchArtistYoutubeActionMain() { searchArtistAction(SearchSite::Video, seletedIndex_); }
void HVPlayerWindowController::searchTitleYoutubeActionMain() { searchTitleAction(SearchSite::Video, seletedIndex_); }
void HVPlayerWindowController::searchArtistGoogleActionMain() { searchArtistAction(SearchSite::Web, seletedIndex_); }
void HVPlayerWindowController::searchTitleGoogleActionMain() { searchTitleAction(SearchSite::Web, seletedIndex_); }
void HVPlayerWindowController::searchArtistAmazonActionMain() { searchArtistAction(SearchSite::Store, seletedIndex_); }
void HVPlayerWindowController::searchTitleAmazonActionMain() { searchTitleAction(SearchSite::Store, seletedIndex_); }

void HVPlayerWindowController::playlistMenuChoice(const HVPlaylistMenuItem& item, std::int64_t row,
                                                  const HVPlaylistMenu& menu)
{
    using A = HVPlaylistAction;
    auto& center = platform::NotificationCenter::defaultCenter();
    // The path is read once for every choice. It is an empty string when rowPath has no value for
    // the row.
    const QString path = QString::fromStdString(rowPath(row).value_or(std::string()));
    switch (item.action) {
    case A::None: break;
    case A::Play:
        // Play starts at track 0. When the tag editor is loaded it then moves to the row now
        // playing.
        openAudioIndexWithTrack(row, 0);
        if (HVGlobalData::theGlobalData().isMetaWindowLoaded())
            metaPlayingPlaylist();
        break;
    case A::PlayTrack:
        platform::log("Play Action Track " + std::to_string(item.track));
        openAudioIndexWithTrack(row, item.track);
        break;
    // Split requests carry the menu's CUE tracks or ISO path as the notification's payload.
    case A::SplitCue: center.post(note::popupsplitter, menu.cueTracks); break;
    case A::SplitIsoDff: center.post(note::popupsplitterdff, menu.isoFilePath); break;
    case A::SplitIsoDsf: center.post(note::popupsplitterdsf, menu.isoFilePath); break;
    case A::ShowInFinder:
        // Nothing is revealed for a row without a path.
        if (!path.isEmpty())
            revealPath(path);
        break;
    case A::MetaEditor: metaSelectedPlaylistAction(); break;
    case A::Convert: convertSelectedPlaylist(); break;
    case A::OpenSoundEditor:
        // Access to the path is requested first, then the sound editor set in the global data is
        // opened on it.
        hvplaylist::askGrantIfUnreadable(path);
        hvplaylist::openSoundEditor(QString::fromStdString(HVGlobalData::theGlobalData().soundEditor()), path);
        break;
    case A::Refresh: refreshPlayListAction(); break;
    case A::SortAlbum: sortPlaylistByAlbum(); break;
    case A::SortTrack: sortPlaylistByTrack(); break;
    case A::Delete: removeSelectedPlaylist(); break;
    case A::DeleteAndTrash: removeSelectedPlaylistAndTrash(); break;
    case A::SearchArtistVideo: searchArtistAction(SearchSite::Video, row); break;
    case A::SearchTitleVideo: searchTitleAction(SearchSite::Video, row); break;
    case A::SearchArtistWeb: searchArtistAction(SearchSite::Web, row); break;
    case A::SearchTitleWeb: searchTitleAction(SearchSite::Web, row); break;
    case A::SearchArtistStore: searchArtistAction(SearchSite::Store, row); break;
    case A::SearchTitleStore: searchTitleAction(SearchSite::Store, row); break;
    }
}

// Maps table keys to the same handlers the window uses, so search keys act on the selected row.
// Play/pause is posted as the play notification rather than called directly.
void HVPlayerWindowController::playlistKey(HVPlaylistKey key)
{
    using K = HVPlaylistKey;
    switch (key) {
    case K::None: break;
    case K::SearchTitleStore: searchTitleAmazonActionMain(); break;
    case K::SearchTitleWeb: searchTitleGoogleActionMain(); break;
    case K::SearchTitleVideo: searchTitleYoutubeActionMain(); break;
    case K::SetATime: setAtime(); break;
    case K::SetBTime: setBtime(); break;
    case K::SeekBack: doSeekBack(); break;
    case K::SeekFront: doSeekFront(); break;
    case K::PlayPause: post(note::play); break;
    case K::Remove: removeSelectedPlaylist(); break;
    }
}
