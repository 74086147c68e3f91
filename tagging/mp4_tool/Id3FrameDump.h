#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace vorn::mp4_tool {

// Where the frame dump goes for a user name: "id3framedata.txt" in the "Desktop" folder of
// "/Users/<name>". None for a name that would lead elsewhere (empty, ".", ".." or with a "/").
std::optional<std::string> frame_dump_path(const char* user);

// Diagnostic writer: the bytes of a frame into the dump file of the user named by the
// environment variable USER (replaced, never through a symbolic link); false when it cannot.
bool dump_frame_data(const uint8_t* bytes, size_t length);

} // namespace vorn::mp4_tool
