/*
 * Tests the tool's ID3 support: parsing and rendering raw ID3v2 tags built by small helpers, the
 * syncsafe and counter encodings, the tables behind frame names and picture types, and whole edits
 * on ID32 atoms. The Id32 fixture writes a tiny M4A with a file-level meta holding one tag and
 * scans it into a ToolState. Frames are edited through set_id3_frame, then writeAndRescan writes
 * the file and scans the output, so later checks read what was actually written. Console output is
 * captured and stripped of a leading byte-order mark before it is compared.
 */
#include "tagging/mp4_tool/AtomTable.h"
#include "tagging/mp4_tool/FileScan.h"
#include "tagging/mp4_tool/FileWriter.h"
#include "tagging/mp4_tool/Helpers.h"
#include "tagging/mp4_tool/Id32Frames.h"
#include "tagging/mp4_tool/Id32Listing.h"
#include "tagging/mp4_tool/Id32Tags.h"
#include "tagging/mp4_tool/ByteOrder.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/Mp4Fixtures.h"
#include "tests/support/TempDir.h"
#include "tests/tagging/Mp4ToolRun.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using namespace vorn::test;
using namespace vorn::mp4_tool;

namespace {

// Spreads the low 28 bits of v over four bytes of seven bits each, highest first; higher bits are
// dropped. For 200 that gives 00 00 01 48, since 200 = 1 * 128 + 72.
std::string syncsafe(uint32_t v)
{
    return {char((v >> 21) & 0x7F), char((v >> 14) & 0x7F), char((v >> 7) & 0x7F), char(v & 0x7F)};
}

// The size counts the body alone; prefix bytes, such as a group symbol, sit between the flags and
// the body and are not counted.
std::string frame(std::string_view id, const std::string& body, uint16_t flags = 0, const std::string& prefix = {})
{
    return std::string(id) + syncsafe(uint32_t(body.size())) + mp4::be16(flags) + prefix + body;
}

// A ten-byte header of ID3, version, a zero revision, flags and a syncsafe size, then the frames;
// size, when given, replaces the real length so a case can claim more or fewer bytes than follow.
std::string id3(const std::string& frames, uint8_t version = 4, uint8_t flags = 0, std::optional<uint32_t> size = {})
{
    return std::string("ID3") + char(version) + '\0' + char(flags) + syncsafe(size.value_or(uint32_t(frames.size()))) + frames;
}

std::string z(const char* text) { return std::string(text) + '\0'; }

// A file-level meta with an "ID32" handler and one ID32 atom holding `tag`.
std::string id32Meta(const std::string& tag)
{
    // The handler box holds a zero word, the ID32 handler type, twelve zero bytes and a NUL-ended
    // name; the ID32 box puts a packed language before the tag, so the tag starts 14 bytes into
    // that box.
    const std::string hdlr = mp4::fullBox("hdlr", 0, mp4::be32(0) + "ID32" + std::string(12, '\0') + z("h"));
    return mp4::fullBox("meta", 0, hdlr + mp4::fullBox("ID32", 0, mp4::be16(pack_language("eng")) + tag));
}

std::string withoutBom(const std::string& text) { return text.rfind("\xEF\xBB\xBF", 0) == 0 ? text.substr(3) : text; }

template <typename F>
std::string stdoutOf(F&& f)
{
    testing::internal::CaptureStdout();
    f();
    return withoutBom(testing::internal::GetCapturedStdout());
}

// Standard output and error of f.
template <typename F>
std::pair<std::string, std::string> outputsOf(F&& f)
{
    // Standard error is captured first and standard output second, and they are released in the
    // opposite order.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    f();
    std::string out = withoutBom(testing::internal::GetCapturedStdout());
    return {out, testing::internal::GetCapturedStderr()};
}

template <typename F>
std::string stderrOf(F&& f)
{
    return outputsOf(std::forward<F>(f)).second;
}

// Canonical frames of each kind, as the tool writes them.
const std::string kTitles = frame("TIT2", std::string("\x03") + "One" + '\0' + "Two");
// Encoding byte 0, a three-letter language, a NUL-ended description and the text.
const std::string kComment = frame("COMM", std::string("\x00", 1) + "eng" + z("note") + "said");
const std::string kUserText = frame("TXXX", std::string("\x03") + z("key") + "value");
// Encoding byte, NUL-ended MIME type, picture type 3, NUL-ended description and seven bytes of
// data.
const std::string kPicture = frame("APIC", std::string("\x00", 1) + z("image/png") + '\x03' + z("front") + "PNGDATA");
// The counter body is syncsafe(9), 00 00 00 09, which the listing reads as 9.
const std::string kCounter = frame("PCNT", syncsafe(9));
const std::string kPrivate = frame("PRIV", z("owner") + "data");
const std::string kUnknown = frame("XYZW", "opaque");
// Encoding byte 1 with a little-endian byte-order mark and the two characters AB.
const std::string kUtf16 = frame("TPE1", std::string("\x01\xFF\xFE" "A\0B\0", 7));

class Id32 : public testing::Test {
protected:
    TempDir dir;
    // Holds the scan and every edit; writeAndRescan replaces it with a scan of the output.
    ToolState s;

