// The ID3v2 tag library: writing, reading from memory, descriptors and streams, and tags of
// real files made by other software.
#include "libid3/id3.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

using namespace vorn::test;

namespace {

// Deleter for TagPtr, so every tag a test opens is closed by id3_tag_close when its pointer leaves
// scope, on early ASSERT returns as well.
struct TagCloser {
    void operator()(id3_tag* tag) const { id3_tag_close(tag); }
};
using TagPtr = std::unique_ptr<id3_tag, TagCloser>;

// A null source of length zero with ID3_OPENF_CREATE gives a fresh tag with no frames; the first
// test shows it writes as a bare version-3 header.
TagPtr emptyTag()
{
    return TagPtr(id3_tag_from_memory(nullptr, 0, ID3_OPENF_CREATE));
}

// Sizes the buffer with id3_tag_write_size and expects id3_write_tag to fill it exactly, so a
// disagreement between the two sizes fails the calling test.
std::string written(const id3_tag* tag)
{
    std::string out(id3_tag_write_size(tag), '\0');
    const long n = id3_write_tag(tag, reinterpret_cast<std::uint8_t*>(out.data()), out.size());
    EXPECT_EQ(n, static_cast<long>(out.size()));
    return out;
}

// Builds a frame with a version-3 layout: the 4-byte id, the body size as 4 plain big-endian bytes
// (not syncsafe), two zero flag bytes, then the body. A 4-byte body gives size bytes 0 0 0 4 and
// 14 bytes in all.
std::string frameBytes(const char* id, const std::string& body)
{
    std::string f(id, 4);
    for (int shift : {24, 16, 8, 0})
        f += static_cast<char>(body.size() >> shift);
    f += std::string(2, '\0');
    return f + body;
}

// Builds a 10-byte tag header: the marker, the version byte, a zero revision and flags, then the
// size in four syncsafe bytes of 7 bits each. Size 200 is 1*128 + 72, so its bytes are 0 0 1 72.
std::string header(int version, std::size_t size)
{
    std::string h = "ID3";
    h += static_cast<char>(version);
    h += std::string(2, '\0');
    for (int shift : {21, 14, 7, 0})
        h += static_cast<char>((size >> shift) & 127);
    return h;
}

// With flags 0 (no ID3_OPENF_CREATE) a source that cannot be parsed yields a null TagPtr, which
// the failure tests rely on.
TagPtr readMemory(const std::string& bytes, int flags = 0)
{
    return TagPtr(id3_tag_from_memory(bytes.data(), bytes.size(), flags));
}

// The two markers keep a missing frame apart from a frame whose text cannot be read, such as one
// with an unknown encoding.
std::string text(id3_tag* tag, const char (&id)[5])
{
    id3_frame* frame = id3_find_frame(tag, id3_frame_id(id));
    if (!frame)
        return "<none>";
    return id3_frame_get_text(frame).value_or("<no text>");
}

} // namespace

TEST(Id3Write, EmptyTagIsTheBareHeader)
{
    TagPtr tag = emptyTag();
    ASSERT_TRUE(tag);
    EXPECT_EQ(written(tag.get()), std::string("ID3\x03\0\0\0\0\0\0", 10));
    // release() hands the tag over so the close result can be checked without TagCloser closing it
    // a second time.
    EXPECT_EQ(id3_tag_close(tag.release()), 0);
}

TEST(Id3Write, TextFramesAndSyncsafeSizes)
{
    TagPtr tag = emptyTag();
    id3_frame* frame = id3_add_frame(tag.get(), id3_frame_id("TIT2"));
    ASSERT_EQ(id3_frame_set_text(frame, "abc"), 0);
    // One encoding byte plus the three characters; the tag is then 10 header bytes, 10 frame
    // header bytes and 4 data bytes, 24 in all.
    EXPECT_EQ(id3_frame_data_size(frame), 4u);
    const std::string one = written(tag.get());
    EXPECT_EQ(one.size(), 24u);
    EXPECT_EQ(one.substr(10), std::string("TIT2\0\0\0\x04\0\0\0abc", 14));

    // 200 bytes of frames: size bytes 0 0 1 72; a 200-byte frame writes 0 0 0 200.
    TagPtr big = emptyTag();
    // 189 characters plus the encoding byte make 190 data bytes, and with the 10-byte frame header
    // the frames total 200.
    id3_frame_set_text(id3_add_frame(big.get(), id3_frame_id("TALB")), std::string(189, 'x'));
    const std::string b = written(big.get());
    EXPECT_EQ(b.substr(6, 4), std::string("\0\0\x01\x48", 4));
    TagPtr frame200 = emptyTag();
    id3_frame_set_text(id3_add_frame(frame200.get(), id3_frame_id("TALB")), std::string(199, 'x'));
    // Here the data is 199 characters plus the encoding byte, 200 in all; the frame size starts at
    // offset 14 (header 10, id 4) and is written unsynchronised as 0 0 0 0xC8.
    EXPECT_EQ(written(frame200.get()).substr(14, 4), std::string("\0\0\0\xC8", 4));

    // Too small a buffer writes nothing.
    std::uint8_t small[12];
    // The 24-byte tag built above does not fit in 12 bytes.
    EXPECT_EQ(id3_write_tag(tag.get(), small, sizeof small), -1);
}

