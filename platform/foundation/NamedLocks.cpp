/*
 * Hands out recursive mutexes from a name-keyed map guarded by its own mutex. Both the map and
 * that mutex are heap objects that are never freed, so returned references stay valid until the
 * process ends.
 */
#include "platform/foundation/NamedLocks.h"

#include <map>
#include <memory>
#include <string>

namespace platform {

std::recursive_mutex& namedLock(std::string_view name)
{
    static auto* registryMutex = new std::mutex;
    static auto* registry = new std::map<std::string, std::unique_ptr<std::recursive_mutex>, std::less<>>;
    std::lock_guard lock(*registryMutex);
    auto it = registry->find(name);
    if (it == registry->end())
        it = registry->emplace(std::string(name), std::make_unique<std::recursive_mutex>()).first;
    return *it->second;
}

} // namespace platform