    void scan(const std::string& tag)
    {
        // ASSERT inside a helper returns only from the helper, so a test goes on after a failed
        // scan.
        writeFile(dir.file("in.m4a"), mp4::tinyM4a(with<mp4::TinyOptions>([&](auto& o) { o.extraFileLevel = id32Meta(tag); })));
        stdoutOf([&] { scan_file(s, dir.file("in.m4a"), false); });
        ASSERT_FALSE(s.stopped());
    }
    int atom() const
    {
        // The first ID32 atom in list order, or -1 once none is left, as after every frame is
        // removed.
        for (int a : list_order(s))
            if (s.atoms[size_t(a)].is("ID32")) return a;
        return -1;
    }
    std::string list() { return stdoutOf([&] { list_id32_tags(s); }); }
    // Writes the edited file and scans it again.
    void writeAndRescan()
    {
        // Writing needs an edit to have set modified; tests that only copy set it by hand.
        ASSERT_TRUE(s.modified);
        bool ok = false;
        stdoutOf([&] { ok = write_file(s, dir.file("in.m4a"), dir.file("out.m4a")); });
        ASSERT_TRUE(ok);
        // The old state is dropped so atom() and frameNamed look at the written file.
        s = ToolState();
        stdoutOf([&] { scan_file(s, dir.file("out.m4a"), false); });
    }
    void set(std::string_view id, std::optional<std::string_view> value, Id3FrameOptions o = {}, uint8_t encoding = kUtf8)
    {
        // UTF-8 is the encoding for every set here unless a call passes another.
        set_id3_frame(s, atom(), id, value, std::move(o), encoding);
    }
    const Id3Frame* frameNamed(std::string_view id) const
    {
        // Removed frames stay in the list with removed set, so they are skipped here.
        for (const Id3Frame& f : s.atoms[size_t(atom())].id3Tag->frames)
            if (f.id() == id && !f.removed) return &f;
        return nullptr;
    }
};

TEST(Id3Tag, ParseThenRenderGivesTheSameBytes)
{
    // Twelve frames of every kind: GRID and TALB carry group symbol 0x81 as prefix, TPE3 has flags
    // 0x09 and a body starting with a length indicator of 40 before eight stored bytes, and the
    // first frame comes again at the end.
    const std::string frames = kTitles + kComment + kUserText + kPicture + kCounter + kPrivate + kUnknown + kUtf16
        + frame("GRID", z("grouper") + '\x81', 0x40, "\x81") + frame("TALB", "\x03" "Album", 0x40, "\x81")
        + frame("TPE3", syncsafe(40) + "deflated", 0x09) + kTitles;
    const std::string tag = id3(frames);
    std::optional<Id3Tag> parsed = parse_id3_tag(reinterpret_cast<const uint8_t*>(tag.data()), tag.size());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->frames.size(), 12u);
    EXPECT_EQ(parsed->frames[10].frameType, kTypeUnknown); // kept as stored
    // The indicator gives expandedLength 40, while frameLength counts only the eight stored bytes.
    EXPECT_EQ(parsed->frames[10].expandedLength, 40u);
    EXPECT_EQ(parsed->frames[10].frameLength, 8u);
    EXPECT_EQ(parsed->frames[0].stringCount(), 1u);
    EXPECT_EQ(parsed->frames[6].frameType, kTypeUnknown);
    EXPECT_EQ(parsed->frames[9].groupSymbol, 0x81);
    EXPECT_EQ(*field_as_utf8(parsed->frames[1], kFieldDescription), "note");
    EXPECT_EQ(*field_as_utf8(parsed->frames[7], kFieldText), "AB");
    // Marking the tag changed makes render build it from the parsed frames, and the bytes must
    // still equal the input.
    parsed->tagChanged = true;
    std::vector<uint8_t> out;
    // The buffer starts with the two bytes of the packed language and then the tag, so n counts
    // the tag alone and the comparison starts at byte 2.
    const std::optional<uint32_t> n = render_id3_tag(*parsed, pack_language("eng"), 1 << 16, out);
    ASSERT_TRUE(n);
    EXPECT_EQ(*n, tag.size());
    EXPECT_EQ(std::string(out.begin() + 2, out.end()), tag);
    EXPECT_EQ(out[0] << 8 | out[1], pack_language("eng"));
}

