#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace platform {
class Sleeper;
}

// The pool of work slots 0 to 4: bounds how many conversions run at once and keeps two jobs
// off one driver instance. Waits poll through the sleeper (0.5 s, 0.1 s).
class HVWorkSlot {
public:
    static constexpr uint64_t kSlots = 5;

    HVWorkSlot();
    explicit HVWorkSlot(std::shared_ptr<platform::Sleeper> sleeper);

    // Bounded to 1 to 5.
    void setMaxSlot(uint64_t count);
    uint64_t maxSlot() const { return maxSlot_.load(); }
    void resetWorkSlot();
    // Waits for a free slot, marks it used and returns it; -1 when the wait was ended by
    // cancelWorkSlotWaiting before a slot was found.
    int64_t getWorkSlot();
    uint64_t getWorkingSlotConut() const;
    // Waits until every slot of maxSlot is free, or until cancelWorkSlotWaiting.
    void holdFinishedWorkSlot();
    // Marks the slot free; indices outside 0 to 4 are ignored.
    void setWorkSlotRelease(int64_t slot);
    void cancelWorkSlotWaiting();

private:
    bool takeFree(int64_t& slot);
    bool allFree() const;

    mutable std::mutex mutex_;
    std::array<uint8_t, kSlots> isWorkSlotUsing_{};
    std::atomic<bool> isWorkSlotCancel_{false};
    std::atomic<uint64_t> maxSlot_{kSlots};
    std::shared_ptr<platform::Sleeper> sleeper_;
};
