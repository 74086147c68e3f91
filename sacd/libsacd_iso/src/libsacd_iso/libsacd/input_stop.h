#pragma once

#include <atomic>

namespace sacd {

// Ends a reader's exchanges with a sector server: once requested, a wait under way ends at once
// and every later one fails at once. request() may come from any thread.
class input_stop {
public:
    input_stop();
    ~input_stop();
    input_stop(const input_stop&) = delete;
    input_stop& operator=(const input_stop&) = delete;

    void request();
    bool requested() const { return requested_; }
    // Readable once a stop was requested; -1 when none could be made (a stop then ends the
    // next wait, not the one under way).
    int fd() const { return fd_; }

private:
    int fd_;
    std::atomic<bool> requested_{false};
};

} // namespace sacd
