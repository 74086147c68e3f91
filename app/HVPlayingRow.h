#pragma once

#include "core/HVSharedRows.h"

#include <atomic>
#include <cstdint>
#include <mutex>

// The row of the shown list that plays: its index and the row itself. The window's one writer
// of the playing row: the opens and the row choice set it, and every change of the shown list
// is followed through it, so the index names the row that plays also when the list holds its
// file twice.
class HVPlayingRow {
public:
    // -1 for none; may be the list's count (no repeat, past the last row).
    std::int64_t index() const { return index_.load(); }

    // The row at the index of the rows becomes the playing one (an open, the row choice).
    void play(std::int64_t index, const HVRows& rows);
    // An index that names no row that played: -1 for none, 0 for the start of a new list.
    void point(std::int64_t index);

    // After the rows changed (an edit, another list shown): the index of the playing row in
    // them. It is the very row; else a changed copy put in its place (a tag or metadata update);
    // else the last row of its file (rows read anew: Revert, the library list); else -1, and
    // the row is still looked for in the next rows (a search result without it).
    void follow(const HVRows& rows);
    // The playing row's index in the rows, without changing the playing row (the own list's
    // index stored at quit while another list is shown); -1 when they do not hold it.
    std::int64_t indexIn(const HVRows& rows) const;

private:
    std::int64_t find(const HVRows& rows, HVRow& adopted) const;

    mutable std::mutex mutex_;
    HVRow row_;
    std::atomic<std::int64_t> index_{-1};
};
