/*
 * Tests the tool's Vorbis comment and STREAMINFO options, and HVMetaFlac::saveMetaInfo, on FLAC
 * files built in a temporary folder. The fixture makes two files: a tagged file with three ARTIST
 * entries of different case, a title and padding, and a bare file with no comment block. Each test
 * runs the tool and reads the outcome back through the tool's own export or show options. The last
 * test patches a comment block's bytes by hand to see how wrong counts and lengths are read.
 */
#include "tagging/flac_tool/HVMetaFlac.h"
#include "tests/support/FlacFixture.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/tagging/FlacToolFixtures.h"
#include "tests/tagging/FlacToolRun.h"
#include "tests/tagging/ImageBytes.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace vorn::test;
namespace fs = std::filesystem;

namespace {

class FlacToolTags : public ::testing::Test {
protected:
    // After SetUp, bare has no comment block at all, which the vendor and no-block tests depend
    // on.
    void SetUp() override
    {
        std::vector<FlacBlock> blocks;
        blocks.push_back(flacVorbisComment({"ARTIST=One", "Artist=Two", "artist=Three", "TITLE=Song"}));
        blocks.push_back(flacPadding(512));
        writeFlac(tagged, FlacAudio{}, blocks);
        writeFlac(bare, FlacAudio{});
        // The encoder always writes a VORBIS_COMMENT block of its own.
        ASSERT_EQ(runTool({"--remove", "--block-type=VORBIS_COMMENT", "--dont-use-padding", bare}).rc, 0);
    }
    std::string tags(const std::string& file)
    {
        const ToolResult r = runTool({"--export-tags-to=-", file});
        EXPECT_EQ(r.rc, 0) << r.err;
        return r.out;
    }
    // dir must stay declared before tagged and bare: members initialize in declaration order, and
    // their initializers call dir.file.
    TempDir dir;
    std::string tagged = dir.file("tagged.flac");
    std::string bare = dir.file("bare.flac");
    ScopedEnv charset{"CHARSET", "UTF-8"};
};

TEST_F(FlacToolTags, NewBlockCarriesTheToolsVendor)
{
    // Setting a tag on bare must create the comment block, and the new block's vendor string is
    // the tool's.
    ASSERT_EQ(runTool({"--set-tag=TITLE=x", bare}).rc, 0);
    const ToolResult r = runTool({"--show-vendor-tag", bare});
    EXPECT_EQ(r.out, "reference HALVORAN 20141125\n");
}

TEST_F(FlacToolTags, ReadingAndRemovingCreateNoBlock)
{
    const std::string before = readFile(bare);
    // Reads and removals only: the file stays byte for byte, so none of them adds an empty comment
    // block.
    EXPECT_EQ(runTool({"--remove-all-tags", "--show-tag=X", "--show-vendor-tag", "--remove-tag=Y", bare}).rc, 0);
    EXPECT_TRUE(readFile(bare) == before);
}

TEST_F(FlacToolTags, ShowIgnoresCaseAndSetAppends)
{
    // Matching ignores case while output keeps each entry's stored spelling. --set-tag appends
    // even a value already present, so the two identical sets give three TITLE entries.
    EXPECT_EQ(runTool({"--show-tag=artist", tagged}).out, "ARTIST=One\nArtist=Two\nartist=Three\n");
    ASSERT_EQ(runTool({"--set-tag=TITLE=Again", "--set-tag=TITLE=Again", tagged}).rc, 0);
    EXPECT_EQ(runTool({"--show-tag=title", tagged}).out, "TITLE=Song\nTITLE=Again\nTITLE=Again\n");
    EXPECT_EQ(runTool({"--with-filename", "--show-tag=TITLE", tagged}).out.rfind(tagged + ":TITLE=Song\n", 0), 0u);
}

TEST_F(FlacToolTags, Remove)
{
    // --remove-first-tag drops only the first match (ARTIST=One); --remove-tag then drops every
    // match in any case.
    ASSERT_EQ(runTool({"--remove-first-tag=ARTIST", tagged}).rc, 0);
    EXPECT_EQ(tags(tagged), "Artist=Two\nartist=Three\nTITLE=Song\n");
    ASSERT_EQ(runTool({"--remove-tag=artist", tagged}).rc, 0);
    EXPECT_EQ(tags(tagged), "TITLE=Song\n");
    ASSERT_EQ(runTool({"--remove-all-tags", tagged}).rc, 0);
    EXPECT_EQ(tags(tagged), "");
}

TEST_F(FlacToolTags, ImportKeepsALastLineWithoutLineEnd)
{
    writeFile(dir.path() / "with.txt", "A=1\nB=2\n");
    writeFile(dir.path() / "without.txt", "C=3\nD=4");
    // CRLF line ends end the lines as LF does: no value keeps the CR.
    writeFile(dir.path() / "crlf.txt", "E=5\r\nF=6\r\n");
    ASSERT_EQ(runTool({"--remove-all-tags", "--import-tags-from=" + dir.file("with.txt"), tagged}).rc, 0);
    EXPECT_EQ(tags(tagged), "A=1\nB=2\n");
    ASSERT_EQ(runTool({"--remove-all-tags", "--import-tags-from=" + dir.file("without.txt"), tagged}).rc, 0);
    EXPECT_EQ(tags(tagged), "C=3\nD=4\n");
    ASSERT_EQ(runTool({"--remove-all-tags", "--import-tags-from=" + dir.file("crlf.txt"), tagged}).rc, 0);
    EXPECT_EQ(tags(tagged), "E=5\nF=6\n");

    // One malformed line refuses the whole import: even E=5, which parses, is not written, and the
    // error names the import file rather than the FLAC file.
    writeFile(dir.path() / "bad.txt", "E=5\nnoequals\n");
    const std::string before = readFile(tagged);
    const ToolResult r = runTool({"--import-tags-from=" + dir.file("bad.txt"), tagged});
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.err, dir.file("bad.txt") + ": ERROR: malformed vorbis comment field \"noequals\",\n"
                                           "       field contains no '=' character\n");
    EXPECT_TRUE(readFile(tagged) == before);
}

