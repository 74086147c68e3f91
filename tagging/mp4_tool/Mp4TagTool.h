#pragma once

namespace vorn::mp4_tool {

inline constexpr int kOutPathCapacity = 4096;

// The tool's entry. argv[0] is not read; argv[argc] and later are null. outPath names the file
// the edit run writes. Returns 0 for the help and list shapes and for an edit run that wrote its
// output, non-zero when an edit run completed no output (2: unsupported brand).
int mp4_tag_tool_main(int argc, const char* const* argv, const char* outPath);

} // namespace vorn::mp4_tool
