/*
 * Measures ReplayGain loudness and peaks for audio decoded as 32-bit integer samples. init picks
 * the filter row for the rate; analyzeFrame scales each frame to 16-bit full scale and feeds
 * analyze, which filters both channels and files each 50 ms window's level into the title
 * histogram. titleGain reads the title histogram, adds it to the album histogram and resets the
 * title and filter state, so it is called after each title and before albumGain.
 */
#include "tagging/flac_tool/ReplayGainAnalysis.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace vorn::flac_tool {
namespace {

// The bin index is the window level in dB times 100.
constexpr size_t kBins = 12000; // 0.01 dB steps up to 120 dB
constexpr double kPinkReference = 64.82;
constexpr size_t kPieceSamples = 2048;

const ReplayGainFilterRow* rowFor(unsigned rate, unsigned* factor)
{
    unsigned f = 1;
    // Rates above the first row's are halved until they are not, and each halving doubles the
    // factor: a rate four times the first row's gives factor 4 and that row.
    while (rate > kReplayGainFilters.front().sampleRate) {
        rate /= 2;
        f *= 2;
    }
    for (const ReplayGainFilterRow& row : kReplayGainFilters)
        if (row.sampleRate == rate) {
            if (factor)
                *factor = f;
            return &row;
        }
    return nullptr;
}

} // namespace

bool ReplayGainAnalysis::isValidSampleRate(unsigned rate)
{
    return rowFor(rate, nullptr) != nullptr;
}

bool ReplayGainAnalysis::init(unsigned rate)
{
    row_ = rowFor(rate, &factor_);
    if (!row_)
        return false;
    // Rounds up: a row rate of 44100 gives 2205 samples per window.
    windowLength_ = (size_t(row_->sampleRate) * 50 + 999) / 1000;
    title_.assign(kBins, 0);
    album_.assign(kBins, 0);
    titlePeak_ = albumPeak_ = 0;
    clearFilters();
    return true;
}

void ReplayGainAnalysis::clearFilters()
{
    channels_ = {};
    windowCount_ = 0;
}

float ReplayGainAnalysis::filter(Channel& ch, float x) const
{
    const auto& b = row_->yuleB;
    const auto& a = row_->yuleA;
    float y = b[0] * x;
    // A ten-tap filter over yuleB/yuleA; the two-tap high-pass below reads loudness[0] and
    // loudness[1] before they shift, so it sees the previous two outputs of this stage.
    for (size_t k = 1; k <= 10; ++k)
        y += b[k] * ch.input[k - 1] - a[k] * ch.loudness[k - 1];
    std::copy_backward(ch.input.begin(), ch.input.end() - 1, ch.input.end());
    ch.input[0] = x;

    const auto& hb = row_->butterB;
    const auto& ha = row_->butterA;
    const float z = hb[0] * y + hb[1] * ch.loudness[0] + hb[2] * ch.loudness[1] - ha[1] * ch.highpass[0] -
                    ha[2] * ch.highpass[1];
    std::copy_backward(ch.loudness.begin(), ch.loudness.end() - 1, ch.loudness.end());
    ch.loudness[0] = y;
    ch.highpass[1] = ch.highpass[0];
    ch.highpass[0] = z;
    return z;
}

void ReplayGainAnalysis::analyze(const float* left, const float* right, size_t n)
{
    if (!row_ || n < factor_)
        return;
    if (!right)
        right = left;
    // Only every factor-th sample is filtered, which brings a doubled rate down to the row's rate.
    for (size_t i = 0; i + factor_ <= n; i += factor_) {
        const float l = filter(channels_[0], left[i]);
        const float r = filter(channels_[1], right[i]);
        channels_[0].sum += double(l) * l;
        channels_[1].sum += double(r) * r;
        if (++windowCount_ == windowLength_) {
            // The mean of the two channels' mean squares in dB; 1e-37 keeps log10 away from zero
            // on silence.
            const double value =
                10.0 * std::log10((channels_[0].sum + channels_[1].sum) / double(windowLength_) * 0.5 + 1e-37);
            // Clamped into 0..11999 hundredths of a dB before it is used as an index.
            const double scaled = std::clamp(value * 100.0, 0.0, double(kBins - 1));
            ++title_[size_t(scaled)];
            channels_[0].sum = channels_[1].sum = 0;
            windowCount_ = 0;
        }
    }
}

void ReplayGainAnalysis::analyzeFrame(const FLAC__int32* const channels[], unsigned channelCount,
                                      unsigned bitsPerSample, unsigned samples)
{
    // 2^(16-bits): 24-bit samples are multiplied by 1/256.
    const float scale = std::ldexp(1.0f, 16 - int(bitsPerSample));
    float buffers[2][kPieceSamples];
    for (unsigned done = 0; done < samples;) {
        // Pieces of 2048 fit the stack buffers; channels past the second are skipped.
        const unsigned n = std::min<unsigned>(samples - done, kPieceSamples);
        for (unsigned c = 0; c < channelCount && c < 2; ++c) {
            for (unsigned i = 0; i < n; ++i) {
                const FLAC__int32 s = channels[c][done + i];
                buffers[c][i] = float(s) * scale;
                // |s| / 2^(bits-1): at 16 bits a sample of 16384 gives 0.5.
                const float peak = std::ldexp(float(std::abs(double(s))), 1 - int(bitsPerSample));
                titlePeak_ = std::max(titlePeak_, peak);
            }
        }
        analyze(buffers[0], channelCount > 1 ? buffers[1] : nullptr, n);
        done += n;
    }
    // The album peak takes in the title peak here, so taking the title peak later does not lose it
    // from the album.
    albumPeak_ = std::max(albumPeak_, titlePeak_);
}

float ReplayGainAnalysis::gainOf(const std::vector<uint32_t>& histogram)
{
    uint64_t total = 0;
    for (uint32_t c : histogram)
        total += c;
    if (total == 0)
        return kNotEnoughSamples;
    // One twentieth rounded up, the loudest 5 %; walking down from the top bin with total 100,
    // upper 5, 3 windows in bin 9000 and 10 in bin 8000 stops at 8000 and gives 64.82 - 80 =
    // -15.18.
    int64_t upper = int64_t((total + 19) / 20);
    size_t bin = histogram.size();
    while (bin-- > 0) {
        upper -= histogram[bin];
        if (upper <= 0)
            break;
    }
    return float(kPinkReference - double(bin) / 100.0);
}

float ReplayGainAnalysis::titleGain()
{
    const float gain = gainOf(title_);
    // The title's windows join the album before the title histogram is cleared.
    for (size_t i = 0; i < title_.size(); ++i)
        album_[i] += title_[i];
    std::fill(title_.begin(), title_.end(), 0);
    clearFilters();
    return gain;
}

float ReplayGainAnalysis::albumGain() const
{
    return gainOf(album_);
}

float ReplayGainAnalysis::takeTitlePeak()
{
    return std::exchange(titlePeak_, 0.0f);
}

float ReplayGainAnalysis::takeAlbumPeak()
{
    return std::exchange(albumPeak_, 0.0f);
}

} // namespace vorn::flac_tool
