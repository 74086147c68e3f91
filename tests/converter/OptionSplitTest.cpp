/*
 * Exercises the driver's command-line split through DriverHarness::parse. Arguments are divided
 * into a global group plus one group per input and output, each keyed by the file name that closes
 * it. The parsed options then land either in per-output fields or in the group's dictionaries.
 * Per-output fields are SpecifierLists of specifier and value, while the dictionaries are
 * codec_opts, format_opts, swr_opts and sws_dict, which pass options to library layers. Failures
 * return an error code and log a message that the tests look up with logged. Each case uses a
 * fresh harness, so nothing carries over between parses.
 */
#include "tests/converter/DriverHarness.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/error.h>
}

using vorn::test::DriverHarness;

namespace {

// Joins each entry as "specifier=value", so an entry with no stream specifier starts with "=", for
// example "=artist=A".
std::vector<std::string> specifiersOf(const driver::SpecifierList& list)
{
    std::vector<std::string> out;
    for (const auto& e : list)
        out.push_back(e.specifier + "=" + e.str);
    return out;
}

} // namespace

TEST(OptionSplit, GroupsFollowTheFileNames)
{
    DriverHarness h;
    ASSERT_EQ(h.parse({"-y", "-i", "a.flac", "-codec:a", "flac", "out.flac"}), 0);
    ASSERT_EQ(h.groups.inputs.size(), 1u);
    ASSERT_EQ(h.groups.outputs.size(), 1u);
    EXPECT_EQ(h.groups.inputs[0].file_name, "a.flac");
    // Options belong to the file that follows them; nothing stands between the start and -i here.
    EXPECT_TRUE(h.groups.inputs[0].options.empty());
    EXPECT_EQ(h.groups.outputs[0].file_name, "out.flac");
    ASSERT_EQ(h.groups.global.options.size(), 1u);
    EXPECT_EQ(h.groups.global.options[0].key, "y");
    // -y lands in the global group and sets file_overwrite in the instance's options.
    EXPECT_EQ(h.instance.state().opts.file_overwrite, 1);
    ASSERT_EQ(h.outputs.size(), 1u);
    EXPECT_EQ(specifiersOf(h.outputs[0].codec_names), (std::vector<std::string>{"a=flac"}));
}

TEST(OptionSplit, ElementAfterDoubleDashIsAFileName)
{
    DriverHarness h;
    // After "--" the next element is taken as a file name even though it starts with a dash.
    ASSERT_EQ(h.parse({"-i", "in.wav", "--", "-odd.wav"}), 0);
    ASSERT_EQ(h.groups.outputs.size(), 1u);
    EXPECT_EQ(h.groups.outputs[0].file_name, "-odd.wav");
}

TEST(OptionSplit, Failures)
{
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string message;
    };
    // The cases cover a missing value at the start and at the end, an unknown option, an input
    // option placed before an output and the reverse, and number and duration parse errors. They
    // also cover removed or unavailable options, range checks whose bounds print as doubles, and
    // -target. For -target vcd the norm cannot be derived, and that case returns plain -1 rather
    // than an AVERROR code.
    const std::vector<Case> cases = {
        {{"-y", "-i"}, AVERROR(EINVAL), "Missing argument for option 'i'.\n"},
        {{"-i", "in.wav", "out.wav", "-ar"}, AVERROR(EINVAL), "Missing argument for option 'ar'.\n"},
        {{"-i", "in.wav", "-nosuchopt", "1", "out.wav"}, AVERROR_OPTION_NOT_FOUND, "Unrecognized option 'nosuchopt'.\n"},
        {{"-map", "0:0", "-i", "in.wav", "out.wav"}, AVERROR(EINVAL),
         "Option map (set input stream mapping) cannot be applied to input file in.wav -- you are trying to "
         "apply an input option to an output file or vice versa. Move this option before the file it belongs "
         "to.\n"},
        {{"-i", "in.wav", "-ar", "44100.5", "out.wav"}, AVERROR(EINVAL), "Expected int64 for ar but found 44100.5\n"},
        {{"-i", "in.wav", "-ar", "", "out.wav"}, AVERROR(EINVAL), "Expected number for ar but found: \n"},
        {{"-i", "in.wav", "-t", "xyz", "out.wav"}, AVERROR(EINVAL), "Invalid duration specification for t: xyz\n"},
        {{"-i", "in.wav", "-sameq", "out.wav"}, AVERROR(EINVAL),
         "Option 'sameq' was removed. If you are looking for an option to preserve the quality (which is not "
         "what -sameq was for), use -qscale 0 or an equivalent quality factor option.\n"},
        {{"-vsync", "3", "-i", "in.wav", "out.wav"}, AVERROR(EINVAL),
         "The value for vsync was 3 which is not within -1.000000 - 2.000000\n"},
        {{"-timelimit", "5", "-i", "in.wav", "out.wav"}, AVERROR(EINVAL),
         "Option timelimit is not available inside the application process.\n"},
        {{"-i", "in.wav", "-target", "vcd", "out.mpg"}, -1,
         "Could not determine norm (PAL/NTSC/NTSC-Film) for target.\n"},
        {{"-i", "in.wav", "-target", "pal-laserdisc", "out.mpg"}, AVERROR(EINVAL), "Unknown target: laserdisc\n"},
        {{"-i", "in.wav", "-streamid", "1024:5", "out.wav"}, AVERROR(EINVAL),
         "The value for streamid was 1024 which is not within 0.000000 - 1023.000000\n"},
        {{"-i", "in.wav", "-channel_layout", "nolayout", "out.wav"}, AVERROR(EINVAL),
         "Unknown channel layout: nolayout\n"},
        {{"-i", "in.wav", "-srcw", "100", "out.wav"}, AVERROR(EINVAL),
         "Directly using swscale dimensions/format options is not supported, please use the -s or -pix_fmt "
         "options\n"},
    };
    for (const Case& c : cases) {
        DriverHarness h;
        // The expected message is streamed as the failure label, so a failing row shows which case
        // broke.
        EXPECT_EQ(h.parse(c.args), c.code) << c.message;
        EXPECT_TRUE(h.logged(c.message)) << c.message;
    }
}

