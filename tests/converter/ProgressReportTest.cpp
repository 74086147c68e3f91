/*
 * Calls driver::report_progress directly with chosen clock values and records each callback it
 * makes. The tests check the half-second gate between reports, the final report that is always
 * made and how the input's duration turns into whole seconds. ProgressRun clears the record and
 * builds a run state with one input demuxer and one WAV muxer.
 */
#include "Converter/driver/ProgressReport.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <vector>

namespace {

struct Call {
    int32_t index;
    int32_t duration;
    uint32_t position;
};
// Global because the callback given to beginRun is a plain C function with no context pointer;
// each ProgressRun clears it first.
std::vector<Call> g_calls;

extern "C" void recordProgress(int32_t* index, int32_t* duration, uint32_t* position)
{
    g_calls.push_back({*index, *duration, *position});
}

// A run state with one input of the given duration and one output file.
struct ProgressRun {
    explicit ProgressRun(int64_t durationUs)
    {
        g_calls.clear();
        // 42 is the index every recorded call must carry back.
        state.beginRun(42, recordProgress);
        auto in = std::make_unique<driver::DriverInputFile>();
        in->demuxer = avformat_alloc_context();
        in->demuxer->duration = durationUs;
        state.input_files.push_back(std::move(in));
        auto out = std::make_unique<driver::DriverOutputFile>();
        avformat_alloc_output_context2(&out->muxer, nullptr, "wav", nullptr);
        state.output_files.push_back(std::move(out));
    }
    driver::DriverRunState state;
};

} // namespace

TEST(ProgressReport, HalfSecondGateAndFinalReport)
{
    // 200.4 s in microseconds, expected back as the whole 200.
    ProgressRun run(200400000);
    // The call at 1.0 s arms the gate: 1.2 and 1.4999 fall inside the half second, 1.5 reports,
    // 1.9 is only 0.4 after it, and 2.1 reports.
    for (int64_t t : {1000000, 1200000, 1499999, 1500000, 1900000, 2100000})
        driver::report_progress(run.state, false, t);
    ASSERT_EQ(g_calls.size(), 2u); // at 1.5 s and 2.1 s; the first call only arms the gate
    driver::report_progress(run.state, true, 2200000);
    ASSERT_EQ(g_calls.size(), 3u);
    for (const Call& c : g_calls) {
        EXPECT_EQ(c.index, 42);
        EXPECT_EQ(c.duration, 200);
        EXPECT_EQ(c.position, 0u); // no stream has written anything
    }
}

TEST(ProgressReport, ShortRunReportsOnlyTheFinalCall)
{
    ProgressRun run(3000000);
    // Every step stays within 0.5 s of the arming call at 0, so only the final call reports.
    for (int64_t t : {0, 100000, 300000, 450000})
        driver::report_progress(run.state, false, t);
    driver::report_progress(run.state, true, 460000);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].duration, 3);
}

TEST(ProgressReport, NoStatsKeepsOnlyTheFinalReportAndUnknownDurationIsZero)
{
    ProgressRun run(AV_NOPTS_VALUE);
    // With stats off, fifty calls 0.1 s apart report nothing; the final call still reports, and
    // the unknown duration comes out as 0.
    run.state.opts.stats = 0;
    for (int64_t t = 0; t < 5000000; t += 100000)
        driver::report_progress(run.state, false, t);
    EXPECT_TRUE(g_calls.empty());
    driver::report_progress(run.state, true, 5000000);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].duration, 0);
}
