#pragma once

#include <string>
#include <string_view>

namespace platform {

// Text from a file's tags or a disc's texts made fit for a file name or a line a user reads:
// every control character (C0, DEL and the C1 range U+0080 to U+009F, which terminals act on)
// becomes a space, a NUL goes, and every byte that is not part of well-formed UTF-8 becomes U+FFFD. The one
// rule for every name built from such texts; the callers then remove what their own names forbid.
std::string nameText(std::string_view text);

} // namespace platform
