#pragma once

// Keys of an EqPresetEntry: one equaliser preset, a JSON object.
namespace EqPresetEntry {
inline constexpr const char* name = "EQNAME";      // string, matched exactly
inline constexpr const char* preamp = "EQPREAMP";  // number: becomes preGain
inline constexpr const char* gains = "EQGAINS";    // array of 12 numbers (dB), 60 Hz to 16 kHz
} // namespace EqPresetEntry
