#include "core/HVMetaPaser.h"

#include "core/HVAudioDecoder.h"
#include "core/HVGlobalData.h"
#include "core/PlaylistEntry.h"
#include "platform/foundation/AsciiCase.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "tests/core/PlayerHarness.h"
#include "tests/support/AsfFixture.h"
#include "tests/support/AvFixture.h"
#include "tests/support/DsdFixtures.h"
#include "tests/support/FlacFixture.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/TagFixtures.h"
#include "tests/support/TempDir.h"
#include "tests/support/WavFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vorn::test;
using nlohmann::json;

namespace {

const bool kHomeSet = useTemporaryHome();

// The player window as the reader sees it: records the calls.
class FakeWindow : public IPlayerWindow {
public:
    void sortPlaylistByAlbum() override { calls.push_back("sortPlaylistByAlbum"); }
    void sortPlaylistByTrack() override { calls.push_back("sortPlaylistByTrack"); }
    void refreshPlaylistTable() override { calls.push_back("refreshPlaylistTable"); }
    void refreshGenreList() override { calls.push_back("refreshGenreList"); }
    void markMissingFiles(const std::vector<std::string>& paths) override
    {
        calls.push_back("markMissingFiles");
        missing.insert(missing.end(), paths.begin(), paths.end());
    }
    std::vector<std::string> calls;
    std::vector<std::string> missing;
};

json row(const std::string& path, const std::string& type, json extra = json::object())
{
    json r = {{"id", "0123456789abcdef0123456789abcdef"}, {"filepath", path}, {"type", type}, {"time", 0}};
    r.update(extra);
    return r;
}

uint32_t le32(const std::string& bytes, std::size_t at)
{
    uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value |= uint32_t(uint8_t(bytes[at + i])) << (8 * i);
    return value;
}

// The file without the APE tag that libavformat's muxer ends it with (its encoder's name).
std::string withoutApeTag(std::string bytes)
{
    if (bytes.size() >= 32 && bytes.compare(bytes.size() - 32, 8, "APETAGEX") == 0)
        bytes.resize(bytes.size() - le32(bytes, bytes.size() - 20) - ((le32(bytes, bytes.size() - 12) >> 31) ? 32 : 0));
    return bytes;
}

class MetaPaserTest : public ::testing::Test {
protected:
    HVGlobalData& g = HVGlobalData::theGlobalData();
    TempDir dir;
    std::shared_ptr<platform::ManualMainQueue> main = std::make_shared<platform::ManualMainQueue>();
    std::shared_ptr<platform::MainQueue> previous;
    std::shared_ptr<FakeWindow> window = std::make_shared<FakeWindow>();

    void SetUp() override
    {
        previous = platform::setMainQueue(main);
        g.setPlaylistSort(0);
        g.playList()->clear();
    }
    void TearDown() override
    {
        HVMetaPaser::setDiscInfoQuery({});
        g.playList()->clear();
        platform::setMainQueue(previous);
    }

    // The tags the player reads from the file (its title line set as it plays it); its cover in
    // `art`. Empty when the file does not load.
    json playerTags(const std::string& path, std::vector<std::uint8_t>& art)
    {
        HVAudioDecoder d;
        d.initCodec();
        json meta = json::object();
        if (d.loadFile(path) != 0) {
            ADD_FAILURE() << "the player does not load " << path;
            return meta;
        }
        d.getAudioInfo(path, meta, art);
        return meta;
    }

    // One pass over the rows; the rows afterwards.
    json pass(json rows)
    {
        g.playList()->assign(std::move(rows));
        HVMetaPaser::create()->doBackgroundUpdate(window);
        EXPECT_TRUE(waitUntil([&] {
            main->pump();
            return !window->calls.empty();
        }));
        return g.playList()->snapshot();
    }
};

} // namespace

