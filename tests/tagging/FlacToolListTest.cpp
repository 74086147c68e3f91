/*
 * Checks the tool's --list output: the full text for the all-blocks fixture, which blocks the
 * selection options keep, file-name prefixes, the hexdump format for APPLICATION data, files from
 * other encoders, and type numbers with no name. listedBlocks reduces an output to its block
 * numbers, so the selection tests compare only which blocks were printed. One test calls
 * flac_tool_hexdump directly through a CapturedIo to pin down its line format.
 */
#include "tagging/flac_tool/Operations.h"
#include "tests/support/FlacFixture.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TempDir.h"
#include "tests/tagging/FlacToolFixtures.h"
#include "tests/tagging/FlacToolRun.h"
#include "tests/tagging/ImageBytes.h"

#include <gtest/gtest.h>

using namespace vorn::test;

namespace {

// Lengths follow from the fixture. APPLICATION is the 4-byte ID plus 10 data bytes (14). SEEKTABLE
// is 2 points of 18 bytes (36). VORBIS_COMMENT is 4 + the 32-byte vendor string + 4 for the count
// + 4 + 10 + 4 + 11 for the two comments (69). PICTURE is 32 bytes of fixed fields plus 9 for the
// MIME type, 5 for the description and 86 of data (132). The raw APPLICATION data is printed as
// is, with no newline after it, so the next header runs on the same line.
const char* const kAllBlocksListing = R"(METADATA block #0
  type: 0 (STREAMINFO)
  is last: false
  length: 34
  minimum blocksize: 4096 samples
  maximum blocksize: 4096 samples
  minimum framesize: 148 bytes
  maximum framesize: 1245 bytes
  sample_rate: 44100 Hz
  channels: 2
  bits-per-sample: 16
  total samples: 4410
  MD5 signature: 4f14e01ed1d7e93f92bf278b597b0ca7
METADATA block #1
  type: 1 (PADDING)
  is last: false
  length: 1000
METADATA block #2
  type: 2 (APPLICATION)
  is last: false
  length: 14
  application ID: 61626364
  data contents:
app)"
    "\x01\x02"
    R"( dataMETADATA block #3
  type: 3 (SEEKTABLE)
  is last: false
  length: 36
  seek points: 2
    point 0: PLACEHOLDER
    point 1: PLACEHOLDER
METADATA block #4
  type: 4 (VORBIS_COMMENT)
  is last: false
  length: 69
  vendor string: reference libFLAC 1.4.2 20221022
  comments: 2
    comment[0]: TITLE=Sine
    comment[1]: ARTIST=Vorn
METADATA block #5
  type: 5 (CUESHEET)
  is last: false
  length: 480
  media catalog number: 1234567890123
  lead-in: 0
  is CD: false
  number of tracks: 2
    track[0]
      offset: 0
      number: 1
      ISRC: ABCDE1234567
      type: AUDIO
      pre-emphasis: false
      number of index points: 1
        index[0]
          offset: 0
          number: 1
    track[1]
      offset: 4410
      number: 255 (LEAD-OUT)
METADATA block #6
  type: 6 (PICTURE)
  is last: true
  length: 132
  type: 3 (Cover (front))
  MIME type: image/png
  description: cover
  width: 2
  height: 3
  depth: 24
  colors: 0 (unindexed)
  data length: 86
  data:
    00000000: 89 50 4E 47 0D 0A 1A 0A 00 00 00 0D 49 48 44 52 .PNG........IHDR
    00000010: 00 00 00 02 00 00 00 03 08 02 00 00 00 00 00 00 ................
    00000020: 00 00 00 00 07 74 45 58 74 43 6F 6D 6D 65 6E 74 .....tEXtComment
    00000030: 00 00 00 00 00 00 00 0A 49 44 41 54 00 00 00 00 ........IDAT....
    00000040: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 49 45 ..............IE
    00000050: 4E 44 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ND....          
)";

// Block numbers of the "METADATA block #N" lines, in order.
std::vector<int> listedBlocks(const std::string& out)
{
    std::vector<int> numbers;
    const std::string marker = "METADATA block #";
    // Each match resumes the search one past its start; stoi reads the digits after '#' and stops
    // at the newline.
    for (size_t pos = out.find(marker); pos != std::string::npos; pos = out.find(marker, pos + 1))
        numbers.push_back(std::stoi(out.substr(pos + marker.size())));
    return numbers;
}

class FlacToolList : public ::testing::Test {
protected:
    void SetUp() override { writeAllBlocksFlac(file); }
    TempDir dir;
    std::string file = dir.file("all.flac");
};

TEST_F(FlacToolList, ListsEveryBlockType)
{
    const ToolResult r = runTool({"--list", file});
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.out, kAllBlocksListing);
    EXPECT_EQ(r.err, "");
}

