/*
 * Converts and checks the text values of command-line options: decimal numbers (saturating or
 * whole), 32-digit MD5 sums, seek point specifications, block type and block number list entries,
 * and Vorbis comment field names. Failures come back as false or an empty optional, and the
 * functions that explain a failure point *reason at a fixed message. The block type and block
 * number parsers fit the parseList template, which calls one of them once per comma-separated
 * piece.
 */
#include "tagging/flac_tool/OptionValues.h"

#include <cstring>
#include <limits>

namespace vorn::flac_tool {
namespace {

// The value leadingDecimal keeps once the digits no longer fit in 64 bits.
constexpr uint64_t kSaturated = std::numeric_limits<uint64_t>::max();

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<FLAC__MetadataType> blockTypeByName(std::string_view name)
{
    static constexpr std::pair<const char*, FLAC__MetadataType> kTypes[] = {
        {"STREAMINFO", FLAC__METADATA_TYPE_STREAMINFO}, {"PADDING", FLAC__METADATA_TYPE_PADDING},
        {"APPLICATION", FLAC__METADATA_TYPE_APPLICATION}, {"SEEKTABLE", FLAC__METADATA_TYPE_SEEKTABLE},
        {"VORBIS_COMMENT", FLAC__METADATA_TYPE_VORBIS_COMMENT}, {"CUESHEET", FLAC__METADATA_TYPE_CUESHEET},
        {"PICTURE", FLAC__METADATA_TYPE_PICTURE},
    };
    for (const auto& [text, type] : kTypes)
        if (name == text)
            return type;
    return std::nullopt;
}

} // namespace

uint64_t leadingDecimal(const char* text, const char** end)
{
    uint64_t v = 0;
    const char* p = text;
    // The test keeps v*10+9 within 64 bits: any v above (max-9)/10 jumps to the maximum, and later
    // digits leave it there. With no digit at all, *end is text and the result is 0.
    for (; isDigit(*p); ++p)
        v = (v > (kSaturated - 9) / 10) ? kSaturated : v * 10 + uint64_t(*p - '0');
    *end = p;
    return v;
}

std::optional<uint64_t> wholeDecimal(const char* text)
{
    const char* end = nullptr;
    const uint64_t v = leadingDecimal(text, &end);
    // An empty text leaves end at text, and "12a" stops at 'a', so both fail.
    if (end == text || *end != '\0')
        return std::nullopt;
    return v;
}

bool parseMd5(const char* text, std::array<FLAC__byte, 16>& md5)
{
    // The length test comes first, so the loop reads only inside the text; a text starting "0a"
    // gives md5[0] = 0*16+10 = 10.
    if (std::strlen(text) != 32)
        return false;
    for (size_t i = 0; i < 16; ++i) {
        const int hi = hexValue(text[2 * i]), lo = hexValue(text[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        md5[i] = FLAC__byte(hi * 16 + lo);
    }
    return true;
}

bool parseSeekpointSpecification(const std::string& spec, const char** reason)
{
    if (spec.empty()) {
        *reason = "specification is empty";
        return false;
    }
    if (spec.find_first_not_of("0123456789.Xsx") != std::string::npos) {
        *reason = "specification contains invalid character";
        return false;
    }
    // The last character picks the form: "10s" checks "10" for digits and dots, "5x" checks "5"
    // for digits only, "X" must stand alone, and otherwise the whole text must be digits, so
    // "2.5x" fails as garbled.
    const char last = spec.back();
    const std::string head = spec.substr(0, spec.size() - 1);
    bool ok;
    if (last == 'x')
        ok = head.find_first_not_of("0123456789") == std::string::npos;
    else if (last == 's')
        ok = head.find_first_not_of("0123456789.") == std::string::npos;
    else if (last == 'X')
        ok = spec == "X";
    else
        ok = spec.find_first_not_of("0123456789") == std::string::npos;
    if (!ok)
        *reason = "garbled specification";
    return ok;
}

std::optional<BlockTypeEntry> parseBlockTypeEntry(std::string_view entry)
{
    BlockTypeEntry out;
    const size_t colon = entry.find(':');
    // With no colon, substr takes the whole entry as the name.
    const auto type = blockTypeByName(entry.substr(0, colon));
    if (!type)
        return std::nullopt;
    out.type = *type;
    if (colon == std::string_view::npos)
        return out;
    // Only APPLICATION takes an id after the colon; "PADDING:abcd" fails.
    if (*type != FLAC__METADATA_TYPE_APPLICATION)
        return std::nullopt;
    const std::string_view id = entry.substr(colon + 1);
    // Four characters are copied as the raw id bytes; ten characters starting "0x" are read as
    // four hex pairs.
    if (id.size() == 4) {
        std::memcpy(out.applicationId.data(), id.data(), 4);
    } else if (id.size() == 10 && id[0] == '0' && id[1] == 'x') {
        for (size_t i = 0; i < 4; ++i) {
            const int hi = hexValue(id[2 + 2 * i]), lo = hexValue(id[3 + 2 * i]);
            if (hi < 0 || lo < 0)
                return std::nullopt;
            out.applicationId[i] = FLAC__byte(hi * 16 + lo);
        }
    } else {
        return std::nullopt;
    }
    out.hasApplicationId = true;
    return out;
}

std::optional<unsigned> parseBlockNumber(std::string_view entry)
{
    if (entry.empty() || !isDigit(entry[0]))
        return std::nullopt;
    uint64_t v = 0;
    for (char c : entry) {
        if (!isDigit(c))
            return std::nullopt;
        // Checked after each digit, so v stays in the unsigned range before the next
        // multiplication.
        v = v * 10 + uint64_t(c - '0');
        if (v > std::numeric_limits<unsigned>::max())
            return std::nullopt;
    }
    return unsigned(v);
}

bool parse_field_name(std::string_view name, const char** reason)
{
    // The range leaves out control characters, 0x7E and 0x7F; an empty name passes.
    for (unsigned char c : name)
        if (c < 0x20 || c > 0x7D || c == '=') {
            *reason = "field name contains invalid character";
            return false;
        }
    return true;
}

bool parse_field(std::string_view field, std::string& name, std::string& value, const char** reason)
{
    // Only the first '=' splits, so "A=b=c" gives name "A" and value "b=c".
    const size_t eq = field.find('=');
    if (eq == std::string_view::npos) {
        *reason = "field contains no '=' character";
        return false;
    }
    name = std::string(field.substr(0, eq));
    value = std::string(field.substr(eq + 1));
    return parse_field_name(name, reason);
}

} // namespace vorn::flac_tool