// Tagged 16-bit/44.1 kHz and 24-bit/96 kHz files; a file without tags named "Artist - Title";
// a two-line tag keeps its second line; a file that is there but does not open is rebuilt from
// its name, one that is absent (its disk not mounted) keeps what its row holds, CUE sheet and
// all, and the window is told it is missing.
TEST_F(MetaPaserTest, RowsFromTagsAndFileNames)
{
    const std::string a = dir.file("a.flac"), b = dir.file("b.flac"), c = dir.file("Some Artist - Some Title.mp3");
    writeFlac(a, PcmSpec{2, 44100, 16, false, 44100 * 2},
              {{"TITLE", "Song"}, {"ARTIST", "Singer"}, {"ALBUM", "Record"}, {"DISCNUMBER", "3/12"}, {"TRACKNUMBER", "7"}, {"GENRE", "Jazz"}});
    writeFlac(b, PcmSpec{2, 96000, 24, false, 9600}, {{"TITLE", "first line\nsecond line"}});
    writeAvFile(c, AvSpec{"mp3", "libmp3lame", PcmSpec{2, 44100, 16, false, 44100}, {}, {}});
    const std::string noise = dir.file("Noise - Bytes.flac");
    writeFile(noise, std::string(4096, '\x5a'));
    const std::string missing = dir.file("usb/Gone - Away.flac"), missingSheet = dir.file("usb/Live.cue");
    const json stored = row(missing, "FLAC", {{"artist", "The Band"}, {"album", "Live"}, {"title", "Away"}, {"time", 215.5},
                                              {"format", "24Bit"}, {"rate", "96kHz"}, {"track", "03"}, {"genre", "Rock"}});
    const json storedSheet = row(missingSheet, "CUE", {{"artist", "The Band"}, {"title", "Live"}});

    const json rows = pass({row(a, "FLAC", {{"extra", 1}}), row(b, "FLAC"), row(c, "MP3"),
                            row(noise, "FLAC", {{"artist", "x"}}), stored, storedSheet});
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0], json({{"id", "0123456789abcdef0123456789abcdef"}, {"filepath", a}, {"type", "FLAC"}, {"time", 2.0},
                             {"title", "Song"}, {"artist", "Singer"}, {"album", "Record"}, {"disc", "03"}, {"track", "07"},
                             {"format", "16Bit"}, {"rate", "44.1kHz"}, {"genre", "Jazz"}}));
    EXPECT_EQ(rows[1]["title"], "second line");
    EXPECT_EQ(rows[1]["artist"], "second line");
    EXPECT_EQ(rows[1]["format"], "24Bit");
    EXPECT_EQ(rows[1]["rate"], "96kHz");
    EXPECT_EQ(rows[1]["disc"], "");
    EXPECT_FALSE(rows[1].contains("genre"));
    EXPECT_EQ(rows[2]["title"], "Some Artist - Some Title");
    EXPECT_EQ(rows[2]["artist"], "Some Artist");
    EXPECT_EQ(rows[2]["format"], "16Bit");
    EXPECT_EQ(rows[3]["title"], "Noise - Bytes");
    EXPECT_EQ(rows[3]["artist"], "Noise");
    EXPECT_EQ(rows[3]["time"], 0.0);
    EXPECT_EQ(rows[4], stored);
    EXPECT_EQ(rows[5], storedSheet);
    EXPECT_EQ(window->missing, (std::vector<std::string>{missing, missingSheet}));
    EXPECT_EQ(window->calls, (std::vector<std::string>{"markMissingFiles", "refreshPlaylistTable", "refreshGenreList"}));
}

// Ogg Vorbis and Opus keep their comments on the stream, not the container: the rows and the
// player's tags take them from there.
TEST_F(MetaPaserTest, OggStreamTagsReachTheRowsAndThePlayer)
{
    const std::vector<std::pair<std::string, std::string>> tags = {
        {"title", "Song Title"}, {"artist", "The Band"}, {"album", "Album"}, {"genre", "Rock"}};
    const std::string vorbis = dir.file("tagged.ogg"), opus = dir.file("tagged-opus.ogg");
    writeAvFile(vorbis, AvSpec{"ogg", "libvorbis", PcmSpec{2, 44100, 16, false, 4410}, tags, {}});
    writeAvFile(opus, AvSpec{"ogg", "libopus", PcmSpec{2, 48000, 16, false, 4800}, tags, {}});

    const json rows = pass({row(vorbis, "OGG"), row(opus, "OGG")});
    ASSERT_EQ(rows.size(), 2u);
    for (const json& r : rows) {
        SCOPED_TRACE(r.dump());
        EXPECT_EQ(r["title"], "Song Title");
        EXPECT_EQ(r["artist"], "The Band");
        EXPECT_EQ(r["album"], "Album");
        EXPECT_EQ(r["genre"], "Rock");
    }

    for (const std::string& path : {vorbis, opus}) {
        SCOPED_TRACE(path);
        std::vector<std::uint8_t> art;
        const json meta = playerTags(path, art);
        EXPECT_EQ(meta.value("TITLE", ""), "Song Title");
        EXPECT_EQ(meta.value("ARTIST", ""), "The Band");
        EXPECT_EQ(meta.value("GENRE", ""), "Rock");
        EXPECT_EQ(g.musicTitle(), "Song Title - The Band\nAlbum");
    }
}

