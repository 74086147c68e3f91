// Disc texts in the track files: tags and DSDIFF text chunks keep what the disc holds, for
// Latin-1 discs and for discs in the Japanese, Korean and Chinese character sets.
#include "core/DsdId3.h"
#include "libid3/id3.h"
#include "sacd/isodsd_driver.h"
#include "tests/sacd/ExtractSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <iconv.h>

#include <filesystem>
#include <map>

using namespace vorn::test;
namespace si = vorn::test::sacdimage;

namespace {

// One disc's texts as the disc holds them and as UTF-8.
struct TextCase {
    const char* what;
    std::uint8_t charset;
    std::string title, performer, album;             // bytes in the disc's character set
    std::string titleUtf8, performerUtf8, albumUtf8;
    bool latin1;                                     // the texts fit ISO-8859-1
};

const TextCase kCases[] = {
    {"ISO-8859-1", 2, "Caf\xE9 M\xE9lodie", "Orchestre de Qu\xE9" "bec", "Fran\xE7" "aise",
     "Caf\xC3\xA9 M\xC3\xA9lodie", "Orchestre de Qu\xC3\xA9" "bec", "Fran\xC3\xA7" "aise", true},
    {"Shift-JIS", 3, "\x8C\xF0\x8B\xBF\x8B\xC8\x91\xE6\x35\x94\xD4",
     "\x93\x8C\x8B\x9E\x8C\xF0\x8B\xBF\x8A\x79\x92\x63", "\x8A\xC7\x8C\xB7\x8A\x79\x96\xBC\x8B\xC8\x8F\x57",
     "交響曲第5番", "東京交響楽団", "管弦楽名曲集", false},
    {"KS C 5601", 4, "\xB1\xB3\xC7\xE2\xB0\xEE\x20\x35\xB9\xF8",
     "\xBC\xAD\xBF\xEF\x20\xC7\xCA\xC7\xCF\xB8\xF0\xB4\xD0", "\xB0\xFC\xC7\xF6\xBE\xC7\x20\xB8\xED\xB0\xEE\xC1\xFD",
     "교향곡 5번", "서울 필하모닉", "관현악 명곡집", false},
    {"GB 2312", 5, "\xBD\xBB\xCF\xEC\xC7\xFA\xB5\xDA\x35\xBA\xC5",
     "\xD6\xD0\xB9\xFA\xB0\xAE\xC0\xD6\xC0\xD6\xCD\xC5", "\xB9\xDC\xCF\xD2\xC0\xD6\xC3\xFB\xC7\xFA\xBC\xAF",
     "交响曲第5号", "中国爱乐乐团", "管弦乐名曲集", false},
    {"Big5", 6, "\xA5\xE6\xC5\x54\xA6\xB1\xB2\xC4\x35\xB8\xB9",
     "\xBB\x4F\xA5\x5F\xA5\xAB\xA5\xDF\xA5\xE6\xC5\x54\xBC\xD6\xB9\xCE",
     "\xBA\xDE\xA9\xB6\xBC\xD6\xA6\x57\xA6\xB1\xB6\xB0", "交響曲第5號", "臺北市立交響樂團", "管弦樂名曲集", false},
};

// A stereo disc of one track whose texts (track, album and disc) are in the case's set.
si::Disc discOf(const TextCase& c)
{
    si::Disc disc;
    disc.textCharset = c.charset;
    disc.texts[0] = c.album;       // album title
    disc.texts[1] = c.performer;   // album artist
    disc.texts[8] = c.album;       // disc title
    si::Area area;
    area.charset = c.charset;
    area.tracks = {si::track(c.title, c.performer, 2)};
    disc.twoChannel = area;
    return disc;
}

std::string writeImage(const TempDir& dir, const TextCase& c)
{
    const std::string path = dir.file("disc.iso");
    si::build(discOf(c)).write(path);
    return path;
}

// The only file in a folder.
std::string onlyFile(const std::string& folder, const char* extension)
{
    const auto names = filesIn(folder);
    for (const std::string& name : names)
        if (std::filesystem::path(name).extension() == extension)
            return folder + "/" + name;
    ADD_FAILURE() << "no " << extension << " file in " << folder;
    return {};
}

// The edit master of an image, written into dir/out (the driver writes it to the working
// folder); its path.
std::string writeEditMaster(const TempDir& dir, const std::string& iso)
{
    std::filesystem::create_directory(dir.file("out"));
    const std::string cwd = std::filesystem::current_path().string();
    std::filesystem::current_path(dir.file("out"));
    runDriver(isodsd_extract_main, {"isodsd", "2", "e", "n", iso});
    std::filesystem::current_path(cwd);
    return onlyFile(dir.file("out"), ".dff");
}

// UTF-16 with byte-order mark to UTF-8, by iconv.
std::string fromUtf16(const std::string& bytes)
{
    iconv_t cd = ::iconv_open("UTF-8", "UTF-16");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return "<no converter>";
    std::string out(bytes.size() * 2 + 4, '\0');
    char* in = const_cast<char*>(bytes.data());
    char* to = out.data();
    std::size_t inLeft = bytes.size(), outLeft = out.size();
    const bool ok = ::iconv(cd, &in, &inLeft, &to, &outLeft) != static_cast<std::size_t>(-1);
    ::iconv_close(cd);
    out.resize(out.size() - outLeft);
    return ok ? out : "<invalid UTF-16>";
}

struct TagFrame {
    int encoding = -1;
    std::string data;   // after the encoding byte
};

// The frames of an ID3v2 tag, read with the tag library.
std::map<std::string, TagFrame> tagFrames(const std::string& tag)
{
    std::map<std::string, TagFrame> frames;
    id3_tag* t = id3_tag_from_memory(tag.data(), tag.size(), 0);
    if (!t) {
        ADD_FAILURE() << "no tag";
        return frames;
    }
    static constexpr struct {
        const char* name;
        std::uint32_t id;
    } ids[] = {{"TIT2", id3_frame_id("TIT2")}, {"TPE1", id3_frame_id("TPE1")}, {"TALB", id3_frame_id("TALB")},
               {"TRCK", id3_frame_id("TRCK")}};
    for (const auto& [name, id] : ids) {
        id3_frame* f = id3_find_frame(t, id);
        if (!f || id3_frame_data_size(f) == 0 || !id3_frame_data(f))
            continue;
        const auto* data = reinterpret_cast<const char*>(id3_frame_data(f));
        frames[name] = {id3_frame_encoding(f), std::string(data + 1, id3_frame_data_size(f) - 1)};
    }
    id3_tag_close(t);
    return frames;
}

// TIT2, TPE1 and TALB as Latin-1 bytes when the texts fit, else UTF-16 with a byte-order mark;
// the number frames stay Latin-1 either way.
void expectTextFrames(const std::string& tag, const TextCase& c)
{
    const auto frames = tagFrames(tag);
    for (const char* id : {"TIT2", "TPE1", "TALB"}) {
        ASSERT_TRUE(frames.count(id)) << id;
        const TagFrame& f = frames.at(id);
        if (c.latin1) {
            EXPECT_EQ(f.encoding, 0) << id;
        } else {
            EXPECT_EQ(f.encoding, 1) << id;
            const std::string bom = f.data.substr(0, 2);
            EXPECT_TRUE(bom == "\xFF\xFE" || bom == "\xFE\xFF") << id;
        }
    }
    const auto text = [&](const char* id) { return c.latin1 ? frames.at(id).data : fromUtf16(frames.at(id).data); };
    EXPECT_EQ(text("TIT2"), c.latin1 ? c.title : c.titleUtf8);
    EXPECT_EQ(text("TPE1"), c.latin1 ? c.performer : c.performerUtf8);
    EXPECT_EQ(text("TALB"), c.latin1 ? c.album : c.albumUtf8);
    ASSERT_TRUE(frames.count("TRCK"));
    EXPECT_EQ(frames.at("TRCK").encoding, 0);
    EXPECT_EQ(frames.at("TRCK").data, "1");
}

// Title, artist and album as libavformat decodes them from a DSF file's tag.
void expectReadBack(const std::string& path, const TextCase& c)
{
    AvFileInfo av = avRead(path, false);
    ASSERT_TRUE(av.opened) << path;
    EXPECT_EQ(av.metadata["title"], c.titleUtf8);
    EXPECT_EQ(av.metadata["artist"], c.performerUtf8);
    EXPECT_EQ(av.metadata["album"], c.albumUtf8);
}

// The DIIN sub-chunks of a DSDIFF file's trailer: id and text of DIAR and DITI.
std::map<std::string, std::string> diinTexts(const std::string& f)
{
    const std::size_t sound = 132;
    const auto trailer = dsdiffChunks(f, sound + 12 + be(f, sound + 4, 8), f.size());
    const Chunk* diin = findChunk(trailer, "DIIN");
    std::map<std::string, std::string> texts;
    if (!diin) {
        ADD_FAILURE() << "no DIIN chunk";
        return texts;
    }
    for (const Chunk& c : dsdiffChunks(f, diin->offset + 12, diin->offset + 12 + diin->size))
        if (c.id == "DIAR" || c.id == "DITI") {
            const std::uint64_t length = be(f, c.offset + 12, 4);
            EXPECT_EQ(c.size, (length + 1) / 2 * 2 + 4) << c.id;
            texts[c.id] = f.substr(c.offset + 16, length);
        }
    return texts;
}

// The text of the first comment of a DSDIFF file's COMT chunk.
std::string firstComment(const std::string& path)
{
    const DsdiffFile f = readDsdiff(path);
    const Chunk* comt = findChunk(f.top, "COMT");
    if (!comt) {
        ADD_FAILURE() << "no COMT chunk";
        return {};
    }
    EXPECT_EQ(f.number(*comt, 0, 2), 2u);
    return f.payload(*comt).substr(16, f.number(*comt, 12, 4));
}

std::string firstId3Chunk(const std::string& f)
{
    const std::size_t sound = 132;
    const auto trailer = dsdiffChunks(f, sound + 12 + be(f, sound + 4, 8), f.size());
    const Chunk* id3 = findChunk(trailer, "ID3 ");
    return id3 ? f.substr(id3->offset + 12, id3->size) : std::string();
}

// A DSDIFF file's texts: the artist and the given title in its DIIN chunk, the album in its
// first comment, and the case's frames in its ID3 chunk.
void expectDsdiffTexts(const std::string& path, const TextCase& c, const std::string& title)
{
    const std::string f = readFile(path);
    const auto texts = diinTexts(f);
    EXPECT_EQ(texts.count("DIAR") ? texts.at("DIAR") : "<none>", c.performer);
    EXPECT_EQ(texts.count("DITI") ? texts.at("DITI") : "<none>", title);
    EXPECT_EQ(firstComment(path), "Material ripped from SACD: " + c.album);
    expectTextFrames(firstId3Chunk(f), c);
}

} // namespace

