/*
 * Drives flac_tool_read_command_line with argument vectors and checks three things: the error flag
 * it returns, the text it writes to the error stream, and the FlacToolOptions it fills. parse
 * wraps each vector in Argv, captures the error stream through CapturedIo and returns all three in
 * a Parsed. The table test runs every Case through parse with POSIXLY_CORRECT unset. Separate
 * tests cover option scanning under POSIXLY_CORRECT, a fresh scan on each call,
 * flac_tool_release_options and an empty vector.
 */
#include "tagging/flac_tool/CommandLine.h"
#include "tests/support/ScopedEnv.h"
#include "tests/tagging/FlacToolRun.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vorn::flac_tool;
using vorn::test::Argv;
using vorn::test::CapturedIo;

namespace {

// One parser run: error is the returned flag, true on failure, and err is all the text written to
// the error stream.
struct Parsed {
    bool error = false;
    std::string err;
    FlacToolOptions options;
};

// Each call builds its own Argv, CapturedIo and options, so nothing is shared between runs here;
// any state kept between calls lives in the parser, which EachRunStartsScanningAtArgumentOne
// checks.
Parsed parse(std::vector<std::string> args)
{
    Argv argv(std::move(args));
    CapturedIo io;
    Parsed p;
    // A true return means failure, as EmptyVectorFailsCleanly also expects.
    p.error = flac_tool_read_command_line(argv.argc(), argv.argv(), p.options, io.io());
    p.err = io.err();
    return p;
}

// A table row holds the arguments and whether the parse must fail. It also holds text the error
// output must contain, where empty checks nothing beyond the flag and usage line. Last comes an
// optional check on the parsed options, nullptr for none.
struct Case {
    const char* name;
    std::vector<std::string> args;
    bool error;
    std::string errContains; // "" = no particular text
    std::function<void(const FlacToolOptions&)> check;
};

// The Table test expects this line exactly once in the error output after any failure and never
// after success.
const std::string kShortUsage = "This is the short help; for full help use 'vornflac --help'";

std::vector<Case> cases()
{
    // Range rows test both sides of each limit: channels 1 to 8, bps 4 to 32, minimum block size
    // 16 to 65535, frame sizes below 2^24, total samples up to 68719476735 (2^36 - 1) and sample
    // rates below 1048576. 4294967312 is 2^32 + 16 and 4295011396 is 2^32 + 44100, so a value cut
    // to 32 bits would pass; both rows expect an error. --set-channels and --set-min-blocksize
    // print a warning even when they succeed.
    return {
        {"mix_shorthand_and_major", {"--list", "--show-tag=ARTIST", "f.flac"}, true,
         "ERROR: you may not mix shorthand and major operations\n", nullptr},
        {"no_file", {"--list"}, true,
         "ERROR: you must specify at least one FLAC file;\n       vornflac cannot be used as a pipe\n", nullptr},
        {"two_majors", {"--list", "--remove", "f.flac"}, true,
         "ERROR: you may only specify one major operation at a time\n", nullptr},
        {"both_block_type_options", {"--list", "--block-type=PADDING", "--except-block-type=PICTURE", "f.flac"}, true,
         "ERROR: you may not specify both '--block-type' and '--except-block-type'\n", nullptr},
        {"remove_picture_blocks", {"--remove", "--block-type=PICTURE", "song.flac"}, false, "",
         [](const FlacToolOptions& o) {
             // A single file with no filename option leaves withFilename at No; two files make it
             // Yes, as files_between_options shows.
             ASSERT_EQ(o.operations.size(), 1u);
             EXPECT_EQ(o.operations[0].kind, OperationKind::Remove);
             EXPECT_EQ(o.majorCount, 1u);
             ASSERT_EQ(o.arguments.size(), 1u);
             ASSERT_EQ(o.arguments[0].types.size(), 1u);
             EXPECT_EQ(o.arguments[0].types[0].type, FLAC__METADATA_TYPE_PICTURE);
             EXPECT_EQ(o.withFilename, WithFilename::No);
         }},
        {"channels_0", {"--set-channels=0", "f.flac"}, true, "ERROR (--set-channels): value must be > 0 and <= 8\n", nullptr},
        {"channels_9", {"--set-channels=9", "f.flac"}, true, "value must be > 0 and <= 8", nullptr},
        {"channels_8", {"--set-channels=8", "f.flac"}, false,
         "WARNING: undocumented option --set-channels should be used with caution,\n"
         "         only for repairing a damaged STREAMINFO block\n",
         [](const FlacToolOptions& o) { EXPECT_EQ(o.operations[0].value32, 8u); }},
        {"bps_3", {"--set-bps=3", "f.flac"}, true, "ERROR (--set-bps): value must be >= 4 and <= 32\n", nullptr},
        {"bps_33", {"--set-bps=33", "f.flac"}, true, "value must be >= 4 and <= 32", nullptr},
        {"bps_4", {"--set-bps=4", "f.flac"}, false, "", nullptr},
        {"min_blocksize_65535", {"--set-min-blocksize=65535", "f.flac"}, false, "WARNING: undocumented option",
         [](const FlacToolOptions& o) { EXPECT_EQ(o.operations[0].value32, 65535u); }},
        {"min_blocksize_15", {"--set-min-blocksize=15", "f.flac"}, true,
         "ERROR (--set-min-blocksize): value must be >= 16 and <= 65535\n", nullptr},
        {"blocksize_full_value", {"--set-max-blocksize=4294967312", "f.flac"}, true, "value must be >= 16", nullptr},
        {"framesize_2_24", {"--set-min-framesize=16777216", "f.flac"}, true,
         "ERROR (--set-min-framesize): value must be a 24-bit unsigned integer\n", nullptr},
        {"total_samples_2_36", {"--set-total-samples=68719476736", "f.flac"}, true,
         "ERROR (--set-total-samples): value must be a 36-bit unsigned integer\n", nullptr},
        {"total_samples_max", {"--set-total-samples=68719476735", "f.flac"}, false, "",
         [](const FlacToolOptions& o) { EXPECT_EQ(o.operations[0].totalSamples, 68719476735u); }},
        {"sample_rate_limit", {"--set-sample-rate=1048575", "f.flac"}, false, "", nullptr},
        {"sample_rate_beyond", {"--set-sample-rate=1048576", "f.flac"}, true,
         "ERROR (--set-sample-rate): invalid sample rate\n", nullptr},
        {"sample_rate_full_value", {"--set-sample-rate=4295011396", "f.flac"}, true, "invalid sample rate", nullptr},
        {"md5_bad", {"--set-md5sum=0123", "f.flac"}, true, "ERROR (--set-md5sum): bad MD5 sum\n", nullptr},
        {"md5_good", {"--set-md5sum=000102030405060708090A0b0c0d0e0F", "f.flac"}, false, "",
         [](const FlacToolOptions& o) {
             // Hex digits are read two per byte in either letter case: "0A" lands at index 10 and
             // "0F" at index 15.
             EXPECT_EQ(o.operations[0].md5[10], 0x0A);
             EXPECT_EQ(o.operations[0].md5[15], 0x0F);
         }},
        {"seekpoints_merged", {"--add-seekpoint=100x", "--show-bps", "--add-seekpoint=3.5s", "--add-seekpoint=X",
                               "--add-seekpoint=x", "--add-seekpoint=s", "--add-seekpoint=4410", "f.flac"},
         false, "",
         [](const FlacToolOptions& o) {
             // All six --add-seekpoint values merge into the first one's operation, each followed
             // by ';', so --show-bps becomes the second operation. shorthandCount counts both
             // operations, not the six options.
             ASSERT_EQ(o.operations.size(), 2u);
             EXPECT_EQ(o.operations[0].kind, OperationKind::AddSeekpoint);
             EXPECT_EQ(o.operations[0].specification, "100x;3.5s;X;x;s;4410;");
             EXPECT_EQ(o.shorthandCount, 2u);
         }},
        {"seekpoint_2X", {"--add-seekpoint=2X", "f.flac"}, true,
         "ERROR (--add-seekpoint): malformed seekpoint specification \"2X\",\n       garbled specification\n", nullptr},
        {"seekpoint_fraction_without_s", {"--add-seekpoint=1.5", "f.flac"}, true, "garbled specification", nullptr},
        {"seekpoint_invalid_character", {"--add-seekpoint=10y", "f.flac"}, true,
         "specification contains invalid character", nullptr},
        {"seekpoint_empty", {"--add-seekpoint=", "f.flac"}, true, "specification is empty", nullptr},
        {"application_ids", {"--list", "--block-type=APPLICATION:abcd,APPLICATION:0x61626364,APPLICATION", "f.flac"},
         false, "",
         [](const FlacToolOptions& o) {
             // The ASCII form and the 0x hex form give the same four-byte id, here starting with
             // 'a'; a bare APPLICATION carries no id.
             const auto& t = o.arguments[0].types;
             ASSERT_EQ(t.size(), 3u);
             EXPECT_TRUE(t[0].hasApplicationId);
             EXPECT_EQ(t[0].applicationId, t[1].applicationId);
             EXPECT_EQ(t[1].applicationId[0], 'a');
             EXPECT_FALSE(t[2].hasApplicationId);
         }},
        {"application_id_short", {"--list", "--block-type=APPLICATION:abc", "f.flac"}, true,
         "ERROR (--block-type): malformed block type specification \"APPLICATION:abc\"\n", nullptr},
        {"id_on_other_type", {"--list", "--except-block-type=PADDING:abcd", "f.flac"}, true,
         "malformed block type specification", nullptr},
        {"block_type_case", {"--list", "--block-type=picture", "f.flac"}, true, "malformed block type", nullptr},
        {"block_type_empty_entry", {"--list", "--block-type=PICTURE,", "f.flac"}, true, "malformed block type", nullptr},
        {"block_numbers", {"--list", "--block-number=2,0", "f.flac"}, false, "",
         [](const FlacToolOptions& o) { EXPECT_EQ(o.arguments[0].numbers, (std::vector<unsigned>{2, 0})); }},
        {"block_number_negative", {"--list", "--block-number=-1", "f.flac"}, true,
         "ERROR: malformed block number specification \"-1\"\n", nullptr},
        {"block_number_trailing", {"--list", "--block-number=1a", "f.flac"}, true, "malformed block number", nullptr},
        {"block_number_empty", {"--list", "--block-number=", "f.flac"}, true, "malformed block number", nullptr},
        {"block_number_too_big", {"--list", "--block-number=4294967296", "f.flac"}, true, "malformed block number", nullptr},
        {"picture_missing_specification", {"--import-picture-from=", "f.flac"}, true,
         "ERROR (--import-picture-from): missing specification\n", nullptr},
        {"picture_value_missing", {"f.flac", "--import-picture-from"}, true,
         "halvoran: option '--import-picture-from' requires an argument\n", nullptr},
        {"value_as_next_argument", {"--import-picture-from", "cover.png", "f.flac"}, false, "",
         [](const FlacToolOptions& o) {
             // A value may follow as the next argument, and it is then not taken as a file name.
             EXPECT_EQ(o.operations[0].specification, "cover.png");
             EXPECT_EQ(o.fileNames, (std::vector<std::string>{"f.flac"}));
         }},
        {"value_given_to_flag", {"--list=yes", "f.flac"}, true, "halvoran: option '--list' doesn't allow an argument\n",
         nullptr},
        {"unknown_option", {"--frobnicate", "f.flac"}, true, "halvoran: unrecognized option '--frobnicate'\n", nullptr},
        {"single_dash", {"-l", "f.flac"}, true, "halvoran: invalid option -- 'l'\n", nullptr},
        {"abbreviation", {"--li", "f.flac"}, false, "",
         [](const FlacToolOptions& o) { EXPECT_EQ(o.operations[0].kind, OperationKind::List); }},
        {"exact_name_wins", {"--remove", "f.flac"}, false, "",
         [](const FlacToolOptions& o) { EXPECT_EQ(o.operations[0].kind, OperationKind::Remove); }},
        {"ambiguous", {"--remove-a", "f.flac"}, true, "halvoran: option '--remove-a' is ambiguous", nullptr},
        {"double_dash_ends_options", {"--list", "--", "--remove"}, false, "",
         [](const FlacToolOptions& o) {
             // After "--" every argument is a file name, even one that looks like an option.
             EXPECT_EQ(o.majorCount, 1u);
             EXPECT_EQ(o.fileNames, (std::vector<std::string>{"--remove"}));
         }},
        {"files_between_options", {"a.flac", "--list", "b.flac"}, false, "",
         [](const FlacToolOptions& o) {
             // File names before and after options are both kept, in order, because option
             // scanning does not stop at the first file here.
             EXPECT_EQ(o.fileNames, (std::vector<std::string>{"a.flac", "b.flac"}));
             EXPECT_EQ(o.withFilename, WithFilename::Yes);
         }},
        {"with_filename_one_file", {"--list", "--with-filename", "a.flac"}, false, "",
         [](const FlacToolOptions& o) { EXPECT_EQ(o.withFilename, WithFilename::Yes); }},
        {"no_filename_two_files", {"--list", "--no-filename", "a.flac", "b.flac"}, false, "",
         [](const FlacToolOptions& o) { EXPECT_EQ(o.withFilename, WithFilename::No); }},
        {"remove_replay_gain", {"--remove-replay-gain", "f.flac"}, false, "",
         [](const FlacToolOptions& o) {
             // --remove-replay-gain expands to five shorthand operations, one per ReplayGain
             // field, from REFERENCE_LOUDNESS to ALBUM_PEAK.
             ASSERT_EQ(o.operations.size(), 5u);
             EXPECT_EQ(o.shorthandCount, 5u);
             EXPECT_EQ(o.operations[0].fieldName, "REPLAYGAIN_REFERENCE_LOUDNESS");
             EXPECT_EQ(o.operations[4].fieldName, "REPLAYGAIN_ALBUM_PEAK");
         }},
        {"export_picture_linked", {"--block-number=3", "--export-picture-to=out.png", "f.flac"}, false, "",
         [](const FlacToolOptions& o) { EXPECT_EQ(o.operations[0].blockNumberArgument, 0); }},
        {"export_picture_unlinked", {"--export-picture-to=out.png", "--block-number=3", "f.flac"}, false, "",
         [](const FlacToolOptions& o) { EXPECT_EQ(o.operations[0].blockNumberArgument, -1); }},
        {"export_picture_two_files", {"--export-picture-to=out.png", "a.flac", "b.flac"}, true,
         "ERROR: you may only specify one FLAC file when using '--export-picture-to'\n", nullptr},
        {"cuesheet_twice", {"--import-cuesheet-from=a.cue", "--import-cuesheet-from=b.cue", "f.flac"}, true,
         "ERROR (--import-cuesheet-from): may be specified only once\n", nullptr},
        {"cuesheet_links_seekpoints", {"--import-cuesheet-from=a.cue", "f.flac"}, false, "",
         [](const FlacToolOptions& o) {
             // A cuesheet import adds an AddSeekpoint operation after itself and stores that
             // operation's index, 1, in seekpointOperation; --no-cued-seekpoints leaves only the
             // import. Both operations count as shorthand.
             ASSERT_EQ(o.operations.size(), 2u);
             EXPECT_EQ(o.operations[1].kind, OperationKind::AddSeekpoint);
             EXPECT_EQ(o.operations[0].seekpointOperation, 1);
             EXPECT_EQ(o.shorthandCount, 2u);
         }},
        {"cuesheet_without_cued_seekpoints", {"--no-cued-seekpoints", "--import-cuesheet-from=a.cue", "f.flac"}, false,
         "", [](const FlacToolOptions& o) { EXPECT_EQ(o.operations.size(), 1u); }},
        {"import_tags_stdin_two_files", {"--import-tags-from=-", "a.flac", "b.flac"}, true,
         "ERROR: you may only specify one FLAC file when using '--import-tags-from=-'\n", nullptr},
        {"missing_filename", {"--export-tags-to=", "f.flac"}, true, "ERROR (--export-tags-to): missing filename\n", nullptr},
        {"padding_leading_digits", {"--add-padding=12abc", "f.flac"}, false, "",
         [](const FlacToolOptions& o) { EXPECT_EQ(o.operations[0].value32, 12u); }},
        {"padding_no_digits", {"--add-padding=abc", "f.flac"}, false, "",
         [](const FlacToolOptions& o) { EXPECT_EQ(o.operations[0].value32, 0u); }},
        {"padding_too_long", {"--add-padding=16777216", "f.flac"}, true,
         "ERROR (--add-padding): illegal length \"16777216\", length must be >= 0 and < 2^24\n", nullptr},
        {"set_tag_without_equals", {"--set-tag=TITLE", "f.flac"}, true,
         "ERROR (--set-tag): malformed vorbis comment field \"TITLE\",\n       field contains no '=' character\n", nullptr},
        {"set_tag_bad_name", {"--set-tag=TI~TLE=x", "f.flac"}, true, "field name contains invalid character", nullptr},
        {"set_tag_parts", {"--set-tag=TITLE=a=b", "--set-tag-from-file=LYRICS=l.txt", "f.flac"}, false, "",
         [](const FlacToolOptions& o) {
             // The field splits at the first '=', so the value keeps any later ones; the
             // -from-file form sets valueIsFile.
             EXPECT_EQ(o.operations[0].fieldName, "TITLE");
             EXPECT_EQ(o.operations[0].value, "a=b");
             EXPECT_FALSE(o.operations[0].valueIsFile);
             EXPECT_TRUE(o.operations[1].valueIsFile);
         }},
        {"show_tag_bad_name", {"--show-tag=A=B", "f.flac"}, true,
         "ERROR (--show-tag): malformed vorbis comment field name \"A=B\",\n       field name contains invalid character\n",
         nullptr},
        {"data_format", {"--list", "--data-format=hex", "f.flac"}, true, "ERROR (--data-format): illegal data format \"hex\"\n",
         nullptr},
        {"application_data_format", {"--list", "--application-data-format=hexdump", "f.flac"}, false, "",
         [](const FlacToolOptions& o) { EXPECT_TRUE(o.applicationDataHexdump); }},
        {"application_data_format_bad", {"--list", "--application-data-format=raw", "f.flac"}, true,
         "ERROR (--application-data-format): illegal application data format \"raw\"\n", nullptr},
        {"help_alone", {"--help"}, false, "", [](const FlacToolOptions& o) { EXPECT_TRUE(o.helpRequested); }},
        {"version_alone", {"--version"}, false, "", nullptr},
        {"several_errors_one_usage", {"--set-bps=3", "--set-channels=0", "f.flac"}, true, "", nullptr},
    };
}

TEST(FlacToolCommandLine, Table)
{
    // Options are scanned past file names only while POSIXLY_CORRECT is unset, and rows such as
    // files_between_options rely on that.
    vorn::test::ScopedEnv posix("POSIXLY_CORRECT", std::nullopt);
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const Parsed p = parse(c.args);
        EXPECT_EQ(p.error, c.error) << p.err;
        // Rows with an empty errContains still check the error flag and the usage count below.
        if (!c.errContains.empty()) {
            EXPECT_NE(p.err.find(c.errContains), std::string::npos) << p.err;
        }
        // One short usage after any error, none otherwise.
        const size_t first = p.err.find(kShortUsage);
        // A failure prints the short usage once even when several options fail, as
        // several_errors_one_usage checks.
        EXPECT_EQ(first != std::string::npos, c.error) << p.err;
        if (first != std::string::npos) {
            // Searching again from first + 1 finds any second copy.
            EXPECT_EQ(p.err.find(kShortUsage, first + 1), std::string::npos);
        }
        // An ASSERT inside a check returns only from that lambda, so the loop still goes on to the
        // next row.
        if (c.check)
            c.check(p.options);
    }
}

