#pragma once

// Keys of a ConvertListEntry: one convert-list row, a JSON object.
namespace ConvertListEntry {
inline constexpr const char* source = "source";  // path of the file to convert
inline constexpr const char* status = "status";  // absent waiting, 2 converting, 3 done, 9 failed
inline constexpr const char* output = "output";
} // namespace ConvertListEntry
