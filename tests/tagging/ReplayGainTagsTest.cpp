/*
 * Tests ReplayGain tag handling in Vorbis comment blocks. It covers storing each tag set and
 * reading a gain and peak, with fallback between album and title values. It also checks the scale
 * factor derived from a gain and peak, and storing tags into a FLAC file that has no comment
 * block. The comments helper flattens a block to one line per entry, so the tests compare the
 * exact order and text. The file test uses the command-line tool runner to strip and then list the
 * comment block.
 */
#include "tagging/flac_tool/ReplayGainTags.h"

#include "tests/support/FlacFixture.h"
#include "tests/support/TempDir.h"
#include "tests/tagging/FlacToolRun.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vorn::flac_tool;
using namespace vorn::test;

namespace {

std::string comments(const FLAC__StreamMetadata* block)
{
    std::string all;
    const FLAC__StreamMetadata_VorbisComment& vc = block->data.vorbis_comment;
    for (FLAC__uint32 i = 0; i < vc.num_comments; ++i)
        all += std::string(reinterpret_cast<const char*>(vc.comments[i].entry), vc.comments[i].length) + "\n";
    return all;
}

TEST(ReplayGainTags, EachSetReplacesOnlyItsOwnTags)
{
    const FlacBlock block = flacVorbisComment({"TITLE=x", "REPLAYGAIN_TRACK_GAIN=+1.00 dB", "replaygain_track_gain=2",
                                               "REPLAYGAIN_ALBUM_GAIN=-3.00 dB"});
    // Both track-gain entries go, whatever their case, while the album gain stays; the new pair is
    // appended with two decimals for the gain (-7.126 → -7.13) and eight for the peak.
    ASSERT_TRUE(store_replay_gain_tags(block.get(), ReplayGainTagSet::Title, -7.126, 0.5));
    EXPECT_EQ(comments(block.get()), "TITLE=x\nREPLAYGAIN_ALBUM_GAIN=-3.00 dB\n"
                                     "REPLAYGAIN_TRACK_GAIN=-7.13 dB\nREPLAYGAIN_TRACK_PEAK=0.50000000\n");
    ASSERT_TRUE(store_replay_gain_tags(block.get(), ReplayGainTagSet::Album, 2.5, 1.0));
    // The reference set ignores the values passed and writes 89.0 dB.
    ASSERT_TRUE(store_replay_gain_tags(block.get(), ReplayGainTagSet::Reference, 99, 99));
    EXPECT_EQ(comments(block.get()), "TITLE=x\nREPLAYGAIN_TRACK_GAIN=-7.13 dB\nREPLAYGAIN_TRACK_PEAK=0.50000000\n"
                                     "REPLAYGAIN_ALBUM_GAIN=+2.50 dB\nREPLAYGAIN_ALBUM_PEAK=1.00000000\n"
                                     "REPLAYGAIN_REFERENCE_LOUDNESS=89.0 dB\n");
}

TEST(ReplayGainTags, ReadingFallsBackToTheOtherKind)
{
    struct Case {
        const char* name;
        std::vector<std::string> tags;
        bool album;
        std::optional<ReplayGainReading> expected;
    } const cases[] = {
        {"album asked", {"REPLAYGAIN_ALBUM_GAIN=+2.50 dB", "REPLAYGAIN_ALBUM_PEAK=0.25", "REPLAYGAIN_TRACK_GAIN=-1 dB",
                         "REPLAYGAIN_TRACK_PEAK=0.5", "REPLAYGAIN_REFERENCE_LOUDNESS=83.0 dB"},
         true, ReplayGainReading{83.0, 2.5, 0.25}},
        {"title asked", {"REPLAYGAIN_ALBUM_GAIN=+2.50 dB", "REPLAYGAIN_ALBUM_PEAK=0.25", "replaygain_track_gain=-1 dB",
                         "REPLAYGAIN_TRACK_PEAK=0.5"},
         false, ReplayGainReading{89.0, -1.0, 0.5}},
        {"album without peak", {"REPLAYGAIN_ALBUM_GAIN=+2.50 dB", "REPLAYGAIN_TRACK_GAIN=-1 dB", "REPLAYGAIN_TRACK_PEAK=0.5"},
         true, ReplayGainReading{89.0, -1.0, 0.5}},
        {"title missing", {"REPLAYGAIN_ALBUM_GAIN=-0.5 dB", "REPLAYGAIN_ALBUM_PEAK=1"}, false,
         ReplayGainReading{89.0, -0.5, 1.0}},
        {"malformed", {"REPLAYGAIN_TRACK_GAIN=loud", "REPLAYGAIN_TRACK_PEAK=0.5"}, false, std::nullopt},
        {"none", {"TITLE=x"}, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FlacBlock block = flacVorbisComment(c.tags);
        // A missing reference loudness reads as 89.0. An album request without an album peak falls
        // back to the title pair, and a title request without title tags falls back to the album
        // pair. A gain that cannot be parsed, with nothing to fall back on, gives no reading.
        const std::optional<ReplayGainReading> read = read_replay_gain(block.get(), c.album);
        ASSERT_EQ(read.has_value(), c.expected.has_value());
        if (!read)
            continue;
        EXPECT_DOUBLE_EQ(read->reference, c.expected->reference);
        EXPECT_DOUBLE_EQ(read->gain, c.expected->gain);
        EXPECT_DOUBLE_EQ(read->peak, c.expected->peak);
    }
}

TEST(ReplayGainTags, ScaleFactor)
{
    // The factor is 10^((first + second)/20): -20 dB gives 0.1, and -26 + 6 gives 0.1 too.
    EXPECT_NEAR(replay_gain_scale_factor(-20.0, 0.0, 1.0, false), 0.1, 1e-12);
    EXPECT_NEAR(replay_gain_scale_factor(-26.0, 6.0, 1.0, true), 0.1, 1e-12);
    // +6 dB on a peak of 0.8 would clip: limited to 1 / 0.8 when asked.
    EXPECT_NEAR(replay_gain_scale_factor(6.0, 0.0, 0.8, false), std::pow(10.0, 0.3), 1e-12);
    // 10^0.3 ≈ 1.995 times a peak of 0.8 exceeds 1, so with limiting asked the factor becomes
    // 1/0.8 = 1.25.
    EXPECT_DOUBLE_EQ(replay_gain_scale_factor(6.0, 0.0, 0.8, true), 1.25);
    // With -6 dB the peak stays below full scale, so limiting leaves the factor unchanged.
    EXPECT_NEAR(replay_gain_scale_factor(-6.0, 0.0, 0.8, true), std::pow(10.0, -0.3), 1e-12);
}

TEST(ReplayGainTags, StoringIntoAFileMakesTheCommentBlock)
{
    TempDir dir;
    const std::string file = dir.file("bare.flac");
    writeFlac(file, FlacAudio{});
    // Removing the comment block without leaving padding ensures the file really lacks one before
    // storing.
    ASSERT_EQ(runTool({"--remove", "--block-type=VORBIS_COMMENT", "--dont-use-padding", file}).rc, 0);
    // An empty string means success; a non-empty one is an error, as for the missing file below.
    EXPECT_EQ(store_replay_gain_file(file, {{ReplayGainTagSet::Title, 1.5, 0.75}}, false), "");
    const ToolResult r = runTool({"--list", "--block-type=VORBIS_COMMENT", file});
    EXPECT_NE(r.out.find("vendor string: reference HALVORAN 20141125"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("comment[0]: REPLAYGAIN_TRACK_GAIN=+1.50 dB\n    comment[1]: REPLAYGAIN_TRACK_PEAK=0.75000000"),
              std::string::npos)
        << r.out;
    EXPECT_NE(store_replay_gain_file(dir.file("missing.flac"), {{ReplayGainTagSet::Reference}}, false), "");
}

} // namespace
