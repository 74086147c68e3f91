/*
 * Drives the converter's entry points through DriverHarness and the numbered exported encoder
 * functions, checking the argument echo, which messages reach the hook or the library log, the
 * refusal of some inputs, each slot's stop flag and the option table's row order. Most tests build
 * a fresh harness, so each has its own instance, messages and echo. The slot tests instead use the
 * shared work slots, which the exported functions reach by number.
 */
#include "Converter/driver/DriverEntries.h"
#include "Converter/driver/DriverInstance.h"
#include "tests/converter/DriverHarness.h"
#include "tests/support/TempDir.h"
#include "tests/support/WavFixture.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/log.h>
}

using vorn::test::DriverHarness;
using vorn::test::TempDir;

namespace {

// Builds a C-style argument vector of pointers into the buffers of args' own strings, so args must
// outlive the result and must not be changed while the pointers are in use.
std::vector<char*> argvOf(std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    return argv;
}

} // namespace

TEST(DriverEntry, ProgramNameAloneEchoesAndPrintsUsage)
{
    DriverHarness h;
    // With only the program name, the run echoes, logs the usage lines and returns -1.
    EXPECT_EQ(h.run({"halvoran"}, nullptr, 7), -1);
    const std::string& out = h.echo;
    // The echo is framed by two lines of 67 asterisks, with argc and each arg[i] between them.
    const std::string stars(67, '*');
    EXPECT_EQ(out, stars + "\nargc=1\narg[0]=halvoran\n" + stars + "\n");
    EXPECT_TRUE(h.logged("Hyper fast Audio and Video encoder\n", AV_LOG_INFO));
    EXPECT_TRUE(h.logged("usage: hvplay [options] [[infile options] -i infile]... {[outfile options] outfile}...\n",
                         AV_LOG_INFO));
    EXPECT_TRUE(h.logged("Use -h to get full help or, even better, run 'man hvplay'\n", AV_LOG_WARNING));
}

// Arguments carry tag texts and names from files: the echo writes their control characters as
// the log does, so that none reaches a terminal or breaks the listing into more lines.
TEST(DriverEntry, EchoEscapesControlCharactersAsTheLogDoes)
{
    DriverHarness h;
    // The title value holds an escape sequence, a bell, a newline and the bytes C2 9B. The run
    // fails with -1 because no output is given, but the echo is written first.
    EXPECT_EQ(h.run({"halvoran", "-metadata", "title=a\x1b]0;owned\x07" "b\nc\xc2\x9b" "d", "-i", "in.wav"}), -1);
    // Each such byte appears as \x followed by its hex value, for example the newline as \x0a,
    // while the printable text around them stays as written.
    EXPECT_NE(h.echo.find("arg[2]=title=a\\x1b]0;owned\\x07b\\x0ac\\xc2\\x9bd\n"), std::string::npos) << h.echo;
    // No raw escape byte may be left anywhere in the echo.
    EXPECT_EQ(h.echo.find('\x1b'), std::string::npos);
}

// An input that would have the libraries listen on a port of every interface for any sender is
// refused before a socket is made; a multicast group is read.
TEST(DriverEntry, AUdpOrRtpInputThatWouldListenForAnyoneIsRefused)
{
    TempDir dir;
    // Open::Everything has the real openers run, so the refusal is not an effect of the harness
    // skipping them. Each address must make the run return -1 with an error naming it.
    for (const std::string address : {"udp://0.0.0.0:5004", "rtp://@:5006"}) {
        DriverHarness h(vorn::test::Open::Everything);
        EXPECT_EQ(h.run({"halvoran", "-y", "-i", address, dir.file("o.wav")}), -1) << address;
        EXPECT_TRUE(h.logged(address + ": refused: reading it would listen for any sender on every interface\n",
                             AV_LOG_ERROR)) << address;
    }
}

