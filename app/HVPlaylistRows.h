#pragma once

#include "core/HVIndexSet.h"
#include "core/HVSharedRows.h"

#include <QColor>
#include <QString>

#include <cstddef>
#include <cstdint>

// What one playlist row shows, and the row moves of the table: plain functions over
// PlaylistEntry records, so the table and the tests share them.
namespace hvplaylist {

// A text value of the entry; absent or of another kind gives the empty text.
QString entryText(const PlaylistRow& entry, const char* key);

struct RowTexts {
    QString artist, artistTip, title, titleTip;
};
// The artist and title lines. `playlistSort` 2 (album and track) puts the track number before
// the title.
RowTexts rowTexts(const PlaylistRow& entry, int playlistSort);
// "mm:ss" of the whole seconds of "time"; empty below one second.
QString timeText(const PlaylistRow& entry);
// Name of the format badge image; empty for none.
QString badgeImage(const PlaylistRow& entry);

enum class RowColour { SelectedPlaying, Selected, Playing, Odd, Even };
// The background of a row, by its situation, the appearance and the list on show.
QColor rowColor(RowColour situation, bool dark, bool ownList);
// The situation of a row: selected first, then playing (when the window plays), then the
// row number's parity.
RowColour rowColour(std::int64_t row, bool selected, std::int64_t playingIndex, bool playingShown);

// Moves the dragged rows (indexes outside the list are ignored) so that they stand, in their
// old order, before the row `dropRow` of the list as it was; `moved` receives the moved rows'
// new indexes.
void moveRows(HVRows& rows, const HVIndexSet& dragged, std::int64_t dropRow, HVIndexSet* moved = nullptr);

} // namespace hvplaylist