TEST(DiscTextEncoding, DsfTagsHoldTheDiscTexts)
{
    for (const TextCase& c : kCases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        runDriver(isodsd_extract_main, {"isodsd", "2", "s", "n", writeImage(dir, c), dir.file("out")});
        const std::string path = onlyFile(dir.file("out"), ".dsf");
        ASSERT_FALSE(path.empty());
        const std::string f = readFile(path);
        expectTextFrames(f.substr(le(f, 20, 8)), c);
        expectReadBack(path, c);
        if (!c.latin1) {
            // The player's own tag reader decodes the UTF-16 frames.
            DsdId3TagsPtr tags(dsd_id3_tags_new());
            ASSERT_EQ(dsd_id3_read(path.c_str(), tags.get(), "dsf"), 0);
            EXPECT_STREQ(tags->title, c.titleUtf8.c_str());
            EXPECT_STREQ(tags->artist, c.performerUtf8.c_str());
            EXPECT_STREQ(tags->album, c.albumUtf8.c_str());
        }
    }
}

TEST(DiscTextEncoding, DsdiffTrackFileHoldsTheDiscTexts)
{
    for (const TextCase& c : kCases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        runDriver(isodsd_extract_main, {"isodsd", "2", "p", "n", writeImage(dir, c), dir.file("out")});
        const std::string path = onlyFile(dir.file("out"), ".dff");
        ASSERT_FALSE(path.empty());
        expectDsdiffTexts(path, c, c.title);
    }
}

