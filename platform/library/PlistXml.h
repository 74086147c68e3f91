#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace platform::library {

// Parses an XML property list into JSON: dict → object, array → array, string, date and data
// → text (data stays base64), integer → signed integer, real → number, true/false → boolean.
// The five named entities and numeric character references are decoded. nullopt when the
// text is not a well-formed property list (or nests deeper than 64 levels).
std::optional<nlohmann::json> parsePlistXml(std::string_view text);

} // namespace platform::library
