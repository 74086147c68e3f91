/*
 * Checks how vornflac reports errors and prints its help. flac_tool_report_chain_error is called
 * directly with a CapturedIo, once for each chain status. Each expected text is the formatted
 * prefix, then the library's name for the status, then a paragraph for that status; the paragraph
 * is empty for RENAME_ERROR and OK. The other tests run the tool and compare its exit code, stdout
 * and stderr for a missing file, a non-FLAC file, --version, --help and an unknown option.
 */
#include "tagging/flac_tool/Operations.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TempDir.h"
#include "tests/tagging/FlacToolRun.h"

#include <gtest/gtest.h>

using namespace vorn::flac_tool;
using namespace vorn::test;

namespace {

TEST(FlacToolChainError, ParagraphPerStatus)
{
    struct Case {
        FLAC__Metadata_ChainStatus status;
        const char* paragraph;
    } const cases[] = {
        {FLAC__METADATA_CHAIN_STATUS_ERROR_OPENING_FILE,
         "\nThe FLAC file could not be opened.  Most likely the file does not exist\nor is not readable.\n"},
        {FLAC__METADATA_CHAIN_STATUS_NOT_A_FLAC_FILE, "\nThe file does not appear to be a FLAC file.\n"},
        {FLAC__METADATA_CHAIN_STATUS_NOT_WRITABLE, "\nThe FLAC file does not have write permissions.\n"},
        {FLAC__METADATA_CHAIN_STATUS_BAD_METADATA,
         "\nThe metadata to be written does not conform to the FLAC metadata\nspecifications.\n"},
        {FLAC__METADATA_CHAIN_STATUS_READ_ERROR, "\nThere was an error while reading the FLAC file.\n"},
        {FLAC__METADATA_CHAIN_STATUS_WRITE_ERROR,
         "\nThere was an error while writing FLAC file; most probably the disk is\nfull.\n"},
        {FLAC__METADATA_CHAIN_STATUS_UNLINK_ERROR, "\nThere was an error removing the temporary FLAC file.\n"},
        {FLAC__METADATA_CHAIN_STATUS_RENAME_ERROR, ""},
        {FLAC__METADATA_CHAIN_STATUS_OK, ""},
    };
    for (const Case& c : cases) {
        CapturedIo io;
        // The printf-style format and its argument become the prefix "a.flac: ERROR: reading
        // metadata".
        flac_tool_report_chain_error(io.io().err, c.status, "%s: ERROR: reading metadata", "a.flac");
        // The status indexes libFLAC's own table of names, so the expected name is whatever the
        // library uses.
        const std::string name = FLAC__Metadata_ChainStatusString[c.status];
        EXPECT_EQ(io.err(), "a.flac: ERROR: reading metadata, status = \"" + name + "\"\n" + c.paragraph);
    }
}

TEST(FlacToolReport, ReadFailuresThroughTheTool)
{
    TempDir dir;
    const std::string missing = dir.file("missing.flac");
    ToolResult r = runTool({"--list", missing});
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.err, missing + ": ERROR: reading metadata, status = \"FLAC__METADATA_CHAIN_STATUS_ERROR_OPENING_FILE\"\n"
                               "\nThe FLAC file could not be opened.  Most likely the file does not exist\nor is not readable.\n");
    // The MP3 file opens without error, so the failure comes from the FLAC check and not from
    // opening.
    const std::string mp3 = realFixture("no-tags.mp3");
    r = runTool({"--list", mp3});
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.err.find("NOT_A_FLAC_FILE"), std::string::npos) << r.err;
}

TEST(FlacToolReport, VersionAndUsage)
{
    ToolResult r = runTool({"--version", "--list", "--remove", "missing.flac"});
    EXPECT_EQ(r.rc, 1); // two major operations: the parse fails before anything runs
    // With a single shorthand operation, --version prints the version and exits 0 with nothing on
    // stderr, even though the named file does not exist.
    r = runTool({"--version", "--add-padding=10", "missing.flac"});
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.out, "vornflac HALVORAN\n");
    EXPECT_EQ(r.err, "");

    r = runTool({"--help"});
    EXPECT_EQ(r.rc, 0);
    // rfind with start position 0 tests for a prefix: the help must begin with a line of 78 '='
    // and then the title line.
    EXPECT_EQ(r.out.rfind(std::string(78, '=') + "\nvornflac - Command-line FLAC metadata editor version HALVORAN\n", 0), 0u);
    for (const char* text : {"Usage:\n  vornflac [options] [operations] FLACfile [FLACfile ...]\n",
                             "--preserve-modtime    ", "Shorthand operations:\n", "Major operations:\n",
                             "         [TYPE]|[MIME-TYPE]|[DESCRIPTION]|[WIDTHxHEIGHTxDEPTH[/COLORS]]|FILE\n",
                             "              0: Other\n", "             20: Publisher/Studio logotype\n",
                             "The sample rate must be one of 8, 11.025,\n",
                             "                      12, 16, 22.05, 24, 32, 44.1, or 48 kHz.\n",
                             "STREAMINFO, PADDING, APPLICATION, SEEKTABLE,\n", "VORBIS_COMMENT.\n"})
        EXPECT_NE(r.out.find(text), std::string::npos) << text;
    // These two options must not appear anywhere in the help text.
    EXPECT_EQ(r.out.find("--data-format"), std::string::npos);
    EXPECT_EQ(r.out.find("--from-file"), std::string::npos);

    // An unknown option exits 1, writes nothing to stdout and puts the short help on stderr.
    r = runTool({"--bogus"});
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("This is the short help; for full help use 'vornflac --help'\n\nUsage:\n"), std::string::npos);
}

TEST(FlacToolReport, HelpThenOperations)
{
    TempDir dir;
    const std::string missing = dir.file("missing.flac");
    // --help does not stop the run: the help is printed and the file is still processed, so its
    // read error makes the exit code 1.
    const ToolResult r = runTool({"--help", "--add-padding=10", missing});
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.out.find("Shorthand operations:"), std::string::npos);
    EXPECT_NE(r.err.find(missing + ": ERROR: reading metadata"), std::string::npos);
}

} // namespace
