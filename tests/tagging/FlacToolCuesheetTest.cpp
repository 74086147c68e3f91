/*
 * Runs the tool on FLAC files written for each test, to import, export and reject cue sheets. The
 * fixture writes FLAC audio of a chosen rate, length and bit depth, plus cue text, into one
 * TempDir. Each test then runs the tool and compares its exit code, output and error text. Failed
 * imports are checked to leave the FLAC bytes unchanged.
 */
#include "tests/support/FlacFixture.h"
#include "tests/support/TempDir.h"
#include "tests/tagging/FlacToolRun.h"

#include <gtest/gtest.h>

using namespace vorn::test;

namespace {

class FlacToolCuesheet : public ::testing::Test {
protected:
    // Writes a FLAC file with the given sample rate, total samples and bits per sample (16 by
    // default) and returns its path.
    std::string flac(const std::string& name, unsigned rate, uint64_t samples, unsigned bits = 16)
    {
        FlacAudio audio;
        audio.sampleRate = rate;
        audio.totalSamples = samples;
        audio.bitsPerSample = bits;
        const std::string file = dir.file(name);
        writeFlac(file, audio);
        return file;
    }
    std::string sheet(const std::string& name, const std::string& text)
    {
        writeFile(dir.path() / name, text);
        return dir.file(name);
    }
    // Owns the directory that flac() and sheet() write into.
    TempDir dir;
};

TEST_F(FlacToolCuesheet, CdRoundTrip)
{
    // 220500 samples at 44100 Hz is 5 seconds, and 16 bits at 44.1 kHz is treated as CD audio.
    const std::string file = flac("cd.flac", 44100, 220500);
    const std::string cue = sheet("cd.cue", "CATALOG 1234567890123\n"
                                            "FILE \"x.wav\" WAVE\n"
                                            "  TRACK 01 AUDIO\n"
                                            "    ISRC AB-CDE-12-34567\n"
                                            "    INDEX 01 00:00:00\n"
                                            "  track 02 audio\n"
                                            "    FLAGS PRE DCP\n"
                                            "    INDEX 00 00:02:00\n"
                                            "    INDEX 01 00:02:37\n");
    ToolResult r = runTool({"--import-cuesheet-from=" + cue, file});
    ASSERT_EQ(r.rc, 0) << r.err;
    // Export normalises the sheet in several ways. Hyphens leave the ISRC, lower-case keywords
    // come back upper-case, and FLAGS keeps PRE but drops DCP. FILE names the FLAC file. REM lines
    // give a lead-in of 88200 samples (2 seconds) and lead-out track 170 at the total of 220500.
    const std::string expected = "CATALOG 1234567890123\n"
                                 "FILE \"" + file + "\" FLAC\n"
                                 "  TRACK 01 AUDIO\n"
                                 "    ISRC ABCDE1234567\n"
                                 "    INDEX 01 00:00:00\n"
                                 "  TRACK 02 AUDIO\n"
                                 "    FLAGS PRE\n"
                                 "    INDEX 00 00:02:00\n"
                                 "    INDEX 01 00:02:37\n"
                                 "REM FLAC__lead-in 88200\n"
                                 "REM FLAC__lead-out 170 220500\n";
    r = runTool({"--export-cuesheet-to=-", file});
    EXPECT_EQ(r.out, expected);

    // The index points became seek points, filled with the frames that hold them.
    r = runTool({"--list", "--block-type=SEEKTABLE", file});
    // INDEX 00 at 00:02:00 is sample 88200, and INDEX 01 at 00:02:37 is 88200 + 37 × 588 = 109956.
    // The expected points 86016 and 106496 lie before these, at the first sample of the frames
    // holding them.
    EXPECT_NE(r.out.find("point 0: sample_number=0,"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("point 1: sample_number=86016,"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("point 2: sample_number=106496,"), std::string::npos) << r.out;

    // What was exported imports again to the same sheet.
    const std::string exported = dir.file("exported.cue");
    ASSERT_EQ(runTool({"--export-cuesheet-to=" + exported, file}).rc, 0);
    const std::string copy = flac("copy.flac", 44100, 220500);
    // --no-cued-seekpoints imports the exported sheet without seek points, so the listing below is
    // empty.
    ASSERT_EQ(runTool({"--no-cued-seekpoints", "--import-cuesheet-from=" + exported, copy}).rc, 0);
    r = runTool({"--export-cuesheet-to=-", copy});
    // Only the FILE line differs, so the expected text is reused from the closing quote of its
    // name onward.
    EXPECT_EQ(r.out, "CATALOG 1234567890123\nFILE \"" + copy + expected.substr(expected.find("\" FLAC\n")));
    EXPECT_EQ(runTool({"--list", "--block-type=SEEKTABLE", copy}).out, "");

    // A second import into the same file is refused with exit code 1.
    r = runTool({"--import-cuesheet-from=" + cue, file});
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.err, file + ": ERROR: FLAC file already has CUESHEET block\n");
}

TEST_F(FlacToolCuesheet, SheetAt48kHz)
{
    const std::string file = flac("hd.flac", 48000, 96000, 24);
    // At 48 kHz with 24 bits, offsets come back in samples: 00:01:00 is one second, 48000, and
    // 00:01.5 is 1.5 seconds, 72000. One-digit numbers are padded, MODE1/2352 comes back as DATA
    // and the lead-in is 0.
    const std::string cue = sheet("hd.cue", "REM a comment\n"
                                            "TRACK 1 AUDIO\n"
                                            "INDEX 1 0\n"
                                            "TRACK 2 MODE1/2352\n"
                                            "INDEX 1 00:01:00\n"
                                            "INDEX 2 00:01.5\n"
                                            "REM FLAC__lead-out 255 96000\n");
    ToolResult r = runTool({"--import-cuesheet-from=" + cue, file});
    ASSERT_EQ(r.rc, 0) << r.err;
    r = runTool({"--export-cuesheet-to=-", file});
    EXPECT_EQ(r.out, "FILE \"" + file + "\" FLAC\n"
                     "  TRACK 01 AUDIO\n"
                     "    INDEX 01 0\n"
                     "  TRACK 02 DATA\n"
                     "    INDEX 01 48000\n"
                     "    INDEX 02 72000\n"
                     "REM FLAC__lead-in 0\n"
                     "REM FLAC__lead-out 255 96000\n");
}

TEST_F(FlacToolCuesheet, ParseErrors)
{
    const std::string cd = flac("cd.flac", 44100, 220500);
    // 32000 Hz is not a multiple of 75, so the hd rows reject MM:SS:FF offsets while the cd rows
    // require them.
    const std::string hd = flac("hd.flac", 32000, 64000);
    // A row gives the FLAC file to import into, the sheet text, and the line and message the error
    // must name.
    struct Case {
        const std::string& file;
        std::string text;
        unsigned line;
        const char* message;
    } const cases[] = {
        {cd, "TRACK 01 AUDIO\nTRACK 02 AUDIO\n", 2, "previous TRACK must specify at least one INDEX"},
        {cd, "TRACK 01 AUDIO\nINDEX 00 00:00:00\nTRACK 02 AUDIO\n", 3, "previous TRACK must specify at least one INDEX 01"},
        {cd, "INDEX 01 00:00:00\n", 1, "found INDEX before any TRACK"},
        {cd, "TRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 03 AUDIO\n", 3, "CD-DA TRACK numbers must be sequential"},
        {cd, "TRACK 00 AUDIO\n", 1, "TRACK number must be greater than 0"},
        {cd, "TRACK 01\n", 1, "TRACK is missing a track type after the track number"},
        {cd, "TRACK 01 AUDIO\nINDEX 01 00:00:05\n", 2, "first INDEX of first TRACK must have an offset of 00:00:00"},
        {cd, "TRACK 01 AUDIO\nINDEX 01 0\n", 2, "illegal INDEX offset (not of the form MM:SS:FF)"},
        {cd, "TRACK 01 AUDIO\nINDEX 01 00:00:00\nINDEX 03 00:01:00\n", 3, "INDEX numbers must be sequential"},
        {cd, "TRACK 01 AUDIO\nINDEX 02 00:00:00\n", 2, "first INDEX number of a TRACK must be 0 or 1"},
        {cd, "TRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n", 4,
         "CD-DA INDEX offsets must increase in time"},
        {cd, "TRACK 01 AUDIO\nINDEX 01 00:00:00\nISRC ABCDE1234567\n", 3, "ISRC command must come after TRACK but before INDEX"},
        {cd, "TRACK 01 AUDIO\nISRC abcde1234567\n", 2, "invalid ISRC number"},
        {cd, "CATALOG 123\n", 1, "CD-DA CATALOG number must be 13 decimal digits"},
        {cd, "CATALOG 1234567890123\nCATALOG 1234567890123\n", 2, "found multiple CATALOG commands"},
        {cd, "REM FLAC__lead-in 100\n", 1, "illegal CD-DA FLAC__lead-in offset, must be even multiple of 588 samples"},
        {cd, "REM FLAC__lead-out 170 5\n", 1, "FLAC__lead-out offset does not match end-of-stream offset"},
        {cd, "REM nothing\n", 1, "there must be at least one TRACK command"},
        {cd, std::string(5000, 'x') + "\n", 1, "line too long"},
        {hd, "TRACK 1 AUDIO\nINDEX 1 00:00:10\n", 2,
         "illegal INDEX offset (MM:SS:FF form not allowed if sample rate is not a multiple of 75)"},
        {hd, "TRACK 255 AUDIO\n", 1, "TRACK number 255 is reserved for the lead-out"},
        {hd, "TRACK 1 AUDIO\nINDEX 1 1:x\n", 2, "illegal INDEX offset"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const std::string cue = sheet("bad.cue", c.text);
        // The bytes are read before the import and compared at the end, showing that a failed
        // import writes nothing.
        const std::string before = readFile(c.file);
        const ToolResult r = runTool({"--import-cuesheet-from=" + cue, c.file});
        EXPECT_EQ(r.rc, 1);
        EXPECT_EQ(r.err, c.file + ": ERROR: while parsing cuesheet \"" + cue + "\" on line " + std::to_string(c.line) +
                             ": " + c.message + "\n");
        EXPECT_TRUE(readFile(c.file) == before);
    }
    // 44.1 kHz with 24 bits is not CD audio: other offset forms are read.
    const std::string wide = flac("wide.flac", 44100, 88200, 24);
    // The same 44.1 kHz rate at 24 bits takes a plain sample offset without error.
    EXPECT_EQ(runTool({"--import-cuesheet-from=" + sheet("w.cue", "TRACK 1 AUDIO\nINDEX 1 1000\n"), wide}).rc, 0);
    // No CUESHEET to export; a total of 0 samples refuses both.
    ToolResult r = runTool({"--export-cuesheet-to=-", hd});
    EXPECT_EQ(r.err, hd + ": ERROR: FLAC file has no CUESHEET block\n");
    ASSERT_EQ(runTool({"--set-total-samples=0", hd}).rc, 0);
    r = runTool({"--export-cuesheet-to=-", hd});
    EXPECT_EQ(r.err, hd + ": ERROR: FLAC file must have total_samples set in STREAMINFO in order to import/export cuesheet\n");
}

// Cue sheets and tag imports are read with explicit lengths: a zero byte is part of its line, and
// an endless line ends the reading.
TEST_F(FlacToolCuesheet, ImportsReadZeroBytesAndStopAtEndlessLines)
{
    const std::string file = flac("z.flac", 44100, 88200);
    // The source strings are built with explicit lengths (34 and 8), so the zero byte inside them
    // stays in the file.
    struct Case {
        const char* option;
        std::string source;
        std::string error; // after the name that begins it
    } const cases[] = {
        {"--import-cuesheet-from=", "/dev/zero", ": ERROR: while parsing cuesheet \"/dev/zero\" on line 1: line too long\n"},
        {"--import-cuesheet-from=", sheet("nul.cue", std::string("TRACK 01 AUDIO\nINDEX 01\0 00:00:00\n", 34)),
         ": ERROR: while parsing cuesheet \"" + dir.file("nul.cue") + "\" on line 2: INDEX has invalid index number\n"},
        {"--import-tags-from=", "/dev/zero", ": ERROR: line too long, aborting\n"},
        {"--import-tags-from=", sheet("nul.txt", std::string("A=1\0B=2\n", 8)), ": ERROR: line with embedded NULs, aborting\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const std::string before = readFile(file);
        const ToolResult r = runTool({c.option + c.source, file});
        EXPECT_EQ(r.rc, 1);
        // Tag import errors start with the source name, cuesheet errors with the FLAC file name.
        const bool tags = std::string(c.option) == "--import-tags-from=";
        EXPECT_EQ(r.err, (tags ? c.source : file) + c.error);
        // Neither an endless /dev/zero read nor a zero byte changes the FLAC file.
        EXPECT_TRUE(readFile(file) == before);
    }
}

} // namespace