// A WAV file a ripper tagged twice: INFO entries and a bext chunk, and an "ID3 " chunk that
// libavformat passes over. The row and the player take INFO's texts where it has them and the rest
// (disc, composer, conductor, album artist, user texts) from the ID3 chunk.
TEST_F(MetaPaserTest, AWavFilesId3ChunkFillsWhatItsInfoListLacks)
{
    const std::string nul(1, '\0');
    const std::string info = riffChunk("LIST", "INFO" + riffChunk("INAM", "Song" + nul) + riffChunk("IART", "Band" + nul)
                                                   + riffChunk("IPRD", "Album" + nul) + riffChunk("IGNR", "Rock" + nul)
                                                   + riffChunk("ICMT", "Note" + nul));
    const std::string bext = riffChunk("bext", "Take one" + std::string(602 - 8, '\0'));
    const std::string id3 = riffChunk("ID3 ", id3v2Tag(id3Frame("TIT2", id3TextContent("Id3 song")) + id3Frame("TCOM", id3TextContent("Writer"))
                                                       + id3Frame("TPOS", id3TextContent("2/3")) + id3Frame("TPE2", id3TextContent("Various"))
                                                       + id3Frame("TPE3", id3TextContent("Conductor"))
                                                       + id3Frame("TXXX", nul + "LIBRARY_ID" + nul + "1234")
                                                       + id3Frame("POPM", "a@b" + nul + "\x80" + std::string(4, '\0'))));
    const std::string path = dir.file("ripped.wav");
    writeFile(path, wavBytes(PcmSpec{2, 44100, 16, false, 44100}, bext + info + id3));

    const json rows = pass({row(path, "WAV")});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], json({{"id", "0123456789abcdef0123456789abcdef"}, {"filepath", path}, {"type", "WAV"}, {"time", 1.0},
                             {"title", "Song"}, {"artist", "Band"}, {"album", "Album"}, {"disc", "02"}, {"track", ""},
                             {"format", "16Bit"}, {"rate", "44.1kHz"}, {"genre", "Rock"}}));
    json meta;
    std::vector<std::uint8_t> art;
    ASSERT_EQ(HVMetaPaser::getAudioInfo(path, meta, false, art), 0);
    for (const auto& [key, value] : {std::pair{"title", "Song"}, {"comment", "Note"}, {"composer", "Writer"}, {"disc", "2/3"},
                                     {"album_artist", "Various"}, {"performer", "Conductor"}, {"library_id", "1234"}})
        EXPECT_EQ(meta.value(key, ""), value) << key;

    meta = playerTags(path, art);
    EXPECT_EQ(meta.value("TITLE", ""), "Song");
    EXPECT_EQ(meta.value("COMPOSER", ""), "Writer");
    EXPECT_EQ(meta.value("PERFORMER", ""), "Conductor");
    EXPECT_EQ(meta.value("DISC", ""), "2/3");
    // A tag named like ALBUM_ARTIST sets the artist shown, as in every other file.
    EXPECT_EQ(g.musicTitle(), "Song - Various\nAlbum");
}