TEST(Id3Write, TextAndCommentSettersKeepToTheirFrames)
{
    TagPtr tag = emptyTag();
    id3_frame* url = id3_add_frame(tag.get(), id3_frame_id("WOAR"));
    // A URL frame takes no text, UTF-16 text or comment setter: each returns -1.
    EXPECT_EQ(id3_frame_set_text(url, "x"), -1);
    EXPECT_EQ(id3_frame_set_text_utf16(url, "x"), -1);
    EXPECT_EQ(id3_frame_set_comment(url, "d", "t"), -1);
    id3_frame* number = id3_add_frame(tag.get(), id3_frame_id("TRCK"));
    EXPECT_EQ(id3_frame_set_number(number, 12), 0);
    EXPECT_EQ(id3_frame_get_number(number), 12);
    // A negative number is stored as the text "0".
    EXPECT_EQ(id3_frame_set_number(number, -4), 0);
    EXPECT_EQ(id3_frame_get_text(number), "0");
    id3_frame* comment = id3_add_frame(tag.get(), id3_frame_id("COMM"));
    ASSERT_EQ(id3_frame_set_comment(comment, "desc", "the text"), 0);
    EXPECT_EQ(id3_frame_get_comment(comment), "the text");
    EXPECT_EQ(id3_frame_encoding(comment), 0);
    EXPECT_EQ(id3_frame_set_encoding(comment, 0), 0);
    // Encoding 0 is accepted on the comment frame, encoding 1 is refused.
    EXPECT_EQ(id3_frame_set_encoding(comment, 1), -1);
    EXPECT_EQ(id3_frame_get_description(number), "Track number/Position in set");

    id3_add_frame(tag.get(), id3_frame_id("TLEN"));
    id3_add_frame(tag.get(), id3_frame_id("ETCO"));
    // WOAR, TRCK, COMM, TLEN and ETCO make five; removing the audio-dependent frames drops TLEN
    // and ETCO, leaving three.
    EXPECT_EQ(id3_tag_frame_count(tag.get()), 5u);
    id3_remove_audio_dependent_frames(tag.get());
    EXPECT_EQ(id3_tag_frame_count(tag.get()), 3u);
    EXPECT_EQ(id3_delete_frame(url), 0);
    EXPECT_EQ(id3_find_frame(tag.get(), id3_frame_id("WOAR")), nullptr);
    EXPECT_TRUE(id3_tag_altered(tag.get()));
}

// UTF-8 in, encoding 1 out: byte-order mark FF FE, then UTF-16 little-endian; the library's
// own decode of encoding 1 keeps what lies below U+0080.
TEST(Id3Write, Utf16TextFrame)
{
    TagPtr tag = emptyTag();
    id3_frame* title = id3_add_frame(tag.get(), id3_frame_id("TIT2"));
    ASSERT_EQ(id3_frame_set_text_utf16(title, "A\xC3\xA9\xE6\x9B\xB2"), 0);
    EXPECT_EQ(id3_frame_encoding(title), 1);
    const std::string data(reinterpret_cast<const char*>(id3_frame_data(title)), id3_frame_data_size(title));
    // Encoding byte, the byte-order mark, then three UTF-16 code units of two bytes each: 1 + 2 +
    // 6 = 9 bytes.
    EXPECT_EQ(data, std::string("\x01\xFF\xFE" "A\0\xE9\0\xF2\x66", 9));
    EXPECT_EQ(id3_frame_get_text(title), "A??");
}