TEST(OptionSplit, TrailingOptionsWarnAndAreNeverApplied)
{
    DriverHarness h;
    // -ar follows the last file name, so no output group takes it: a warning is logged and the
    // output's sample rate list stays empty.
    ASSERT_EQ(h.parse({"-i", "in.wav", "out.mp3", "-ar", "44100"}), 0);
    EXPECT_TRUE(h.logged("Trailing options were found on the commandline.\n", AV_LOG_WARNING));
    ASSERT_EQ(h.outputs.size(), 1u);
    EXPECT_TRUE(h.outputs[0].audio_sample_rate.empty());
}

TEST(OptionSplit, BooleanAndNumberForms)
{
    DriverHarness h;
    // -novn resets the flag that -vn set, so the last one wins and leaves 0. "44.1k" scales by the
    // SI suffix to 44100, and "1:02.5" is 62.5 s, stored as 62500000 microseconds. -ss was not
    // given, so start_time keeps its unset value INT64_MIN.
    ASSERT_EQ(h.parse({"-i", "in.wav", "-vn", "-novn", "-ar", "44.1k", "-t", "1:02.5", "-shortest", "o.wav"}), 0);
    ASSERT_EQ(h.outputs.size(), 1u);
    const auto& o = h.outputs[0];
    EXPECT_EQ(o.video_disable, 0);
    EXPECT_EQ(o.shortest, 1);
    ASSERT_EQ(o.audio_sample_rate.size(), 1u);
    EXPECT_EQ(o.audio_sample_rate[0].i, 44100);
    EXPECT_EQ(o.audio_sample_rate[0].specifier, "");
    EXPECT_EQ(o.recording_time, 62500000);
    EXPECT_EQ(o.start_time, INT64_MIN);
}

TEST(OptionSplit, AliasesWriteTheOptionsTheyStandFor)
{
    DriverHarness h;
    // Shorthand options are stored as the specified forms they stand for. -acodec becomes codec
    // "a", -af becomes filter "a", -vtag becomes tag "v" and -qscale becomes qscale "v". Bare -b
    // and -ab go into codec_opts as b:v and b:a, and the ambiguous shorthands also log a warning.
    ASSERT_EQ(h.parse({"-vsync", "drop", "-i", "in.wav", "-acodec", "copy", "-b", "300k", "-ab", "128k",
                       "-qscale", "2", "-af", "volume=2", "-vtag", "xvid", "o.wav"}),
              0);
    EXPECT_EQ(h.instance.state().opts.vsync, 255);
    const auto& o = h.outputs.at(0);
    EXPECT_EQ(specifiersOf(o.codec_names), (std::vector<std::string>{"a=copy"}));
    EXPECT_EQ(specifiersOf(o.filters), (std::vector<std::string>{"a=volume=2"}));
    EXPECT_EQ(specifiersOf(o.codec_tags), (std::vector<std::string>{"v=xvid"}));
    ASSERT_EQ(o.qscale.size(), 1u);
    EXPECT_EQ(o.qscale[0].specifier, "v");
    EXPECT_EQ(o.qscale[0].dbl, 2.0);
    const driver::Dict& codec = h.groups.outputs.at(0).codec_opts;
    EXPECT_STREQ(codec.find("b:v"), "300k");
    EXPECT_STREQ(codec.find("b:a"), "128k");
    EXPECT_TRUE(h.logged("Please use -b:a or -b:v, -b is ambiguous\n", AV_LOG_WARNING));
    EXPECT_TRUE(h.logged("Please use -q:a or -q:v, -qscale is ambiguous\n", AV_LOG_WARNING));
}

