#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace platform {

// Per-user key/value settings kept in a JSON object file. The file is read on construction;
// changes stay in memory until synchronize() writes the whole object atomically.
// Thread-safe.
class UserDefaults {
public:
    // The process-wide instance over "$XDG_CONFIG_HOME/Vorn Player/defaults.json".
    static UserDefaults& standard();
    // Path of the standard file as the environment gives it now.
    static std::string standardPath();

    explicit UserDefaults(std::string path);

    std::optional<nlohmann::json> value(const std::string& key) const;
    std::optional<std::string> string(const std::string& key) const;
    std::optional<bool> boolean(const std::string& key) const;
    std::optional<std::int64_t> integer(const std::string& key) const;
    std::optional<double> real(const std::string& key) const;

    void set(const std::string& key, nlohmann::json value);
    void remove(const std::string& key);

    // Writes the file (creating its folder); returns success.
    bool synchronize();
    const std::string& path() const { return path_; }

private:
    std::string path_;
    mutable std::mutex mutex_;
    nlohmann::json values_ = nlohmann::json::object();
};

} // namespace platform
