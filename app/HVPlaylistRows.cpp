/*
 * Turns one playlist record into what its row shows, and rearranges rows after a drag. rowTexts,
 * timeText and badgeImage read the record's keys through entryText or the name-repairing
 * shownEntryText, and an absent key gives empty text. rowColour picks a situation, and rowColor
 * turns that situation into a colour from a fixed table. moveRows changes the shared row list in
 * place and reports the rows' new indexes through an optional set.
 */
#include "app/HVPlaylistRows.h"

#include "core/PlaylistEntry.h"
#include "platform/ui/PathText.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <vector>

namespace hvplaylist {

namespace {

// Gives the part after the last separator, so a row without tags can show its file name; an empty
// path gives empty text.
QString lastPathComponent(const QString& path)
{
    return QFileInfo(path).fileName();
}

// A text value as shown: a name that is not UTF-8 reads as its letters (shownText).
QString shownEntryText(const PlaylistRow& entry, const char* key)
{
    const std::string* text = entry.text(key);
    return text ? platform::ui::shownText(*text) : QString();
}

} // namespace

// Unlike shownEntryText, this converts the bytes as UTF-8 without any repair, so badgeImage uses
// it to compare type and format texts.
QString entryText(const PlaylistRow& entry, const char* key)
{
    const std::string* text = entry.text(key);
    return text ? QString::fromStdString(*text) : QString();
}

RowTexts rowTexts(const PlaylistRow& entry, int playlistSort)
{
    RowTexts t;
    const QString artist = shownEntryText(entry, PlaylistEntry::artist);
    const QString title = shownEntryText(entry, PlaylistEntry::title);
    const QString file = lastPathComponent(shownEntryText(entry, PlaylistEntry::filepath));
    // Without both an artist and a title, the artist line and its tooltip show only the file name,
    // and the title line and its tip stay empty.
    if (artist.isEmpty() || title.isEmpty()) {
        t.artist = t.artistTip = file;
        return t;
    }
    const QString album = shownEntryText(entry, PlaylistEntry::album);
    // An album shorter than two characters is left out: artist "A" with album "B" gives "A", while
    // album "Best" gives "A ∙ Best".
    t.artist = album.size() < 2 ? artist : QStringLiteral("%1 \u2219 %2").arg(artist, album);
    t.artistTip = t.artist;
    const QString track = shownEntryText(entry, PlaylistEntry::track);
    // Only sort mode 2 numbers the titles, and only for a track text of two or more characters
    // other than "00": track "07" with title "Song" gives "07. Song", while track "7" gives plain
    // "Song".
    const bool numbered = playlistSort == 2 && track.size() >= 2 && track != QLatin1String("00");
    t.title = numbered ? QStringLiteral("%1. %2").arg(track, title) : title;
    t.titleTip = file;
    return t;
}

QString timeText(const PlaylistRow& entry)
{
    const auto number = entry.number(PlaylistEntry::time);
    if (!number)
        return {};
    const double time = *number;
    // Beyond a million hours a value is no duration.
    if (!std::isfinite(time) || time < 1 || time > 3.6e9)
        return {};
    // The fraction is dropped and minutes are not wrapped into hours: 3725.9 gives 3725 seconds,
    // shown as "62:05".
    const auto seconds = static_cast<long long>(time);
    return QString::asprintf("%02lld:%02lld", seconds / 60, seconds % 60);
}

QString badgeImage(const PlaylistRow& entry)
{
    // The type is checked before the path, so CUE and ISO get their own badges first; both texts
    // are upper-cased, which makes the checks case-insensitive.
    const QString type = entryText(entry, PlaylistEntry::type).toUpper();
    if (type == QLatin1String("CUE"))
        return QStringLiteral("Cueimage");
    if (type == QLatin1String("ISO"))
        return QStringLiteral("Isoimage");
    const QString ext = QFileInfo(entryText(entry, PlaylistEntry::filepath)).suffix().toUpper();
    // DSD is recognised by either the type or the file extension, so a .dsf file whose type says
    // something else still gets the DSD badge.
    for (const QString& t : {type, ext})
        if (t == QLatin1String("DFF") || t == QLatin1String("DSF"))
            return QStringLiteral("Dsdimage");
    // The 24Bit check is exact and case-sensitive; every other entry gets no badge.
    if (entryText(entry, PlaylistEntry::format) == QLatin1String("24Bit"))
        return QStringLiteral("Mqslogo");
    return {};
}

QColor rowColor(RowColour situation, bool dark, bool ownList)
{
    // Rows: selected and playing, selected, playing, odd, even. Columns: light own, light
    // library, dark own, dark library.
    static const int table[5][4][3] = {
        {{80, 250, 250}, {110, 150, 250}, {30, 80, 80}, {60, 60, 110}},
        {{200, 250, 250}, {220, 215, 250}, {50, 80, 80}, {80, 80, 100}},
        {{140, 250, 250}, {160, 180, 250}, {50, 100, 100}, {80, 80, 130}},
        {{245, 255, 255}, {245, 245, 255}, {45, 45, 45}, {55, 55, 55}},
        {{255, 255, 255}, {255, 255, 255}, {50, 50, 50}, {60, 60, 60}},
    };
    // The column is 0 or 1 for light and 2 or 3 for dark, plus one for a list other than the own
    // one: a dark library row that is selected and playing gives {60, 60, 110}.
    const auto& c = table[static_cast<int>(situation)][(dark ? 2 : 0) + (ownList ? 0 : 1)];
    return QColor(c[0], c[1], c[2]);
}

RowColour rowColour(std::int64_t row, bool selected, std::int64_t playingIndex, bool playingShown)
{
    const bool playing = row == playingIndex;
    // Selection wins over playing: a selected row that plays shows as SelectedPlaying even when
    // playingShown is false, but an unselected playing row needs playingShown.
    if (selected)
        return playing ? RowColour::SelectedPlaying : RowColour::Selected;
    if (playing && playingShown)
        return RowColour::Playing;
    return row % 2 ? RowColour::Odd : RowColour::Even;
}

void moveRows(HVRows& rows, const HVIndexSet& dragged, std::int64_t dropRow, HVIndexSet* moved)
{
    if (moved)
        moved->clear();
    const std::size_t count = rows.size();
    std::vector<std::size_t> taken;  // ascending
    // Indexes at or past the row count are skipped; when none are left, the list and the cleared
    // moved set stay as they are.
    for (std::size_t r : dragged)
        if (r < count)
            taken.push_back(r);
    if (taken.empty())
        return;

    // Take the rows out from the highest down; they keep their old order in `entries`.
    HVRows entries(taken.size());
    // Erasing the highest index first keeps every lower index in taken pointing at the same row.
    for (std::size_t i = taken.size(); i-- > 0;) {
        entries[i] = std::move(rows[taken[i]]);
        rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(taken[i]));
    }
    // The drop position is counted in the shortened list, since each taken row above dropRow moves
    // it up by one. For example, with five rows, dragging rows 1 and 3 to dropRow 4 gives above 2
    // and at 2; the remaining rows 0, 2 and 4 become 0, 2, 1, 3, 4, and moved receives 2 and 3.
    const auto above = static_cast<std::int64_t>(
        std::count_if(taken.begin(), taken.end(), [dropRow](std::size_t r) { return static_cast<std::int64_t>(r) < dropRow; }));
    // A dropRow below zero or past the end is clamped to the start or the end of the shortened
    // list.
    const auto at = static_cast<std::size_t>(
        std::clamp<std::int64_t>(dropRow - above, 0, static_cast<std::int64_t>(rows.size())));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(at + i), std::move(entries[i]));
        if (moved)
            moved->insert(at + i);
    }
}

} // namespace hvplaylist
