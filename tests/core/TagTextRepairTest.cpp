/*
 * Checks the repair of tag text whose bytes were EUC-KR but reached the player as Latin-1
 * characters. The first test calls repairTagText with a container flag. The second checks which
 * demuxer names tagsMayBeLatin1 accepts. The third writes MP3, WAV, AIFF and DSF files with ID3
 * title frames of each text encoding and reads the title back through openInput and
 * forEachContainerTag, so the repair is checked as the player's tag reader applies it.
 */
#include "core/TagTextRepair.h"

#include "core/FileTags.h"
#include "core/StreamOpen.h"
#include "tests/support/AiffFixture.h"
#include "tests/support/DsdFixtures.h"
#include "tests/support/TagFixtures.h"
#include "tests/support/TempDir.h"
#include "tests/support/WavFixture.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

// Both conditions are needed. The same mangled text with the flag false comes back unchanged, text
// with characters outside Latin-1 is kept even from a Latin-1 container, and an empty string stays
// empty.
TEST(TagTextRepair, KoreanOnlyFromLatin1ContainersAndOnlyWhenItChangesTheText)
{
    // "한국어" as EUC-KR bytes, handed over by the demuxer as Latin-1 characters.
    const std::string mangled = "\xc3\x87\xc3\x91\xc2\xb1\xc2\xb9\xc2\xbe\xc3\xae";
    struct Case {
        std::string text;
        bool latin1Container;
        std::string expected;
    } cases[] = {
        {mangled, true, "한국어"},
        {mangled, false, mangled},
        {"Björk", true, "Björk"},        // not valid EUC-KR: kept
        {"Motörhead", false, "Motörhead"},
        {"süß", false, "süß"},
        {"Plain ASCII", true, "Plain ASCII"},
        {"日本語", true, "日本語"},        // not Latin-1: kept
        {"", true, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(repairTagText(c.text, c.latin1Container), c.expected) << c.text;
}

// The argument is the demuxer's name string. The comma-joined name counts as not Latin-1, and so
// does an empty name.
TEST(TagTextRepair, Latin1Containers)
{
    for (const char* name : {"mp3", "aiff", "wav", "dsf", "iff"})
        EXPECT_TRUE(tagsMayBeLatin1(name)) << name;
    for (const char* name : {"flac", "ogg", "mov,mp4,m4a,3gp,3g2,mj2", "asf", "wv", "matroska,webm", ""})
        EXPECT_FALSE(tagsMayBeLatin1(name)) << name;
}

namespace {

// The title that the player's tag reader gives for the file.
std::string containerTitle(const std::string& path)
{
    // A file that cannot be opened gives a fixed text, so the comparison fails with a readable
    // value.
    AVFormatContext* raw = nullptr;
    if (openInput(&raw, path) < 0)
        return "(not opened)";
    const InputContext context(raw);
    avformat_find_stream_info(raw, nullptr);
    std::string title;
    // The callback runs for each tag piece. A later title piece overwrites an earlier one, and a
    // file with no title gives an empty string.
    forEachContainerTag(raw, path, [&](const ContainerTagPiece& tag) {
        if (tag.name == "title")
            title = tag.text;
    });
    return title;
}

} // namespace

// Only ID3 text stored as Latin-1 bytes (encoding 0) can be Korean read as Latin-1: a frame that
// declares UTF-8 or UTF-16 keeps its text, however its letters fall as EUC-KR bytes.
TEST(TagTextRepair, OnlyTextStoredAsLatin1BytesIsRepaired)
{
    using namespace vorn::test;
    TempDir dir;
    // If the repair went by the letters alone, this text would turn into Korean, yet every frame
    // declared UTF-8 or UTF-16 must give it back unchanged.
    const std::string canção = "Can\xc3\xa7\xc3\xa3o"; // ç ã: valid EUC-KR as Latin-1 bytes
    const std::string eucKr = "\xc7\xd1\xb1\xb9\xbe\xee"; // 한국어
    // Builds a whole ID3v2 tag holding the title frame and an ASCII artist frame. The UTF-8 and
    // UTF-16BE text encodings exist only from ID3v2.4, so those cases pass 4 and the others pass
    // 3.
    const auto tag = [](const std::string& content, int version) {
        return id3v2Tag(id3Frame("TIT2", content, version) + id3Frame("TPE1", id3TextContent("Band"), version), version);
    };
    const struct {
        const char* what;
        std::string name, bytes, title;
    } cases[] = {
        {"MP3, UTF-8 frame", "a.mp3", tag(id3TextContent(canção, 3), 4), canção},
        {"MP3, UTF-16 frame", "b.mp3", tag(id3TextContent(canção, 1), 3), canção},
        {"MP3, UTF-16BE frame", "c.mp3", tag(id3TextContent(canção, 2), 4), canção},
        {"MP3, Latin-1 bytes of EUC-KR", "d.mp3", tag(id3TextContent(eucKr), 3), "한국어"},
        {"MP3, Latin-1 text", "e.mp3", tag(id3TextContent("Bj\xf6rk"), 3), "Björk"},
        {"WAV, UTF-16 frame", "f.wav", wavBytes(PcmSpec{}, riffChunk("id3 ", tag(id3TextContent(canção, 1), 3))), canção},
        {"WAV, Latin-1 bytes of EUC-KR", "g.wav", wavBytes(PcmSpec{}, riffChunk("id3 ", tag(id3TextContent(eucKr), 3))), "한국어"},
        {"AIFF, UTF-8 frame", "h.aiff", aiffBytes(PcmSpec{}, iffChunk("ID3 ", tag(id3TextContent(canção, 3), 4))), canção},
        {"DSF, UTF-16 frame", "i.dsf", [&] { DsdSpec d; d.tag = tag(id3TextContent(canção, 1), 3); return dsfBytes(d); }(), canção},
        {"DSF, Latin-1 bytes of EUC-KR", "j.dsf", [&] { DsdSpec d; d.tag = tag(id3TextContent(eucKr), 3); return dsfBytes(d); }(), "한국어"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file(c.name);
        // WAV, AIFF and DSF bytes already carry the ID3 tag in their own chunk or field, so they
        // are written as they are.
        if (c.name.ends_with(".mp3"))
            writeMp3WithTag(path, c.bytes);
        else
            writeFile(path, c.bytes);
        EXPECT_EQ(containerTitle(path), c.title);
    }
}
