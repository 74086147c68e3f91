/*
 * Test doubles for the engine's timing, notifications and logging. TestSleeper stands in for the
 * engine's sleeper and counts every requested pause by its exact length. NotificationCounter
 * observes chosen names on the default notification center and removes its observers when
 * destroyed. LogCapture installs a log hook for its lifetime and then puts back the hook it
 * replaced. All counters sit behind a mutex, because these callbacks come from engine threads
 * while the test reads them.
 */
#pragma once

#include "core/HVAudioPlayer.h"
#include "core/HVGlobalData.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"

#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vorn::test {

// The engine's sleeper for tests: every pause is cut to a twentieth, and the command thread's
// 0.1 s poll can be held at a gate so that a test decides when the next poll happens.
class TestSleeper : public platform::Sleeper {
public:
    // Every sleep is counted by length first. When not gated, a 100 ms poll still falls through to
    // the shortened sleep, so it takes 5 ms, and a 1 s pause takes 50 ms.
    void sleepFor(platform::Duration d) override
    {
        {
            std::lock_guard lock(mutex_);
            ++byDuration_[d];
        }
        if (d == std::chrono::milliseconds(100)) {
            std::unique_lock lock(mutex_);
            ++polls_;
            changed_.notify_all();
            // A gated poll never sleeps. It returns when a release is pending, using up one, or
            // when the gate opens, using none.
            if (gated_) {
                // The predicate is checked under the lock, so a release() made before this poll
                // arrived is not lost. Two releases let two held polls end.
                changed_.wait(lock, [&] { return !gated_ || released_ > 0; });
                if (released_ > 0)
                    --released_;
                return;
            }
        }
        std::this_thread::sleep_for(d / 20);
    }
    void setGated(bool gated)
    {
        std::lock_guard lock(mutex_);
        gated_ = gated;
        changed_.notify_all();
    }
    // Lets one held poll end.
    void release()
    {
        std::lock_guard lock(mutex_);
        ++released_;
        changed_.notify_all();
    }
    std::uint64_t polls() const
    {
        std::lock_guard lock(mutex_);
        return polls_;
    }
    // Sleeps asked for of exactly this length.
    int sleepsOf(platform::Duration d) const
    {
        std::lock_guard lock(mutex_);
        const auto it = byDuration_.find(d);
        return it == byDuration_.end() ? 0 : it->second;
    }
    bool waitForPolls(std::uint64_t total) const
    {
        std::unique_lock lock(mutex_);
        // Returns false if `total` polls have not been counted within 10 s, so a stuck engine
        // fails the test instead of hanging.
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return polls_ >= total; });
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool gated_ = false;
    int released_ = 0;
    std::uint64_t polls_ = 0;
    std::map<platform::Duration, int> byDuration_;
};

// Counts posts of chosen notifications.
class NotificationCounter {
public:
    explicit NotificationCounter(std::vector<std::string> names)
    {
        auto& center = platform::NotificationCenter::defaultCenter();
        for (const auto& name : names)
            ids_.push_back(center.addObserver(name, [this](const platform::Notification& n) {
                std::lock_guard lock(mutex_);
                ++counts_[n.name];
            }));
    }
    ~NotificationCounter()
    {
        for (auto id : ids_)
            platform::NotificationCenter::defaultCenter().removeObserver(id);
    }
    int count(const std::string& name) const
    {
        std::lock_guard lock(mutex_);
        const auto it = counts_.find(name);
        return it == counts_.end() ? 0 : it->second;
    }

private:
    mutable std::mutex mutex_;
    std::map<std::string, int> counts_;
    std::vector<platform::NotificationCenter::ObserverId> ids_;
};

// Captured log lines (thread-safe).
class LogCapture {
public:
    LogCapture()
    {
        // The hook replaced here is kept in `previous_` and restored by the destructor.
        previous_ = platform::setLogHook([this](const std::string& l) {
            std::lock_guard lock(mutex_);
            lines_.push_back(l);
        });
    }
    ~LogCapture() { platform::setLogHook(std::move(previous_)); }
    bool contains(const std::string& part) const
    {
        std::lock_guard lock(mutex_);
        for (const auto& l : lines_)
            if (l.find(part) != std::string::npos)
                return true;
        return false;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    platform::LogHook previous_;
};

} // namespace vorn::test
