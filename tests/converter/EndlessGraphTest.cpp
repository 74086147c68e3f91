/*
 * Checks that runs whose filter graph has an endless source still finish, either through a frame
 * limit or through -shortest, and that a cancel ends a run with no limit at all. Each run goes on
 * a separate thread through std::async. That lets the test bound its wait, cancel the instance and
 * give up if the run still does not stop.
 */
#include "tests/support/AudioProbe.h"
#include "tests/converter/DriverHarness.h"
#include "tests/support/AvFixture.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <optional>

using vorn::test::DriverHarness;

namespace {

// The run's result, or none when it did not end within the bound (the run is then cancelled;
// a run that ignores the cancel as well ends the test program, which cannot wait for it).
std::optional<int> runWithin(DriverHarness& h, const std::vector<std::string>& args, std::chrono::seconds bound)
{
    // The lambda captures h and args by reference; both outlive the task because every path below
    // waits for it before returning.
    auto run = std::async(std::launch::async, [&] { return h.instance.main(0, args, nullptr); });
    if (run.wait_for(bound) == std::future_status::ready)
        return run.get();
    h.instance.cancel();
    // A future from std::async blocks in its destructor until the task ends, so a run that ignores
    // the cancel would hang the test. After five more seconds the process exits instead.
    if (run.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ADD_FAILURE() << "the run ignores its cancel";
        std::_Exit(1);
    }
    // get is still called after the cancel, so the task has finished and any exception it threw
    // surfaces here.
    run.get();
    return std::nullopt;
}

TEST(EndlessGraph, AGraphWithAnEndlessSourceEndsWithItsOutputs)
{
    vorn::test::TempDir dir;
    const std::string video = dir.file("video.mkv");
    vorn::test::AvSpec spec;
    spec.format = "matroska";
    spec.codec = "flac";
    spec.picture = vorn::test::jpegBytes();
    spec.videoFirst = true;
    vorn::test::writeAvFile(video, spec);

    struct Case {
        std::vector<std::string> args;
        std::string out;
        int64_t samples; // -1: not checked
    };
    // The sine case expects 10 frames of 1024 samples, that is 10,240 decoded samples. In the
    // padded case apad makes the audio endless, and -shortest has to end the output.
    const std::vector<Case> cases = {
        {{"-filter_complex", "sine=frequency=440", "-frames:a", "10"}, "sine.wav", 10 * 1024},
        {{"-i", video, "-c:v", "copy", "-c:a", "flac", "-af", "apad", "-shortest"}, "padded.mkv", -1},
    };
    for (const Case& c : cases) {
        DriverHarness h(vorn::test::Open::Everything);
        std::vector<std::string> args = {"halvoran", "-y"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(dir.file(c.out));
        // Each case gets twenty seconds; an empty result means the run had to be cancelled.
        const std::optional<int> result = runWithin(h, args, std::chrono::seconds(20));
        ASSERT_TRUE(result.has_value()) << c.out << " did not end";
        EXPECT_EQ(*result, 0) << c.out;
        if (c.samples >= 0) {
            EXPECT_EQ(vorn::test::decodedSamples(dir.file(c.out)), c.samples);
        }
    }
}

TEST(EndlessGraph, ACancelStopsARunWithoutAFrameLimit)
{
    vorn::test::TempDir dir;
    DriverHarness h(vorn::test::Open::Everything);
    auto run = std::async(std::launch::async, [&] {
        return h.instance.main(0, {"halvoran", "-y", "-filter_complex", "sine", "-f", "null", "-"}, nullptr);
    });
    // A 300 ms timeout first shows that the unbounded sine run does not end on its own before the
    // cancel.
    ASSERT_EQ(run.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    h.instance.cancel();
    if (run.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ADD_FAILURE() << "the run ignores its cancel";
        std::_Exit(1);
    }
    // A run stopped by its cancel still returns 0.
    EXPECT_EQ(run.get(), 0);
}

} // namespace