TEST(DriverEntry, EchoShowsTheVectorAsReceivedAndSilentModeDropsMessages)
{
    DriverHarness h;
    // -d turns on silent logging, yet the echo still lists all four arguments exactly as passed.
    EXPECT_EQ(h.run({"halvoran", "-d", "-i", "in.wav"}), -1);
    const std::string& out = h.echo;
    EXPECT_NE(out.find("argc=4\narg[0]=halvoran\narg[1]=-d\narg[2]=-i\narg[3]=in.wav\n"), std::string::npos);
    // the messages still reach the hook; the FFmpeg log gets none of them
    EXPECT_TRUE(h.logged("At least one output file must be specified\n", AV_LOG_FATAL));
    // The silent flag stays set on the instance's state after the run has returned.
    EXPECT_TRUE(h.instance.state().silent_log);
}

TEST(DriverEntry, ASilentRunInProcessSendsNothingThroughTheLibraryLog)
{
    TempDir dir;
    const std::string in = dir.file("in.wav");
    vorn::test::writeWav(in, 44100, 2, 0.5);
    // Index 0 keeps the stderr of the normal run and index 1 that of the run with -d.
    std::string logged[2];
    for (int silent = 0; silent < 2; silent++) {
        DriverHarness h(vorn::test::Open::Everything);
        // The verbose level makes the normal run print its stream mapping, so an empty capture
        // from the silent run shows suppression and not merely a quiet level.
        av_log_set_level(AV_LOG_VERBOSE);
        std::vector<std::string> args = {"halvoran", "-y", "-i", in, "-c:a", "flac", dir.file("o.flac")};
        if (silent)
            args.insert(args.begin() + 1, "-d");
        testing::internal::CaptureStderr();
        EXPECT_EQ(h.run(args), 0);
        logged[silent] = testing::internal::GetCapturedStderr();
        // The library log level is global, so it is put back to quiet before the next iteration or
        // test.
        av_log_set_level(AV_LOG_QUIET);
    }
    EXPECT_NE(logged[0].find("Stream mapping:"), std::string::npos); // the library log is captured
    EXPECT_EQ(logged[1], "");
}

TEST(DriverEntry, InputsWithoutOutputFail)
{
    DriverHarness h;
    EXPECT_EQ(h.run({"halvoran", "-y", "-i", "in.wav"}), -1);
    EXPECT_TRUE(h.logged("At least one output file must be specified\n", AV_LOG_FATAL));
}

