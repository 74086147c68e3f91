/*
 * Hands out up to maxSlot_ numbered slots from a fixed array of kSlots flags, all read and written
 * under mutex_. getWorkSlot and holdFinishedWorkSlot poll through the sleeper until a slot is
 * taken or all slots are free, or until cancelWorkSlotWaiting sets isWorkSlotCancel_, which both
 * loops also set themselves to stop. Holders hand slots back with setWorkSlotRelease.
 */
#include "Converter/encoder/HVWorkSlot.h"

#include "platform/foundation/Clock.h"

#include <algorithm>
#include <chrono>

HVWorkSlot::HVWorkSlot() : HVWorkSlot(platform::systemSleeper()) {}

HVWorkSlot::HVWorkSlot(std::shared_ptr<platform::Sleeper> sleeper) : sleeper_(std::move(sleeper)) {}

// Example: 0 gives 1, and a count above kSlots gives kSlots.
void HVWorkSlot::setMaxSlot(uint64_t count) { maxSlot_.store(std::clamp<uint64_t>(count, 1, kSlots)); }

void HVWorkSlot::resetWorkSlot()
{
    std::lock_guard<std::mutex> guard(mutex_);
    // Only the first maxSlot_ flags are cleared.
    std::fill_n(isWorkSlotUsing_.begin(), maxSlot_.load(), uint8_t{0});
}

bool HVWorkSlot::takeFree(int64_t& slot)
{
    std::lock_guard<std::mutex> guard(mutex_);
    const uint64_t max = maxSlot_.load();
    for (uint64_t i = 0; i < max; ++i) {
        if (isWorkSlotUsing_[i] == 0) {
            isWorkSlotUsing_[i] = 1;
            slot = static_cast<int64_t>(i);
            return true;
        }
    }
    return false;
}

int64_t HVWorkSlot::getWorkSlot()
{
    isWorkSlotCancel_.store(false);
    int64_t slot = -1;
    for (;;) {
        // The flag stops the loop after the next sleep; a slot once taken is not taken again, and
        // -1 comes back when cancelled before any slot was free.
        if (slot < 0 && takeFree(slot))
            isWorkSlotCancel_.store(true);
        sleeper_->sleepFor(std::chrono::milliseconds(500));
        if (isWorkSlotCancel_.load())
            return slot;
    }
}

uint64_t HVWorkSlot::getWorkingSlotConut() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    const uint64_t max = maxSlot_.load();
    return static_cast<uint64_t>(std::count(isWorkSlotUsing_.begin(), isWorkSlotUsing_.begin() + max, uint8_t{1}));
}

bool HVWorkSlot::allFree() const { return getWorkingSlotConut() == 0; }

void HVWorkSlot::holdFinishedWorkSlot()
{
    isWorkSlotCancel_.store(false);
    for (;;) {
        if (allFree())
            isWorkSlotCancel_.store(true);
        sleeper_->sleepFor(std::chrono::milliseconds(100));
        if (isWorkSlotCancel_.load())
            return;
    }
}

void HVWorkSlot::setWorkSlotRelease(int64_t slot)
{
    // Out-of-range slots, such as -1, are ignored.
    if (slot < 0 || slot >= static_cast<int64_t>(kSlots))
        return;
    std::lock_guard<std::mutex> guard(mutex_);
    isWorkSlotUsing_[static_cast<size_t>(slot)] = 0;
}

void HVWorkSlot::cancelWorkSlotWaiting()
{
    std::lock_guard<std::mutex> guard(mutex_);
    isWorkSlotCancel_.store(true);
}
