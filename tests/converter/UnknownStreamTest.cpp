/*
 * Writes a short AVI with PCM audio and a second stream of five data packets, then maps only that
 * second stream into a framecrc listing. Each case pairs global and output options with the run
 * result, the logged message and its level, and the number of packet lines, or no output file at
 * all. packetLines counts the listing's lines other than its '#' headers.
 */
#include "tests/converter/DriverHarness.h"
#include "tests/support/AvFixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/WavFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace {

// Packet lines of a frame checksum listing.
int packetLines(const std::string& path)
{
    std::istringstream text(vorn::test::readFile(path));
    int lines = 0;
    for (std::string line; std::getline(text, line);)
        lines += !line.empty() && line[0] != '#';
    return lines;
}

// An AVI input whose second stream is of unknown type: mapped, it is copied only with
// -copy_unknown, left out with -ignore_unknown, and fails the run otherwise.
TEST(UnknownStream, IsCopiedOnlyWhenAsked)
{
    vorn::test::TempDir dir;
    vorn::test::AvSpec spec;
    spec.format = "avi";
    spec.codec = "pcm_s16le";
    spec.pcm.frames = 4410;
    // Five data packets, so a successful copy lists exactly five packet lines.
    spec.dataPackets = 5;
    const std::string in = dir.file("in.avi");
    vorn::test::writeAvFile(in, spec);

    const std::string cannot = "Cannot map stream #0:1 - unsupported type.\n";
    struct Case {
        std::vector<std::string> global, output;
        int result;
        std::string message;
        int level;
        int packets; // listed packets; -1: no output
    };
    // With -copy_unknown but no -c copy, the stream would need an encoder, so the run fails. With
    // -ignore_unknown, the mapping error is only a warning, yet the run still fails. With neither
    // option, the same error is fatal.
    const std::vector<Case> cases = {
        {{"-copy_unknown"}, {"-c", "copy"}, 0, "", 0, 5},
        {{"-copy_unknown"}, {}, -1, "Unknown stream encoding not supported yet (only streamcopy)\n", AV_LOG_FATAL, -1},
        {{"-ignore_unknown"}, {"-c", "copy"}, -1, cannot, AV_LOG_WARNING, -1},
        {{}, {"-c", "copy"}, -1, cannot, AV_LOG_FATAL, -1},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string out = dir.file("list" + std::to_string(n++) + ".txt");
        SCOPED_TRACE(out);
        vorn::test::DriverHarness h(vorn::test::Open::Everything);
        std::vector<std::string> args = {"halvoran", "-y"};
        args.insert(args.end(), c.global.begin(), c.global.end());
        args.insert(args.end(), {"-i", in, "-map", "0:1"});
        args.insert(args.end(), c.output.begin(), c.output.end());
        args.insert(args.end(), {"-f", "framecrc", out});
        // The run result is checked even when a failure is expected, so a case that wrongly
        // succeeds is caught.
        EXPECT_EQ(h.run(args), c.result);
        if (!c.message.empty()) {
            EXPECT_TRUE(h.logged(c.message, c.level)) << c.message;
        }
        if (c.packets >= 0) {
            EXPECT_EQ(packetLines(out), c.packets);
        } else {
            // A failed run must leave no listing file behind.
            EXPECT_FALSE(std::filesystem::exists(out));
        }
    }
}

} // namespace
