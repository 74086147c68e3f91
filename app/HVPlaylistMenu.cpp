/*
 * Builds the playlist's context menu as plain data, then turns it into a QMenu. buildPlaylistMenu
 * chooses by the file's extension: a cue sheet lists tracks from the context's parseCue callback,
 * an ISO image lists tracks from discInfo, and any other file gets the ordinary entries. All three
 * end with the same refresh, sort and delete entries. makePlaylistQMenu walks the items, gives
 * each a shortcut from playlistMenuShortcut, and calls the choose callback with the item picked.
 */
#include "app/HVPlaylistMenu.h"

#include "core/CueTrackEntry.h"
#include "platform/ui/Localized.h"

#include <QFileInfo>
#include <QMenu>

#include <filesystem>

using platform::ui::localized;
using platform::ui::uiText;

namespace {

using Item = HVPlaylistMenuItem;
using A = HVPlaylistAction;

// A menu entry with a localized title and a one-letter key that addItems turns into a shortcut; an
// empty key gives none.
Item item(const char* localizedTitle, const char* key, A action)
{
    Item i;
    i.title = localized(localizedTitle);
    i.key = QString::fromLatin1(key);
    i.action = action;
    return i;
}

Item separator()
{
    Item i;
    i.separator = true;
    return i;
}

// The shown number goes in the title and the play number in track. A missing or non-string title
// leaves only the number, as in "3. ".
Item trackItem(long shownNumber, const nlohmann::json& entry, long playNumber)
{
    Item i;
    std::string title;
    if (entry.is_object() && entry.contains(CueTrackEntry::title) && entry[CueTrackEntry::title].is_string())
        title = entry[CueTrackEntry::title].get<std::string>();
    i.title = QStringLiteral("%1. %2").arg(shownNumber).arg(QString::fromStdString(title));
    i.action = A::PlayTrack;
    i.track = playNumber;
    return i;
}

std::vector<Item> searchSubmenu(const HVPlaylistMenuContext& c)
{
    // Each title is the localized words followed by the host, so the three pairs of entries name
    // the hosts given in the context.
    auto search = [](const char* words, const QString& host, const char* key, A action) {
        Item i;
        i.title = localized(words) + host;
        i.key = QString::fromLatin1(key);
        i.action = action;
        return i;
    };
    return {search(uiText("Search Artist in "), c.videoHost, "Y", A::SearchArtistVideo),
            search(uiText("Search Title in "), c.videoHost, "S", A::SearchTitleVideo),
            separator(),
            search(uiText("Search Artist in "), c.webHost, "G", A::SearchArtistWeb),
            search(uiText("Search Title in "), c.webHost, "T", A::SearchTitleWeb),
            separator(),
            search(uiText("Search Artist in "), c.storeHost, "M", A::SearchArtistStore),
            search(uiText("Search Title in "), c.storeHost, "Z", A::SearchTitleStore)};
}

Item searchItem(const HVPlaylistMenuContext& c, const char* title)
{
    Item i;
    i.title = localized(title);
    i.submenu = searchSubmenu(c);
    return i;
}

void appendTail(std::vector<Item>& items, const HVPlaylistMenuContext& c)
{
    // Both labels lead to the same Refresh action; only the text and key depend on isMyPlaylist.
    items.push_back(c.isMyPlaylist ? item(uiText("Refresh Playlist"), "r", A::Refresh)
                                   : item(uiText("Import iTunes Playlist"), "i", A::Refresh));
    items.push_back(item(uiText("Sort Playlist by Album/Title"), "s", A::SortAlbum));
    items.push_back(item(uiText("Sort Playlist by Album/Track"), "t", A::SortTrack));
    items.push_back(separator());
    items.push_back(item(uiText("Delete from Playlist"), "d", A::Delete));
    items.push_back(item(uiText("Delete and Move to Trash"), "x", A::DeleteAndTrash));
}

void buildCue(HVPlaylistMenu& m, const HVPlaylistMenuContext& c)
{
    // The grant request comes before the sheet is parsed; a missing callback skips it.
    if (c.askGrant)
        c.askGrant(c.filepath);
    const auto tracks = c.parseCue ? c.parseCue(c.filepath) : std::nullopt;
    // A failed parse, or a result that is not an array, gives an empty track list, leaving only
    // Play All and the fixed entries.
    m.cueTracks = tracks && tracks->is_array() ? *tracks : nlohmann::json::array();
    auto& items = m.items;
    items.push_back(item(uiText("Play All"), "p", A::Play));
    items.push_back(separator());
    // Cue tracks count from 1 for both the shown and the played number: the third track shows "3.
    // title" with track 3.
    long number = 1;
    for (const auto& t : m.cueTracks) {
        items.push_back(trackItem(number, t, number));
        ++number;
    }
    // A sheet without tracks has nothing to split.
    const auto fileOf = [](const nlohmann::json& t) {
        return t.is_object() && t.contains(CueTrackEntry::filename) ? t[CueTrackEntry::filename] : nlohmann::json();
    };
    // Tracks that share one filename value, or that all lack one (each then compares as null),
    // keep this true. One differing track clears it, and an empty list starts false.
    m.isSingleTrack = !m.cueTracks.empty();
    for (const auto& t : m.cueTracks)
        if (fileOf(t) != fileOf(m.cueTracks.front()))
            m.isSingleTrack = false;
    // Splitting is offered only when osVersion is above 9, all tracks share one file, and no split
    // is running.
    if (c.osVersion > 9 && m.isSingleTrack && !c.isSpliteRunning) {
        items.push_back(separator());
        items.push_back(item(uiText("Split Each Tracks"), "K", A::SplitCue));
    }
    items.push_back(separator());
    items.push_back(item(uiText("Show in Finder"), "f", A::ShowInFinder));
    items.push_back(searchItem(c, uiText("Search")));
    items.push_back(separator());
    appendTail(items, c);
}

void buildIso(HVPlaylistMenu& m, const HVPlaylistMenuContext& c)
{
    if (c.askGrant)
        c.askGrant(c.filepath);
    m.isoFilePath = c.filepath;
    // Only an existing file is read: any other path could name a network source.
    std::error_code ec;
    const bool isFile = std::filesystem::is_regular_file(c.filepath, ec);
    const auto info = isFile && c.discInfo ? c.discInfo(c.filepath) : std::nullopt;
    auto& items = m.items;
    if (!info || !info->is_object()) {
        // The warning entry has an empty key, so it gets no shortcut, and choosing it runs the
        // same action as the show-in-folder entry.
        items.push_back(item(uiText("A broken music file. Please check!"), "", A::ShowInFinder));
        items.push_back(separator());
        items.push_back(item(uiText("Show in Finder"), "f", A::ShowInFinder));
        items.push_back(separator());
        appendTail(items, c);
        return;
    }
    items.push_back(item(uiText("Play All"), "p", A::Play));
    items.push_back(separator());
    const auto tracks = info->find("track");
    if (tracks != info->end() && tracks->is_array()) {
        // Disc tracks play by a 0-based number but show a 1-based one: the first track reads "1.
        // title" with track 0.
        long number = 0;
        for (const auto& t : *tracks) {
            items.push_back(trackItem(number + 1, t, number));
            ++number;
        }
        if (!c.isSpliteRunning) {
            items.push_back(separator());
            items.push_back(item(uiText("Split Each Tracks to DFF"), "F", A::SplitIsoDff));
            items.push_back(item(uiText("Split Each Tracks to DSF"), "S", A::SplitIsoDsf));
        }
        items.push_back(separator());
    }
    items.push_back(item(uiText("Show in Finder"), "f", A::ShowInFinder));
    items.push_back(searchItem(c, uiText("Search")));
    items.push_back(separator());
    appendTail(items, c);
}

void buildFile(HVPlaylistMenu& m, const HVPlaylistMenuContext& c)
{
    m.isSingleTrack = false;
    auto& items = m.items;
    items.push_back(item(uiText("Play"), "p", A::Play));
    items.push_back(separator());
    items.push_back(item(uiText("Meta Information"), "e", A::MetaEditor));
    if (c.osVersion > 9)
        items.push_back(item(uiText("Convert"), "c", A::Convert));
    if (!c.soundEditor.empty()) {
        Item editor;
        // The title is the localized words with the editor's name in parentheses, as in "Open
        // Sound Editor(name)", and the key is a capital S.
        editor.title = QStringLiteral("%1(%2)").arg(localized("Open Sound Editor"), QString::fromStdString(c.soundEditor));
        editor.key = QStringLiteral("S");
        editor.action = A::OpenSoundEditor;
        items.push_back(editor);
    }
    items.push_back(separator());
    items.push_back(item(uiText("Show in Finder"), "f", A::ShowInFinder));
    items.push_back(searchItem(c, uiText("Search Web")));
    items.push_back(separator());
    appendTail(items, c);
}

void addItems(QMenu* menu, const std::vector<Item>& items, const std::function<void(const Item&)>& choose)
{
    for (const Item& i : items) {
        if (i.separator) {
            menu->addSeparator();
        } else if (!i.submenu.empty()) {
            // A submenu recurses with the same callback, so nested entries report through it too.
            addItems(menu->addMenu(i.title), i.submenu, choose);
        } else {
            QAction* action = menu->addAction(i.title);
            action->setShortcut(playlistMenuShortcut(i.key));
            // The track number rides along as the action's data.
            action->setData(static_cast<qlonglong>(i.track));
            // The lambda holds its own copy of the item, so it does not depend on the item vector;
            // using the menu as context ends the connection when the menu is deleted.
            QObject::connect(action, &QAction::triggered, menu, [choose, i] { choose(i); });
        }
    }
}

} // namespace

