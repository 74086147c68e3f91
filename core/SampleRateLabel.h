#pragma once

#include <string>

// The "sample_rate" text shown for a stream: "44.1kHz", "88.2kHz", "176.4kHz", else the rate
// in whole kHz ("48kHz").
inline std::string sampleRateLabel(int rate)
{
    switch (rate) {
    case 44100: return "44.1kHz";
    case 88200: return "88.2kHz";
    case 176400: return "176.4kHz";
    default: return std::to_string(rate / 1000) + "kHz";
    }
}
