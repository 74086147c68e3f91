#include "platform/foundation/Log.h"

#include <cstdio>
#include <mutex>

namespace platform {

namespace {
std::mutex& logMutex()
{
    static std::mutex m;
    return m;
}
LogHook& hookSlot()
{
    static LogHook hook;
    return hook;
}
} // namespace

void log(std::string_view line)
{
    std::string text(line);
    std::lock_guard lock(logMutex());
    if (hookSlot()) {
        hookSlot()(text);
        return;
    }
    text.push_back('\n');
    std::fwrite(text.data(), 1, text.size(), stderr);
}

LogHook setLogHook(LogHook hook)
{
    std::lock_guard lock(logMutex());
    LogHook old = std::move(hookSlot());
    hookSlot() = std::move(hook);
    return old;
}

} // namespace platform
