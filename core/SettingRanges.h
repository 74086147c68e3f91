#pragma once

#include <cstdint>
#include <span>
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
inline constexpr SettingRange playlistSort{"playlistSort", 0, 2};  // off, by album/title, by album/track
inline constexpr SettingRange convThreads{"convThreads", 0, 5};    // the converter's pop-up; 0 none chosen yet
} // namespace settingRange

// Values a pop-up offers as a list.
struct SettingChoices {
    const char* key;
    std::span<const std::int64_t> values;
};

namespace settingChoices {
// 1 and 2: that many times the source rate; the others in Hz.
inline constexpr std::int64_t kOutRates[] = {1, 2, 44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000,
                                             705600, 768000};
// 0: none chosen yet (the stored default).
inline constexpr std::int64_t kOutBits[] = {0, 16, 24, 32};
inline constexpr SettingChoices outSampleRate{"outSampleRate", kOutRates};
inline constexpr SettingChoices outSampleRateSaved{"outSampleRateSaved", kOutRates};
inline constexpr SettingChoices outSampleBit{"outSampleBit", kOutBits};
inline constexpr SettingChoices outSampleBitSaved{"outSampleBitSaved", kOutBits};
} // namespace settingChoices

// The value within the range; one outside is clamped to it and logged as
// `<subject> "<key>" (<value>) is out of range; <kept> is used.`
std::int64_t clampSetting(const SettingRange& range, std::int64_t value, const std::string& subject);
double clampSetting(const SettingRange& range, double value, const std::string& subject);
// The value when it is one of the choices; any other gives `fallback`, logged as above.
std::int64_t chooseSetting(const SettingChoices& choices, std::int64_t value, std::int64_t fallback,
                           const std::string& subject);
