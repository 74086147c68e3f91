#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorn::mp4_tool {

// A piece of an extracted file's name taken from file content: "/", NUL and control characters
// become "_"; a piece holding ".." is refused.
std::optional<std::string> safe_name_piece(std::string_view piece);
// `base` followed by `name` (built from safe pieces); none when the path is longer than
// `maxLength` or would not be a file in the folder of `base`.
std::optional<std::string> extraction_path(const std::string& base, const std::string& name, size_t maxLength);

} // namespace vorn::mp4_tool
