/*
 * Each call holds the inherited mutex; append() and assign() raise the revision so readers can
 * tell a changed state, while snapshot() and at() return copies.
 */
#include "core/HVSharedList.h"

nlohmann::json HVSharedList::snapshot() const
{
    std::lock_guard lock(mutex_);
    return items_;
}

std::optional<nlohmann::json> HVSharedList::at(std::size_t index) const
{
    std::lock_guard lock(mutex_);
    if (index >= items_.size())
        return std::nullopt;
    return items_[index];
}

void HVSharedList::append(nlohmann::json entry)
{
    std::lock_guard lock(mutex_);
    ++revision_;
    items_.push_back(std::move(entry));
}

void HVSharedList::assign(nlohmann::json array)
{
    std::lock_guard lock(mutex_);
    ++revision_;
    items_ = array.is_array() ? std::move(array) : nlohmann::json::array();
}
