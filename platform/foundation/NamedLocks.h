#pragma once

#include <mutex>
#include <string_view>

namespace platform {

// Process-wide recursive locks known by name. The same name always gives the same lock;
// locks are never destroyed.
std::recursive_mutex& namedLock(std::string_view name);

namespace lockname {
inline constexpr const char* audio = "audio_mutex";
inline constexpr const char* eq = "EQ_MUTEX";
inline constexpr const char* meta = "META_LOCK";
inline constexpr const char* mpeg4Albumart = "For Mutex converting MPEG4 Albumart";
} // namespace lockname

} // namespace platform
