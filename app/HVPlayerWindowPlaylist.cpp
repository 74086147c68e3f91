// The playlist table's data source and delegate: rows and cells, selection, row moves and
// drops, the genre list, the playing file's row, scrolling and the table's messages.
#include "app/HVPlayerWindowController.h"
#include "app/HVDropTargets.h"

#include "app/HVPlaylistActions.h"
#include "app/HVPlaylistCellView.h"
#include "app/HVPlaylistRows.h"
#include "app/HVPlayerWindowUi.h"
#include "core/HVCueParser.h"
#include "core/PlaylistEntry.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationNames.h"
#include "platform/ui/Localized.h"
#include "platform/ui/NamedImage.h"

#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPushButton>

#include <string_view>
#include <unordered_set>

namespace note = platform::notification;
using platform::ui::localized;

namespace {

// The genres of the rows, each once, in the order they first come.
std::vector<std::string> genresOf(const HVRows& rows)
{
    std::vector<std::string> genres;
    // Rows of one album follow each other, so a genre like the last one's is passed over at once.
    std::unordered_set<std::string_view> seen;
    // last views the previous row's genre string, which that row owns, so a run of equal genres
    // costs one comparison per row and no hash lookup.
    std::string_view last;
    for (const HVRow& row : rows) {
        const std::string* genre = row->text(PlaylistEntry::genre);
        // Rows with no genre text or an empty one add nothing, so a list without genres gives an
        // empty vector.
        if (!genre || genre->empty() || *genre == last)
            continue;
        last = *genre;
        // insert reports whether the genre is new, and only then is it copied, so the order is
        // that of first appearance: Rock, Jazz, Rock, Pop gives Rock, Jazz, Pop.
        if (seen.insert(last).second)
            genres.push_back(*genre);
    }
    return genres;
}

void setOpacity(QWidget* w, double opacity)
{
    // Only the first call on a widget installs the effect and sets its opacity; later calls leave
    // the installed effect unchanged, whatever value they pass.
    if (!w->graphicsEffect()) {
        auto* effect = new QGraphicsOpacityEffect(w);
        effect->setOpacity(opacity);
        w->setGraphicsEffect(effect);
    }
}

void showImage(QLabel* label, const QString& name)
{
    // An empty name clears the picture and remembers an empty name, so the label shows nothing.
    if (name.isEmpty()) {
        label->clear();
        platform::ui::rememberImageName(label, QString());
    } else {
        // The pixmap is requested at the label's current size, and the name is remembered with the
        // label.
        label->setPixmap(platform::ui::namedPixmap(name, label->size()));
        platform::ui::rememberImageName(label, name);
    }
}

void setBackground(QWidget* cell, const QColor& colour)
{
    // The colour goes into the Window role of a copy of the widget's palette, and that copy is set
    // back on the cell.
    QPalette p = cell->palette();
    p.setColor(QPalette::Window, colour);
    cell->setPalette(p);
}

} // namespace

void HVPlayerWindowController::showOwnPlaylist()
{
    auto& g = HVGlobalData::theGlobalData();
    // Nothing is done when the shown list is already the own list and it is marked as the user's;
    // otherwise the own table comes back and the images are applied again.
    if (g.curPlayList() == g.playList() && g.isMyPlaylist())
        return;
    doReturnPlaylistTable();
    applyImages();
}

int HVPlayerWindowController::playlistRowCount() const
{
    // The table takes an int, so a count above INT32_MAX is reported as INT32_MAX.
    return static_cast<int>(std::min<std::size_t>(listCount(), static_cast<std::size_t>(INT32_MAX)));
}

