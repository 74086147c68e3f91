#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <utility>

// Items shared between threads behind their own recursive mutex. Every call locks it; a caller
// that needs a consistent view over several calls (a whole metadata pass, a search) holds
// mutex() meanwhile, and modify() / read() give direct access to the items under the lock.
template <class Items>
class HVLockedItems {
public:
    HVLockedItems(const HVLockedItems&) = delete;
    HVLockedItems& operator=(const HVLockedItems&) = delete;

    std::recursive_mutex& mutex() const { return mutex_; }

    std::size_t size() const
    {
        std::lock_guard lock(mutex_);
        return items_.size();
    }
    bool empty() const { return size() == 0; }
    void clear()
    {
        std::lock_guard lock(mutex_);
        ++revision_;
        items_.clear();
    }
    // Raised by every call that may change the items, so a holder can tell whether they
    // changed since it last looked.
    std::uint64_t revision() const
    {
        std::lock_guard lock(mutex_);
        return revision_;
    }

    // Runs f(Items&) under the lock and returns its result.
    template <class F>
    decltype(auto) modify(F&& f)
    {
        std::lock_guard lock(mutex_);
        ++revision_;
        return std::forward<F>(f)(items_);
    }
    template <class F>
    decltype(auto) read(F&& f) const
    {
        std::lock_guard lock(mutex_);
        return std::forward<F>(f)(std::as_const(items_));
    }

protected:
    explicit HVLockedItems(Items items) : items_(std::move(items)) {}
    ~HVLockedItems() = default;

    mutable std::recursive_mutex mutex_;
    Items items_;
    std::uint64_t revision_ = 0;
};