// Identifiers a tagger stores beside the names (a catalogue's artist and album ids) are kept
// among the tags but never shown as the artist, title or album; a tag named like ALBUM_ARTIST
// still sets the artist shown.
TEST_F(MetaPaserTest, AnIdentifierTagIsNeverShownAsTheArtistTitleOrAlbum)
{
    struct Case {
        std::string name;
        std::vector<std::pair<std::string, std::string>> comments;
        std::string titleLine;
    };
    const std::string id = "5f8c2d3e-0002-4a6b-9c1d-7e8f90a1b2c3";
    const std::vector<Case> cases = {
        {"ids.flac",
         {{"TITLE", "Song"}, {"ARTIST", "Band"}, {"ALBUM", "Album"}, {"MUSICBRAINZ_ARTISTID", id},
          {"MUSICBRAINZ_ALBUMID", id}, {"MusicBrainz Album Artist Id", id}, {"DISCOGS_TITLE_ID", "12"}},
         "Song - Band\nAlbum"},
        {"album-artist.flac", {{"TITLE", "Song"}, {"ARTIST", "Band"}, {"ALBUMARTIST", "Various"}, {"ALBUM", "Album"}},
         "Song - Various\nAlbum"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        writeFlac(path, PcmSpec{2, 44100, 16, false, 4410}, c.comments);
        std::vector<std::uint8_t> art;
        const json meta = playerTags(path, art);
        EXPECT_EQ(g.musicTitle(), c.titleLine);
        if (c.name == "ids.flac") {
            EXPECT_EQ(meta.value("MUSICBRAINZ_ARTISTID", ""), id);
        }
    }
}

// Files whose tags real taggers leave in shapes libavformat reads otherwise: an APE tag with an
// ID3v1 tag behind it (WavPack, TTA), whose values are longer than ID3v1's fields and differ from
// them, a back cover before the front cover, and a DSF file whose ID3v2.3 tag uses version 2.2
// ids padded with a NUL or a space, a WMA file whose Composer and only cover sit in the Metadata
// Library. The rows (of the formats the list takes) and the player show the APE tag's values and
// its front cover, the padded frames', and the ASF header's values and cover.
TEST_F(MetaPaserTest, TheFilesOwnTagFillsTheRowsWhereTaggersLeftOtherShapes)
{
    const std::string longTitle = "A Song Whose Title Runs Past Thirty", longArtist = "An Artist Whose Name Is Longer Still";
    const std::string nul(1, '\0'), front = makeJpeg(16, 16), back = makeJpeg(8, 8);
    const std::string apeItems = apeTag({{"Title", longTitle}, {"Artist", longArtist}, {"Album", "The Album"},
                                         {"Track", "3/9"}, {"Genre", "Chillwave"}, {"Cover Art (Back)", "back.jpg" + nul + back, 2},
                                         {"Cover Art (Front)", "front.jpg" + nul + front, 2}})
                                 + id3v1Tag(longTitle, longArtist, "Old Album", "2001", "", 7, 17);
    struct Case {
        std::string name;
        std::string bytes;
        std::string title, artist, album, track, genre, cover;
        bool listed = true; // a format the playlist takes
        std::string composer{};
    };
    std::vector<Case> cases;
    for (const auto& [ext, codec] : {std::pair{"wv", "wavpack"}, {"tta", "tta"}}) {
        const std::string audio = dir.file(std::string("audio.") + ext);
        writeAvFile(audio, AvSpec{ext, codec, PcmSpec{2, 44100, 16, false, 44100}, {}, {}});
        cases.push_back({std::string("both.") + ext, withoutApeTag(readFile(audio)) + apeItems, longTitle, longArtist, "The Album", "03",
                         "Chillwave", front, ext == std::string("wv")});
    }
    for (const std::string& pad : {nul, std::string(" ")}) {
        DsdSpec dsd;
        dsd.tag = id3v2Tag(id3Frame("TIT2", id3TextContent("Song")) + id3Frame("TP1" + pad, id3TextContent("Band"))
                           + id3Frame("TAL" + pad, id3TextContent("Album")) + id3Frame("TRK" + pad, id3TextContent("4")));
        cases.push_back({pad == nul ? "nul.dsf" : "space.dsf", dsfBytes(dsd), "Song", "Band", "Album", "04", "", ""});
    }
    // The Composer and the only cover (of over 64 KB) are in the Metadata Library.
    const std::string big = makeNoisyJpeg(400, 400);
    writeAvFile(dir.file("library.wma"), AvSpec{"asf", "wmav2", PcmSpec{2, 44100, 16, false, 4410}, {}, {}});
    cases.push_back({"library.wma",
                     asf::withHeaderObjects(readFile(dir.file("library.wma")),
                                            {asf::contentDescription("Song", "First", "", ""),
                                             asf::extendedContent({{"WM/AlbumTitle", 0, asf::text("Album")},
                                                                   {"WM/Genre", 0, asf::text("Rock")},
                                                                   {"WM/TrackNumber", 3, asf::le32(3)}})},
                                            {asf::metadata(asf::kMetadataLibrary, {{"WM/Picture", 1, asf::picture(big, 3, "")},
                                                                                   {"WM/Composer", 0, asf::text("Writer")}})}),
                     "Song", "First", "Album", "03", "Rock", big, true, "Writer"});
    // A Metadata Library that counts one attribute more than it holds: the header cannot be walked,
    // libavformat's view is shown.
    std::string miscounted = cases.back().bytes;
    const std::size_t library = miscounted.find(asf::kMetadataLibrary);
    miscounted.replace(library + 24, 2, asf::le16(uint32_t(asf::le(miscounted, library + 24, 2) + 1)));
    cases.push_back({"miscounted.wma", miscounted, "Song", "First", "Album", "03", "Rock", ""});
    std::vector<std::string> logLines;
    platform::setLogHook([&logLines](const std::string& line) { logLines.push_back(line); });
    const struct HookReset {
        ~HookReset() { platform::setLogHook({}); }
    } hookReset;
    json rows = json::array();
    for (const Case& c : cases) {
        writeFile(dir.file(c.name), c.bytes);
        if (c.listed)
            rows.push_back(row(dir.file(c.name), platform::asciiUpper(c.name.substr(c.name.find('.') + 1))));
    }
    const json read = pass(rows);
    ASSERT_EQ(read.size(), rows.size());
    for (std::size_t i = 0, listed = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        if (c.listed) {
            const json& r = read[listed++];
            EXPECT_EQ(r["title"], c.title);
            EXPECT_EQ(r["artist"], c.artist);
            EXPECT_EQ(r["album"], c.album);
            EXPECT_EQ(r["track"], c.track);
            EXPECT_EQ(r.value("genre", ""), c.genre);
        }

        std::vector<std::uint8_t> art;
        json meta = playerTags(dir.file(c.name), art);
        EXPECT_EQ(meta.value("TITLE", ""), c.title);
        EXPECT_EQ(meta.value("ARTIST", ""), c.artist);
        EXPECT_EQ(meta.value("COMPOSER", ""), c.composer);
        EXPECT_EQ(g.musicTitle(), c.title + " - " + c.artist + "\n" + c.album);
        EXPECT_EQ(std::string(art.begin(), art.end()), c.cover);
        art.clear();
        ASSERT_EQ(HVMetaPaser::getAudioInfo(dir.file(c.name), meta, true, art), 0);
        EXPECT_EQ(meta.value("composer", ""), c.composer);
        EXPECT_EQ(std::string(art.begin(), art.end()), c.cover);
    }
    EXPECT_TRUE(std::any_of(logLines.begin(), logLines.end(), [&](const std::string& line) {
        return line == "The header of '" + dir.file("miscounted.wma") + "' cannot be walked: the attributes of an object of its header "
                                                                         "do not fit in it; its tags are libavformat's.";
    }));
}

// A Latin-1 title that is not EUC-KR is kept (not lost) in an ID3 container.
TEST_F(MetaPaserTest, Latin1TitleIsKept)
{
    const std::string path = dir.file("x.mp3");
    writeAvFile(path, AvSpec{"mp3", "libmp3lame", PcmSpec{2, 44100, 16, false, 4410}, {{"title", "Caf\xc3\xa9"}}, {}});
    json meta;
    std::vector<std::uint8_t> art;
    ASSERT_EQ(HVMetaPaser::getAudioInfo(path, meta, false, art), 0);
    EXPECT_EQ(meta["title"], "Caf\xc3\xa9");
    EXPECT_EQ(HVMetaPaser::getAudioInfo(dir.file("none.mp3"), meta, false, art), -1);
}

// CUE rows: a read row stays, an unread one gets the sheet's album and performer with its
// disc and track as two digits; playlist files, stream addresses and other files are not
// opened; SACD image rows take the disc's artist and album when a query is installed.
TEST_F(MetaPaserTest, CuePlaylistStreamAndImageRows)
{
    writeFile(dir.file("s.cue"), "PERFORMER \"Band\"\nTITLE \"Album\"\nFILE \"s.flac\" WAVE\n  TRACK 01 AUDIO\n");
    writeFile(dir.file("list.m3u"), "/etc/passwd\n");
    HVMetaPaser::setDiscInfoQuery([](const std::string&) -> std::optional<json> {
        return json{{"artist", "Disc Artist"}, {"album", "Disc Album"}};
    });
    const json read = row(dir.file("s.cue"), "CUE", {{"time", 12.5}, {"title", "kept"}});
    const json unreadCue = row(dir.file("s.cue"), "CUE", {{"track", "5"}, {"album", "x"}, {"format", "16Bit"}});
    const json list = row(dir.file("list.m3u"), "M3U");
    const json url = row("http://127.0.0.1:1/a.mp3", "MP3");
    const json other = row(dir.file("notes.txt"), "TXT");
    writeFile(dir.file("disc.iso"), std::string(2048, '\0'));
    const json iso = row(dir.file("disc.iso"), "ISO", {{"title", "old"}});
    const json rows = pass({read, unreadCue, list, url, other, iso});
    EXPECT_EQ(rows[0], read);
    EXPECT_EQ(rows[1], json({{"id", "0123456789abcdef0123456789abcdef"}, {"filepath", dir.file("s.cue")}, {"type", "CUE"},
                             {"artist", "Band"}, {"title", "Album"}, {"disc", ""}, {"track", "05"}, {"time", 0},
                             {"format", "16Bit"}, {"rate", ""}}));
    EXPECT_EQ(rows[2], list);
    EXPECT_EQ(rows[3], url);
    EXPECT_EQ(rows[4], other);
    EXPECT_EQ(rows[5]["artist"], "Disc Artist");
    EXPECT_EQ(rows[5]["title"], "Disc Album");
}

// The window call at the end of a pass follows playlistSort; an empty list starts no pass.
TEST_F(MetaPaserTest, WindowUpdateAndEmptyList)
{
    const std::string a = dir.file("a.flac");
    writeFlac(a, PcmSpec{2, 44100, 16, false, 441});
    const std::pair<int, const char*> cases[] = {{1, "sortPlaylistByAlbum"}, {2, "sortPlaylistByTrack"}, {0, "refreshPlaylistTable"}};
    for (const auto& [sort, call] : cases) {
        window->calls.clear();
        g.setPlaylistSort(sort);
        pass({row(a, "FLAC")});
        EXPECT_EQ(window->calls, (std::vector<std::string>{call, "refreshGenreList"}));
    }

    LogCapture log;
    window->calls.clear();
    g.playList()->clear();
    HVMetaPaser::create()->doBackgroundUpdate(window);
    HVMetaPaser::create()->doBackgroundCheckAndUpdateIfNeed(window);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(main->pump(), 0);
    EXPECT_TRUE(window->calls.empty());
    EXPECT_TRUE(log.contains("doBackgroundUpdate playlist cnt : 0"));
    EXPECT_FALSE(log.contains("play list count"));
}

// Format and rate come from the audio stream even when a picture is the first stream.
TEST_F(MetaPaserTest, FormatFromTheAudioStream)
{
    const std::string path = dir.file("v.mkv");
    writeAvFile(path, AvSpec{"matroska", "flac", PcmSpec{2, 48000, 16, false, 4800}, {{"title", "Clip"}}, makeJpeg(16, 16), "mjpeg", true});
    json meta;
    std::vector<std::uint8_t> art;
    ASSERT_EQ(HVMetaPaser::getAudioInfo(path, meta, true, art), 0);
    EXPECT_EQ(meta["sample_rate"], "48kHz");
    EXPECT_EQ(meta["sample_bit"], "16Bit");
    EXPECT_EQ(meta["title"], "Clip");
    EXPECT_FALSE(art.empty());
}
