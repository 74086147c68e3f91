#include "core/DsdId3.h"

#include "tests/support/AudioProbe.h"
#include "tests/support/DsdFixtures.h"
#include "tests/support/DsdiffChunks.h"
#include "tests/support/Fixtures.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

using namespace vorn::test;

namespace {

uint64_t le64(const std::string& b, std::size_t at)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

uint64_t be64(const std::string& b, std::size_t at)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

void setText(char*& field, const char* text)
{
    std::free(field);
    field = strdup(text);
}

DsdId3TagsPtr read(const std::string& path, const char* ext, int expected = 0)
{
    DsdId3TagsPtr tags(dsd_id3_tags_new());
    EXPECT_EQ(dsd_id3_read(path.c_str(), tags.get(), ext), expected) << path;
    return tags;
}

std::string str(const char* s)
{
    return s ? s : "(null)";
}

DsdId3TagsPtr fullRecord(const std::string& picture, int type)
{
    DsdId3TagsPtr t(dsd_id3_tags_new());
    setText(t->title, "Titel süß");
    setText(t->artist, "아티스트");
    setText(t->album, "Album");
    setText(t->album_artist, "Album Artist");
    setText(t->composer, "Composer");
    setText(t->conductor, "Conductor");
    setText(t->genre, "Classical");
    setText(t->disc, "1/2");
    setText(t->track, "03");
    setText(t->year, "2024");
    setText(t->copyright, "(c) Someone");
    setText(t->publisher, "Label");
    setText(t->encoder, "Encoder");
    setText(t->comment, "A comment");
    t->picture_type = type;
    t->picture_length = static_cast<uint32_t>(picture.size());
    t->picture = static_cast<unsigned char*>(std::malloc(picture.size()));
    std::memcpy(t->picture, picture.data(), picture.size());
    return t;
}

void expectSameTags(const DsdId3Tags& a, const DsdId3Tags& b)
{
    char* DsdId3Tags::*fields[] = {&DsdId3Tags::title,    &DsdId3Tags::artist,    &DsdId3Tags::album,
                                  &DsdId3Tags::album_artist, &DsdId3Tags::composer, &DsdId3Tags::conductor,
                                  &DsdId3Tags::genre,    &DsdId3Tags::disc,      &DsdId3Tags::track,
                                  &DsdId3Tags::year,     &DsdId3Tags::copyright, &DsdId3Tags::publisher,
                                  &DsdId3Tags::encoder,  &DsdId3Tags::comment};
    for (auto f : fields)
        EXPECT_EQ(str(a.*f), str(b.*f));
    EXPECT_EQ(a.picture_type, b.picture_type);
    ASSERT_EQ(a.picture_length, b.picture_length);
    EXPECT_EQ(0, std::memcmp(a.picture, b.picture, a.picture_length));
}

} // namespace

// A file saved with every field and a picture reads back the same, for DSF and DSDIFF, JPEG and PNG;
// the audio part is kept and the header names the tag.
TEST(DsdId3, SaveAndReadBackRoundTrip)
{
    TempDir dir;
    struct Case {
        const char* ext;
        std::string picture;
        int type;
    } cases[] = {{"dsf", makeJpeg(16, 16), 1}, {"dsf", makePng(16, 16), 2}, {"dff", makeJpeg(16, 16), 1}, {"dff", makePng(16, 16), 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.ext) + " type " + std::to_string(c.type));
        DsdSpec spec;
        spec.sine = true;
        // An old tag behind the audio, to be replaced.
        spec.tag = id3v2Tag(id3Frame("TIT2", id3TextContent("old")));
        const std::string source = std::string(c.ext) == "dsf" ? dsfBytes(spec) : dffBytes(spec);
        const std::size_t audioEnd = source.size() - spec.tag.size();
        const auto in = dir.file(std::string("in.") + c.ext), out = dir.file(std::string("out.") + c.ext);
        writeFile(in, source);

        auto record = fullRecord(c.picture, c.type);
        std::filesystem::remove(out);
        const int64_t written = dsd_id3_save_file(in.c_str(), out.c_str(), record.get(), c.ext);
        ASSERT_GT(written, 0);
        const std::string saved = readFile(out);
        EXPECT_EQ(saved.size(), audioEnd + static_cast<std::size_t>(written));
        EXPECT_EQ(saved.substr(audioEnd - 100, 100), source.substr(audioEnd - 100, 100));
        EXPECT_EQ(saved.substr(12, 8) == source.substr(12, 8), std::string(c.ext) == "dff");
        if (std::string(c.ext) == "dsf") {
            EXPECT_EQ(le64(saved, 20), audioEnd);
            EXPECT_EQ(le64(saved, 12), saved.size());
        }
        EXPECT_EQ(readFile(in), source);

        auto back = read(out, c.ext);
        EXPECT_EQ(back->offset, static_cast<int64_t>(audioEnd));
        expectSameTags(*record, *back);
    }
}

