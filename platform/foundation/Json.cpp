#include "platform/foundation/Json.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/TextEncoding.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace platform::json {

namespace {

// Bytes 0x80..0xFF that are not part of valid UTF-8 are written as U+10FF80..U+10FFFF; those
// characters themselves, where a text holds them, are written byte by byte the same way.
constexpr char32_t kByteEscape = 0x10FF00;

bool isEscape(char32_t c)
{
    return c >= kByteEscape + 0x80 && c <= kByteEscape + 0xFF;
}

std::string escapeBytes(const std::string& s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t at = 0; at < s.size();) {
        char32_t c = 0;
        const std::size_t length = text::utf8SequenceAt(s, at, c);
        if (length && !isEscape(c)) {
            out.append(s, at, length);
            at += length;
            continue;
        }
        for (const std::size_t end = at + std::max<std::size_t>(length, 1); at < end; ++at)
            text::appendUtf8(out, kByteEscape + static_cast<unsigned char>(s[at]));
    }
    return out;
}

std::string unescapeBytes(const std::string& s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t at = 0; at < s.size();) {
        char32_t c = 0;
        const std::size_t length = std::max<std::size_t>(text::utf8SequenceAt(s, at, c), 1);
        if (length == 4 && isEscape(c))
            out += static_cast<char>(c - kByteEscape);
        else
            out.append(s, at, length);
        at += length;
    }
    return out;
}

bool mayNeedMapping(const std::string& s)
{
    return std::any_of(s.begin(), s.end(), [](char ch) { return static_cast<unsigned char>(ch) >= 0x80; });
}

// The value with every text (object keys too) passed through `map`.
template <class Map>
nlohmann::json mapTexts(const nlohmann::json& value, const Map& map)
{
    if (value.is_string()) {
        const auto& s = value.get_ref<const std::string&>();
        return mayNeedMapping(s) ? nlohmann::json(map(s)) : value;
    }
    if (value.is_array()) {
        nlohmann::json out = nlohmann::json::array();
        for (const auto& item : value)
            out.push_back(mapTexts(item, map));
        return out;
    }
    if (value.is_object()) {
        nlohmann::json out = nlohmann::json::object();
        for (const auto& [key, item] : value.items())
            out[mayNeedMapping(key) ? map(key) : key] = mapTexts(item, map);
        return out;
    }
    return value;
}

} // namespace

std::string dumpPretty(const nlohmann::json& value)
{
    return mapTexts(value, escapeBytes).dump(4);
}

std::string dumpCompact(const nlohmann::json& value)
{
    return mapTexts(value, escapeBytes).dump(-1);
}

std::string dumpText(const nlohmann::json& value, int indent)
{
    return value.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<nlohmann::json> parse(std::string_view text)
{
    auto value = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return mapTexts(value, unescapeBytes);
}

std::optional<nlohmann::json> readFile(const std::string& path)
{
    auto text = readWholeFile(path);
    if (!text)
        return std::nullopt;
    return parse(*text);
}

bool writeFile(const std::string& path, const nlohmann::json& value, bool pretty)
{
    return writeFileAtomically(path, pretty ? dumpPretty(value) : dumpCompact(value));
}

nlohmann::json fromFloat(float value)
{
    if (!std::isfinite(value))
        return 0.0;
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    double wide = 0;
    std::from_chars(buf, res.ptr, wide);
    return wide;
}

std::optional<double> asNumber(const nlohmann::json& value)
{
    if (value.is_number())
        return value.get<double>();
    if (value.is_boolean())
        return value.get<bool>() ? 1.0 : 0.0;
    return std::nullopt;
}

std::optional<std::int64_t> asInteger(const nlohmann::json& value)
{
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        auto u = value.get<std::uint64_t>();
        return u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? std::numeric_limits<std::int64_t>::max()
                   : static_cast<std::int64_t>(u);
    }
    if (value.is_number_float()) {
        double d = value.get<double>();
        if (!std::isfinite(d))
            return std::nullopt;
        if (d >= 9.2e18)
            return std::numeric_limits<std::int64_t>::max();
        if (d <= -9.2e18)
            return std::numeric_limits<std::int64_t>::min();
        return static_cast<std::int64_t>(d);
    }
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    return std::nullopt;
}

std::optional<bool> asBool(const nlohmann::json& value)
{
    if (value.is_boolean())
        return value.get<bool>();
    if (auto n = asNumber(value))
        return *n != 0;
    return std::nullopt;
}

} // namespace platform::json
