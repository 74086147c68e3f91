/*
 * Keeps observers as shared records in a mutex-guarded vector, in registration order. post copies
 * the matching records under the lock and calls their handlers without it, so handlers may post,
 * add or remove observers. The active flag, cleared by removeObserver, makes a removed observer
 * skip a delivery already under way.
 */
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>

namespace platform {

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter* center = new NotificationCenter; // lives until the process ends
    return *center;
}

NotificationCenter::ObserverId NotificationCenter::addObserver(std::string name, Handler handler)
{
    auto observer = std::make_shared<Observer>();
    observer->name = std::move(name);
    observer->handler = std::move(handler);
    std::lock_guard lock(mutex_);
    // Ids start at 1 and only increase, so each observer added gets a new id.
    observer->id = nextId_++;
    observers_.push_back(observer);
    return observer->id;
}

void NotificationCenter::removeObserver(ObserverId id)
{
    std::lock_guard lock(mutex_);
    auto it = std::find_if(observers_.begin(), observers_.end(),
                           [id](const auto& o) { return o->id == id; });
    if (it == observers_.end())
        return;
    (*it)->active = false;
    observers_.erase(it);
}

void NotificationCenter::post(const std::string& name, nlohmann::json object) const
{
    std::vector<std::shared_ptr<Observer>> targets;
    {
        std::lock_guard lock(mutex_);
        for (const auto& o : observers_)
            if (o->name == name)
                targets.push_back(o);
    }
    if (targets.empty())
        return;
    const Notification note{name, std::move(object)};
    for (const auto& o : targets)
        if (o->active)
            o->handler(note);
}

} // namespace platform
