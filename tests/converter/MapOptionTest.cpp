/*
 * Exercises the converter driver's -map parsing through DriverHarness, with the inputs opened
 * before the maps are resolved. The fixture writes a mono and a stereo 8 kHz WAV, each holding one
 * audio stream. Each test parses one command line, then checks the first output's stream maps, the
 * messages logged at a given level, and the driver's input-stream bookkeeping.
 */
#include "tests/converter/DriverHarness.h"
#include "tests/support/TempDir.h"
#include "tests/support/WavFixture.h"

#include <gtest/gtest.h>

#include <filesystem>

using vorn::test::DriverHarness;

class MapOption : public testing::Test {
protected:
    void SetUp() override
    {
        vorn::test::writeWav(a, 8000, 1, 0.1);
        vorn::test::writeWav(b, 8000, 2, 0.1);
    }
    vorn::test::TempDir dir;
    std::string a = dir.file("a.wav");
    std::string b = dir.file("b.wav");
};

TEST_F(MapOption, MapsSelectStreamsOfOpenedInputs)
{
    DriverHarness h(vorn::test::Open::Inputs);
    // "0:v?" matches nothing in the audio-only file, and its trailing '?' turns that into a
    // verbose notice, so only two maps remain.
    ASSERT_EQ(h.parse({"-i", a, "-i", b, "-map", "0:0", "-map", "1:a", "-map", "0:v?", "o.wav"}), 0);
    const auto& maps = h.outputs.at(0).stream_maps;
    ASSERT_EQ(maps.size(), 2u);
    EXPECT_EQ(maps[0].file_index, 0);
    EXPECT_EQ(maps[1].file_index, 1);
    // With no sync part given, the sync file index is expected to equal the map's own file index.
    EXPECT_EQ(maps[1].sync_file_index, 1);
    EXPECT_TRUE(h.logged("Stream map '0:v?' matches no streams; ignoring.\n", AV_LOG_VERBOSE));
    EXPECT_EQ(h.instance.state().input_streams.size(), 2u);
    // File 0 holds one stream, so file 1's streams start at global index 1.
    EXPECT_EQ(h.instance.state().input_files[1]->first_stream, 1);
    EXPECT_EQ(h.instance.state().input_streams[1]->file_index, 1);
}

TEST_F(MapOption, BadMapsFail)
{
    // The cases are a file index past the two inputs, a stream specifier without '?' that matches
    // nothing, and a sync index past the inputs.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"2:0", "Invalid input file index: 2.\n"},
        {"0:v", "Stream map '0:v' matches no streams.\nTo ignore this, add a trailing '?' to the map.\n"},
        {"0:0,5", "Invalid sync file index: 5.\n"},
    };
    for (const auto& [map, message] : cases) {
        // A fresh harness per case keeps state from one failed parse out of the next.
        DriverHarness h(vorn::test::Open::Inputs);
        EXPECT_LT(h.parse({"-i", a, "-i", b, "-map", map, "o.wav"}), 0) << map;
        EXPECT_TRUE(h.logged(message, AV_LOG_FATAL)) << map;
    }
}

TEST_F(MapOption, NegativeMapDisablesEarlierEntries)
{
    DriverHarness h(vorn::test::Open::Inputs);
    // "-map 0" adds one entry for the file's single stream, and "-0:a" marks that entry disabled
    // instead of removing it; -streamid is still recorded.
    ASSERT_EQ(h.parse({"-i", b, "-map", "0", "-map", "-0:a", "-streamid", "0:33", "o.wav"}), 0);
    const auto& o = h.outputs.at(0);
    ASSERT_EQ(o.stream_maps.size(), 1u);
    EXPECT_EQ(o.stream_maps[0].disabled, 1);
    EXPECT_EQ(o.streamid_map, (std::vector<int>{33}));
}

TEST_F(MapOption, EmptyLinkLabelsAreUnknownLabels)
{
    // Both "[]" and "[" are expected to yield an empty label.
    for (const std::string map : {"[]", "["}) {
        DriverHarness h(vorn::test::Open::Everything);
        const std::string out = dir.file("o.wav");
        EXPECT_EQ(h.run({"halvoran", "-y", "-i", a, "-map", map, out}), -1) << map;
        EXPECT_TRUE(h.logged("Output with label '' does not exist in any defined filter graph, or was already used "
                             "elsewhere.\n",
                             AV_LOG_FATAL))
            << map;
        EXPECT_FALSE(std::filesystem::exists(out)) << map;
    }
}