TEST_F(FlacToolTags, ExportAndSetFromFile)
{
    const std::string out = dir.file("tags.txt");
    // The old contents are longer than the export, so the exact match shows the file is truncated,
    // not overwritten in place.
    writeFile(out, "old contents that are longer than the new ones\n");
    ASSERT_EQ(runTool({"--export-tags-to=" + out, tagged}).rc, 0);
    EXPECT_EQ(readFile(out), "ARTIST=One\nArtist=Two\nartist=Three\nTITLE=Song\n");

    writeFile(dir.path() / "lyrics.txt", "line one\nline two");
    // The file's embedded line break stays inside one value, which --show-tag prints over two
    // lines.
    ASSERT_EQ(runTool({"--set-tag-from-file=LYRICS=" + dir.file("lyrics.txt"), tagged}).rc, 0);
    EXPECT_EQ(runTool({"--show-tag=LYRICS", tagged}).out, "LYRICS=line one\nline two\n");

    writeFile(dir.path() / "nul.txt", std::string("a\0b", 3));
    const ToolResult r = runTool({"--set-tag-from-file=X=" + dir.file("nul.txt"), tagged});
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.err, tagged + ": ERROR: file '" + dir.file("nul.txt") + "' for 'X' tag value has embedded NULs\n");
}

TEST_F(FlacToolTags, LocalCharacterSet)
{
    ScopedEnv latin1("CHARSET", "ISO-8859-1");
    // Under CHARSET=ISO-8859-1 the single byte is converted to UTF-8. With --no-utf8-convert the
    // ALBUM value is stored as given, so both entries export as the same bytes.
    ASSERT_EQ(runTool({"--set-tag=TITLE=caf\xE9", bare}).rc, 0);
    ASSERT_EQ(runTool({"--no-utf8-convert", "--set-tag=ALBUM=caf\xC3\xA9", bare}).rc, 0);
    EXPECT_EQ(runTool({"--no-utf8-convert", "--export-tags-to=-", bare}).out, "TITLE=caf\xC3\xA9\nALBUM=caf\xC3\xA9\n");
    // Without conversion a value that is not valid UTF-8 is refused rather than stored.
    const ToolResult r = runTool({"--no-utf8-convert", "--set-tag=X=\xE9", bare});
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.err, bare + ": ERROR: tag value for 'X' is not valid UTF-8\n");
}