TEST(Id3Tag, SizesFromTheFileAreBoundedByTheTag)
{
    struct Case {
        const char* name;
        std::string tag;
        size_t frames;
    };
    const std::string two = kComment + kTitles;
    // Padding stops the walk before TIT2; a 5000-byte frame in a short tag is dropped; a header
    // claiming 0x0FFFFFFF still gives the two frames present; a size ending four bytes into TIT2
    // keeps only COMM; an extended header of 9000 leaves no frames, one of 6 is stepped over; five
    // bytes are too short.
    const Case cases[] = {
        {"padding ends the walk", id3(kComment + std::string(20, '\0') + kTitles), 1},
        {"frame larger than the tag", id3(kComment + "TIT2" + syncsafe(5000) + mp4::be16(0) + "\x03" "x"), 1},
        {"frame size beyond the group byte", id3(kComment + "TIT2" + syncsafe(0) + mp4::be16(0x40)), 1},
        {"tag size beyond the bytes", id3(two, 4, 0, 0x0FFFFFFF), 2},
        {"tag size shorter than the frames", id3(two, 4, 0, uint32_t(kComment.size() + 4)), 1},
        {"extended header beyond the tag", id3(syncsafe(9000) + two, 4, 0x40), 0},
        {"extended header skipped", id3(syncsafe(6) + std::string("\x01\x00", 2) + two, 4, 0x40), 2},
        {"short tag", std::string("ID3\x04\x00", 5), 0},
    };
    for (const Case& c : cases) {
        // Parse warnings go to standard output and are discarded.
        testing::internal::CaptureStdout();
        std::optional<Id3Tag> t = parse_id3_tag(reinterpret_cast<const uint8_t*>(c.tag.data()), c.tag.size());
        testing::internal::GetCapturedStdout();
        // A failed parse counts as zero frames.
        EXPECT_EQ(t ? t->frames.size() : 0u, c.frames) << c.name;
    }
    // Unsynchronisation is removed within the frame's own bytes.
    const std::string unsync = id3(frame("PRIV", z("o") + std::string("\xFF\x00\x01\xFF", 4), 0x02) + kTitles);
    std::optional<Id3Tag> t = parse_id3_tag(reinterpret_cast<const uint8_t*>(unsync.data()), unsync.size());
    ASSERT_TRUE(t);
    ASSERT_EQ(t->frames.size(), 2u);
    EXPECT_EQ(t->frames[0].field(kFieldData)->bytes, (std::vector<uint8_t>{0xFF, 0x01, 0xFF}));
    EXPECT_EQ(t->frames[0].frameFlags, 0);
}

TEST(Id3Tag, ExtendedHeaderIsWrittenSoThatFramesAreFoundAfterIt)
{
    // Flag 0x40 announces an extended header: a syncsafe size of 6 covering the size itself and
    // two more bytes, then COMM.
    const std::string tag = id3(syncsafe(6) + std::string("\x01\x00", 2) + kComment, 4, 0x40);
    std::optional<Id3Tag> parsed = parse_id3_tag(reinterpret_cast<const uint8_t*>(tag.data()), tag.size());
    ASSERT_TRUE(parsed);
    parsed->tagChanged = true;
    std::vector<uint8_t> out;
    ASSERT_TRUE(render_id3_tag(*parsed, 0, uint32_t(render_capacity(*parsed)), out));
    // Reparsing skips the two language bytes; finding COMM again shows the rendered extended
    // header has a size the parser steps over.
    std::optional<Id3Tag> again = parse_id3_tag(out.data() + 2, out.size() - 2);
    ASSERT_TRUE(again);
    ASSERT_EQ(again->frames.size(), 1u);
    EXPECT_EQ(field_as_utf8(again->frames[0], kFieldText), "said");
}

TEST(Id3Tag, RenderRefusesMoreThanItsCapacity)
{
    const std::string tag = id3(kComment);
    std::optional<Id3Tag> parsed = parse_id3_tag(reinterpret_cast<const uint8_t*>(tag.data()), tag.size());
    ASSERT_TRUE(parsed);
    std::vector<uint8_t> out;
    // Twenty bytes cannot hold the two language bytes plus the tag, and the message gives the
    // needed size first, 2 + tag.size().
    EXPECT_EQ(stderrOf([&] { EXPECT_FALSE(render_id3_tag(*parsed, 0, 20, out)); }),
        "VornMP4 error: insufficient memory to process ID3 tags (" + std::to_string(2 + tag.size()) + ">20). Exiting.\n");
}

