#pragma once

#include "platform/foundation/NotificationCenter.h"

#include <string>
#include <utility>

namespace vorn::test {

// Observes a notification for the length of a scope. A test that leaves early (a failed
// assertion, a skip) leaves no handler behind that points into its frame.
class ScopedObserver {
public:
    ScopedObserver(std::string name, platform::NotificationCenter::Handler handler,
                   platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter())
        : center_(center), id_(center.addObserver(std::move(name), std::move(handler)))
    {
    }
    ~ScopedObserver() { center_.removeObserver(id_); }
    ScopedObserver(const ScopedObserver&) = delete;
    ScopedObserver& operator=(const ScopedObserver&) = delete;

private:
    platform::NotificationCenter& center_;
    platform::NotificationCenter::ObserverId id_;
};

} // namespace vorn::test