// A tag file another system wrote in Windows-1252, under this system's UTF-8: the letters are
// kept (read as such text is), not turned into "#"; the export gives them back as UTF-8.
TEST_F(FlacToolTags, ATagFileInAWesternCodePageKeepsItsLetters)
{
    ScopedEnv unset("CHARSET", std::nullopt);
    writeFile(dir.path() / "cp1252.txt", "TITLE=Caf\xE9 \x93Noir\x94\r\nARTIST=Bj\xF6rk\r\n");
    ASSERT_EQ(runTool({"--remove-all-tags", "--import-tags-from=" + dir.file("cp1252.txt"), bare}).rc, 0);
    EXPECT_EQ(tags(bare), "TITLE=Caf\xC3\xA9 \xE2\x80\x9CNoir\xE2\x80\x9D\nARTIST=Bj\xC3\xB6rk\n");
    // With CHARSET unset, a command-line value that is not UTF-8 is converted the way the imported
    // file was.
    ASSERT_EQ(runTool({"--set-tag=ALBUM=Gr\xF6\xDF" "e", bare}).rc, 0);
    EXPECT_EQ(runTool({"--show-tag=ALBUM", bare}).out, "ALBUM=Gr\xC3\xB6\xC3\x9F" "e\n");
}

TEST_F(FlacToolTags, StreaminfoShowAndSet)
{
    // The order of the output lines follows the order of the --show options; the expected values
    // are FlacAudio's defaults.
    EXPECT_EQ(runTool({"--show-sample-rate", "--show-channels", "--show-bps", "--show-total-samples", tagged}).out,
              "44100\n2\n16\n4410\n");
    ASSERT_EQ(runTool({"--set-total-samples=4000", "--set-md5sum=00112233445566778899aabbccddeeff", tagged}).rc, 0);
    EXPECT_EQ(runTool({"--show-total-samples", "--show-md5sum", tagged}).out, "4000\n00112233445566778899aabbccddeeff\n");
}

TEST_F(FlacToolTags, SaveMetaInfoImportsThePictureAndSetsNineTags)
{
    // saveMetaInfo takes the picture from the file name plus _tmp_.jpg. It writes nine lower-case
    // tags in a fixed order, with empty values for keys the JSON lacks.
    writeFile(bare + "_tmp_.jpg", jpegBytes(50, 50));
    const nlohmann::json meta = {{"ARTIST", "Ann"}, {"TITLE", "T"}, {"TRACK", "03"}};
    EXPECT_EQ(HVMetaFlac().saveMetaInfo(bare, meta), 0);
    EXPECT_EQ(tags(bare), "artist=Ann\ntitle=T\nalbum=\ncomposer=\nperformer=\ngenre=\ndisc=\ntrack=03\ndate=\n");
    EXPECT_NE(runTool({"--list", "--block-type=PICTURE", bare}).out.find("MIME type: image/jpeg"), std::string::npos);

    // Without the picture nothing is written at all.
    fs::remove(bare + "_tmp_.jpg");
    const std::string before = readFile(bare);
    // A return of 1 and identical bytes: the missing picture stops the whole save, tags included.
    EXPECT_EQ(HVMetaFlac().saveMetaInfo(bare, nlohmann::json::object()), 1);
    EXPECT_TRUE(readFile(bare) == before);
}

} // namespace