TEST(Id3Tag, SyncsafeCounters)
{
    // 2^28 - 1 takes five bytes, a zero and then four of 0x7F, while PlayCounterWidths shows
    // 268435454 still fits in four.
    EXPECT_EQ(syncsafe_encode_long(268435455), (std::vector<uint8_t>{0x00, 0x7F, 0x7F, 0x7F, 0x7F}));
    EXPECT_EQ(syncsafe_encode_long(uint64_t(1) << 35).size(), 6u);
    // 2^63 is refused with an empty result; 2^63 - 1 takes nine bytes and decodes back unchanged.
    EXPECT_TRUE(syncsafe_encode_long(uint64_t(1) << 63).empty());
    const std::vector<uint8_t> nine = syncsafe_encode_long((uint64_t(1) << 63) - 1);
    EXPECT_EQ(syncsafe_decode_long(nine.data(), nine.size()), (uint64_t(1) << 63) - 1);
    const uint8_t bad[4] = {0x00, 0x80, 0x00, 0x01};
    // A byte with its top bit set is not syncsafe, and decoding gives 0.
    EXPECT_EQ(syncsafe_decode(bad, 4), 0u);
}

TEST_F(Id32, ListingAndTheVersionThreeTag)
{
    // A version-4 tag of eight frames; the TCON body is the number 17 and the PRIV frame has an
    // owner but no data.
    scan(id3(kTitles + kComment + kPicture + kCounter + kUnknown + frame("TCON", "\x03" "17") + frame("TCOP", "\x03" "2006 Me")
        + frame("PRIV", z("empty"))));
    const std::string listed = list();
    EXPECT_EQ(listed,
        "ID32 atom [lang=eng] at file level contains an ID3v2.4.0 tag (8 tags, " + std::to_string(s.atoms[size_t(atom())].id3Tag->tagSize)
            + " bytes):\n"
              " Tag: TIT2 \"Title/songname/content description\" (utf8) : { \"One\", \"Two\" }\n"
              " Tag: COMM \"Comment\" (latin1, lang=eng, desc[note]) : said\n"
              " Tag: APIC \"Attached picture\" (type=0x03-'Cover (front)', mimetype=image/png, latin1, desc[front]) : 7 bytes\n"
              " Tag: PCNT \"Play counter\" : 9\n"
              " Tag: XYZW \"Unknown frame\" (unknown frame) 6 bytes\n"
              " Tag: TCON \"Content Type/Genre\" (utf8) : Rock\n"
              " Tag: TCOP \"Copyright message\" (utf8) : \xC2\xA9 2006 Me\n"
              " Tag: PRIV \"Private frame\" (owner='empty') : \n");

    ToolState old;
    // The first scan's state is swapped out so the version-3 tag is scanned into a fresh one.
    std::swap(s, old);
    scan(id3(kTitles, 3));
    // A version-3 tag is reported without its frames, and setting a frame in it is refused on
    // standard error with no change made.
    EXPECT_EQ(list(), "VornMP4 warning: an ID32 atom was encountered using an unsupported ID3v2 tag version: 3. Skipping\n"
                      "ID32 atom [lang=eng] at file level contains an ID3v2.3.0 tag. \n");
    EXPECT_NE(stderrOf([&] { set("TIT2", "New"); }).find("not ID3v2.4"), std::string::npos);
    EXPECT_FALSE(s.modified);
}

TEST_F(Id32, TextChecks)
{
    scan(id3(kComment));
    list();
    struct Case {
        const char* id;
        const char* value;
        const char* warning; // empty: accepted
    };
    // TRCK and TPOS take a number, a slash and a total, and TPOS also takes A1; a space or a dash
    // is refused. TCOP and TPRO must start with a year such as 2006 and a space, so 06 is refused.
    // TSRC must be twelve characters of A-Z and 0-9.
    const Case cases[] = {
        {"TRCK", "3/12", ""},
        {"TRCK", "3 of 12", "VornMP4 warning: frame TRCK was skipped because it had an extraneous character:  \n"},
        {"TPOS", "A1/2", ""},
        {"TPOS", "1-2", "VornMP4 warning: frame TPOS was skipped because it had an extraneous character: -\n"},
        {"TCOP", "2006 Someone", ""},
        {"TCOP", "Someone", "VornMP4 warning: frame TCOP was skipped because it did not start with a year followed by a space\n"},
        {"TPRO", "06 x", "VornMP4 warning: frame TPRO was skipped because it did not start with a year followed by a space\n"},
        {"TSRC", "USABC0612345", ""},
        {"TSRC", "USABC061234", "VornMP4 warning: setting ISRC frame was skipped because it was not 12 characters long\n"},
        {"TSRC", "USABC06123a5", "VornMP4 warning: ISRC can only consist of A-Z & 0-9; letter 11 was a; skipping\n"},
    };
    for (const Case& c : cases) {
        // An accepted value raises this sum of frame count and the named frame's stringCount by
        // one; a refused one leaves it as it was and prints exactly its warning.
        const size_t before = s.atoms[size_t(atom())].id3Tag->frames.size() + (frameNamed(c.id) ? frameNamed(c.id)->stringCount() : 0);
        EXPECT_EQ(stderrOf([&] { set(c.id, c.value); }), c.warning) << c.id << " " << c.value;
        const size_t after = s.atoms[size_t(atom())].id3Tag->frames.size() + (frameNamed(c.id) ? frameNamed(c.id)->stringCount() : 0);
        EXPECT_EQ(after - before, *c.warning ? 0u : 1u) << c.id << " " << c.value;
    }
    // An unknown identifier is skipped with a warning on standard output, not standard error.
    EXPECT_EQ(stdoutOf([&] { set("QQQQ", "x"); }), "VM warning: skipping setting unknown QQQQ frame\n");
}

