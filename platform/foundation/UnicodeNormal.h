#pragma once

#include <string>
#include <string_view>

namespace platform::text {

// The UTF-8 text in Unicode normalization form D (canonical decomposition, combining marks in
// canonical order), the one form names are compared in: "é" written as one character (as most
// systems write it) and as "e" and a combining accent (as some file systems store it) give the
// same bytes. Bytes that are not UTF-8 stay as they are.
std::string canonicalDecomposition(std::string_view utf8);

} // namespace platform::text
