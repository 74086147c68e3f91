/*
 * Keeps the playing row as both an index and a shared pointer to the row, guarded by one mutex,
 * with the index also atomic so index() reads it without the lock. play and point set them. follow
 * and indexIn relocate the row in new rows through find, which tries, in order, the old index, the
 * same row anywhere, a row with the same file path at the old index, and then the last row with
 * that path.
 */
#include "app/HVPlayingRow.h"

#include "core/PlaylistEntry.h"

namespace {

bool sameFile(const HVRow& a, const HVRow& b)
{
    const std::string* pa = a->text(PlaylistEntry::filepath);
    const std::string* pb = b->text(PlaylistEntry::filepath);
    return pa && pb && *pa == *pb;
}

} // namespace

void HVPlayingRow::play(std::int64_t index, const HVRows& rows)
{
    std::lock_guard lock(mutex_);
    // An out-of-range index, such as the list's count, is kept but names no row.
    row_ = index >= 0 && static_cast<std::size_t>(index) < rows.size() ? rows[static_cast<std::size_t>(index)] : nullptr;
    index_ = index;
}

void HVPlayingRow::point(std::int64_t index)
{
    std::lock_guard lock(mutex_);
    row_ = nullptr;
    index_ = index;
}

void HVPlayingRow::follow(const HVRows& rows)
{
    std::lock_guard lock(mutex_);
    if (!row_)
        return;  // an index naming no row stays as it is
    HVRow adopted = row_;
    index_ = find(rows, adopted);
    row_ = std::move(adopted);
}

std::int64_t HVPlayingRow::indexIn(const HVRows& rows) const
{
    std::lock_guard lock(mutex_);
    if (!row_)
        return index_;
    // The adopted copy is dropped here, so the stored row stays unchanged.
    HVRow adopted = row_;
    return find(rows, adopted);
}

std::int64_t HVPlayingRow::find(const HVRows& rows, HVRow& adopted) const
{
    const std::int64_t at = index_;
    const bool inside = at >= 0 && static_cast<std::size_t>(at) < rows.size();
    if (inside && rows[static_cast<std::size_t>(at)] == row_)
        return at;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i] == row_)
            return static_cast<std::int64_t>(i);
    if (inside && sameFile(rows[static_cast<std::size_t>(at)], row_)) {
        adopted = rows[static_cast<std::size_t>(at)];
        return at;
    }
    for (std::size_t i = rows.size(); i-- > 0;)
        if (sameFile(rows[i], row_)) {
            adopted = rows[i];
            return static_cast<std::int64_t>(i);
        }
    return -1;
}