void HVPlayerWindowController::playlistFillCell(HVPlaylistCellView& cell, int row)
{
    auto& g = HVGlobalData::theGlobalData();
    const auto list = g.curPlayList();
    static const PlaylistRow none;
    // With no shown list or a negative row, the cell is filled from an empty static row rather
    // than from an entry.
    const HVRow entry = list && row >= 0 ? list->at(static_cast<std::size_t>(row)) : nullptr;
    const PlaylistRow& e = entry ? *entry : none;
    const bool dark = g.isDarkMode();

    hvplaylist::RowTexts texts = hvplaylist::rowTexts(e, g.playlistSort());
    // A mark stored for the row's file path replaces both the artist text and its tooltip.
    if (const auto mark = rowMarks_.find(hvplaylist::entryText(e, PlaylistEntry::filepath).toStdString()))
        texts.artist = texts.artistTip = *mark;
    cell.labelArtist()->setText(texts.artist);
    cell.labelArtist()->setToolTip(texts.artistTip);
    cell.labelTitle()->setText(texts.title);
    cell.labelTitle()->setToolTip(texts.titleTip);
    cell.labelTime()->setText(hvplaylist::timeText(e));
    // Because of setOpacity, these opacity values take effect only on the cell's first fill.
    setOpacity(cell.imageFormat(), 0.7);
    showImage(cell.imageFormat(), hvplaylist::badgeImage(e));
    setOpacity(cell.imagePlay(), 0.8);
    const bool playing = row == playingIndex();
    // The play image shows only on the playing row, and only while playback is not stopped and no
    // search is active; dark mode picks the dark image.
    showImage(cell.imagePlay(), playing && !isStop_ && !isSearching()
                                    ? QString::fromLatin1(dark ? "PlayimageDark" : "Playimage")
                                    : QString());
    platform::ui::setImage(cell.buttonFormat(), QString::fromLatin1(dark ? "DiscmenuiconDark" : "Discmenuicon"));

    const bool selected = selectedPlaylist_ && selectedPlaylist_->count(static_cast<std::size_t>(row));
    // The restored playing row is marked once after load, before anything plays.
    bool playingShown = !isStop_;
    // While stopped, the playing row is normally drawn like any other row; the first fill of that
    // row, when it is unselected, draws it as playing and clears isFirst_, so later fills do not.
    if (playing && !selected && isStop_ && isFirst_) {
        playingShown = true;
        isFirst_ = false;
    }
    // The colour depends on the row, on its selection and on whether the playing row is to be
    // shown, and then on dark mode and on whether the list is the user's own.
    const auto situation = hvplaylist::rowColour(row, selected, playingIndex(), playingShown);
    setBackground(&cell, hvplaylist::rowColor(situation, dark, g.isMyPlaylist()));
}

void HVPlayerWindowController::playlistSelectionChanged(const HVIndexSet& rows)
{
    // A right click on a row of a larger selection keeps that selection for the menu.
    if (isRightButton_ && rows.size() > 1) {
        isRightButton_ = false;
        return;
    }
    isRightButton_ = false;
    const std::size_t count = listCount();
    const int current = ui_->mPlaylist->currentIndex().row();
    // The remembered row is the table's current row when it is part of the selection, else the
    // set's last element, else -1; with selection {2,5,7}, current row 5 gives 5 and current row 9
    // gives 7.
    const std::int64_t row = current >= 0 && rows.count(static_cast<std::size_t>(current))
                                 ? current
                                 : (rows.empty() ? -1 : static_cast<std::int64_t>(rows.back()));
    // An empty selection or a row past the list leaves seletedIndex_ and the menus as they were,
    // but the selection itself is still stored below.
    if (row >= 0 && static_cast<std::size_t>(row) < count) {
        seletedIndex_ = row;
        post(note::menuupdate2);
    }
    selectedPlaylist_ = rows;
    auto& g = HVGlobalData::theGlobalData();
    const bool dark = g.isDarkMode(), mine = g.isMyPlaylist();
    // Each cell the table visits is recoloured at once; unlike playlistFillCell, the playing row
    // counts as shown here only while not stopped.
    ui_->mPlaylist->forEachCell([&](int r, HVPlaylistCellView& cell) {
        const auto situation = hvplaylist::rowColour(r, rows.count(static_cast<std::size_t>(r)) > 0, playingIndex(), !isStop_);
        setBackground(&cell, hvplaylist::rowColor(situation, dark, mine));
    });
}

void HVPlayerWindowController::playlistMoveRows(const HVIndexSet& rows, int dropRow)
{
    const auto list = HVGlobalData::theGlobalData().curPlayList();
    if (!list)
        return;
    HVIndexSet moved;
    // moveRows reorders the shown list inside editShownList and writes the rows' new positions
    // into moved; those become the selection, with seletedIndex_ on the set's last element.
    editShownList(list, [&](HVRows& a) { hvplaylist::moveRows(a, rows, dropRow, &moved); });
    if (!moved.empty()) {
        selectedPlaylist_ = moved;
        seletedIndex_ = static_cast<std::int64_t>(moved.back());
    }
    // The genre pop-up is rebuilt too, because the order in which genres first appear can change
    // when rows move.
    refreshPlaylistTable();
    refreshGenreList();
}

void HVPlayerWindowController::playlistDropFiles(const QStringList& paths)
{
    // Dropped files always go into the user's own list, so that list is shown first.
    showOwnPlaylist();
    addPlayistFromArray(paths);
}