HVPlaylistMenu buildPlaylistMenu(const HVPlaylistMenuContext& context)
{
    HVPlaylistMenu menu;
    // The suffix after the last dot is upper-cased, so "a.cue" and "a.Cue" both build the sheet
    // menu and "a.tar.iso" builds the disc menu. Anything else, including no suffix, builds the
    // file menu.
    const QString ext = QFileInfo(QString::fromStdString(context.filepath)).suffix().toUpper();
    if (ext == QLatin1String("CUE"))
        buildCue(menu, context);
    else if (ext == QLatin1String("ISO"))
        buildIso(menu, context);
    else
        buildFile(menu, context);
    return menu;
}

QKeySequence playlistMenuShortcut(const QString& key)
{
    // Only a one-character key yields a shortcut; an empty one gives an empty sequence.
    if (key.size() != 1)
        return {};
    const QChar c = key.front();
    const int letter = Qt::Key_A + (c.toUpper().unicode() - 'A');
    // A lowercase letter means Ctrl plus that letter, and an uppercase one adds Shift: "p" gives
    // Ctrl+P and "K" gives Ctrl+Shift+K.
    const Qt::KeyboardModifiers mods = c.isUpper() ? (Qt::ControlModifier | Qt::ShiftModifier) : Qt::ControlModifier;
    return QKeySequence(QKeyCombination(mods, Qt::Key(letter)));
}

