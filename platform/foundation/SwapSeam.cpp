#include "platform/foundation/SwapSeam.h"

#include <utility>

namespace platform {

namespace {

std::function<void(SwapMoment)>& swapHook()
{
    static std::function<void(SwapMoment)> hook;
    return hook;
}

} // namespace

void setSwapHook(std::function<void(SwapMoment)> hook)
{
    swapHook() = std::move(hook);
}

void atSwapMoment(SwapMoment moment)
{
    if (const auto& hook = swapHook())
        hook(moment);
}

} // namespace platform
