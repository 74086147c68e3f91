#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>

namespace platform {

// Renames a stored file that could not be read to "<path>.damaged" (or "<path>.damaged-N" when
// that name is taken), so that the next save does not write over it, and logs where it went.
// The new path; nullopt when the rename failed (logged too).
std::optional<std::string> keepAside(const std::string& path);

// Reads a JSON file the program itself stores and rewrites later (settings, playlists). nullopt
// when there is no file; a file that cannot be read, is not valid JSON or is refused by `usable`
// is kept aside (above) and gives nullopt as well.
std::optional<nlohmann::json> readStoredJson(const std::string& path,
                                             const std::function<bool(const nlohmann::json&)>& usable);

} // namespace platform
