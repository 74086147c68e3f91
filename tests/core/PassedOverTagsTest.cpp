// The "ID3 " chunk of a WAV file that libavformat passes over (the file has INFO entries or a bext
// chunk): the readers take from it the texts the container lacks, named and read as libavformat
// reads the same chunk where it does not pass it over.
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

#include <map>

using namespace vorn::test;

namespace {

using Texts = std::map<std::string, std::string>;

const std::string nul(1, '\0');

Texts nonEmpty(const std::vector<std::pair<std::string, std::string>>& tags)
{
    Texts texts;
    for (const auto& [name, text] : tags)
        if (!text.empty())
            texts.emplace(name, text);
    return texts;
}

// The file's container tags as libavformat gives them (empty ones left out), and passedOverTags.
struct Read {
    Texts container, passedOver;
};

Read readTags(const std::string& path)
{
    AVFormatContext* raw = nullptr;
    if (openInput(&raw, path) < 0)
        return {{{"(not opened)", path}}, {}};
    const InputContext context(raw);
    avformat_find_stream_info(raw, nullptr);
    std::vector<std::pair<std::string, std::string>> container;
    const AVDictionaryEntry* entry = nullptr;
    while ((entry = av_dict_get(raw->metadata, "", entry, AV_DICT_IGNORE_SUFFIX)))
        container.emplace_back(entry->key, entry->value);
    return {nonEmpty(container), nonEmpty(passedOverTags(raw, path))};
}

std::string text(const std::string& value, int encoding = 0)
{
    return encoding == 0 ? id3TextContent(value) : id3TextContent(value, encoding);
}

} // namespace