TEST_F(FlacToolList, SelectsBlocks)
{
    // Blocks come out in file order, whatever the order in the options. A type list and a number
    // list together keep only blocks matching both: 6 is a PICTURE, 3 is neither PADDING nor
    // PICTURE, and 1 is not numbered. Repeated --block-number options add up. An unmatched
    // application ID, or a number past the last block, lists nothing and still exits 0.
    struct Case {
        std::vector<std::string> options;
        std::vector<int> blocks;
    } const cases[] = {
        {{"--block-number=2,0"}, {0, 2}},
        {{"--block-type=PICTURE,PADDING"}, {1, 6}},
        {{"--block-type=APPLICATION:abcd"}, {2}},
        {{"--block-type=APPLICATION:0x61626364"}, {2}},
        {{"--block-type=APPLICATION:wxyz"}, {}},
        {{"--except-block-type=STREAMINFO,PICTURE,PADDING"}, {2, 3, 4, 5}},
        {{"--block-type=PADDING,PICTURE", "--block-number=6,3"}, {6}},
        {{"--block-number=1", "--block-number=5"}, {1, 5}},
        {{"--block-number=99"}, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"--list"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(file);
        SCOPED_TRACE(c.options.front());
        const ToolResult r = runTool(args);
        EXPECT_EQ(r.rc, 0) << r.err;
        EXPECT_EQ(listedBlocks(r.out), c.blocks);
    }
}

TEST_F(FlacToolList, FileNamePrefixOnEveryLine)
{
    const std::string other = dir.file("other.flac");
    writeTaggedFlac(other, 0);
    // Hexdump keeps the APPLICATION data on prefixed lines; in raw form its bytes would start an
    // unprefixed line and the next header would run on after them. The first run asks for prefixes
    // on one file. The second names two files and expects prefixes without --with-filename.
    for (const auto& args : {std::vector<std::string>{"--list", "--with-filename", "--application-data-format=hexdump", file},
                             std::vector<std::string>{"--list", "--application-data-format=hexdump", file, other}}) {
        const ToolResult r = runTool(args);
        ASSERT_EQ(r.rc, 0) << r.err;
        size_t start = 0;
        while (start < r.out.size()) {
            const size_t end = r.out.find('\n', start);
            const std::string line = r.out.substr(start, end - start);
            EXPECT_TRUE(line.rfind(file + ":", 0) == 0 || line.rfind(other + ":", 0) == 0) << line;
            start = end + 1;
        }
    }
}

TEST_F(FlacToolList, ApplicationDataAsHexdump)
{
    const ToolResult r = runTool({"--list", "--block-number=2", "--application-data-format=hexdump", file});
    EXPECT_EQ(r.rc, 0);
    EXPECT_NE(r.out.find("  data contents:\n"
                         "    00000000: 61 70 70 01 02 20 64 61 74 61 00 00 00 00 00 00 app.. data      \n"),
              std::string::npos)
        << r.out;
}

TEST(FlacToolHexdump, LinesOffsetsAndUnprintableBytes)
{
    std::string bytes = "ABCDEFGHIJKLMNOP";
    bytes += std::string("\x7f\x1f\xe9 ~", 5);
    CapturedIo io;
    vorn::flac_tool::flac_tool_hexdump(io.io().out, "f:", reinterpret_cast<const FLAC__byte*>(bytes.data()), bytes.size(),
                                       "  ");
    // Each line carries the given prefix and indent, an eight-digit hex offset and sixteen bytes.
    // The 5-byte tail is padded with 00 in the hex column and spaces in the text column. 0x7F,
    // 0x1F and 0xE9 print as '.', while 0x20 and 0x7E print as themselves.
    EXPECT_EQ(io.out(), "f:  00000000: 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 ABCDEFGHIJKLMNOP\n"
                        "f:  00000010: 7F 1F E9 20 7E 00 00 00 00 00 00 00 00 00 00 00 ... ~           \n");
}

TEST(FlacToolListReal, ListsFilesFromOtherEncoders)
{
    const ToolResult tags = runTool({"--list", "--block-type=VORBIS_COMMENT", realFixture("silence-44-s.flac")});
    EXPECT_EQ(tags.rc, 0) << tags.err;
    EXPECT_NE(tags.out.find("  vendor string: reference libFLAC 1.1.0 20030126\n  comments: 7\n"
                            "    comment[0]: album=Quod Libet Test Data\n"),
              std::string::npos)
        << tags.out;

    const ToolResult app = runTool({"--list", "--block-type=APPLICATION", "--application-data-format=hexdump",
                                    realFixture("flac_application.flac")});
    EXPECT_EQ(app.rc, 0) << app.err;
    EXPECT_NE(app.out.find("  type: 2 (APPLICATION)\n"), std::string::npos) << app.out;
    EXPECT_NE(app.out.find("  data contents:\n    00000000: "), std::string::npos);

    const ToolResult none = runTool({"--list", realFixture("no-tags.flac")});
    EXPECT_EQ(none.rc, 0) << none.err;
    EXPECT_EQ(none.out.find("VORBIS_COMMENT"), std::string::npos);
    EXPECT_NE(none.out.find("  type: 0 (STREAMINFO)\n"), std::string::npos);
}

// Type numbers beyond libFLAC's name tables are named, not looked up.
TEST(FlacToolListNames, UnknownBlockAndPictureTypes)
{
    TempDir dir;
    const std::string file = dir.file("odd.flac");
    std::vector<FlacBlock> blocks;
    blocks.push_back(flacPicture(99, "image/png", "", 1, 1, 24, 0, pngBytes(1, 1, 8, 2)));
    blocks.push_back(flacPadding(8));
    writeFlac(file, FlacAudio{}, blocks);
    // Turn the PADDING block (the last one) into block type 10.
    std::string bytes = readFile(file);
    // The pattern is the padding block's header as written above. Setting 0x80 | 10 keeps the high
    // bit set, so the listing still reports the block as last, and the length bytes are left as
    // they were.
    const size_t header = bytes.find(std::string("\x81\x00\x00\x08", 4));
    ASSERT_NE(header, std::string::npos);
    bytes[header] = char(0x80 | 10);
    writeFile(file, bytes);

    const ToolResult r = runTool({"--list", file});
    EXPECT_EQ(r.rc, 0) << r.err;
    // Picture type 99 shows as UNDEFINED. Block type 10 shows as UNKNOWN and its 8 bytes are
    // dumped as data contents.
    EXPECT_NE(r.out.find("  type: 99 (UNDEFINED)\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  type: 10 (UNKNOWN)\n  is last: true\n  length: 8\n  data contents:\n"
                         "    00000000: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ........        \n"),
              std::string::npos)
        << r.out;
}

} // namespace
