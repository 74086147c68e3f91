#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace platform {

// A problem with one of the program's own stored files (one kept aside as damaged, a save that
// failed, for example on a full disk): logged, counted, and handed to the listener so that the
// user is told. Any thread; the listener runs on the reporting thread.
void reportStoredFileProblem(const std::string& message);
void setStoredFileProblemListener(std::function<void(const std::string& message)> listener);
// The problems reported since the process started; a quit after any ends with a failure status.
std::size_t storedFileProblemCount();

// Renames a stored file that could not be read to "<path>.damaged" (or "<path>.damaged-N" when
// that name is taken), so that the next save does not write over it, and reports where it went
// (above). The new path; nullopt when the rename failed (reported too).
std::optional<std::string> keepAside(const std::string& path);

// Reads a JSON file the program itself stores and rewrites later (settings, playlists). nullopt
// when there is no file; a file that cannot be read, is not valid JSON or is refused by `usable`
// is kept aside (above) and gives nullopt as well.
std::optional<nlohmann::json> readStoredJson(const std::string& path,
                                             const std::function<bool(const nlohmann::json&)>& usable);

} // namespace platform
