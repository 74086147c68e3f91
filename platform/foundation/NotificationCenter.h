#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

struct Notification {
    std::string name;
    nlohmann::json object; // null when the poster passes none
};

// Process-wide notification centre. post() runs every handler registered for the name on the
// posting thread, in registration order, before it returns; a name nobody observes does
// nothing. Handlers may post and register observers themselves.
class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;
    using ObserverId = std::uint64_t;

    static NotificationCenter& defaultCenter();

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    ObserverId addObserver(std::string name, Handler handler);
    // After this returns the handler is not called again (a delivery running on another thread
    // may still be inside it).
    void removeObserver(ObserverId id);

    void post(const std::string& name, nlohmann::json object = nullptr) const;

private:
    struct Observer {
        ObserverId id;
        std::string name;
        Handler handler;
        std::atomic<bool> active{true};
    };

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Observer>> observers_;
    ObserverId nextId_ = 1;
};

} // namespace platform
