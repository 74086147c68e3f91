#pragma once

#include "core/HVSharedRows.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The texts of some keys of a list's rows, folded for the search (foldForSearch) and laid end to
// end in one buffer, so that a search folds only its needle and finds all rows in one pass.
class HVSearchIndex {
public:
    explicit HVSearchIndex(std::vector<const char*> keys) : keys_(std::move(keys)) {}
    // Over "artist", "title" and "album": the text search.
    static HVSearchIndex forTextSearch();

    // Folds the keys' texts of the rows; a key that is missing or holds no text adds nothing.
    void build(const HVRows& rows);
    // The rows given to build() where the text of one of the keys contains the text, ignoring
    // case and diacritics, in order; an empty text matches nothing.
    HVRows find(const HVRows& rows, std::string_view text) const;
    void release();

private:
    std::vector<const char*> keys_;
    std::string folded_;                // per row, each key's folded text followed by 0xFF
    std::vector<std::size_t> rowEnds_;  // where each row's texts end in folded_
};

// The player window's text search over the shown list. The folded texts are made once for each
// state of the list, so the keys typed one after another into the search field only match.
class HVListSearch {
public:
    // The rows of the list whose "artist", "title" or "album" contains the text, read under the
    // list's lock.
    HVRows find(const HVRowsRef& list, std::string_view text);
    // Frees the folded texts (the search has ended).
    void release();

private:
    HVSearchIndex index_ = HVSearchIndex::forTextSearch();
    std::weak_ptr<const HVSharedRows> list_;  // what index_ was built from, and when
    std::uint64_t revision_ = 0;
};