QMenu* makePlaylistQMenu(const HVPlaylistMenu& menu, QWidget* parent, std::function<void(const HVPlaylistMenuItem&)> choose)
{
    // The menu is parented to the given widget, which then owns it.
    auto* m = new QMenu(menu.title, parent);
    addItems(m, menu.items, choose);
    return m;
}

HVPlaylistKey playlistKeyAction(int qtKey)
{
    // Bare keys of the table: Backspace and Delete both remove, and any other key gives None.
    switch (qtKey) {
    case Qt::Key_A: return HVPlaylistKey::SearchTitleStore;
    case Qt::Key_G: return HVPlaylistKey::SearchTitleWeb;
    case Qt::Key_Y: return HVPlaylistKey::SearchTitleVideo;
    case Qt::Key_BracketLeft: return HVPlaylistKey::SetATime;
    case Qt::Key_BracketRight: return HVPlaylistKey::SetBTime;
    case Qt::Key_Comma: return HVPlaylistKey::SeekBack;
    case Qt::Key_Period: return HVPlaylistKey::SeekFront;
    case Qt::Key_Space: return HVPlaylistKey::PlayPause;
    case Qt::Key_Backspace:
    case Qt::Key_Delete: return HVPlaylistKey::Remove;
    default: return HVPlaylistKey::None;
    }
}