TEST(FlacToolCommandLine, PosixlyCorrectEndsOptionsAtFirstFile)
{
    {
        // With POSIXLY_CORRECT set, the first file name ends option scanning. --list is then taken
        // as a second file and no major operation is counted, yet the parse reports no error.
        vorn::test::ScopedEnv posix("POSIXLY_CORRECT", "1");
        const Parsed p = parse({"f.flac", "--list"});
        EXPECT_FALSE(p.error);
        EXPECT_EQ(p.options.majorCount, 0u);
        EXPECT_EQ(p.options.fileNames, (std::vector<std::string>{"f.flac", "--list"}));
    }
    // With the variable unset again, the same vector yields the --list operation and a single
    // file.
    vorn::test::ScopedEnv posix("POSIXLY_CORRECT", std::nullopt);
    const Parsed p = parse({"f.flac", "--list"});
    EXPECT_EQ(p.options.majorCount, 1u);
    EXPECT_EQ(p.options.fileNames, (std::vector<std::string>{"f.flac"}));
}

TEST(FlacToolCommandLine, EachRunStartsScanningAtArgumentOne)
{
    // A run that stops half-way through an option must not leave state for the next one.
    const Parsed first = parse({"--import-picture-from"});
    // The first run fails on an option missing its value; the second must scan from its own first
    // argument, not from where the first stopped.
    EXPECT_TRUE(first.error);
    const Parsed second = parse({"--list", "a.flac"});
    EXPECT_FALSE(second.error) << second.err;
    EXPECT_EQ(second.options.majorCount, 1u);
    EXPECT_EQ(second.options.fileNames, (std::vector<std::string>{"a.flac"}));
}

TEST(FlacToolCommandLine, ReleaseRestoresDefaults)
{
    Parsed p = parse({"--list", "--block-number=1", "--dont-use-padding", "a.flac"});
    // Release empties the lists and resets the fields parsing changed: --dont-use-padding had
    // cleared usePadding, and the single file had decided withFilename.
    flac_tool_release_options(p.options);
    EXPECT_TRUE(p.options.operations.empty());
    EXPECT_TRUE(p.options.arguments.empty());
    EXPECT_TRUE(p.options.fileNames.empty());
    EXPECT_TRUE(p.options.usePadding);
    EXPECT_EQ(p.options.withFilename, WithFilename::Undecided);
}

TEST(FlacToolCommandLine, EmptyVectorFailsCleanly)
{
    // argc is 0 and argv holds only the terminating null pointer: the parser must fail with the
    // missing-file error and has no option to read.
    char* argv[] = {nullptr};
    CapturedIo io;
    FlacToolOptions options;
    EXPECT_TRUE(flac_tool_read_command_line(0, argv, options, io.io()));
    EXPECT_NE(io.err().find("you must specify at least one FLAC file"), std::string::npos);
}

} // namespace
