/*
 * A single process-wide hook is held in a shared_ptr under a mutex and called at each moment
 * passed to atSwapMoment. Setting an empty function clears it.
 */
#include "platform/foundation/SwapSeam.h"

#include <memory>
#include <mutex>
#include <utility>

namespace platform {

namespace {

std::mutex hookMutex;
std::shared_ptr<const std::function<void(SwapMoment)>>& swapHook()
{
    static std::shared_ptr<const std::function<void(SwapMoment)>> hook;
    return hook;
}

} // namespace

void setSwapHook(std::function<void(SwapMoment)> hook)
{
    auto next = hook ? std::make_shared<const std::function<void(SwapMoment)>>(std::move(hook)) : nullptr;
    const std::lock_guard guard(hookMutex);
    swapHook() = std::move(next);
}

void atSwapMoment(SwapMoment moment)
{
    std::shared_ptr<const std::function<void(SwapMoment)>> hook;
    {
        // The pointer is copied under the lock and called outside it, so a hook can reset itself
        // without deadlock and stays alive during its own call.
        const std::lock_guard guard(hookMutex);
        hook = swapHook();
    }
    if (hook)
        (*hook)(moment);
}

} // namespace platform
