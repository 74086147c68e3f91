#include "Converter/driver/AudioSampleClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int64_t kNone = AV_NOPTS_VALUE;

// One audio stream's frames as a decoder or demuxer gives them: each frame's container time
// (kNone: none) and length, and where the clock must place it.
struct Frame {
    int64_t ts;
    int samples;
    int64_t at;
};
struct Case {
    std::string name;
    AVRational tb;
    int rate;
    int64_t firstPacket; // the stream's first packet time (kNone: not given)
    std::vector<Frame> frames;
};
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

// n frames of `samples` each whose container times come from time(k); the clock must place
// frame k at first + k × samples.
std::vector<Frame> evenFrames(int n, int samples, int64_t first, const std::function<int64_t(int)>& time)
{
    std::vector<Frame> frames;
    for (int k = 0; k < n; k++)
        frames.push_back({time(k), samples, first + int64_t(k) * samples});
    return frames;
}

std::vector<Frame> join(std::vector<Frame> a, const std::vector<Frame>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class SampleClock : public testing::TestWithParam<Case> {};

TEST_P(SampleClock, PlacesEveryFrame)
{
    const Case& c = GetParam();
    driver::AudioSampleClock clock;
    if (c.firstPacket != kNone)
        clock.start(c.tb, c.firstPacket);
    for (size_t i = 0; i < c.frames.size(); i++)
        ASSERT_EQ(clock.place(c.tb, c.frames[i].ts, c.rate, c.frames[i].samples), c.frames[i].at) << "frame " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Streams, SampleClock,
    testing::Values(
        // A decoder that gives a packet's frames one packet late and without times: the first
        // frames start at the first packet, later ones where the frame before ended, never at
        // the packet that brought them (1950 ms here).
        Case{"late_frames_without_times", {1, 1000}, 44100, 0,
             evenFrames(83, 2048, 0, [](int) { return kNone; })},
        Case{"late_frames_after_a_shifted_start", {1, 1000}, 44100, 1500,
             evenFrames(10, 2048, 66150, [](int) { return kNone; })},
        // Raw AC3: each 1536-sample frame lasts 3134.69 ticks of 1/90000, cut to 3134, so the
        // container falls behind by about ten samples a second; ten minutes keep to the samples.
        Case{"truncated_times_of_a_fine_time_base", {1, 90000}, 44100, 0,
             evenFrames(17227, 1536, 0, [](int k) { return int64_t(k) * 3134; })},
        // Matroska: each time rounded to the millisecond on its own.
        Case{"rounded_milliseconds", {1, 1000}, 44100, 0,
             evenFrames(2000, 1152, 0, [](int k) { return std::llround(k * 1152 / 44.1); })},
        // A packet of several frames: only the first has a time.
        Case{"frames_of_one_packet", {1, 44100}, 44100, 0,
             {{0, 1152, 0}, {kNone, 1152, 1152}, {kNone, 1152, 2304}, {3456, 1152, 3456}}},
        // A real jump, forwards and back: the clock follows the container and runs on from there.
        Case{"jumps", {1, 1000}, 48000, 0,
             join(join(evenFrames(3, 1024, 0, [](int k) { return std::llround(k * 1024 / 48.0); }),
                       evenFrames(3, 1024, 48000 * 5, [](int k) { return 5000 + std::llround(k * 1024 / 48.0); })),
                  evenFrames(3, 1024, 48000, [](int k) { return 1000 + std::llround(k * 1024 / 48.0); }))}),
    [](const auto& info) { return info.param.name; });

} // namespace
