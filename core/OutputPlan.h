#pragma once

// The output of one file: its sample format and block path, its output rate, the chain's rate
// multiplier and the engine's buffer sizes, decided by the user's settings and the source alone.
// Nothing here writes a setting, so one file never changes how the next one plays.

extern "C" {
#include <libavutil/samplefmt.h>
}

#include <cstdint>

class HVGlobalData;

// The settings an output plan reads.
struct OutputSettings {
    bool dacMode = false;
    bool eqMode = false;
    std::int64_t rateSetting = 44100;  // 1 = the source's rate, 2 = twice it, else Hz
    int outBits = 16;
};
OutputSettings outputSettings(const HVGlobalData& g);

// How blocks are made and treated: DAC (integers at the source's rate), equaliser (float through
// the chain), DSD (float with its pre-gain), plain (integers of the chosen width).
enum class OutputPath { Dac, Equaliser, Dsd, Plain };

struct OutputFormat {
    OutputPath path = OutputPath::Plain;
    AVSampleFormat sampleFormat = AV_SAMPLE_FMT_S16;
};
OutputFormat outputFormat(const OutputSettings& settings, bool dsdSource);

struct OutputSource {
    int sampleRate = 0;
    bool dsd = false;
    bool wma = false;
    bool audioCD = false;
};

struct OutputPlan {
    std::int64_t rate = 0;  // Hz; above 384 kHz only 705.6 or 768 kHz
    // Source rate to the chain's rate (4, 2 or 1); 0 for a rate outside the chain's table, whose
    // blocks then pass unfiltered.
    int upSampleRate = 0;
    bool chain = false;  // the equaliser chain is built, at upSampleRate × the source's rate
    int bufferSize = 0;
    int outBufferSize = 0;
};
// Equaliser mode and DSD sources (DAC mode or not) run at the chain's rate: 44.1 and 48 kHz ×4,
// 88.2 and 96 kHz ×2, 176.4 kHz and above ×1; other rates, plain mode and WMA sources (which
// skip the chain) take the rate setting; DAC mode plays other sources at their own rate.
OutputPlan outputPlan(const OutputSettings& settings, const OutputSource& source);
