#include "core/OutputPlan.h"

#include "core/HVGlobalData.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace {

// The multiplier from the source rate to the equaliser chain's rate; nullopt for rates outside
// the table.
std::optional<int> chainMultiplier(int sourceRate)
{
    switch (sourceRate) {
    case 44100:
    case 48000: return 4;
    case 88200:
    case 96000: return 2;
    default: return sourceRate >= 176400 ? std::optional<int>(1) : std::nullopt;
    }
}

// The output rate for a rate setting: 1 is the source's rate, 2 twice it (at most 768 kHz), any
// other value that rate.
std::int64_t settingRate(std::int64_t setting, int sourceRate)
{
    if (setting == 1)
        return sourceRate;
    if (setting == 2)
        return std::min<std::int64_t>(2 * std::int64_t{sourceRate}, 768000);
    return setting;
}

// Rates above 384 kHz become 705.6 kHz (multiples of 44.1 kHz) or 768 kHz.
std::int64_t limitRate(std::int64_t rate)
{
    if (rate <= 384000)
        return rate;
    return rate % 44100 == 0 ? 705600 : 768000;
}

// Bytes of the decode and resampler buffers for an output rate.
std::pair<int, int> bufferSizes(std::int64_t rate, bool audioCD)
{
    if (rate <= 48000)
        return {131072, 262144};
    if (rate <= 96000)
        return {262144, 524288};
    if (rate <= 192000)
        return audioCD ? std::pair{524288, 1048576} : std::pair{1048576, 2097152};
    return audioCD ? std::pair{1048576, 2097152} : std::pair{4194304, 8388608};
}

} // namespace

OutputSettings outputSettings(const HVGlobalData& g)
{
    return {g.isDACModeOn(), g.isOSEQModeOn(), g.outSampleRate(), static_cast<int>(g.outSampleBit())};
}

OutputFormat outputFormat(const OutputSettings& settings, bool dsdSource)
{
    if (settings.dacMode && !dsdSource)
        return {OutputPath::Dac, AV_SAMPLE_FMT_S32};
    if (settings.eqMode)
        return {OutputPath::Equaliser, AV_SAMPLE_FMT_FLT};
    if (dsdSource)
        return {OutputPath::Dsd, AV_SAMPLE_FMT_FLT};
    return {OutputPath::Plain, settings.outBits == 16 ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_S32};
}

OutputPlan outputPlan(const OutputSettings& settings, const OutputSource& source)
{
    OutputPlan plan;
    const int r = source.sampleRate;
    if (source.wma) {
        plan.upSampleRate = 1;
        plan.rate = settings.dacMode ? r : settingRate(settings.rateSetting, r);
    } else if (settings.dacMode && !source.dsd) {
        plan.rate = r;
    } else if (settings.eqMode || source.dsd) {
        plan.chain = true;
        if (const std::optional<int> multiplier = chainMultiplier(r)) {
            plan.upSampleRate = *multiplier;
            plan.rate = std::int64_t{r} * *multiplier;
        } else {
            plan.rate = settingRate(settings.rateSetting, r);
        }
    } else {
        plan.rate = settingRate(settings.rateSetting, r);
    }
    plan.rate = limitRate(plan.rate);
    std::tie(plan.bufferSize, plan.outBufferSize) = bufferSizes(plan.rate, source.audioCD);
    return plan;
}