TEST(OptionSplit, VsyncWordsAndNumbers)
{
    // The vsync words match regardless of case ("VFR" gives 2), "drop" stores 255, and numeric
    // strings are taken as the number.
    const std::vector<std::pair<std::string, int>> cases = {
        {"cfr", 1}, {"VFR", 2}, {"passthrough", 0}, {"drop", 255}, {"-1", -1}, {"2", 2}};
    for (const auto& [arg, value] : cases) {
        DriverHarness h;
        ASSERT_EQ(h.parse({"-vsync", arg, "-i", "in.wav", "o.wav"}), 0) << arg;
        EXPECT_EQ(h.instance.state().opts.vsync, value) << arg;
    }
}

TEST(OptionSplit, BitrateAndMetadataForms)
{
    DriverHarness h;
    // The metadata value keeps its quotes as typed, and entries keep command-line order.
    // -id3v2_version is a muxer option, so it lands in format_opts, while -b:a goes to codec_opts.
    ASSERT_EQ(h.parse({"-y", "-i", "t.wav", "-i", "art.png", "-c:v", "copy", "-id3v2_version", "3", "-metadata:s:v", "title=\"Album cover\"", "-metadata",
                       "artist=A", "-codec:a", "libmp3lame", "-b:a", "320k", "out.mp3"}),
              0);
    const auto& o = h.outputs.at(0);
    EXPECT_EQ(specifiersOf(o.metadata), (std::vector<std::string>{"s:v=title=\"Album cover\"", "=artist=A"}));
    EXPECT_EQ(specifiersOf(o.codec_names), (std::vector<std::string>{"v=copy", "a=libmp3lame"}));
    const auto& group = h.groups.outputs.at(0);
    EXPECT_STREQ(group.codec_opts.find("b:a"), "320k");
    EXPECT_STREQ(group.format_opts.find("id3v2_version"), "3");
}

TEST(OptionSplit, LibraryOptionsAreRoutedToTheirLayer)
{
    DriverHarness h;
    // Each library option reaches only the layer that defines it: encoder options go to
    // codec_opts, muxer ones to format_opts, and the resampler's dither_method to swr_opts.
    ASSERT_EQ(h.parse({"-y", "-i", "in.wav", "-compression_level", "12", "-cutoff", "20000", "-id3v2_version",
                       "3", "-write_id3v2", "1", "-flags", "+bitexact", "-fflags", "+bitexact", "-dither_method", "triangular", "o.flac"}),
              0);
    const auto& g = h.groups.outputs.at(0);
    EXPECT_STREQ(g.codec_opts.find("compression_level"), "12");
    EXPECT_STREQ(g.codec_opts.find("cutoff"), "20000");
    EXPECT_STREQ(g.format_opts.find("id3v2_version"), "3");
    EXPECT_STREQ(g.format_opts.find("write_id3v2"), "1");
    EXPECT_EQ(g.codec_opts.find("id3v2_version"), nullptr);
    EXPECT_STREQ(g.swr_opts.find("dither_method"), "triangular");
    // -flags goes to the codec layer only, so sws_dict keeps its own "bicubic" default and
    // format_opts has no "flags".
    EXPECT_STREQ(g.sws_dict.find("flags"), "bicubic");
    EXPECT_STREQ(g.codec_opts.find("flags"), "+bitexact");
    EXPECT_STREQ(g.format_opts.find("fflags"), "+bitexact");
    EXPECT_EQ(g.format_opts.find("flags"), nullptr);
    // Every option here follows the input's file name, so the input group's codec dictionary stays
    // empty.
    EXPECT_TRUE(h.inputs.at(0).group->codec_opts.empty());
}