HVPlaylistMenuContext HVPlayerWindowController::playlistMenuContext(int row)
{
    auto& g = HVGlobalData::theGlobalData();
    HVPlaylistMenuContext c;
    // A row with no path gives an empty filepath.
    c.filepath = rowPath(row).value_or(std::string());
    c.isMyPlaylist = g.isMyPlaylist();
    c.isSpliteRunning = g.isSpliteRunning();
    c.osVersion = g.osVersion();
    c.soundEditor = g.soundEditor();
    c.videoHost = hvplaylist::searchHost(hvplaylist::SearchSite::Video);
    c.webHost = hvplaylist::searchHost(hvplaylist::SearchSite::Web);
    c.storeHost = hvplaylist::searchHost(hvplaylist::SearchSite::Store);
    // Each call parses with a new HVCueParser.
    c.parseCue = [](const std::string& path) { return HVCueParser().doParse(path); };
    // Without a mounter factory, discInfo stays unset; with one, each call makes a new mounter and
    // gives nullopt when the factory returns none.
    if (deps_.makeIsoMounter)
        c.discInfo = [this](const std::string& path) -> std::optional<nlohmann::json> {
            const auto mounter = deps_.makeIsoMounter();
            return mounter ? mounter->getIOSMetaInfomation(path) : std::nullopt;
        };
    c.askGrant = [](const std::string& path) { hvplaylist::askGrantIfUnreadable(QString::fromStdString(path)); };
    return c;
}

void HVPlayerWindowController::refreshPlaylistTable()
{
    // windowLock_ is held for the pruning and the reload together.
    std::lock_guard lock(windowLock_);
    if (selectedPlaylist_) {  // rows that are gone are no longer selected
        const std::size_t count = listCount();
        // With 3 rows left, for example, selected indices 3 and above go, so {1,4} becomes {1}.
        selectedPlaylist_->eraseFrom(count);
    }
    static const HVIndexSet none;
    ui_->mPlaylist->reloadData(selectedPlaylist_ ? *selectedPlaylist_ : none);
    // Every change shown ends here: the quit's save of a changed list is made ready meanwhile.
    HVGlobalData::prepareStoredPlaylistSaves();
}

void HVPlayerWindowController::refreshGenreList()
{
    const auto list = HVGlobalData::theGlobalData().curPlayList();
    // Lists with at least deps_.inlineListRows rows take the worker path; smaller lists, and a
    // missing list, are handled at once below.
    if (list && list->size() >= deps_.inlineListRows) {
        // A large list's genres are gathered on the worker from a copy of its row pointers; the
        // pop-up follows when they come (in the order asked for, so the last asked lands last).
        listWork_.post([window = weak_from_this(), list] {
            // genresOf runs only after read has returned its copy, so the list is not held while
            // the genres are gathered.
            std::vector<std::string> genres = genresOf(list->read([](const HVRows& rows) { return rows; }));
            platform::mainQueue().post([window, genres = std::move(genres)]() mutable {
                // The window is held weakly, so genres that arrive after it is gone are dropped.
                if (const auto w = window.lock())
                    w->showGenres(std::move(genres));
            });
        });
        return;
    }
    // No list gives an empty vector, which leaves only the All Genre entry.
    showGenres(list ? list->read([](const HVRows& rows) { return genresOf(rows); }) : std::vector<std::string>());
}

void HVPlayerWindowController::showGenres(std::vector<std::string> genres)
{
    // genreArray_ keeps the genres in pop-up order: genre i sits at box index i + 1, after All
    // Genre.
    genreArray_ = std::move(genres);
    QComboBox* box = ui_->genrePlaylist;
    // The blocker stops the box from sending its signals while it is cleared and refilled; they
    // resume when the blocker goes out of scope.
    const QSignalBlocker quiet(box);
    box->clear();
    box->addItem(localized("All Genre"));
    for (const std::string& genre : genreArray_)
        box->addItem(QString::fromStdString(genre));
}

void HVPlayerWindowController::scrollRowToVisiblePlaylist(std::int64_t row)
{
    // The scroll is posted to the main queue, so it runs later and the call may come from any
    // thread.
    postToMain([this, row] { doScrollRowToVisiblePlaylist(row); });
}

void HVPlayerWindowController::doScrollRowToVisiblePlaylist(std::int64_t row)
{
    // While the metadata window has focus, the table is not scrolled.
    if (HVGlobalData::theGlobalData().isMetaWindowFocused())
        return;
    std::lock_guard lock(windowLock_);
    // Rows outside the table are ignored, including -1 when no row is playing.
    if (row >= 0 && row < ui_->mPlaylist->rowCount())
        ui_->mPlaylist->scrollToRow(static_cast<int>(row));
}

