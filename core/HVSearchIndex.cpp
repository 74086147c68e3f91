/*
 * Finds the rows of a shared list whose artist, title or album text contains a typed text.
 * HVSearchIndex folds a row copy's texts into one buffer with per-row end offsets, and find()
 * scans that buffer once. HVListSearch keeps one Folded for the caller's thread and one for its
 * worker, and refolds only when the list or its revision changed. Each search is stamped with a
 * ticket from a shared counter, so a worker task that a later find() or cancel() overtook does
 * nothing.
 */
#include "core/HVSearchIndex.h"

#include "core/PlaylistEntry.h"
#include "core/SearchFold.h"

#include <algorithm>
#include <functional>

namespace {

// Closing each text with this byte keeps a match from spanning two texts or two rows, since the
// folded needle cannot contain it either.
constexpr char kTextEnd = '\xFF';  // never part of a folded text

} // namespace

HVSearchIndex HVSearchIndex::forTextSearch()
{
    return HVSearchIndex({PlaylistEntry::artist, PlaylistEntry::title, PlaylistEntry::album});
}

void HVSearchIndex::build(const HVRows& rows)
{
    folded_.clear();
    rowEnds_.clear();
    rowEnds_.reserve(rows.size());
    for (const HVRow& row : rows) {
        for (const char* key : keys_)
            if (const std::string* text = row->text(key)) {
                appendFoldedForSearch(folded_, *text);
                folded_ += kTextEnd;
            }
        // Recorded even for a row with no text, so rowEnds_ stays index-aligned with the rows.
        rowEnds_.push_back(folded_.size());
    }
}

HVRows HVSearchIndex::find(const HVRows& rows, std::string_view text) const
{
    HVRows found;
    const std::string needle = foldForSearch(text);
    if (needle.empty())
        return found;
    const std::boyer_moore_horspool_searcher searcher(needle.begin(), needle.end());
    const std::size_t count = std::min(rows.size(), rowEnds_.size());
    std::size_t row = 0;
    for (auto at = folded_.begin(); row < count;) {
        const auto hit = std::search(at, folded_.end(), searcher);
        if (hit == folded_.end())
            break;
        const auto offset = static_cast<std::size_t>(hit - folded_.begin());
        // Worked: texts "abc" and "de" for row 0 and "xyz" for row 1 give rowEnds_ 6 and 10; a hit
        // on "de" at offset 4 stays on row 0.
        while (row < count && rowEnds_[row] <= offset)
            ++row;
        if (row == count)
            break;
        found.push_back(rows[row]);
        // Skipping to the row's end reports each row at most once, however many of its texts
        // match.
        at = folded_.begin() + static_cast<std::ptrdiff_t>(rowEnds_[row]);  // the next row
        ++row;
    }
    return found;
}

void HVSearchIndex::release()
{
    std::string().swap(folded_);
    std::vector<std::size_t>().swap(rowEnds_);
}

void HVListSearch::Folded::update(const HVRowsRef& from)
{
    // The fold is reused only for the same list object at the same revision; a freed list fails
    // the lock.
    if (list.lock() == from && revision == from->revision())
        return;
    // A copy of the row pointers: the texts are folded outside the list's lock.
    from->read([&](const HVRows& items) {
        rows = items;
        revision = from->revision();
    });
    list = from;
    index.build(rows);
}

void HVListSearch::Folded::clear()
{
    index.release();
    HVRows().swap(rows);
    list.reset();
}

HVListSearch::Result HVListSearch::search(Folded& folded, const HVRowsRef& list, std::string_view text,
                                          std::uint64_t ticket)
{
    Result result;
    result.list = list;
    result.text = std::string(text);
    result.ticket = ticket;
    if (!list)
        return result;
    folded.update(list);
    result.revision = folded.revision;
    result.rows = folded.index.find(folded.rows, text);
    return result;
}

void HVListSearch::prepare(const HVRowsRef& list)
{
    if (!list || list->size() < inlineRows_)
        return;
    worker_.post([folded = workerFolded_, list] { folded->update(list); });
}

void HVListSearch::find(const HVRowsRef& list, std::string text, Landing land)
{
    // Raising the counter on every find() lets a queued task compare its ticket: after keys "a"
    // then "ab", the first task sees 2, not 1.
    const std::uint64_t ticket = ++*latest_;
    if (!list || list->size() < inlineRows_) {
        land(search(callerFolded_, list, text, ticket));
        return;
    }
    worker_.post([folded = workerFolded_, latest = latest_, list, text = std::move(text), land = std::move(land), ticket] {
        if (latest->load() == ticket)  // not overtaken by a later key before it could run
            land(search(*folded, list, text, ticket));
    });
}

void HVListSearch::release()
{
    callerFolded_.clear();
    // The worker's fold is cleared by a task, since only the worker thread touches it.
    worker_.post([folded = workerFolded_] { folded->clear(); });
}
