#pragma once

#include <cstdio>

namespace vorn::flac_tool {

inline constexpr const char* kVersionString = "HALVORAN";
inline constexpr const char* kVendorString = "reference HALVORAN 20141125";

// The streams one run writes to: the process's standard streams, or a test's buffers.
struct ToolIo {
    std::FILE* out = stdout;
    std::FILE* err = stderr;
};

} // namespace vorn::flac_tool
