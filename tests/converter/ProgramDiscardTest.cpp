#include "tests/support/AudioProbe.h"
#include "tests/converter/DriverHarness.h"
#include "tests/support/AvFixture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// An MPEG-TS input of two programs, each with one audio stream: the program of the stream that
// is not mapped is not demuxed at all.
TEST(ProgramDiscard, OnlyTheProgramOfAMappedStreamIsDemuxed)
{
    vorn::test::TempDir dir;
    vorn::test::AvSpec spec;
    spec.format = "mpegts";
    spec.codec = "mp2";
    spec.pcm.frames = 44100;
    spec.twinProgram = true;
    const std::string in = dir.file("two.ts");
    vorn::test::writeAvFile(in, spec);

    for (const int mapped : {0, 1}) {
        SCOPED_TRACE(mapped);
        vorn::test::DriverHarness h(vorn::test::Open::Everything);
        std::map<int, AVDiscard> discards; // by the index of the program's stream
        auto transcode = h.instance.stages().transcode;
        h.instance.stages().transcode = [&](driver::DriverRunState& state) {
            const int ret = transcode(state);
            const AVFormatContext* ic = state.input_files.at(0)->demuxer;
            for (unsigned p = 0; p < ic->nb_programs; p++)
                for (unsigned k = 0; k < ic->programs[p]->nb_stream_indexes; k++)
                    discards[static_cast<int>(ic->programs[p]->stream_index[k])] = ic->programs[p]->discard;
            return ret;
        };
        const std::string out = dir.file("out" + std::to_string(mapped) + ".wav");
        ASSERT_EQ(h.run({"halvoran", "-y", "-i", in, "-map", "0:" + std::to_string(mapped), "-c:a", "pcm_s16le", out}), 0);
        EXPECT_EQ(discards, (std::map<int, AVDiscard>{{mapped, AVDISCARD_DEFAULT}, {1 - mapped, AVDISCARD_ALL}}));
        EXPECT_GT(vorn::test::decodedSamples(out), 0);
    }
}

} // namespace