TEST_F(Id32, SetFramesWriteAndReadBack)
{
    scan(id3(kComment + kCounter));
    list();
    set("TCON", "Rock");
    set("TIT2", "First");
    set("TIT2", "Second");
    set("COMM", "replaced", with<Id3FrameOptions>([](auto& o) { o.frameDescription = "note"; }));
    set("COMM", "another", with<Id3FrameOptions>([](auto& o) { o.frameDescription = "other"; }));
    set("PCNT", "+1");
    set("TPE1", "\xC3\xA9t\xC3\xA9", {}, kUtf16Bom);
    set("SIGN", "sig", with<Id3FrameOptions>([](auto& o) { o.groupSymbol = 0x90; }));
    // Before writing, TCON holds the genre's number 17 rather than the word Rock; the listing
    // after the rescan shows Rock again.
    EXPECT_EQ(field_as_utf8(*frameNamed("TCON"), kFieldText), "17");
    writeAndRescan();
    const std::string listed = list();
    EXPECT_NE(listed.find(" Tag: TCON \"Content Type/Genre\" (utf8) : Rock\n"), std::string::npos) << listed;
    EXPECT_NE(listed.find(" Tag: TIT2 \"Title/songname/content description\" (utf8) : { \"First\", \"Second\" }\n"), std::string::npos);
    // The COMM described as note gets new text, and the new description adds a second COMM; both
    // are now listed as utf8.
    EXPECT_NE(listed.find("(utf8, lang=eng, desc[note]) : replaced\n"), std::string::npos);
    EXPECT_NE(listed.find("(utf8, lang=eng, desc[other]) : another\n"), std::string::npos);
    // The play counter set to +1 raised the stored 9 to 10.
    EXPECT_NE(listed.find(" Tag: PCNT \"Play counter\" : 10\n"), std::string::npos);
    EXPECT_NE(listed.find("(utf16le) : \xC3\xA9t\xC3\xA9\n"), std::string::npos);
    EXPECT_EQ(listed.find("SIGN"), std::string::npos); // no GRID carries its group symbol
    // The atom's language survives the rewrite.
    EXPECT_EQ(s.atoms[size_t(atom())].packedLanguage, pack_language("eng"));
}

TEST_F(Id32, PlayCounterWidths)
{
    scan(id3(kComment));
    list();
    // 268435454 is the largest value kept in four bytes; one more needs five, and 2^35 =
    // 34359738368 needs six.
    for (auto [value, width] : {std::pair{"268435454", 4u}, std::pair{"268435455", 5u}, std::pair{"34359738368", 6u}}) {
        set("PCNT", value);
        EXPECT_EQ(frameNamed("PCNT")->field(kFieldCounter)->bytes.size(), width) << value;
    }
    set("POPM", "me@x", with<Id3FrameOptions>([](auto& o) {
        o.rating = "200";
        o.dataText = "+1";
    }));
    // A rating of 300 is refused with a message naming the rating, while the earlier 200 with a
    // play count of +1 is kept.
    EXPECT_NE(stderrOf([&] { set("POPM", "me@x", with<Id3FrameOptions>([](auto& o) { o.rating = "300"; })); }).find("rating"),
        std::string::npos);
    set("UFID", "owner", with<Id3FrameOptions>([](auto& o) { o.dataText = "randomUUIDstamp"; }));
    writeAndRescan();
    const std::string listed = list();
    EXPECT_NE(listed.find(" Tag: PCNT \"Play counter\" : 34359738368\n"), std::string::npos);
    EXPECT_NE(listed.find(" Tag: POPM \"Popularimeter\" (owner='me@x') : 200; playcount=1\n"), std::string::npos) << listed;
    const std::string ufidLine = " Tag: UFID \"Unique file identifier\" (owner='owner') : ";
    const size_t ufid = listed.find(ufidLine);
    ASSERT_NE(ufid, std::string::npos);
    // The stored text randomUUIDstamp comes back as a random UUID, whose text is 36 characters.
    EXPECT_EQ(listed.find('\n', ufid) - ufid, ufidLine.size() + 36); // a random uuid's text
}

