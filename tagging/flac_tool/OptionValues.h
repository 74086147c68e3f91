#pragma once

#include "tagging/flac_tool/FlacToolOptions.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::flac_tool {

// Checks and conversions of option values.

// The leading decimal digits of a text (saturating beyond 64 bits); *end gets the first other character.
uint64_t leadingDecimal(const char* text, const char** end);
// A whole text of decimal digits (at least one).
std::optional<uint64_t> wholeDecimal(const char* text);
// Exactly 32 hexadecimal digits, two per byte.
bool parseMd5(const char* text, std::array<FLAC__byte, 16>& md5);
// "#", "X", "#x" or "#s"; on failure *reason is set.
bool parseSeekpointSpecification(const std::string& spec, const char** reason);
// One entry of a block type list: a type name, or APPLICATION:abcd / APPLICATION:0x61626364.
std::optional<BlockTypeEntry> parseBlockTypeEntry(std::string_view entry);
// One entry of a block number list.
std::optional<unsigned> parseBlockNumber(std::string_view entry);

// A Vorbis comment field name: characters 0x20..0x7D except "=". On failure *reason is set.
bool parse_field_name(std::string_view name, const char** reason);

// "NAME=VALUE" with a valid name. On failure *reason is set.
bool parse_field(std::string_view field, std::string& name, std::string& value, const char** reason);

// Splits at ","; an empty list or any empty or bad entry fails.
template <typename Entry, typename Parse>
bool parseList(std::string_view text, std::vector<Entry>& out, Parse parse)
{
    if (text.empty())
        return false;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        const auto entry = parse(text.substr(start, comma == std::string_view::npos ? text.npos : comma - start));
        if (!entry)
            return false;
        out.push_back(*entry);
        if (comma == std::string_view::npos)
            return true;
        start = comma + 1;
    }
}

} // namespace vorn::flac_tool