nlohmann::json HVPlayerWindowController::playingFileEntry(bool replacing, std::size_t idNumber) const
{
    // One playlist row is built for what is playing, from one of three sources: the cue sheet, a
    // mounted SACD ISO, or the plain file with its tags; replacing means the row will overwrite an
    // existing one.
    nlohmann::json e = nlohmann::json::object();
    auto put = [&e](const char* key, const std::optional<std::string>& v) {
        if (v)
            e[key] = *v;
    };
    const auto p = mAudioPlayer();
    if (p && p->isCue()) {
        e[PlaylistEntry::filepath] = p->cueFilePath();
        // A replacing cue row gets time 0; otherwise it gets the decoder duration, which passes
        // through float and so keeps only float precision.
        e[PlaylistEntry::time] = replacing ? 0.0 : static_cast<double>(static_cast<float>(p->getDecoderDuration()));
        e[PlaylistEntry::type] = "CUE";
        put(PlaylistEntry::artist, p->cueAlbumArtist());
        put(PlaylistEntry::title, p->cueAlbum());
    } else if (isISODSD_) {
        e[PlaylistEntry::filepath] = isoFilePath_;
        e[PlaylistEntry::time] = 0.0;
        e[PlaylistEntry::type] = "ISO";
        auto disc = [this](const char* key) -> std::optional<std::string> {
            // A disc field is taken only when isoMetaDic_ is an object and the value is a string;
            // anything else leaves the key out.
            const auto it = isoMetaDic_.is_object() ? isoMetaDic_.find(key) : isoMetaDic_.end();
            if (isoMetaDic_.is_object() && it != isoMetaDic_.end() && it->is_string())
                return it->get<std::string>();
            return std::nullopt;
        };
        put(PlaylistEntry::artist, disc("artist"));
        put(PlaylistEntry::title, disc("album"));
    } else {
        const std::string path = p ? p->mPlayingFilePath() : std::string();
        e[PlaylistEntry::filepath] = path;
        e[PlaylistEntry::time] = static_cast<double>(static_cast<float>(p ? p->mDurationTime() : 0.0));
        e[PlaylistEntry::type] = hvplayer::upperExtension(path);
        auto meta = [this](const char* key) {
            const auto it = mMetaData_.is_object() ? mMetaData_.find(key) : mMetaData_.end();
            // Missing or null metadata gives null, and copy then leaves the key out.
            return mMetaData_.is_object() && it != mMetaData_.end() && !it->is_null() ? *it : nlohmann::json();
        };
        auto copy = [&e](const char* key, nlohmann::json v) {
            if (!v.is_null())
                e[key] = std::move(v);
        };
        copy(PlaylistEntry::format, meta("sample_bit"));
        copy(PlaylistEntry::rate, meta("sample_rate"));
        // The tags themselves: the artist line also shows the album, and tags whose text is
        // Latin-1 are kept under upper-case keys.
        e[PlaylistEntry::artist] = labels_.entryArtist;
        e[PlaylistEntry::title] = ui_->mTitleLabel->text().toStdString();
        put(PlaylistEntry::album, labels_.album);
        put(PlaylistEntry::track, labels_.track);
    }
    const std::string path = e[PlaylistEntry::filepath].get<std::string>();
    // The id is the MD5 of the number, a plus sign and the path; 4 and /m/a.flac hash the text
    // 4+/m/a.flac.
    e[PlaylistEntry::id] = HVGlobalData::MD5(std::to_string(idNumber) + "+" + path);
    const bool cue = p && p->isCue();
    // Genre is left out when a non-cue ISO row is replaced, stored empty when a cue row is
    // replaced, and set from metaGenre_ in every other case.
    if (!(replacing && isISODSD_ && !cue))
        e[PlaylistEntry::genre] = replacing && cue ? std::string() : metaGenre_;
    return e;
}

void HVPlayerWindowController::addPlaylistIfNeed()
{
    // A row is added only when a player or a mounted ISO is there; with 9 rows in the own list,
    // the new row's id number is 10.
    if (!mAudioPlayer() && !isISODSD_)
        return;
    // The row goes into the own list: its count makes the id.
    addFilePlaylist(playingFileEntry(false, HVGlobalData::theGlobalData().playList()->size() + 1));
}

