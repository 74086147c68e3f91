#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace platform {

// Writes one plain sentence (no level, no prefix) to stderr, followed by a newline.
void log(std::string_view line);

// Replaces the output of log() (tests). An empty function restores stderr.
// Returns the previous hook.
using LogHook = std::function<void(const std::string&)>;
LogHook setLogHook(LogHook hook);

} // namespace platform