TEST_F(Id32, AllFramesRemovedRemovesTheAtom)
{
    // COMM is removed by passing no value with its description, TIT2 by an empty value; emptying a
    // TALB that is absent only warns.
    scan(id3(kComment + kTitles));
    list();
    set("COMM", std::nullopt, with<Id3FrameOptions>([](auto& o) { o.frameDescription = "note"; }));
    set("TIT2", "");
    EXPECT_EQ(stdoutOf([&] { set("TALB", ""); }), "VM warning: id3 frame TALB cannot be deleted because it does not exist.\n");
    writeAndRescan();
    const std::string out = readFile(dir.file("out.m4a"));
    // With no frames left, neither the ID32 atom nor its file-level meta is written, while the
    // movie stays.
    EXPECT_FALSE(mp4::findBox(out, "meta"));
    EXPECT_TRUE(mp4::findBox(out, "moov"));
    EXPECT_EQ(atom(), -1);
}

TEST_F(Id32, UnchangedAndUnsupportedTagsAreCopied)
{
    const std::string tag = id3(kTitles, 3);
    scan(tag);
    list();
    // Nothing is edited, so modified is forced to let writeAndRescan write the file.
    s.modified = true;
    writeAndRescan();
    const std::string out = readFile(dir.file("out.m4a"));
    const auto box = mp4::findBox(out, "meta.ID32");
    ASSERT_TRUE(box);
    // Eight bytes of box header, four of version and flags and two of language put the tag at byte
    // 14; the version-3 tag must come back unchanged.
    EXPECT_EQ(out.substr(box->offset + 14, size_t(box->size) - 14), tag);
}

TEST_F(Id32, PicturesAndObjects)
{
    scan(id3(kComment));
    list();
    writeFile(dir.file("icon.png"), makePng(32, 32));
    writeFile(dir.file("big.png"), makePng(64, 64));
    writeFile(dir.file("notes.txt"), "hello");
    // Each picture asks for type 0x01 with its own description.
    auto picture = [](const char* desc) {
        return with<Id3FrameOptions>([&](auto& o) {
            o.imageType = "0x01";
            o.frameDescription = desc;
        });
    };
    set("APIC", dir.file("icon.png"), picture("icon"));
    set("APIC", dir.file("big.png"), picture("a/b"));
    set("APIC", dir.file("big.png"), picture("../up"));
    set("GEOB", dir.file("notes.txt"), with<Id3FrameOptions>([](auto& o) {
        o.fileName = "FILENAMESTAMP";
        o.frameDescription = "n";
        o.mimeType = "text/plain";
    }));
    set("GEOB", dir.file("notes.txt"), with<Id3FrameOptions>([](auto& o) {
        o.fileName = "../../escape";
        o.frameDescription = "m";
    }));
    const auto& frames = s.atoms[size_t(atom())].id3Tag->frames;
    // One COMM, three APIC and two GEOB frames.
    ASSERT_EQ(frames.size(), 6u);
    EXPECT_EQ(frames[1].field(kFieldPictureType)->bytes[0], 1);
    // The second picture asked as type 0x01 is stored as type 2; the first keeps type 1.
    EXPECT_EQ(frames[2].field(kFieldPictureType)->bytes[0], 2);
    // The MIME type is filled in as image/png, though none was given.
    EXPECT_EQ(field_as_utf8(frames[1], kFieldMimeType), "image/png");

    const std::string base = dir.file("in.m4a");
    const auto [out, err] = outputsOf([&] {
        // Files go beside base, named from its stem, a running number, the description and the
        // picture type or, for objects, notes.txt; a slash in a description becomes an underscore,
        // while ../up and ../../escape are refused. TIT2 yields nothing.
        extract_id3_objects(s, atom(), "APIC", base, false);
        extract_id3_objects(s, atom(), "GEOB", base, false);
        extract_id3_objects(s, atom(), "TIT2", base, false);
    });
    const std::string prefix = dir.file("in");
    EXPECT_EQ(out, "Extracted artwork to file: " + prefix + "-img#1-(desc=icon)-0x01.png\nExtracted artwork to file: " + prefix
            + "-img#2-(desc=a_b)-0x02.png\nExtracted object to file: " + prefix + "-obj#1-(desc=n)-notes.txt\n");
    EXPECT_EQ(readFile(prefix + "-img#1-(desc=icon)-0x01.png"), makePng(32, 32));
    EXPECT_EQ(readFile(prefix + "-img#2-(desc=a_b)-0x02.png"), makePng(64, 64));
    EXPECT_EQ(readFile(prefix + "-obj#1-(desc=n)-notes.txt"), "hello");
    EXPECT_NE(err.find("artwork #3 is not a safe file name"), std::string::npos) << err;
    EXPECT_NE(err.find("object #2 is not a safe file name"), std::string::npos) << err;
    // Seven entries: the media, three source files and three extracted files.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 7);
    // A name planted beforehand (a link to a file of the user's) is not written through.
    TempDir elsewhere;
    writeFile(elsewhere.file("victim"), "the user's own");
    fs::remove(prefix + "-obj#1-(desc=n)-notes.txt");
    // Replaces the first extracted object with a link to a file elsewhere; extraction must fail to
    // open it and leave that file as it was.
    fs::create_symlink(elsewhere.file("victim"), prefix + "-obj#1-(desc=n)-notes.txt");
    const auto [again, againErr] = outputsOf([&] { extract_id3_objects(s, atom(), "GEOB", base, false); });
    EXPECT_NE(again.find("VM error trying to fopen " + prefix + "-obj#1-(desc=n)-notes.txt"), std::string::npos) << again;
    EXPECT_EQ(readFile(elsewhere.file("victim")), "the user's own");
}

