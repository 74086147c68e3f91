#include "platform/foundation/Json.h"

#include "platform/foundation/AtomicFile.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace platform::json {

std::string dumpPretty(const nlohmann::json& value)
{
    return value.dump(4, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string dumpCompact(const nlohmann::json& value)
{
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<nlohmann::json> parse(std::string_view text)
{
    auto value = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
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
