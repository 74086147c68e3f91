/*
 * Checks values read from stored files against the ranges and choice lists declared in
 * SettingRanges.h. Both clampSetting overloads go through the one clamped template, and
 * chooseSetting looks the value up in its list. Every replacement goes through replaced, which
 * writes one log line and returns the kept value. Floating values are logged in the JSON float
 * form and integers in decimal.
 */
#include "core/SettingRanges.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <type_traits>

namespace {

template <class T>
std::string shown(T value)
{
    // A double is narrowed to float only for this log text; the value that is returned is not
    // touched.
    if constexpr (std::is_floating_point_v<T>)
        return platform::json::fromFloat(static_cast<float>(value)).dump();
    else
        return std::to_string(value);
}

template <class T>
T replaced(const char* key, T value, T kept, const std::string& subject)
{
    platform::log(subject + " \"" + key + "\" (" + shown(value) + ") is out of range; " + shown(kept) + " is used.");
    return kept;
}

template <class T>
T clamped(const SettingRange& range, T value, const std::string& subject)
{
    // The bounds are stored as double and cast to T, so an integer setting uses the truncated
    // bounds of its range.
    const auto low = static_cast<T>(range.low), high = static_cast<T>(range.high);
    if (value >= low && value <= high)
        return value;
    // Example: crossFade 25 against -10..20 gives 20, logged as `Setup value of "crossFade" (25)
    // is out of range; 20 is used.`
    return replaced(range.key, value, value > high ? high : low, subject); // NaN takes the low end
}

} // namespace

std::int64_t clampSetting(const SettingRange& range, std::int64_t value, const std::string& subject)
{
    return clamped(range, value, subject);
}

double clampSetting(const SettingRange& range, double value, const std::string& subject)
{
    return clamped(range, value, subject);
}

std::int64_t chooseSetting(const SettingChoices& choices, std::int64_t value, std::int64_t fallback,
                           const std::string& subject)
{
    // This is a linear search of the list. The fallback itself is not checked against the choices.
    if (std::find(choices.values.begin(), choices.values.end(), value) != choices.values.end())
        return value;
    return replaced(choices.key, value, fallback, subject);
}