TEST_F(Id32, GroupsAndCdIdentifier)
{
    scan(id3(kComment));
    list();
    set("GRID", "owner", with<Id3FrameOptions>([](auto& o) { o.groupSymbol = 0x85; }));
    set("TALB", "grouped", with<Id3FrameOptions>([](auto& o) { o.groupSymbol = 0x85; }));
    set("TPE2", "lost", with<Id3FrameOptions>([](auto& o) { o.groupSymbol = 0x86; }));
    set("SIGN", "signed", with<Id3FrameOptions>([](auto& o) { o.groupSymbol = 0x85; }));
    // GRID registers owner for symbol 0x85, which TALB and SIGN use; TPE2 uses 0x86, which nothing
    // registers.
    writeAndRescan();
    const std::string listed = list();
    EXPECT_NE(listed.find(" Tag: TALB GID=0x85 \"Album/Movie/Show title\" (utf8) : grouped\n"), std::string::npos) << listed;
    EXPECT_NE(listed.find(" Tag: GRID \"Group ID registration\" (owner='owner') : 0x85\n"), std::string::npos);
    EXPECT_NE(listed.find(" Tag: SIGN \"Signature\" {GID=0x85) : signed\n"), std::string::npos);
    // The frame with the unregistered symbol is dropped.
    EXPECT_EQ(listed.find("TPE2"), std::string::npos);
}

TEST_F(Id32, NewAtomsAtMovieAndTrackLevel)
{
    // A plain file with no ID32 atom at any level.
    writeFile(dir.file("in.m4a"), mp4::tinyM4a());
    stdoutOf([&] { scan_file(s, dir.file("in.m4a"), false); });
    const uint16_t eng = pack_language("eng"), deu = pack_language("deu");
    // Level -1 makes an atom at movie level and 1 one at track 1; each call returns the atom's
    // index for set_id3_frame to fill.
    const int movie = set_id32_atom(s, -1, "TIT2", eng);
    ASSERT_GE(movie, 0);
    set_id3_frame(s, movie, "TIT2", "Movie title", {}, kUtf8);
    const int track = set_id32_atom(s, 1, "TIT2", deu);
    ASSERT_GE(track, 0);
    set_id3_frame(s, track, "TIT2", "Spurtitel", {}, kUtf8);
    ASSERT_GE(set_id32_atom(s, 0, "TIT2", eng), 0); // left without frames: not written
    // The file has no track 2, so the call returns -1 with a message.
    EXPECT_EQ(stdoutOf([&] { EXPECT_EQ(set_id32_atom(s, 2, "TIT2", eng), -1); }),
        "VM error: skipping non-existing track number setting frame TIT2 for ID32 atom.\n");
    // Asking again at movie level, even for another frame, returns the atom already made.
    EXPECT_EQ(set_id32_atom(s, -1, "TALB", eng), movie);
    writeAndRescan();
    const std::string out = readFile(dir.file("out.m4a"));
    // The unfilled file-level atom leaves no file-level meta; the movie-level one is written under
    // moov.meta.
    EXPECT_FALSE(mp4::findBox(out, "meta"));
    EXPECT_TRUE(mp4::findBox(out, "moov.meta.ID32"));
    // The byte counts cover the frames alone: a ten-byte frame header, one encoding byte and the
    // text, so 10 + 1 + 11 = 22 for Movie title and 10 + 1 + 9 = 20 for Spurtitel.
    EXPECT_EQ(list(),
        "ID32 atom [lang=eng] at movie level contains an ID3v2.4.0 tag (1 tags, 22 bytes):\n"
        " Tag: TIT2 \"Title/songname/content description\" (utf8) : Movie title\n"
        "ID32 atom [lang=deu] at track #1 contains an ID3v2.4.0 tag (1 tags, 20 bytes):\n"
        " Tag: TIT2 \"Title/songname/content description\" (utf8) : Spurtitel\n");

    // A meta of another handler is left alone.
    const std::string mdir = mp4::fullBox("meta", 0, mp4::fullBox("hdlr", 0, mp4::be32(0) + "mdir" + std::string(13, '\0')));
    // A file-level meta with an mdir handler blocks a file-level ID32 atom: the call returns -1
    // and the warning asks for that meta to be removed.
    writeFile(dir.file("in.m4a"), mp4::tinyM4a(with<mp4::TinyOptions>([&](auto& o) { o.extraFileLevel = mdir; })));
    s = ToolState();
    stdoutOf([&] { scan_file(s, dir.file("in.m4a"), false); });
    EXPECT_EQ(stdoutOf([&] { EXPECT_EQ(set_id32_atom(s, 0, "TIT2", eng), -1); }),
        "VM warning: the 'meta' atom is being hangled by a mdir handler.\n  Remove the 'meta' atom and its contents and try again.\n");
}

