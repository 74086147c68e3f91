#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

// Writes one plain sentence (no level, no prefix) to stderr, followed by a newline, as
// logLineText makes it.
void log(std::string_view line);

// The line as it goes out: control characters (also the UTF-8 C1 controls) written as "\xHH",
// so that names and titles from files cannot send escape sequences to a terminal, and a line
// longer than kMaxLogLineBytes cut at a character boundary, with the count of bytes left out.
std::string logLineText(std::string_view line);
inline constexpr std::size_t kMaxLogLineBytes = 8192;

// Replaces the output of log() (tests): the hook gets each line as given. An empty function
// restores stderr.
// Returns the previous hook.
using LogHook = std::function<void(const std::string&)>;
LogHook setLogHook(LogHook hook);

} // namespace platform
