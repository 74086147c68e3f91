#include "core/HVSearchIndex.h"

#include "core/PlaylistEntry.h"
#include "core/SearchFold.h"

#include <algorithm>
#include <functional>

namespace {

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
        while (row < count && rowEnds_[row] <= offset)
            ++row;
        if (row == count)
            break;
        found.push_back(rows[row]);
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

HVRows HVListSearch::find(const HVRowsRef& list, std::string_view text)
{
    if (!list)
        return {};
    return list->read([&](const HVRows& rows) {
        if (list_.lock() != list || revision_ != list->revision()) {
            index_.build(rows);
            list_ = list;
            revision_ = list->revision();
        }
        return index_.find(rows, text);
    });
}

void HVListSearch::release()
{
    index_.release();
    list_.reset();
}