void HVPlayerWindowController::addFilePlaylist(std::optional<nlohmann::json> entry)
{
    // The entry always goes to the own list, which is brought back into the table first.
    showOwnPlaylist();
    const auto list = HVGlobalData::theGlobalData().playList();
    if (entry) {
        platform::log("The playing file joins the list: " + entry->value(PlaylistEntry::filepath, std::string()));
        list->append(std::move(*entry));
        // The new row is the last one: it becomes seletedIndex_, starts playing and is the only
        // selection.
        const auto last = static_cast<std::int64_t>(list->size()) - 1;
        seletedIndex_ = last;
        playRow(last);
        selectedPlaylist_ = HVIndexSet{static_cast<std::size_t>(last)};
        post(note::menuupdate2);
    }
    // The table and genres are rebuilt even without an entry, and the view scrolls to the last
    // row; for an empty list that row is -1, which the scroll ignores.
    refreshPlaylistTable();
    refreshGenreList();
    doScrollRowToVisiblePlaylist(static_cast<std::int64_t>(list->size()) - 1);
}

void HVPlayerWindowController::updatePlaylistIfNeed()
{
    const auto list = HVGlobalData::theGlobalData().curPlayList();
    const std::int64_t row = playingIndex();
    // Only the playing row of a shown list is updated, and only while a player or an ISO is there.
    if (!list || row < 0 || (!mAudioPlayer() && !isISODSD_))
        return;
    const auto r = static_cast<std::size_t>(row);
    // Checked and replaced in one hold of the list, so a metadata pass cannot move the row between.
    const bool replaced = list->modify([&](HVRows& rows) {
        // A row past the end, or one that does not hold an object, is left alone.
        if (r >= rows.size() || !rows[r]->isObject())
            return false;
        // Only a row whose stored time truncates to 0 is replaced, so a row filled once keeps its
        // data; 0.6 seconds counts as 0, but 1.2 does not.
        if (static_cast<long long>(rows[r]->number(PlaylistEntry::time).value_or(0.0)) != 0)
            return false;
        // The id number is the row count at this moment.
        nlohmann::json fresh = playingFileEntry(true, rows.size());
        // What the file cannot supply (its tags name no artist, say) stays as the row held it.
        const auto keep = [&](const char* key, bool fromFile) {
            const std::string* stored = rows[r]->text(key);
            if (!fromFile && stored && !stored->empty())
                fresh[key] = *stored;
        };
        const auto p = mAudioPlayer();
        // For cue and ISO rows, the fresh entry replaces everything; for plain files, each field
        // the tags did not supply keeps the row's non-empty stored text.
        if (!(p && p->isCue()) && !isISODSD_) {
            keep(PlaylistEntry::artist, labels_.artistTagged);
            keep(PlaylistEntry::title, labels_.titleTagged);
            keep(PlaylistEntry::album, labels_.album.has_value());
            keep(PlaylistEntry::track, labels_.track.has_value());
            keep(PlaylistEntry::genre, !metaGenre_.empty());
        }
        rows[r] = makeRow(std::move(fresh));
        return true;
    });
    // Nothing changed, so the table and genres are not rebuilt.
    if (!replaced)
        return;
    refreshPlaylistTable();
    refreshGenreList();
}

void HVPlayerWindowController::selectPlaylistNotificationHandler()
{
    std::lock_guard lock(windowLock_);
    // The row named by metaIndex becomes seletedIndex_ and the only selection; a negative one
    // clears the selection.
    const std::int64_t row = HVGlobalData::theGlobalData().metaIndex();
    seletedIndex_ = row;
    selectedPlaylist_ = row >= 0 ? HVIndexSet{static_cast<std::size_t>(row)} : HVIndexSet{};
    // Scrolling and reloading happen only for a row inside the table; otherwise only the stored
    // selection changes.
    if (row >= 0 && row < ui_->mPlaylist->rowCount()) {
        ui_->mPlaylist->scrollToRow(static_cast<int>(row));
        refreshPlaylistTable();
    }
}

void HVPlayerWindowController::invaildFileMessageCUE()
{
    // The title and artist labels are emptied, the type label carries the error text and the
    // default artwork is shown.
    ui_->mTitleLabel->clear();
    ui_->mArtistLabel->clear();
    ui_->labelType->setText(QStringLiteral("Error invalid CUE file."));
    showDefaultArtwork(true);
}

void HVPlayerWindowController::observePlaylistNotifications()
{
    using N = const platform::Notification&;
    // The select and meta-editor handlers run their work through runOnMain; the scroll handler
    // needs no such hop, since scrollRowToVisiblePlaylist posts to the main queue itself.
    observe(note::selectplaylist, [this](N) { runOnMain([this] { selectPlaylistNotificationHandler(); }); });
    observe(note::scrollCurrentplaying, [this](N) { scrollRowToVisiblePlaylist(playingIndex()); });
    observe(note::openmetaeditor, [this](N) { runOnMain([this] { metaPlayingPlaylist(); }); });
}
