#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform::library {

// Parses an XML property list into JSON: dict → object, array → array, string, date and data
// → text (data stays base64), integer → signed integer, real → number, true/false → boolean.
// The five named entities and numeric character references are decoded. nullopt when the
// text is not a well-formed property list (or nests deeper than 64 levels).
std::optional<nlohmann::json> parsePlistXml(std::string_view text);

// Reads a property list whose top value is a dict and hands each entry of the dict under `key`
// to `entry` as soon as it is read (its key and value, made as parsePlistXml makes them), so the
// whole dict is never held; the other values are checked and let go. `entry` returns false to
// stop the read.
enum class StreamedDict {
    Read,       // the whole document, the dict under the key handed over
    Missing,    // no such key in a top dict (or no top dict)
    NotDict,    // the key holds something else
    Malformed,  // not a well-formed property list, or the key given twice
    Stopped,    // `entry` returned false
};
using DictEntry = std::function<bool(std::string key, nlohmann::json value)>;
StreamedDict streamPlistDict(std::string_view text, std::string_view key, const DictEntry& entry);

} // namespace platform::library
