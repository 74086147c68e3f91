/*
 * Turns JSON entries into immutable shared rows and back. HVSharedRows raises its revision on each
 * change, so a fold or copy taken earlier can tell it is stale.
 */
#include "core/HVSharedRows.h"

HVRow makeRow(nlohmann::json entry)
{
    return std::make_shared<const PlaylistRow>(std::move(entry));
}

HVRows rowsOf(nlohmann::json array)
{
    HVRows rows;
    if (!array.is_array())
        return rows;
    rows.reserve(array.size());
    for (nlohmann::json& entry : array)
        rows.push_back(makeRow(std::move(entry)));
    return rows;
}

nlohmann::json arrayOf(const HVRows& rows)
{
    nlohmann::json array = nlohmann::json::array();
    auto& items = array.get_ref<nlohmann::json::array_t&>();
    items.reserve(rows.size());
    for (const HVRow& row : rows)
        items.push_back(row->toJson());
    return array;
}

nlohmann::json HVSharedRows::snapshot() const
{
    return read([](const HVRows& rows) { return arrayOf(rows); });
}

HVRow HVSharedRows::at(std::size_t index) const
{
    std::lock_guard lock(mutex_);
    return index < items_.size() ? items_[index] : nullptr;
}

void HVSharedRows::append(nlohmann::json entry)
{
    // The row is built before the lock, which is then held only for the push.
    HVRow row = makeRow(std::move(entry));
    std::lock_guard lock(mutex_);
    ++revision_;
    items_.push_back(std::move(row));
}

void HVSharedRows::assign(nlohmann::json array)
{
    assign(rowsOf(std::move(array)));
}

HVRows HVSharedRows::assign(HVRows rows)
{
    std::lock_guard lock(mutex_);
    ++revision_;
    // The old rows go back to the caller, so the last reference to them may be dropped outside the
    // lock.
    return std::exchange(items_, std::move(rows));
}

void HVSharedRows::replaceShared(const HVRow& old, const HVRow& now)
{
    std::lock_guard lock(mutex_);
    bool replaced = false;
    // Compared by pointer, not content: each element that is `old` itself is replaced, and the
    // revision rises only when one was.
    for (HVRow& row : items_)
        if (row == old) {
            row = now;
            replaced = true;
        }
    if (replaced)
        ++revision_;
}