TEST(Id3Pages, FrameAndImageTypeLists)
{
    const Mp4RunResult frames = runMp4Tool({"--ID3frames-list"});
    EXPECT_EQ(frames.out.rfind("ID3v2.4 Implemented Frames:\nframeID    type                   alias       Description\n", 0), 0u);
    // One frame row: the type padded to 23 columns and the alias to 12, with spaces and a bar
    // between columns.
    auto row = [](const char* id, const std::string& type, const std::string& alias, const char* description) {
        const std::string aliasColumn = alias + std::string(alias.size() < 12 ? 12 - alias.size() : 0, ' ');
        return "\n" + std::string(id) + "   " + type + std::string(23 - type.size(), ' ') + "    " + aliasColumn + " | "
            + description + "\n";
    };
    EXPECT_NE(frames.out.find(row("TIT2", "text frame", "title", "Title/songname/content description")), std::string::npos);
    EXPECT_NE(frames.out.find(row("TPE2", "text frame", "album artist", "Album artist/Band/orchestra/accompaniment")),
        std::string::npos);
    EXPECT_NE(frames.out.find(row("GEOB", "encapuslated object frm", "", "Attached object")), std::string::npos);
    // TYER has no row, though frame_type_of_name still knows it.
    EXPECT_EQ(frames.out.find("TYER"), std::string::npos);
    const Mp4RunResult types = runMp4Tool({"--imagetype-list"});
    // Six lines beside 21 picture types, matching picture_type_of taking 0x14 = 20 but not 0x15.
    EXPECT_EQ(lineCount(types.out), 6 + 21);
    EXPECT_NE(types.out.find("  0x11      \"A bright coloured fish\"\n"), std::string::npos);
}

TEST(Id3Tables, Lookups)
{
    EXPECT_EQ(frame_id_of_alias("album artist"), "TPE2");
    EXPECT_FALSE(frame_id_of_alias("nothing"));
    EXPECT_EQ(frame_type_of_name("GEOB"), kTypeObject);
    EXPECT_EQ(frame_type_of_name("TYER"), kTypeText); // no ID3v2.4 identifier: 0
    const uint8_t big[5] = {'T', 'I', 'T', '2', 0x01};
    EXPECT_EQ(frame_enum_of_id(big, 4), -1);
    EXPECT_EQ(picture_type_of("Cover (back)"), 4);
    EXPECT_EQ(picture_type_of("0x14"), 20);
    EXPECT_FALSE(picture_type_of("0x15"));
    EXPECT_TRUE(frame_type_takes_parameter(kTypePopularimeter, 6));
    EXPECT_FALSE(frame_type_takes_parameter(kTypeText, 0));
}

TEST(Id3Helpers, IdentifiersStringsAndSizes)
{
    const uint8_t size[3] = {0x01, 0x02, 0x03};
    // Three bytes read big-endian: 01 02 03 gives 0x010203.
    EXPECT_EQ(read_be24(size), 0x010203u);
    EXPECT_FALSE(id_has_bad_character(reinterpret_cast<const uint8_t*>("TIT2")));
    // Lower case, a space, a NUL and a byte above 0x7F each make an identifier bad.
    for (const char* bad : {"TIt2", "TI 2", "TI\x002", "\xC4IT2"}) EXPECT_TRUE(id_has_bad_character(reinterpret_cast<const uint8_t*>(bad))) << bad;
    // in_range includes both of its bounds.
    EXPECT_TRUE(in_range(5, 5, 5));
    EXPECT_FALSE(in_range(4, 5, 9));
    EXPECT_FALSE(in_range(10, 5, 9));
    // Three NUL-separated values in TIT2 and one in TALB.
    const std::string tag = id3(frame("TIT2", "\x03" + z("One") + z("Two") + "Three") + frame("TALB", "\x03" "Album"));
    const std::optional<Id3Tag> parsed = parse_id3_tag(reinterpret_cast<const uint8_t*>(tag.data()), tag.size());
    ASSERT_TRUE(parsed && parsed->frames.size() == 2);
    ASSERT_NE(last_string_of(parsed->frames[0]), nullptr);
    // last_string_of gives the last of several values, and null for a frame with a single value.
    EXPECT_EQ(std::string(last_string_of(parsed->frames[0])->begin(), last_string_of(parsed->frames[0])->end()), "Three");
    EXPECT_EQ(last_string_of(parsed->frames[1]), nullptr);
}

} // namespace