// Each ID3 chunk in a WAV file of it alone, which libavformat reads, and behind an INFO entry,
// where libavformat passes over it: passedOverTags gives what libavformat read there (every text
// under its name, whatever the tag's version and layout), and for the file libavformat reads
// whole, nothing.
TEST(PassedOverTags, AreTheTextsLibavformatReadsFromTheSameChunk)
{
    av_log_set_level(AV_LOG_QUIET);
    const TempDir dir;
    const std::string v23 = id3v2Tag(
        id3Frame("TIT2", text("Song")) + id3Frame("TCOM", text("Writer")) + id3Frame("TCOM", text("Second writer"))
        + id3Frame("TPOS", text("1/2")) + id3Frame("TPE2", text("Album Band")) + id3Frame("TPE3", text("Conductor"))
        + id3Frame("TXXX", nul + "LIBRARY_ID" + nul + "1234") + id3Frame("COMM", nul + "engiTunNORM" + nul + " 0001")
        + id3Frame("COMM", nul + "eng" + nul + "Note") + id3Frame("TYER", text("2001")) + id3Frame("TCON", text("(17)"))
        + id3Frame("TALB", text("Caf\xe9")) + id3Frame("POPM", "a@b" + nul + "\x80" + std::string(4, '\0')));
    const auto v4 = [](const std::string& id, const std::string& content) { return id3Frame(id, content, 4); };
    const std::string v24 = id3v2Tag(v4("TIT2", text("\xce\xa9mega", 3)) + v4("TCOM", text("Writer", 1)) + v4("TDRC", text("2001-05", 3)), 4, 0x10);
    const auto v2 = [](const std::string& id, const std::string& content) { return id3Frame(id, content, 2); };
    const struct {
        const char* what;
        std::string chunk;
    } cases[] = {
        {"version 2.3", riffChunk("ID3 ", v23)},
        {"odd size", riffChunk("ID3 ", id3v2Tag(id3Frame("TCOM", text("Odd")), 3) + "x")},
        {"padding and bytes after the tag", riffChunk("id3 ", id3v2Tag(id3Frame("TCOM", text("Writer")) + std::string(64, '\0')) + "JUNKJUNK")},
        {"version 2.4 with a footer", riffChunk("ID3 ", v24 + "3DI" + v24.substr(3, 7))},
        {"version 2.2", riffChunk("ID3 ", id3v2Tag(v2("TT2", text("T")) + v2("TP2", text("AA")) + v2("TP3", text("Conductor"))
                                                 + v2("TCO", text("(9)")), 2))},
        {"unsynchronised", riffChunk("ID3 ", id3v2Tag(id3Unsynchronised(id3Frame("TCOM", text("Writer"))
                                                                        + id3Frame("TIT2", text("\xff\xe0 Song"))), 3, 0x80))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string alone = dir.file("alone.wav"), behindInfo = dir.file("behind-info.wav");
        writeFile(alone, wavBytes(PcmSpec{}, c.chunk));
        writeFile(behindInfo, wavBytes(PcmSpec{}, riffChunk("LIST", "INFO" + riffChunk("IKEY", "k" + nul)) + c.chunk));
        const Read read = readTags(alone);
        EXPECT_GT(read.container.size(), 0u);
        EXPECT_EQ(read.passedOver, Texts{});
        const Read passed = readTags(behindInfo);
        EXPECT_EQ(passed.container, (Texts{{"IKEY", "k"}})); // libavformat passes over the chunk
        EXPECT_EQ(passed.passedOver, read.container);
    }
}

// Where INFO (or bext) holds a text, it counts; what they lack comes from the ID3 chunk, also a name
// whose INFO entry is empty. Other files, and a WAV file's later ID3 chunks, give nothing.
TEST(PassedOverTags, TakeOnlyWhatTheContainerLacks)
{
    av_log_set_level(AV_LOG_QUIET);
    const TempDir dir;
    const std::string tag = id3v2Tag(id3Frame("TIT2", text("Id3 title")) + id3Frame("TPE1", text("Id3 band"))
                                     + id3Frame("COMM", nul + "eng" + nul + "Id3 note") + id3Frame("TCOM", text("Writer"))
                                     + id3Frame("TPOS", text("1/2")));
    const std::string id3 = riffChunk("ID3 ", tag);
    const std::string info = riffChunk("LIST", "INFO" + riffChunk("INAM", "Song" + nul) + riffChunk("IART", "Band" + nul)
                                                   + riffChunk("ICRD", std::string()));
    const std::string bext = riffChunk("bext", "Take one" + std::string(602 - 8, '\0'));
    const struct {
        const char* name;
        std::string bytes;
        Texts expected;
    } cases[] = {
        {"info.wav", wavBytes(PcmSpec{}, info + id3), {{"comment", "Id3 note"}, {"composer", "Writer"}, {"disc", "1/2"}}},
        {"id3-first.wav", wavBytes(PcmSpec{}, riffChunk("id3 ", tag) + info), {{"comment", "Id3 note"}, {"composer", "Writer"}, {"disc", "1/2"}}},
        {"bext.wav", wavBytes(PcmSpec{}, bext + id3), {{"title", "Id3 title"}, {"artist", "Id3 band"}, {"composer", "Writer"}, {"disc", "1/2"}}},
        {"empty-entry.wav", wavBytes(PcmSpec{}, riffChunk("LIST", "INFO" + riffChunk("ICMT", "")) + id3),
         {{"title", "Id3 title"}, {"artist", "Id3 band"}, {"comment", "Id3 note"}, {"composer", "Writer"}, {"disc", "1/2"}}},
        {"second-chunk.wav", wavBytes(PcmSpec{}, info + riffChunk("ID3 ", id3v2Tag(id3Frame("TIT2", text("Other")))) + id3), {}},
        {"no-tag-in-chunk.wav", wavBytes(PcmSpec{}, info + riffChunk("ID3 ", "not a tag")), {}},
        {"chunk.aiff", aiffBytes(PcmSpec{}, iffChunk("NAME", "Song") + iffChunk("ID3 ", tag)), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir.file(c.name), c.bytes);
        EXPECT_EQ(readTags(dir.file(c.name)).passedOver, c.expected);
    }
    const std::string mp3 = dir.file("tagged.mp3");
    writeMp3WithTag(mp3, id3v2Tag(id3Frame("TCOM", text("Writer"))));
    EXPECT_EQ(readTags(mp3).passedOver, Texts{});
}