// ASCII text behind encoding 0; anything else as UTF-16 with a byte-order mark, which ID3v2.3
// readers decode (UTF-8 behind encoding 0 would read as Latin-1 elsewhere). A comment has its
// language and an empty description before the text.
TEST(DsdId3, OneFieldTagLayout)
{
    struct Case {
        char* DsdId3Tags::*field;
        const char* text;
        std::string tag;
    };
    const std::vector<Case> cases = {
        {&DsdId3Tags::title, "Hello", std::string("ID3\x03\0\0\0\0\0\x11" "TIT2\0\0\0\x07\0\0\0Hello\0", 27)},
        {&DsdId3Tags::title, "Café 東", std::string("ID3\x03\0\0\0\0\0\x1b" "TIT2\0\0\0\x11\0\0"
                                "\x01\xff\xfe" "C\0a\0f\0\xe9\0 \0\x71\x67\0\0", 37)},
        {&DsdId3Tags::comment, "Note", std::string("ID3\x03\0\0\0\0\0\x14" "COMM\0\0\0\x0a\0\0\0eng\0Note\0", 30)},
        {&DsdId3Tags::comment, "Größe", std::string("ID3\x03\0\0\0\0\0\x20" "COMM\0\0\0\x16\0\0"
                                  "\x01" "eng\xff\xfe\0\0" "\xff\xfe" "G\0r\0\xf6\0\xdf\0e\0\0\0", 42)},
    };
    TempDir dir;
    writeFile(dir.file("a.dsf"), dsfBytes({}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        DsdId3TagsPtr t(dsd_id3_tags_new());
        setText(t.get()->*c.field, c.text);
        std::filesystem::remove(dir.file("b.dsf"));
        const auto written = dsd_id3_save_file(dir.file("a.dsf").c_str(), dir.file("b.dsf").c_str(), t.get(), "dsf");
        ASSERT_EQ(written, int64_t(c.tag.size()));
        const std::string saved = readFile(dir.file("b.dsf"));
        EXPECT_EQ(saved.substr(saved.size() - c.tag.size()), c.tag);
        EXPECT_EQ(str(read(dir.file("b.dsf"), "dsf").get()->*c.field), c.text);
    }
}

// The new file is made under a name nothing has yet, or into the empty file reserved for it; a
// link planted there (to a file of the user, or to a name not yet taken), a hard link or a file
// with content is not written through and stays as it was.
TEST(DsdId3, SaveNeverWritesThroughWhatHasTheName)
{
    namespace fs = std::filesystem;
    TempDir dir;
    writeFile(dir.file("a.dsf"), dsfBytes({}));
    writeFile(dir.file("victim/precious.txt"), "keep me");
    writeFile(dir.file("victim/empty.txt"), "");
    struct Case {
        const char* name;
        std::function<void(const std::string&)> plant;
        bool saved;
    };
    const std::vector<Case> cases = {
        {"nothing", [](const std::string&) {}, true},
        {"the empty file reserved for it", [](const std::string& at) { writeFile(at, ""); }, true},
        {"link to a file", [&](const std::string& at) { fs::create_symlink(dir.file("victim/precious.txt"), at); }, false},
        {"link to a free name", [&](const std::string& at) { fs::create_symlink(dir.file("victim/new.dsf"), at); }, false},
        {"hard link to an empty file", [&](const std::string& at) { fs::create_hard_link(dir.file("victim/empty.txt"), at); },
         false},
        {"file with content", [](const std::string& at) { writeFile(at, "already here"); }, false},
        {"FIFO", [](const std::string& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string temporary = dir.file("a.dsf_tmp_");
        fs::remove(temporary);
        c.plant(temporary);
        const auto before = fs::symlink_status(temporary).type();
        const auto held = [&] {
            if (fs::is_fifo(temporary))
                return std::string("fifo");
            return fs::is_symlink(temporary) ? fs::read_symlink(temporary).string() : readFile(temporary);
        };
        const std::string heldBefore = c.saved ? std::string() : held();
        DsdId3TagsPtr t(dsd_id3_tags_new());
        setText(t->title, "T");
        const int64_t written = dsd_id3_save_file(dir.file("a.dsf").c_str(), temporary.c_str(), t.get(), "dsf");
        EXPECT_EQ(written > 0, c.saved);
        if (c.saved) {
            EXPECT_EQ(str(read(temporary, "dsf")->title), "T");
        } else {
            EXPECT_EQ(fs::symlink_status(temporary).type(), before);
            EXPECT_EQ(held(), heldBefore);
        }
        EXPECT_EQ(readFile(dir.file("victim/precious.txt")), "keep me");
        EXPECT_EQ(readFile(dir.file("victim/empty.txt")), "");
        EXPECT_FALSE(fs::exists(dir.file("victim/new.dsf")));
    }
}

// Pointer 0: no tag to read; the save keeps all the audio and appends the tag.
TEST(DsdId3, DsfWithoutMetadataPointer)
{
    TempDir dir;
    DsdSpec spec;
    const std::string source = dsfBytes(spec);
    writeFile(dir.file("a.dsf"), source);
    auto t = read(dir.file("a.dsf"), "dsf", -1);
    EXPECT_EQ(t->offset, 0);
    setText(t->artist, "Artist");
    ASSERT_GT(dsd_id3_save_file(dir.file("a.dsf").c_str(), dir.file("b.dsf").c_str(), t.get(), "dsf"), 0);
    const std::string saved = readFile(dir.file("b.dsf"));
    EXPECT_EQ(le64(saved, 20), source.size());
    EXPECT_EQ(saved.substr(28, source.size() - 28), source.substr(28));
    EXPECT_EQ(str(read(dir.file("b.dsf"), "dsf")->artist), "Artist");
}

// A pointer past the end of the file: the tag goes to the real end, and saving again does not grow
// the file.
TEST(DsdId3, PointerPastEndIsClampedAndPatched)
{
    TempDir dir;
    std::string source = dsfBytes({});
    const uint64_t bogus = source.size() + 5000;
    for (int i = 0; i < 8; ++i)
        source[20 + i] = static_cast<char>(bogus >> (8 * i));
    writeFile(dir.file("a.dsf"), source);
    auto t = read(dir.file("a.dsf"), "dsf", -1);
    setText(t->title, "T");
    ASSERT_GT(dsd_id3_save_file(dir.file("a.dsf").c_str(), dir.file("b.dsf").c_str(), t.get(), "dsf"), 0);
    const std::string once = readFile(dir.file("b.dsf"));
    EXPECT_EQ(le64(once, 20), source.size());
    auto again = read(dir.file("b.dsf"), "dsf");
    EXPECT_EQ(str(again->title), "T");
    ASSERT_GT(dsd_id3_save_file(dir.file("b.dsf").c_str(), dir.file("c.dsf").c_str(), again.get(), "dsf"), 0);
    EXPECT_EQ(readFile(dir.file("c.dsf")), once);
}

// A metadata pointer inside the audio (no tag there): the save keeps the whole data chunk, the
// saved file decodes to the same samples and carries the new tag behind them.
TEST(DsdId3, PointerInsideAudioKeepsEveryByteOfIt)
{
    TempDir dir;
    DsdSpec spec;
    spec.sine = true;
    spec.bytesPerChannel = 87 * 4096; // about 712 KB in stereo
    std::string source = dsfBytes(spec);
    for (int i = 0; i < 8; ++i)
        source[20 + i] = static_cast<char>(i == 0 ? 1000 & 0xff : i == 1 ? 1000 >> 8 : 0);
    const auto in = dir.file("in.dsf"), out = dir.file("out.dsf");
    writeFile(in, source);

    auto t = read(in, "dsf", -1);
    EXPECT_EQ(t->offset, 1000);
    setText(t->title, "Kept");
    ASSERT_GT(dsd_id3_save_file(in.c_str(), out.c_str(), t.get(), "dsf"), 0);
    const std::string saved = readFile(out);
    ASSERT_GT(saved.size(), source.size());
    EXPECT_EQ(le64(saved, 20), source.size());
    EXPECT_EQ(saved.substr(28, source.size() - 28), source.substr(28));
    EXPECT_EQ(str(read(out, "dsf")->title), "Kept");

    const auto samples = [](const std::string& path) {
        std::string bytes;
        EXPECT_TRUE(forEachDecodedFrame(path, [&](const AVFrame& f) {
            const int size = av_samples_get_buffer_size(nullptr, f.ch_layout.nb_channels, f.nb_samples,
                                                        static_cast<AVSampleFormat>(f.format), 1);
            const int planes = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(f.format)) ? f.ch_layout.nb_channels : 1;
            for (int p = 0; p < planes; ++p)
                bytes.append(reinterpret_cast<const char*>(f.extended_data[p]), static_cast<std::size_t>(size / planes));
        })) << path;
        return bytes;
    };
    const std::string decoded = samples(in);
    EXPECT_GT(decoded.size(), 1'000'000u);
    EXPECT_TRUE(samples(out) == decoded);
}

// A DSDIFF container claiming more than the file holds is cut at the file's end and its size fixed.
TEST(DsdId3, DffContainerPastEnd)
{
    TempDir dir;
    std::string source = dffBytes({});
    source[11] = static_cast<char>(source[11] + 100);
    writeFile(dir.file("a.dff"), source);
    DsdId3TagsPtr t(dsd_id3_tags_new());
    setText(t->album, "A");
    ASSERT_GT(dsd_id3_save_file(dir.file("a.dff").c_str(), dir.file("b.dff").c_str(), t.get(), "dff"), 0);
    const std::string saved = readFile(dir.file("b.dff"));
    EXPECT_EQ(be64(saved, 4), source.size() - 12);
    EXPECT_EQ(str(read(dir.file("b.dff"), "dff")->album), "A");
}

// A DSDIFF file whose tag is an "ID3 " chunk inside the container, among its own chunks or in
// PROP, gets the new tag in that chunk: the file is what a writer of that layout makes of the new
// tag (each other chunk byte for byte, in order; the chunk's size the tag's, padded when odd; PROP
// and FRM8 sized anew), and the bytes after the container stay as they were.
TEST(DsdId3, ASaveIntoTheFilesId3ChunkKeepsEveryOtherChunk)
{
    TempDir dir;
    const auto titleTag = [](const std::string& title) { return id3v2Tag(id3Frame("TIT2", id3TextContent(title))); };
    const std::string oddOld = titleTag("Old"), evenOld = titleTag("Olde");
    ASSERT_EQ(oddOld.size() % 2, 1u);
    ASSERT_EQ(evenOld.size() % 2, 0u);
    const std::string diin = dsdiffChunk("DIIN", dsdiffChunk("DITI", std::string("\0\0\0\x05", 4) + "Title"));
    // One comment (time stamp, type, reference, length, text) of an odd length.
    const std::string comt = dsdiffChunk("COMT", std::string("\0\x01", 2) + std::string(10, '\0') + std::string("\0\0\0\x03", 4) + "Odd");
    const std::string lsco = dsdiffChunk("LSCO", std::string("\0\0", 2));
    struct Case {
        const char* name;
        bool inProp;        // the ID3 chunk is PROP's (else the container's own)
        std::string oldTag; // the tag the file holds
        std::string title;  // of the new tag (its length decides the parity)
        std::string before, after; // chunks around the ID3 chunk in what holds it
        std::string trailing;      // bytes after the container
    };
    const std::vector<Case> cases = {
        {"even to odd, a chunk after", false, evenOld, "New", diin, comt, ""},
        {"odd to even", false, oddOld, "Newer", diin, "", ""},
        {"odd to odd, bytes after the container", false, oddOld, "Newest title", "", comt, std::string("\0\0junk", 6)},
        {"even to even, first of two ID3 chunks", false, evenOld, "Even", "", dsdiffChunk("ID3 ", titleTag("Second track")), ""},
        {"in PROP, odd", true, evenOld, "New", "", lsco, ""},
        {"in PROP, even, a chunk after the sound and bytes after", true, oddOld, "Newer", "", "", "trailing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto spec = [&](const std::string& tag) {
            DsdSpec s;
            s.sine = true;
            const std::string layout = c.before + dsdiffChunk("ID3 ", tag) + c.after;
            (c.inProp ? s.propChunks : s.innerChunks) = layout;
            if (c.inProp)
                s.innerChunks = comt;
            s.tag = c.trailing; // after the container
            return s;
        };
        const std::string tag = titleTag(c.title);
        const std::string source = dffBytes(spec(c.oldTag)), expected = dffBytes(spec(tag));
        const std::string in = dir.file("in.dff"), out = dir.file("out.dff");
        writeFile(in, source);
        EXPECT_EQ(str(read(in, "dff")->title), "Old" + std::string(c.oldTag == evenOld ? "e" : ""));
        std::filesystem::remove(out);
        std::string reason;
        ASSERT_EQ(dsd_save_file_with_tag(in.c_str(), out.c_str(), tag, "dff", &reason), int64_t(tag.size())) << reason;
        EXPECT_TRUE(readFile(out) == expected);
        EXPECT_EQ(readFile(in), source);

        // One tag, in the chunk, which the reader takes.
        const DsdiffFile f = readDsdiff(out);
        const Chunk* prop = findChunk(f.top, "PROP");
        ASSERT_NE(prop, nullptr);
        const std::vector<Chunk> holder = c.inProp ? f.inside(*prop) : f.top;
        const Chunk* chunk = findChunk(holder, "ID3 ");
        ASSERT_NE(chunk, nullptr);
        EXPECT_EQ(f.payload(*chunk), tag);
        EXPECT_EQ(f.after, c.trailing);
        EXPECT_EQ(dsd_id3_tag_position(out.c_str(), "dff"), int64_t(chunk->offset + 12));
        EXPECT_EQ(str(read(out, "dff")->title), c.title);
    }
}

// An ID3 chunk that claims more than what holds it is not written into: the save fails with the
// reason, and the destination (here the empty file reserved for it) is removed.
TEST(DsdId3, ACutId3ChunkIsNotSavedInto)
{
    TempDir dir;
    const std::string tag = id3v2Tag(id3Frame("TIT2", id3TextContent("Old")));
    std::string cut = "ID3 ";
    for (int i = 7; i >= 0; --i)
        cut.push_back(static_cast<char>((tag.size() + 100) >> (8 * i)));
    cut += tag;
    DsdSpec inContainer, inProp;
    inContainer.innerChunks = cut;
    inProp.propChunks = cut + std::string(tag.size() % 2, '\0');
    for (const auto& [name, spec] : {std::pair{"the container's", inContainer}, std::pair{"PROP's", inProp}}) {
        SCOPED_TRACE(name);
        const std::string source = dffBytes(spec), in = dir.file("in.dff"), out = dir.file("out.dff");
        writeFile(in, source);
        writeFile(out, "");
        std::string reason;
        EXPECT_EQ(dsd_save_file_with_tag(in.c_str(), out.c_str(), id3v2Tag(id3Frame("TIT2", id3TextContent("New"))), "dff",
                                         &reason),
                  0);
        EXPECT_EQ(reason, "its ID3 chunk runs past the end of what holds it");
        EXPECT_FALSE(std::filesystem::exists(out));
        EXPECT_EQ(readFile(in), source);
    }
}

// A source whose audio part runs past its end (a copy cut short) is not saved: the reason names
// the cut source, the destination is removed; a complete source that over-declares its length in
// the header beside saves.
TEST(DsdId3, ASourceCutShortIsNamedOnASave)
{
    TempDir dir;
    const std::string tag = id3v2Tag(id3Frame("TIT2", id3TextContent("New")));
    std::string overDeclared = dsfBytes(DsdSpec{});
    overDeclared[12] = static_cast<char>(overDeclared[12] + 100);  // the file's total size, low byte
    const struct {
        const char* what;
        const char* extension;
        std::string source;
        const char* reason;  // nullptr: saved
    } cases[] = {
        {"DSF cut inside its data chunk", "dsf", dsfBytes(DsdSpec{}).substr(0, 4000), "its data chunk is cut short: the file ends before it does"},
        {"DSDIFF cut inside its container", "dff", dffBytes(DsdSpec{}).substr(0, 4000),
         "its \"DSD \" chunk is cut short: the file ends before it does"},
        {"DSF whose header over-declares the file's size", "dsf", overDeclared, nullptr},
        {"complete DSDIFF", "dff", dffBytes(DsdSpec{}), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string in = dir.file(std::string("in.") + c.extension), out = dir.file(std::string("out.") + c.extension);
        writeFile(in, c.source);
        std::filesystem::remove(out);
        std::string reason;
        const int64_t written = dsd_save_file_with_tag(in.c_str(), out.c_str(), tag, c.extension, &reason);
        if (c.reason) {
            EXPECT_EQ(written, 0);
            EXPECT_EQ(reason, c.reason);
            EXPECT_FALSE(std::filesystem::exists(out));
        } else {
            EXPECT_EQ(written, int64_t(tag.size())) << reason;
        }
        EXPECT_EQ(readFile(in), c.source);
    }
}

// Frames written by other programs and damaged tags.
TEST(DsdId3, ReaderEdgeCases)
{
    TempDir dir;
    struct Case {
        const char* name;
        std::string tag;
        const char* title;
        const char* comment;
        uint32_t pictureLength;
    };
    const std::string title = id3Frame("TIT2", id3TextContent("Title"));
    const Case cases[] = {
        // A comment with a description ("iTunNORM", "ID3v1 Comment") is data of its own, not the
        // file's comment, also when it is the only one.
        {"comments with descriptions only",
         id3v2Tag(title + id3Frame("COMM", std::string("\0eng", 4) + "iTunNORM" + std::string(1, '\0') + " 0000044E")
                  + id3Frame("COMM", std::string("\0eng", 4) + "ID3v1 Comment" + std::string(1, '\0') + "text")),
         "Title", nullptr, 0},
        {"v2.4 short frames", id3v2Tag(id3Frame("TIT2", id3TextContent("Four"), 4), 4), "Four", nullptr, 0},
        {"later frame wins", id3v2Tag(title + id3Frame("TIT2", id3TextContent("Second"))), "Second", nullptr, 0},
        {"truncated tag", id3v2Tag(title + id3Frame("COMM", id3TextContent("cut off here"))).substr(0, 10 + 16 + 14),
         "Title", nullptr, 0},
        {"short picture frame and empty text frame",
         id3v2Tag(id3Frame("APIC", std::string(5, 'x')) + id3Frame("TPE1", "") + title), "Title", nullptr, 0},
        {"frame larger than the tag", id3v2Tag(title + std::string("TALB\x7f\xff\xff\xff\0\0", 10)), "Title", nullptr, 0},
        {"padding", id3v2Tag(title + std::string(64, '\0')), "Title", nullptr, 0},
        // UTF-16 texts (written by the SACD extraction for texts beyond Latin-1) read as UTF-8.
        {"UTF-16 little-endian with mark",
         id3v2Tag(id3Frame("TIT2", std::string("\x01\xFF\xFE" "A\0\xE9\0\xF2\x66\0\0", 11))), "A\xC3\xA9\xE6\x9B\xB2",
         nullptr, 0},
        {"UTF-16 big-endian with mark", id3v2Tag(id3Frame("TIT2", std::string("\x01\xFE\xFF\0A\x66\xF2", 7))),
         "A\xE6\x9B\xB2", nullptr, 0},
        {"UTF-16 big-endian, encoding 2", id3v2Tag(id3Frame("TIT2", std::string("\x02\0A\x66\xF2\0\0", 7))),
         "A\xE6\x9B\xB2", nullptr, 0},
        // Latin-1 texts (encoding 0) from other programs; UTF-8 in encoding 0, as this program writes it, stays.
        {"Latin-1 accents", id3v2Tag(id3Frame("TIT2", std::string("\0Caf\xE9 \xE0 Z\xFCrich", 15))),
         "Caf\xC3\xA9 \xC3\xA0 Z\xC3\xBCrich", nullptr, 0},
        {"UTF-8 in encoding 0", id3v2Tag(id3Frame("TIT2", std::string("\0Caf\xC3\xA9", 6))), "Caf\xC3\xA9", nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DsdSpec spec;
        spec.tag = c.tag;
        writeFile(dir.file("t.dsf"), dsfBytes(spec));
        auto t = read(dir.file("t.dsf"), "dsf");
        EXPECT_EQ(str(t->title), str(c.title));
        EXPECT_EQ(str(t->comment), str(c.comment));
        EXPECT_EQ(str(t->artist), "(null)");
    }
    // A genre's references to the ID3v1 list in front of its own text give way to the text; a
    // genre of references only shows their names.
    for (const auto& [stored, shown] : std::vector<std::pair<std::string, std::string>>{
             {"(17)Rock", "Rock"}, {"(17)(18)Rock & Roll", "Rock & Roll"}, {"(17)", "Rock"}, {"(17)(79)", "Rock, Hard Rock"},
             {"(RX)", "Remix"}, {"(CR)", "Cover"}, {"(147)(RX)", "Synthpop, Remix"}, {"17", "Rock"}, {"0", "Blues"},
             {"(148)", "(148)"}, {"148", "148"}, {"(17", "(17"}, {"()", "()"}, {"(Live) Rock", "(Live) Rock"},
             {"((Live) Rock", "(Live) Rock"}, {"(17)((Live)", "(Live)"}, {"2001", "2001"}, {"Rock 17", "Rock 17"}}) {
        SCOPED_TRACE(stored);
        DsdSpec spec;
        spec.tag = id3v2Tag(id3Frame("TCON", id3TextContent(stored)));
        writeFile(dir.file("t.dsf"), dsfBytes(spec));
        EXPECT_EQ(str(read(dir.file("t.dsf"), "dsf")->genre), shown);
    }
    // Pictures of other programs' frames start after the MIME type's NUL, the picture type and the
    // description with its terminator; this program's own frames (MIME field padded to 11 bytes)
    // at offset 14.
    const std::string png = makePng(16, 16), jpeg = makeJpeg(16, 16);
    const std::string z(1, '\0');
    const struct {
        const char* name;
        std::string content;
        const std::string& picture;
        int type;
    } pictures[] = {
        {"PNG, empty description", id3PictureContent("image/png", png), png, 2},
        {"JPEG, empty description", id3PictureContent("image/jpeg", jpeg), jpeg, 1},
        {"PNG, Latin-1 description", z + "image/png" + z + "\x03" + "Front" + z + png, png, 2},
        {"JPEG, UTF-16 description", "\x01image/jpeg" + z + "\x03" + std::string("\xFF\xFE" "F\0r\0\0\0", 8) + jpeg, jpeg, 1},
        {"own PNG frame", z + "image/png" + z + z + z + z + png, png, 2},
    };
    DsdSpec spec;
    for (const auto& p : pictures) {
        SCOPED_TRACE(p.name);
        spec.tag = id3v2Tag(id3Frame("APIC", p.content));
        writeFile(dir.file("p.dff"), dffBytes(spec));
        auto t = read(dir.file("p.dff"), "dff");
        EXPECT_EQ(t->picture_type, p.type);
        ASSERT_EQ(t->picture_length, p.picture.size());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(t->picture), t->picture_length), p.picture);
    }
    // A frame that ends inside its description holds no picture.
    spec.tag = id3v2Tag(id3Frame("APIC", z + "image/png" + z + "\x03" + "unterminated"));
    writeFile(dir.file("p.dff"), dffBytes(spec));
    EXPECT_EQ(read(dir.file("p.dff"), "dff")->picture, nullptr);

    // No "ID3" at the pointer, a missing file, another extension.
    spec.tag = "JUNKJUNKJUNK";
    writeFile(dir.file("j.dsf"), dsfBytes(spec));
    EXPECT_GT(read(dir.file("j.dsf"), "dsf", -1)->offset, 0);
    read(dir.file("missing.dsf"), "dsf", -1);
    read(dir.file("j.dsf"), "wav", -1);
}

// Tags as other programs write them: ID3v2.4 (synchsafe frame sizes, TDRC, UTF-8, an extended
// header), ID3v2.2, an unsynchronised ID3v2.3 tag, comments with a language and a description,
// several pictures. Every field is read, in DSF and DSDIFF files.
TEST(DsdId3, OtherProgramsTags)
{
    TempDir dir;
    const std::string png = makePng(64, 64), jpeg = makeJpeg(32, 32);
    ASSERT_GE(png.size(), 128u);
    const std::string z(1, '\0'), zz(2, '\0'), bom("\xFF\xFE", 2);
    std::string longTitle;
    for (int i = 0; longTitle.size() < 415 * 3 / 2; ++i)
        longTitle += i % 2 ? "\xC3\xA9" : "x"; // 415 characters, "é" and "x"
    const auto text4 = [](const char* id, const std::string& text) { return id3Frame(id, id3TextContent(text, 3), 4); };
    const auto comm = [](const std::string& content, int version) { return id3Frame("COMM", content, version); };
    struct Case {
        const char* name;
        std::string tag;
        const char *title, *artist, *album, *year, *comment;
        std::string picture;
        int pictureType;
    };
    const Case cases[] = {
        {"v2.4, cover between texts",
         id3v2Tag(text4("TIT2", "Title") + id3Frame("APIC", id3PictureContent("image/png", png), 4) + text4("TPE1", "Artist")
                      + text4("TALB", "Album") + text4("TDRC", "2021-04-05"),
                  4),
         "Title", "Artist", "Album", "2021", "(null)", png, 2},
        {"v2.4, title of 415 characters", id3v2Tag(text4("TIT2", longTitle) + text4("TPE1", "Artist") + text4("TDRC", "1999"), 4),
         longTitle.c_str(), "Artist", "(null)", "1999", "(null)", "", 0},
        {"v2.4 with an extended header",
         id3v2Tag(std::string("\0\0\0\x06\x01\0", 6) + text4("TIT2", "Title") + id3Frame("APIC", id3PictureContent("image/jpeg", jpeg), 4)
                      + text4("TPE1", "Artist"),
                  4, 0x40),
         "Title", "Artist", "(null)", "(null)", "(null)", jpeg, 1},
        {"UTF-16 comment, empty description",
         id3v2Tag(id3Frame("TIT2", id3TextContent("Title")) + comm("\x01" "eng" + bom + zz + id3TextContent("Sch\xC3\xB6ne Gr\xC3\xBC\xC3\x9F" "e", 1).substr(1), 3)),
         "Title", "(null)", "(null)", "(null)", "Sch\xC3\xB6ne Gr\xC3\xBC\xC3\x9F" "e", "", 0},
        {"UTF-16 comment, a description of a byte-order mark alone, v2.4",
         id3v2Tag(comm("\x01" "eng" + id3TextContent("", 1).substr(1) + id3TextContent("\xE6\x9B\xB2", 1).substr(1), 4), 4),
         "(null)", "(null)", "(null)", "(null)", "\xE6\x9B\xB2", "", 0},
        {"UTF-16BE comment", id3v2Tag(comm("\x02" "eng" + zz + id3TextContent("Caf\xC3\xA9", 2).substr(1), 3)), "(null)",
         "(null)", "(null)", "(null)", "Caf\xC3\xA9", "", 0},
        {"UTF-8 comment, v2.4", id3v2Tag(comm("\x03" "eng" + z + "Caf\xC3\xA9", 4), 4), "(null)",
         "(null)", "(null)", "(null)", "Caf\xC3\xA9", "", 0},
        // The comment without a description wins over described ones, before or after it.
        {"plain comment among described ones",
         id3v2Tag(comm(z + "eng" "iTunNORM" + z + " 0000044E", 3) + comm(z + "eng" + z + "Note", 3)
                  + comm("\x01" "eng" + id3TextContent("ID3v1 Comment", 1).substr(1) + id3TextContent("v1", 1).substr(1), 3)),
         "(null)", "(null)", "(null)", "(null)", "Note", "", 0},
        {"v2.2",
         id3v2Tag(id3Frame("TT2", id3TextContent("Title"), 2) + id3Frame("TP1", id3TextContent("Artist"), 2)
                      + id3Frame("PIC", z + "JPG" + "\x03" + z + jpeg, 2) + id3Frame("TAL", id3TextContent("Album"), 2)
                      + id3Frame("TYE", id3TextContent("1987"), 2) + id3Frame("COM", z + "eng" + z + "Note", 2),
                  2),
         "Title", "Artist", "Album", "1987", "Note", jpeg, 1},
        {"v2.3 unsynchronised",
         id3v2Tag(id3Unsynchronised(id3Frame("TIT2", id3TextContent("Title")) + id3Frame("APIC", id3PictureContent("image/jpeg", jpeg))
                                    + id3Frame("TPE1", id3TextContent("Artist"))),
                  3, 0x80),
         "Title", "Artist", "(null)", "(null)", "(null)", jpeg, 1},
        {"back cover, then front cover",
         id3v2Tag(id3Frame("APIC", id3PictureContent("image/png", png, 4)) + id3Frame("APIC", id3PictureContent("image/jpeg", jpeg, 3))),
         "(null)", "(null)", "(null)", "(null)", "(null)", jpeg, 1},
        {"front cover, then back cover",
         id3v2Tag(id3Frame("APIC", id3PictureContent("image/jpeg", jpeg, 3), 4) + id3Frame("APIC", id3PictureContent("image/png", png, 4), 4), 4),
         "(null)", "(null)", "(null)", "(null)", "(null)", jpeg, 1},
    };
    for (const auto& c : cases) {
        for (const char* ext : {"dsf", "dff"}) {
            SCOPED_TRACE(std::string(c.name) + " in " + ext);
            DsdSpec spec;
            spec.tag = c.tag;
            const std::string path = dir.file(std::string("t.") + ext);
            writeFile(path, ext == std::string("dsf") ? dsfBytes(spec) : dffBytes(spec));
            auto t = read(path, ext);
            EXPECT_EQ(str(t->title), c.title);
            EXPECT_EQ(str(t->artist), c.artist);
            EXPECT_EQ(str(t->album), c.album);
            EXPECT_EQ(str(t->year), c.year);
            EXPECT_EQ(str(t->comment), c.comment);
            EXPECT_EQ(t->picture ? std::string(reinterpret_cast<const char*>(t->picture), t->picture_length) : "", c.picture);
            EXPECT_EQ(t->picture_type, c.pictureType);
        }
    }
}

// Failures report 0 and leave the source untouched and no partial destination.
TEST(DsdId3, FailedSaveLeavesOriginalUntouched)
{
    TempDir dir;
    const std::string source = dsfBytes({});
    writeFile(dir.file("a.dsf"), source);
    writeFile(dir.file("short.dff"), "FRM8");
    writeFile(dir.file("nodata.dsf"), source.substr(0, 28 + 52 + 6));
    std::filesystem::create_directory(dir.path() / "folder.dsf");
    DsdId3TagsPtr t(dsd_id3_tags_new());
    setText(t->title, "x");

    struct Case {
        const char* name;
        std::string from, to;
        const char* ext;
    } cases[] = {
        {"destination folder missing", dir.file("a.dsf"), dir.file("no/such/b.dsf"), "dsf"},
        {"source missing", dir.file("none.dsf"), dir.file("b.dsf"), "dsf"},
        {"same file", dir.file("a.dsf"), dir.file("a.dsf"), "dsf"},
        {"DSDIFF header unreadable", dir.file("short.dff"), dir.file("b.dff"), "dff"},
        {"DSF without its data chunk", dir.file("nodata.dsf"), dir.file("b.dsf"), "dsf"},
        {"source cannot be read", dir.file("folder.dsf"), dir.file("b.dsf"), "dsf"},
        {"unknown extension", dir.file("a.dsf"), dir.file("b.wav"), "wav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dsd_id3_save_file(c.from.c_str(), c.to.c_str(), t.get(), c.ext), 0);
        EXPECT_EQ(readFile(dir.file("a.dsf")), source);
        if (c.to != c.from) {
            EXPECT_FALSE(std::filesystem::exists(c.to));
        }
    }
}

// A tag larger than one copy block is written whole.
TEST(DsdId3, PictureLargerThanCopyBlock)
{
    TempDir dir;
    writeFile(dir.file("a.dff"), dffBytes({}));
    std::string big(9'000'000, '\0');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 31);
    auto t = fullRecord(big, 1);
    ASSERT_GT(dsd_id3_save_file(dir.file("a.dff").c_str(), dir.file("b.dff").c_str(), t.get(), "dff"), 9'000'000);
    expectSameTags(*t, *read(dir.file("b.dff"), "dff"));
}

TEST(DsdId3, ByteHelpers)
{
    unsigned char b[10] = {'I', 'D', '3', 3, 0, 0x10, 0, 0, 0x02, 0x01};
    EXPECT_EQ(dsd_id3_tag_size(b), 257u + 20u);
    dsd_synchsafe_encode(257, b + 6);
    EXPECT_EQ(b[8], 2);
    EXPECT_EQ(b[9], 1);
    dsd_write_be32(b, 0x01020304);
    EXPECT_EQ(dsd_read_be32(b), 0x01020304u);
}

TEST(DsdId3, RealFiles)
{
    auto with = read(realFixture("with-id3.dsf"), "dsf");
    EXPECT_EQ(str(with->title), "DSF title");
    EXPECT_EQ(with->offset, 92);
    read(realFixture("without-id3.dsf"), "dsf", -1);
    read(realFixture("5644800-2ch-s01-silence.dsf"), "dsf", -1);
    auto dff = read(realFixture("5644800-2ch-s01-silence.dff"), "dff", -1);
    EXPECT_EQ(dff->offset, 14242);

    // Saving a real file keeps its audio and adds the tag.
    TempDir dir;
    DsdId3TagsPtr t(dsd_id3_tags_new());
    setText(t->title, "New");
    ASSERT_GT(dsd_id3_save_file(realFixture("5644800-2ch-s01-silence.dff").c_str(), dir.file("x.dff").c_str(), t.get(), "dff"), 0);
    EXPECT_EQ(str(read(dir.file("x.dff"), "dff")->title), "New");
    EXPECT_EQ(readFile(dir.file("x.dff")).substr(0, 14242), readFile(realFixture("5644800-2ch-s01-silence.dff")));
}
