#pragma once

#include "platform/audio/AudioSink.h"
#include "platform/audio/PacedClock.h"

namespace platform {

// Discards everything, at the pace of a real device unless the clock is fast.
class NullSink final : public AudioSink {
public:
    NullSink(const AudioFormat& format, bool fastClock) : clock_(format.sampleRate, fastClock) {}

    AudioStatus write(const void*, std::size_t frames) override
    {
        clock_.wrote(frames);
        return kAudioOk;
    }
    std::size_t delayFrames() override { return 0; }
    std::size_t pause(bool) override
    {
        clock_.restart();
        return 0;
    }
    void drain() override { clock_.restart(); }
    void drop() override { clock_.restart(); }

private:
    PacedClock clock_;
};

} // namespace platform
