#pragma once

#include <cstdint>
#include <string>

// The one table of ranges that the controls offer for stored values. The settings file and the
// equaliser preset file are clamped to them when read, each clamp with a log line, so no value
// a control could not set reaches the engine or the filters.
struct SettingRange {
    const char* key;
    double low;
    double high;
};

namespace settingRange {
inline constexpr SettingRange volume{"volume", 0, 1};          // linear level
inline constexpr SettingRange crossFade{"crossFade", -10, 20}; // seconds, the preferences slider
inline constexpr SettingRange repeatMode{"repeatMode", 0, 3};  // all, one, none, list once
inline constexpr SettingRange dsdPreDB{"dsdPreDB", 0, 6};      // the DSD pre-gain pop-up
inline constexpr SettingRange bassGain{"bassGain", -12, 12};   // dB, the bass shelf
inline constexpr SettingRange eqGain{"EQGAINS", -20, 20};      // dB, each band slider
inline constexpr SettingRange eqPreamp{"EQPREAMP", 0, 2};      // linear, the pre-amplification slider
} // namespace settingRange

// The value within the range; one outside is clamped to it and logged as
// `<subject> "<key>" (<value>) is out of range; <kept> is used.`
std::int64_t clampSetting(const SettingRange& range, std::int64_t value, const std::string& subject);
double clampSetting(const SettingRange& range, double value, const std::string& subject);