TEST(DriverEntry, CancelAndResetHooksReachTheirInstanceOnly)
{
    // Cancelling slot 2 sets only that slot's stop flag to 1, and slot 1 stays at 0.
    av_2_encoder_cancel();
    EXPECT_EQ(driver::DriverInstance::workSlot(2).state().stop_flag.load(), 1);
    EXPECT_EQ(driver::DriverInstance::workSlot(1).state().stop_flag.load(), 0);
    av_2_encoder_reset_cancel();
    EXPECT_EQ(driver::DriverInstance::workSlot(2).state().stop_flag.load(), 0);

    // a run clears a stop request at its end
    av_4_encoder_cancel();
    // A run with only the program name ends early with -1, and even that path must leave slot 4's
    // flag cleared.
    std::vector<std::string> args = {"halvoran"};
    std::vector<char*> argv = argvOf(args);
    av_log_set_level(AV_LOG_QUIET);
    // Capturing stdout keeps the echo and usage text out of the test's output.
    testing::internal::CaptureStdout();
    const int ret = av_4_encoder_main(1, static_cast<int>(argv.size()), argv.data(), nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(ret, -1);
    EXPECT_EQ(driver::DriverInstance::workSlot(4).state().stop_flag.load(), 0);
}

TEST(DriverEntry, StopFlagInterruptsOpeningAnInput)
{
    TempDir dir;
    const std::string wav = dir.file("in.wav");
    vorn::test::writeWav(wav, 44100, 2, 0.2);

    // Open::Inputs runs the real input opener but not the output one, so it does not matter that
    // o.wav is never created.
    DriverHarness open(vorn::test::Open::Inputs);
    EXPECT_EQ(open.parse({"-i", wav, "o.wav"}), 0);

    DriverHarness cancelled(vorn::test::Open::Inputs);
    // Cancelling before parsing leaves the stop flag set, so opening the input is interrupted.
    // Parse then returns a negative value and logs the input-open error.
    cancelled.instance.cancel();
    EXPECT_LT(cancelled.parse({"-i", wav, "o.wav"}), 0);
    EXPECT_TRUE(cancelled.logged("Error opening input file " + wav + ".\n", AV_LOG_ERROR));
}

TEST(DriverEntry, InputsFromPathsReadLocalFilesOnly)
{
    TempDir dir;
    const std::string wav = dir.file("in.wav");
    vorn::test::writeWav(wav, 8000, 1, 0.1);
    struct Case {
        std::string input;
        bool opens;
    };
    // "scheme://" alone does not make a stream address: only the player's stream schemes do,
    // and they get the player's stream protocols.
    const std::vector<Case> cases = {
        {"subfile,,start,0,end,0,,:" + wav, false},
        {"concat:" + wav, false},
        {"concat:/" + wav, false},
        {"file:" + wav, true},
        {"file://" + wav, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        DriverHarness h(vorn::test::Open::Inputs);
        // A case counts as opened only when the parse returns exactly 0.
        EXPECT_EQ(h.parse({"-i", c.input, "o.wav"}) == 0, c.opens);
    }
}

TEST(DriverEntry, OptionTableHasItsRowsInOrder)
{
    // The names are compared as one ordered list, so a row that is added, removed or moved
    // anywhere fails the test.
    const std::vector<std::string> names = {
        "f", "y", "n", "ignore_unknown", "copy_unknown", "c", "codec", "pre", "map", "map_channel", "map_metadata",
        "map_chapters", "t", "to", "fs", "ss", "sseof", "seek_timestamp", "accurate_seek", "itsoffset", "itsscale",
        "timestamp", "metadata", "dframes", "benchmark", "benchmark_all", "progress", "stdin", "timelimit", "dump",
        "hex", "re", "target", "vsync", "frame_drop_threshold", "async", "adrift_threshold", "copyts",
        "start_at_zero", "copytb", "shortest", "apad", "dts_delta_threshold", "dts_error_threshold", "xerror",
        "copyinkf", "copypriorss", "frames", "tag", "q", "qscale", "profile", "filter", "filter_script",
        "reinit_filter", "filter_complex", "lavfi", "filter_complex_script", "stats", "attach", "dump_attachment",
        "av_3_debug_ts", "max_error_rate", "discard", "disposition", "thread_queue_size", "vframes", "r", "s",
        "aspect", "pix_fmt", "bits_per_raw_sample", "intra", "vn", "rc_override", "vcodec", "sameq", "same_quant",
        "timecode", "pass", "passlogfile", "deinterlace", "psnr", "vstats", "vstats_file", "vf", "intra_matrix",
        "inter_matrix", "chroma_intra_matrix", "top", "vtag", "qphist", "force_fps", "streamid",
        "force_key_frames", "ab", "b", "hwaccel", "hwaccel_device", "autorotate", "aframes", "aq", "ar", "ac", "an",
        "acodec", "atag", "vol", "sample_fmt", "channel_layout", "af", "guess_layout_max", "sn", "scodec", "stag",
        "fix_sub_duration", "canvas_size", "vc", "tvstd", "isync", "muxdelay", "muxpreload", "override_ffserver",
        "sdp_file", "bsf", "absf", "vbsf", "apre", "vpre", "spre", "fpre", "dcodec", "dn"};
    // Slot 3's table carries the slot number in the name of its debug-timestamp row.
    const auto& table = driver::DriverInstance::workSlot(3).optionTable();
    std::vector<std::string> actual;
    for (const auto& def : table) {
        actual.push_back(def.name);
        // a row has a value place or a handler, never both; per-file rows name their side
        EXPECT_NE(def.place == nullptr, def.handler == nullptr) << def.name;
        // hasValue must agree with having a value place, so a row with only a handler reports no
        // value.
        EXPECT_EQ(def.hasValue(), def.place != nullptr) << def.name;
        if (def.flags & driver::PerFile) {
            EXPECT_TRUE(def.flags & (driver::ForInput | driver::ForOutput)) << def.name;
        }
    }
    EXPECT_EQ(actual, names);
    // Row 61 is the debug-timestamp row, whose name differs per instance: av_3_debug_ts in slot 3
    // and meta_debug_ts in the metadata instance.
    EXPECT_EQ(driver::DriverInstance::metadataInstance().optionTable()[61].name, "meta_debug_ts");
}
