#include "tests/converter/DriverHarness.h"
#include "tests/support/TempDir.h"
#include "tests/support/WavFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>

namespace {

long threadCount()
{
    return std::distance(std::filesystem::directory_iterator("/proc/self/task"), std::filesystem::directory_iterator{});
}

long g_mostThreads = 0;

// The run's last report comes before its graphs are freed.
extern "C" void countThreads(int32_t*, int32_t*, uint32_t*)
{
    g_mostThreads = std::max(g_mostThreads, threadCount());
}

// A conversion whose audio graph holds only the driver's own filters (format, rate and layout
// conversions) starts no threads for it: none of those filters runs in slices, so a pool of one
// thread a processor would only be started and stopped, which costs a short job more than its
// filtering.
TEST(FilterGraph, AnAudioGraphOfTheDriversOwnFiltersStartsNoThreads)
{
    vorn::test::TempDir dir;
    const std::string in = dir.file("in.wav");
    vorn::test::writeWav(in, 44100, 2, 0.5);
    const struct {
        const char* output;
        std::vector<std::string> options;
    } cases[] = {
        {"same.flac", {"-c:a", "flac"}},
        {"resampled.wav", {"-c:a", "pcm_s16le", "-ar", "48000", "-ac", "1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        vorn::test::DriverHarness h(vorn::test::Open::Everything);
        std::vector<std::string> args = {"halvoran", "-y", "-i", in};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(dir.file(c.output));
        const long before = threadCount();
        g_mostThreads = 0;
        ASSERT_EQ(h.run(args, countThreads), 0);
        EXPECT_EQ(g_mostThreads, before);
    }
}

} // namespace