TEST(Id3Read, RoundTripThroughMemoryDescriptorAndStream)
{
    TagPtr tag = emptyTag();
    id3_frame_set_text(id3_add_frame(tag.get(), id3_frame_id("TIT2")), "Title");
    id3_frame_set_text(id3_add_frame(tag.get(), id3_frame_id("TPE1")), "Artist");
    // Twenty zero bytes after the frames act as padding; each reader must stop at them instead of
    // taking them as a frame.
    const std::string bytes = written(tag.get()) + std::string(20, '\0');   // padding after the frames

    TagPtr mem = readMemory(bytes);
    ASSERT_TRUE(mem);
    EXPECT_EQ(text(mem.get(), "TIT2"), "Title");
    EXPECT_EQ(text(mem.get(), "TPE1"), "Artist");
    // A tag just read from memory has not been edited, so it is not marked altered.
    EXPECT_FALSE(id3_tag_altered(mem.get()));

    TempDir dir;
    writeFile(dir.file("tag.bin"), bytes);
    const int fd = ::open(dir.file("tag.bin").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    TagPtr fromFd(id3_tag_from_fd(fd, 0));
    ::close(fd);
    ASSERT_TRUE(fromFd);
    EXPECT_EQ(text(fromFd.get(), "TPE1"), "Artist");
    std::FILE* stream = std::fopen(dir.file("tag.bin").c_str(), "rb");
    ASSERT_TRUE(stream);
    TagPtr fromStream(id3_tag_from_stream(stream, 0));
    std::fclose(stream);
    ASSERT_TRUE(fromStream);
    EXPECT_EQ(text(fromStream.get(), "TIT2"), "Title");
}

TEST(Id3Read, Version22MapsAndSkipsFrames)
{
    std::string frames;
    // Version 2.2 frames have a 3-character id and a 3-byte size with no flags: TT2 holds encoding
    // 0 and "Title", 6 bytes, 12 with its header.
    frames += std::string("TT2\0\0\x06\0Title", 12);
    frames += std::string("PIC\0\0\x03xyz", 9);
    const std::string bytes = header(2, frames.size()) + frames;
    TagPtr tag = readMemory(bytes);
    ASSERT_TRUE(tag);
    // TT2 is mapped to TIT2 and PIC is dropped, so one frame remains.
    EXPECT_EQ(id3_tag_frame_count(tag.get()), 1u);
    EXPECT_EQ(text(tag.get(), "TIT2"), "Title");
}

TEST(Id3Read, BadInputFailsOrGivesAnEmptyTag)
{
    // Not a tag, an unknown version, a frame that claims more than the tag holds.
    const std::string frame = frameBytes("TIT2", std::string("\0abc", 4));
    // The fourth case declares 30 tag bytes but provides only 20, and its frame claims 2,000,000
    // bytes of body.
    const std::string cases[] = {
        "NOTATAG...",
        header(5, 0),
        header(3, frame.size()) + frame.substr(0, frame.size() - 2),
        header(3, 30) + frameBytes("TIT2", std::string(2000000, 'x')).substr(0, 20),
    };
    for (const std::string& bytes : cases) {
        EXPECT_FALSE(readMemory(bytes)) << bytes.substr(0, 10);
        // With ID3_OPENF_CREATE every bad source gives an empty version-3 tag instead of null.
        TagPtr created = readMemory(bytes, ID3_OPENF_CREATE);
        ASSERT_TRUE(created);
        EXPECT_EQ(id3_tag_frame_count(created.get()), 0u);
        EXPECT_EQ(id3_tag_version(created.get()), 3);
    }
    // A memory source shorter than its header's size fails instead of reading past it.
    const std::string whole = header(3, frame.size()) + frame;
    EXPECT_FALSE(readMemory(whole.substr(0, whole.size() - 1)));
    // The marker may already have been read.
    EXPECT_TRUE(readMemory(whole.substr(3), ID3_OPENF_NOCHK));
}

TEST(Id3Read, AFrameHeaderCutByTheTagsEndFailsFromEverySource)
{
    // The tag's size leaves 8 bytes after the first frame: a frame header without its flags.
    const std::string frame = frameBytes("TIT2", std::string("\0abc", 4));
    const std::string cut = std::string("TPE1") + std::string(4, '\0');
    // The tag size covers the 14-byte frame and the 8 cut bytes; the 64 bytes of 0x7f after it
    // keep a reader that ran past the tag's end from hitting the end of the source.
    const std::string bytes = header(3, frame.size() + cut.size()) + frame + cut + std::string(64, '\x7f');
    TempDir dir;
    writeFile(dir.file("tag.bin"), bytes);

    EXPECT_FALSE(readMemory(bytes)) << "memory";
    const int fd = ::open(dir.file("tag.bin").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(TagPtr(id3_tag_from_fd(fd, 0))) << "descriptor";
    ::close(fd);
    std::FILE* stream = std::fopen(dir.file("tag.bin").c_str(), "rb");
    ASSERT_TRUE(stream);
    EXPECT_FALSE(TagPtr(id3_tag_from_stream(stream, 0))) << "stream";
    // The failed read moved the stream's position, so it is rewound before the next read.
    std::rewind(stream);
    TagPtr created(id3_tag_from_stream(stream, ID3_OPENF_CREATE));
    std::fclose(stream);
    ASSERT_TRUE(created);
    EXPECT_EQ(id3_tag_frame_count(created.get()), 0u);
}

TEST(Id3Read, TextEncodings)
{
    // Encoding 1 with mark FF FE holds one code unit above U+007F, read back as "?"; the
    // big-endian frame holds "Go"; the frame with no mark reads as empty text.
    const std::string utf16le("\x01\xFF\xFE\xE9\x00\x00\x00", 7);
    const std::string utf16be("\x02\x00G\x00o\x00\x00", 7);
    const std::string noBom("\x01\x41\x00\x00\x00", 5);
    const std::string frames = frameBytes("TIT2", utf16le) + frameBytes("TPE1", utf16be) + frameBytes("TALB", noBom) +
                               frameBytes("TCON", std::string("\x09xx", 3)) +
                               frameBytes("TXXX", std::string("\x00" "desc\0value", 11));
    TagPtr tag = readMemory(header(3, frames.size()) + frames);
    ASSERT_TRUE(tag);
    EXPECT_EQ(text(tag.get(), "TIT2"), "?");
    EXPECT_EQ(text(tag.get(), "TPE1"), "Go");
    EXPECT_EQ(text(tag.get(), "TALB"), "");
    EXPECT_EQ(text(tag.get(), "TCON"), "<no text>");
    // Encoding 9 is unknown: no encoding and no number.
    EXPECT_EQ(id3_frame_encoding(id3_find_frame(tag.get(), id3_frame_id("TCON"))), -1);
    EXPECT_EQ(id3_frame_get_number(id3_find_frame(tag.get(), id3_frame_id("TCON"))), -1);
    EXPECT_EQ(id3_frame_encoding(id3_find_frame(tag.get(), id3_frame_id("TPE1"))), ID3_ENCODING_UTF16BE);
    id3_frame* txxx = id3_find_frame(tag.get(), id3_frame_id("TXXX"));
    EXPECT_EQ(id3_frame_get_text(txxx), "value");
    EXPECT_EQ(id3_frame_get_description(txxx), "desc");
}

TEST(Id3Read, TagsOfRealFiles)
{
    // DSF: the tag sits at the metadata offset of the header.
    const std::string dsf = readFile(realFixture("with-id3.dsf"));
    std::uint64_t at = 0;
    // Bytes 20 to 27 of the DSF header hold the metadata offset in little-endian order; the loop
    // walks them from the last byte down, shifting each earlier byte in below.
    for (int i = 7; i >= 0; --i)
        at = at << 8 | static_cast<unsigned char>(dsf[20 + static_cast<std::size_t>(i)]);
    ASSERT_GT(at, 0u);
    TagPtr tag = readMemory(dsf.substr(at));
    ASSERT_TRUE(tag);
    EXPECT_EQ(id3_tag_version(tag.get()), 4);
    EXPECT_EQ(text(tag.get(), "TIT2"), "DSF title");

    const std::string plain = readFile(realFixture("without-id3.dsf"));
    // A file without a tag has a zero offset there.
    EXPECT_EQ(plain.substr(20, 8), std::string(8, '\0'));

    // DSDIFF: this file has no "ID3 " chunk; its sound data is no tag.
    const std::string dff = readFile(realFixture("5644800-2ch-s01-silence.dff"));
    EXPECT_EQ(dff.find("ID3 "), std::string::npos);
    EXPECT_FALSE(readMemory(dff.substr(0x84)));

    // An ID3v2.2 tag of an MP3 file, through a stdio stream.
    std::FILE* mp3 = std::fopen(realFixture("id3v22-test.mp3").c_str(), "rb");
    ASSERT_TRUE(mp3);
    TagPtr v22(id3_tag_from_stream(mp3, 0));
    std::fclose(mp3);
    ASSERT_TRUE(v22);
    EXPECT_EQ(text(v22.get(), "TIT2"), "cosmic american");
    EXPECT_EQ(text(v22.get(), "TPE1"), "Anais Mitchell");
    EXPECT_EQ(text(v22.get(), "TRCK"), "3/11");
    // The track text "3/11" gives the number 3, the part before the slash.
    EXPECT_EQ(id3_frame_get_number(id3_find_frame(v22.get(), id3_frame_id("TRCK"))), 3);
}

TEST(Id3Tables, GenreNames)
{
    EXPECT_STREQ(id3_genre_name(0), "Blues");
    EXPECT_STREQ(id3_genre_name(80), "Folk");
    EXPECT_STREQ(id3_genre_name(81), "Folk-Rock");
    EXPECT_STREQ(id3_genre_name(123), "A capella");
    EXPECT_STREQ(id3_genre_name(109), "Porn Groove");
    EXPECT_STREQ(id3_genre_name(140), "Contemporary Christian");
    EXPECT_STREQ(id3_genre_name(147), "Synthpop");
    // 147 is the last index with a name; 148 gives a null pointer.
    EXPECT_EQ(id3_genre_name(148), nullptr);
}
