/*
 * Stored-file problems are logged, counted in an atomic and handed to an optional listener guarded
 * by a mutex. A missing stored JSON file gives nothing, while one that fails to parse or is
 * refused is moved to the first free ".damaged" name, and either outcome is reported.
 */
#include "platform/foundation/StoredFile.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"

#include <atomic>
#include <mutex>

namespace platform {

namespace {

std::mutex listenerMutex;
std::function<void(const std::string&)> listener;  // guarded by listenerMutex
std::atomic<std::size_t> problems{0};

} // namespace

void reportStoredFileProblem(const std::string& message)
{
    log(message);
    ++problems;
    std::function<void(const std::string&)> hear;
    {
        // The listener is copied under the lock and called after the lock is released, so a
        // listener that reports again or replaces itself does not deadlock, and a concurrent
        // replacement leaves this copy alive.
        std::lock_guard lock(listenerMutex);
        hear = listener;
    }
    if (hear)
        hear(message);
}

void setStoredFileProblemListener(std::function<void(const std::string& message)> f)
{
    std::lock_guard lock(listenerMutex);
    listener = std::move(f);
}

std::size_t storedFileProblemCount()
{
    return problems.load();
}

std::optional<std::string> keepAside(const std::string& path)
{
    // Names are tried in order: "a.json.damaged", then "a.json.damaged-1" up to "-999". A failed
    // move ends the search instead of trying the next name.
    for (int n = 0; n < 1000; ++n) {
        const std::string aside = path + ".damaged" + (n ? "-" + std::to_string(n) : std::string());
        if (fs::entryExists(aside))
            continue;
        if (const std::error_code error = fs::moveItem(path, aside)) {
            reportStoredFileProblem("Could not read " + path + " nor keep it aside: " + error.message());
            return std::nullopt;
        }
        reportStoredFileProblem("Could not read " + path + ": kept aside as " + aside);
        return aside;
    }
    reportStoredFileProblem("Could not read " + path + " nor keep it aside: every name is taken");
    return std::nullopt;
}

std::optional<nlohmann::json> readStoredJson(const std::string& path,
                                             const std::function<bool(const nlohmann::json&)>& usable)
{
    if (!fs::entryExists(path))
        return std::nullopt;
    auto value = json::readFile(path);
    if (value && usable(*value))
        return value;
    keepAside(path);
    return std::nullopt;
}

} // namespace platform