TEST(DiscTextEncoding, EditMasterHoldsTheDiscTexts)
{
    for (const TextCase& c : kCases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = writeEditMaster(dir, writeImage(dir, c));
        ASSERT_FALSE(path.empty());
        // The album's artist and title, as the disc holds them.
        expectDsdiffTexts(path, c, c.album);
    }
}

TEST(DiscTextEncoding, DiscInformationHoldsTheTexts)
{
    for (const TextCase& c : kCases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string info = runDriver(isodsd_extract_main, {"isodsd", "2", "P", "n", writeImage(dir, c)}).info;
        const auto json = nlohmann::json::parse(info, nullptr, false);
        ASSERT_FALSE(json.is_discarded()) << info;
        EXPECT_EQ(json.value("album", ""), c.albumUtf8);
        ASSERT_EQ(json["track"].size(), 1u) << info;
        EXPECT_EQ(json["track"][0].value("title", ""), c.titleUtf8);
    }
}

// The comment text stays within 512 bytes: a long album title is cut at a whole character of
// the bytes written, Latin-1 or the disc's own.
TEST(DiscTextEncoding, CommentCutsALongAlbumTitleAtACharacter)
{
    const struct {
        const char* what;
        std::uint8_t charset;
        std::string lead;        // the title's start, then 600 times the character
        std::string character;   // as the disc holds it
        std::size_t kept;        // characters left in the comment
    } cases[] = {
        {"ISO-8859-1", 2, "", "\xE9", 484},
        {"Shift-JIS", 3, "", "\x8C\xF0", 242},
        {"Shift-JIS after one ASCII letter", 3, "A", "\x8C\xF0", 241},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        si::Disc disc = discOf(kCases[0]);
        disc.textCharset = c.charset;
        disc.texts = {};
        disc.texts[0] = c.lead;
        for (int k = 0; k < 600; ++k)
            disc.texts[0] += c.character;
        TempDir dir;
        si::build(disc).write(dir.file("disc.iso"));
        const std::string path = writeEditMaster(dir, dir.file("disc.iso"));
        ASSERT_FALSE(path.empty());
        std::string expected = "Material ripped from SACD: " + c.lead;
        for (std::size_t k = 0; k < c.kept; ++k)
            expected += c.character;
        EXPECT_EQ(firstComment(path), expected);
    }
}
