#pragma once

#include "platform/audio/AudioSink.h"
#include "platform/audio/PacedClock.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace platform {

// Captures exactly the bytes played into a WAV file (PCM, or IEEE float for Float32).
// The first sink of a process on a path starts the file afresh; a later sink with the same
// format appends to it; a sink that finds the path busy (two queues at once) or in another
// format captures into "<stem>.2<ext>", "<stem>.3<ext>", ... beside it.
class WavSink final : public AudioSink {
public:
    ~WavSink() override;

    static AudioStatus open(const std::string& basePath, const AudioFormat& format, bool fastClock,
                            std::unique_ptr<AudioSink>& out);

    AudioStatus write(const void* data, std::size_t frames) override;
    std::size_t delayFrames() override { return 0; }
    std::size_t pause(bool) override
    {
        clock_.restart();
        return 0;
    }
    void drain() override;
    void drop() override;

    const std::string& path() const { return path_; }

private:
    WavSink(std::string path, std::FILE* file, const AudioFormat& format, std::uint64_t dataBytes, bool fastClock);
    void updateHeader();

    std::string path_;
    std::FILE* file_;
    AudioFormat format_;
    std::uint64_t dataBytes_;
    PacedClock clock_;
};

// The event log beside the captures of `basePath`: "<basePath>.log", one line per event.
std::string wavEventLogPath(const std::string& basePath);
// Appends a line to that log; the first line of a process starts the file afresh.
void appendWavEventLog(const std::string& basePath, const std::string& line);

// The capture file a WAV sink on `basePath` writes as its n-th variant (1 = the path itself).
std::string wavCapturePath(const std::string& basePath, int n);

} // namespace platform
