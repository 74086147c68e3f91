#pragma once

#include "core/HVLockedItems.h"
#include "core/PlaylistRow.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <utility>
#include <vector>

// One playlist row (a PlaylistEntry). Rows are shared: a search result holds the very rows of
// the list it was taken from. So a row never changes once made; a change puts a changed copy in
// its place (editRow), and every other list holding the row keeps it as it was.
using HVRow = std::shared_ptr<const PlaylistRow>;
using HVRows = std::vector<HVRow>;

HVRow makeRow(nlohmann::json entry);
// The elements of a JSON array as rows, moved out of it; anything but an array gives none.
HVRows rowsOf(nlohmann::json array);
// The rows as a JSON array (a copy).
nlohmann::json arrayOf(const HVRows& rows);

// Puts a copy of the row, changed by f(nlohmann::json&) on its entry, in its place.
template <class F>
void editRow(HVRow& row, F&& f)
{
    nlohmann::json changed = row->toJson();
    std::forward<F>(f)(changed);
    row = makeRow(std::move(changed));
}

// A playlist shared between threads (the own list, the library list, a search result).
// modify() and read() hand over the rows themselves; rows are never null.
class HVSharedRows : public HVLockedItems<HVRows> {
public:
    HVSharedRows() : HVLockedItems(HVRows()) {}

    // A copy of all entries (a JSON array).
    nlohmann::json snapshot() const;
    // The row at the index; null outside the list.
    HVRow at(std::size_t index) const;
    void append(nlohmann::json entry);
    // Replaces the content by the elements of the array; anything but an array leaves the
    // list empty.
    void assign(nlohmann::json array);
    // Returns the rows the list held, for the caller to let go where it suits (a large list's
    // rows are freed off the window's thread).
    HVRows assign(HVRows rows);
    // Puts `now` in the place of every element that is the row `old` itself (a list a search
    // result was taken from holds the very rows of the result).
    void replaceShared(const HVRow& old, const HVRow& now);
};

using HVRowsRef = std::shared_ptr<HVSharedRows>;