TEST(OptionSplit, EveryShapeOfTheSystemParses)
{
    // Command lines shaped like the ones the converter builds for each kind of conversion, from
    // copying cover art to cutting with -ss and -t.
    const std::vector<std::vector<std::string>> shapes = {
        {"-y", "-i", "s.dsf", "art.png"},
        {"-y", "-i", "s.dsf", "-vn", "-codec:a", "pcm_s16le", "-ar", "48000", "-filter", "volume=6.0dB", "t.wav"},
        {"-y", "-i", "t.wav", "-i", "art.png", "-c:v", "copy", "-map", "0:0", "-map", "1:0", "-id3v2_version", "3",
         "-metadata:s:v", "title=\"Album cover\"", "-metadata:s:v", "comment=\"Cover (front)\"", "-codec:a",
         "libmp3lame", "-b:a", "320k", "o.mp3"},
        {"-y", "-i", "s.flac", "-codec:a", "libmp3lame", "-b:a", "128k", "o.mp3"},
        {"-y", "-i", "s.flac", "-vn", "-codec:a", "aac", "-ar", "48000", "-b:a", "256k", "-cutoff", "20000", "o.m4a"},
        {"-y", "-i", "s.wav", "-codec:a", "flac", "-compression_level", "4", "-sample_fmt", "s32", "-ar", "96000",
         "o.flac"},
        {"-y", "-i", "s.flac", "-vn", "-codec:a", "alac", "-ar", "44100", "o.m4a"},
        {"-y", "-i", "s.flac", "-vn", "-codec:a", "wavpack", "-ar", "44100", "o.wv"},
        {"-y", "-i", "s.flac", "-vn", "-codec:a", "pcm_s32le", "-ar", "192000", "o.wav"},
        {"-y", "-i", "img.flac", "-ss", "30.000000", "-t", "10.500000", "-metadata", "artist=A", "-metadata", "title=T",
         "-metadata", "album=B", "-metadata", "track=01", "-codec:a", "flac", "-compression_level", "0",
         "-sample_fmt", "s16", "-ar", "44100", "o.flac"},
        {"-y", "-i", "in.mp3", "-i", "a.jpg", "-map", "0:0", "-map", "1:0", "-metadata", "title=T", "-c", "copy",
         "-id3v2_version", "3", "-write_id3v2", "1", "o.mp3"},
        {"-y", "-i", "in.mp3", "-q", "1", "-map", "a", "-metadata", "title=T", "-c", "copy", "-id3v2_version", "3",
         "-write_id3v2", "1", "o.mp3"},
        {"-y", "-i", "in.m4a", "-vn", "-c:a", "copy", "-metadata", "title=T", "-id3v2_version", "3", "-write_id3v2",
         "1", "o.m4a"},
    };
    for (const auto& shape : shapes) {
        // -map needs opened inputs; its own cases are in the map tests.
        std::vector<std::string> args;
        // On "-map" the extra increment also skips its argument, so both are dropped from args.
        for (size_t i = 0; i < shape.size(); i++) {
            if (shape[i] == "-map") {
                ++i;
                continue;
            }
            args.push_back(shape[i]);
        }
        DriverHarness h;
        // The last argument is the output name, used as the label for each check.
        EXPECT_EQ(h.parse(args), 0) << args.back();
        EXPECT_EQ(h.outputs.size(), 1u) << args.back();
        // Every option in each shape must precede its output file, or the trailing-options warning
        // appears.
        EXPECT_FALSE(h.logged("Trailing options were found on the commandline.\n")) << args.back();
    }
}

TEST(OptionSplit, CueSplitTimesAreOutputOptions)
{
    DriverHarness h;
    // -ss and -t follow -i, so they cut the output; the input's start_time stays INT64_MIN.
    // "30.000000" becomes 30000000 microseconds.
    ASSERT_EQ(h.parse({"-y", "-i", "img.flac", "-ss", "30.000000", "-t", "10.500000", "o.flac"}), 0);
    EXPECT_EQ(h.inputs.at(0).start_time, INT64_MIN);
    EXPECT_EQ(h.outputs.at(0).start_time, 30000000);
    EXPECT_EQ(h.outputs.at(0).recording_time, 10500000);
}

TEST(OptionSplit, FileHandlersWriteTheirGroup)
{
    DriverHarness h;
    // -channel_layout:a stereo yields 2 channels for the audio specifier and the layout mask 3 in
    // codec_opts. -timecode becomes "g" metadata plus the gop_timecode codec option. -streamid 1:7
    // grows streamid_map to index 1 and stores 7 there, leaving index 0 at 0.
    ASSERT_EQ(h.parse({"-i", "in.wav", "-channel_layout:a", "stereo", "-profile", "main", "-timecode", "01:00:00:00",
                       "-streamid", "1:7", "o.wav"}),
              0);
    const auto& o = h.outputs.at(0);
    ASSERT_EQ(o.audio_channels.size(), 1u);
    EXPECT_EQ(o.audio_channels[0].specifier, "a");
    EXPECT_EQ(o.audio_channels[0].i, 2);
    EXPECT_EQ(o.streamid_map, (std::vector<int>{0, 7}));
    EXPECT_EQ(specifiersOf(o.metadata), (std::vector<std::string>{"g=timecode=01:00:00:00"}));
    const auto& g = h.groups.outputs.at(0);
    EXPECT_STREQ(g.codec_opts.find("channel_layout:a"), "3");
    // -profile without a specifier is written as profile:v and logs an ambiguity warning.
    EXPECT_STREQ(g.codec_opts.find("profile:v"), "main");
    EXPECT_STREQ(g.codec_opts.find("gop_timecode"), "01:00:00:00");
    EXPECT_TRUE(h.logged("Please use -profile:a or -profile:v, -profile is ambiguous\n", AV_LOG_WARNING));
}
