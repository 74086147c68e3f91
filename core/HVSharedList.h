#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

// A list of JSON values (playlist rows, convert-list rows, tag suggestions) shared between
// threads. Every call locks the list's own recursive mutex; a caller that needs a consistent
// view over several calls (a whole metadata pass, a search) holds mutex() meanwhile, and
// modify() / read() give direct access to the array under the lock.
class HVSharedList {
public:
    HVSharedList() = default;
    HVSharedList(const HVSharedList&) = delete;
    HVSharedList& operator=(const HVSharedList&) = delete;

    std::recursive_mutex& mutex() const { return mutex_; }

    // A copy of all entries (a JSON array).
    nlohmann::json snapshot() const;
    std::size_t size() const;
    bool empty() const { return size() == 0; }
    // A copy of the entry at the index; nullopt outside the list.
    std::optional<nlohmann::json> at(std::size_t index) const;
    void append(nlohmann::json entry);
    void clear();
    // Replaces the content; anything but an array leaves the list empty.
    void assign(nlohmann::json array);
    // Raised by every call that may change the list (append, clear, assign, modify), so a
    // holder can tell whether the list changed since it last looked.
    std::uint64_t revision() const;

    // Runs f(nlohmann::json& array) under the lock and returns its result. f must keep the
    // value an array.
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

private:
    mutable std::recursive_mutex mutex_;
    nlohmann::json items_ = nlohmann::json::array();
    std::uint64_t revision_ = 0;
};

using HVListRef = std::shared_ptr<HVSharedList>;
