/*
 * Keeps settings as one JSON object in memory behind a mutex, loaded once at construction when the
 * stored file holds an object. The typed getters all go through value(), which copies the entry
 * under the lock. set() and remove() change only memory until synchronize() writes the whole
 * object.
 */
#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/StoredFile.h"

namespace platform {

UserDefaults& UserDefaults::standard()
{
    // The path is fixed at the first call; later environment changes do not move it, though
    // standardPath() reflects them.
    static auto* defaults = new UserDefaults(standardPath()); // never destroyed
    return *defaults;
}

std::string UserDefaults::standardPath()
{
    return paths::configFolder() + "/defaults.json";
}

UserDefaults::UserDefaults(std::string path) : path_(std::move(path))
{
    // A damaged file is kept aside: the next synchronize() would write over it.
    if (auto stored = readStoredJson(path_, [](const nlohmann::json& v) { return v.is_object(); }))
        values_ = std::move(*stored);
}

std::optional<nlohmann::json> UserDefaults::value(const std::string& key) const
{
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end())
        return std::nullopt;
    // A copy is returned so the caller holds nothing inside values_ once the lock is released.
    return *it;
}

std::optional<std::string> UserDefaults::string(const std::string& key) const
{
    auto v = value(key);
    if (!v || !v->is_string())
        return std::nullopt;
    // A value of another JSON type gives nullopt rather than being converted.
    return v->get<std::string>();
}

std::optional<bool> UserDefaults::boolean(const std::string& key) const
{
    auto v = value(key);
    return v ? json::asBool(*v) : std::nullopt;
}

std::optional<std::int64_t> UserDefaults::integer(const std::string& key) const
{
    auto v = value(key);
    return v ? json::asInteger(*v) : std::nullopt;
}

std::optional<double> UserDefaults::real(const std::string& key) const
{
    auto v = value(key);
    return v ? json::asNumber(*v) : std::nullopt;
}

void UserDefaults::set(const std::string& key, nlohmann::json value)
{
    std::lock_guard lock(mutex_);
    values_[key] = std::move(value);
}

void UserDefaults::remove(const std::string& key)
{
    std::lock_guard lock(mutex_);
    values_.erase(key);
}

bool UserDefaults::synchronize()
{
    std::optional<std::string> text;
    {
        std::lock_guard lock(mutex_);
        // The snapshot is taken under the lock so the file write happens without holding it;
        // changes made after this point are not in this write.
        text = json::dumpPretty(values_);
    }
    if (!text)
        return false;
    // On failure the in-memory values stay, so a later call can write them again.
    if (fs::makeFolders(fs::deletingLastPathComponent(path_)) || !writePrivateFileAtomically(path_, *text)) {
        reportStoredFileProblem("Could not write the user defaults " + path_);
        return false;
    }
    return true;
}

} // namespace platform
