#pragma once

#include <string>
#include <utility>
#include <vector>

namespace converter {

// Tag texts as key and value, in the order they apply (a later one of a key wins).
using TagTexts = std::vector<std::pair<std::string, std::string>>;

} // namespace converter