// A comment block whose count does not match the entries it holds (libFLAC reads one claiming
// more as empty, one claiming fewer without the rest): the tool takes the entries its bytes hold,
// so it lists and exports them, removes the block, and a rewrite keeps them with the count put
// right. A block whose bytes do not come apart into whole entries is refused and stays.
TEST(FlacToolCommentBlock, ABlockWhoseCountIsWrongIsReadByTheEntriesItHolds)
{
    TempDir dir;
    const std::string file = dir.file("claims.flac");
    std::vector<FlacBlock> blocks;
    blocks.push_back(flacVorbisComment({"ARTIST=Real", "GENRE=Rock"}));
    writeFlac(file, FlacAudio{}, blocks);
    const std::string good = readFile(file);
    // ARTIST=Real is the first entry, so the four bytes just before its length prefix are the
    // block's entry count, which both cases overwrite.
    const std::size_t entry = good.find(std::string("\x0b\0\0\0ARTIST=Real", 15));
    ASSERT_NE(entry, std::string::npos);
    struct Case {
        std::string name;
        std::size_t at;
        std::string bytes;
    };
    for (const Case& c : {Case{"claims more", entry - 4, std::string("\xa0\x86\x01\0", 4)},
                          Case{"claims fewer", entry - 4, std::string("\x01\0\0\0", 4)}}) {
        SCOPED_TRACE(c.name);
        std::string bytes = good;
        bytes.replace(c.at, c.bytes.size(), c.bytes);
        writeFile(file, bytes);
        const ToolResult listed = runTool({"--list", "--block-type=VORBIS_COMMENT", file});
        EXPECT_EQ(listed.rc, 0) << listed.err;
        EXPECT_NE(listed.out.find("ARTIST=Real"), std::string::npos) << listed.out;
        EXPECT_NE(listed.out.find("GENRE=Rock"), std::string::npos) << listed.out;
        EXPECT_EQ(runTool({"--export-tags-to=-", file}).out, "ARTIST=Real\nGENRE=Rock\n");
        EXPECT_TRUE(readFile(file) == bytes);

        // The rewrite keeps the two entries read from the bytes and adds TITLE, whatever count the
        // block claimed.
        ASSERT_EQ(runTool({"--set-tag=TITLE=X", file}).rc, 0);
        EXPECT_EQ(runTool({"--export-tags-to=-", file}).out, "ARTIST=Real\nGENRE=Rock\nTITLE=X\n");

        // The patched bytes go back before the removal, since the set-tag above rewrote the block.
        writeFile(file, bytes);
        const ToolResult removed = runTool({"--remove", "--block-type=VORBIS_COMMENT", file});
        EXPECT_EQ(removed.rc, 0) << removed.err;
        EXPECT_EQ(runTool({"--list", "--block-type=VORBIS_COMMENT", file}).out, "");
    }
    // Zeros after the last counted entry, as some writers leave them: read as libFLAC reads it.
    for (const std::size_t zeros : {6u, 8u}) {
        SCOPED_TRACE(std::to_string(zeros) + " zeros");
        std::string bytes = good;
        // Walks the metadata blocks after the fLaC marker: one type byte whose top bit marks the
        // last block, then a 3-byte big-endian length.
        for (std::size_t at = 4; at + 4 <= bytes.size();) {
            const std::size_t length = std::size_t(uint8_t(bytes[at + 1])) << 16 | std::size_t(uint8_t(bytes[at + 2])) << 8
                                       | uint8_t(bytes[at + 3]);
            if ((uint8_t(bytes[at]) & 0x7f) == FLAC__METADATA_TYPE_VORBIS_COMMENT) {
                bytes.insert(at + 4 + length, std::string(zeros, '\0'));
                bytes[at + 3] = char(length + zeros); // short block: the low byte holds it
                break;
            }
            at += 4 + length;
        }
        writeFile(file, bytes);
        const ToolResult listed = runTool({"--list", "--block-type=VORBIS_COMMENT", file});
        EXPECT_EQ(listed.rc, 0) << listed.err;
        // The padding zeros are not counted as entries: the two real ones remain.
        EXPECT_NE(listed.out.find("comments: 2"), std::string::npos) << listed.out;
        ASSERT_EQ(runTool({"--set-tag=TITLE=X", file}).rc, 0);
        EXPECT_EQ(runTool({"--export-tags-to=-", file}).out, "ARTIST=Real\nGENRE=Rock\nTITLE=X\n");
    }
    // An entry whose length runs past the block.
    std::string bytes = good;
    // Vorbis comment lengths are little-endian, so this byte is the low byte of ARTIST's length,
    // now reaching past the block's end.
    bytes[entry] = '\x7f';
    writeFile(file, bytes);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--set-tag=TITLE=X", file}, std::vector<std::string>{"--export-tags-to=-", file}}) {
        SCOPED_TRACE(args.front());
        // Both a rewrite and a plain export must fail, and neither may touch the file.
        const ToolResult r = runTool(args);
        EXPECT_EQ(r.rc, 1);
        EXPECT_TRUE(readFile(file) == bytes);
    }
}
