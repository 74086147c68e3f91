#include "platform/foundation/StoredFile.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"

namespace platform {

std::optional<std::string> keepAside(const std::string& path)
{
    for (int n = 0; n < 1000; ++n) {
        const std::string aside = path + ".damaged" + (n ? "-" + std::to_string(n) : std::string());
        if (fs::entryExists(aside))
            continue;
        if (const std::error_code error = fs::moveItem(path, aside)) {
            log("Could not read " + path + " nor keep it aside: " + error.message());
            return std::nullopt;
        }
        log("Could not read " + path + ": kept aside as " + aside);
        return aside;
    }
    log("Could not read " + path + " nor keep it aside: every name is taken");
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
