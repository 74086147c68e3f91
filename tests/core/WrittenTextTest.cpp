// Texts as the files wrote them: tags, sheets and playlists built byte by byte as other programs
// and other systems write them, each read by the reader the player uses, with the exact text.
#include "core/CueTrackEntry.h"
#include "core/FileTags.h"
#include "core/HVCueParser.h"
#include "core/HVPlaylistFiles.h"
#include "core/PlaylistEntry.h"
#include "core/StreamOpen.h"
#include "platform/foundation/TextEncoding.h"
#include "tests/support/DsdFixtures.h"
#include "tests/support/TagFixtures.h"
#include "tests/support/TempDir.h"
#include "tests/support/WavFixture.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>

using namespace vorn::test;

namespace {

// "title|artist|album" as the player's tag reader gives them.
std::string containerTexts(const std::string& path)
{
    AVFormatContext* raw = nullptr;
    if (openInput(&raw, path) < 0)
        return "(not opened)";
    const InputContext context(raw);
    avformat_find_stream_info(raw, nullptr);
    std::map<std::string, std::string> tags;
    // Every tag piece goes into the map, so a later piece of a name replaces an earlier one.
    // operator[] makes a missing name an empty string, which is why some expected texts end in
    // "|".
    forEachContainerTag(raw, path, [&](const ContainerTagPiece& tag) { tags[tag.name] = tag.text; });
    return tags["title"] + "|" + tags["artist"] + "|" + tags["album"];
}

// "title|artist|year|picture bytes" of a DSD file's tag.
std::string dsdTexts(const std::string& path)
{
    // The last three characters of the path are passed as the format, "dsf" for these files. A map
    // built from the pairs keeps the first of any repeated name.
    const auto tag = readDsdTagTexts(path, path.substr(path.size() - 3));
    if (!tag)
        return "(no tag)";
    std::map<std::string, std::string> texts(tag->texts.begin(), tag->texts.end());
    // The picture is reported by its byte count, "0" when there is none, so a cover that was cut
    // short shows.
    return texts["title"] + "|" + texts["artist"] + "|" + texts["year"] + "|" + std::to_string(tag->picture.size());
}

// "album|performer|file|title of track 1|title of track 2…" of a sheet.
std::string sheetTexts(const std::string& path)
{
    HVCueParser parser;
    const auto tracks = parser.doParse(path);
    // A sheet that doParse cannot read gives no tracks and the text "(unreadable)".
    if (!tracks)
        return "(unreadable)";
    // Sheet-wide texts that the sheet lacks read as empty, and each track is read by its title key
    // as a string.
    std::string out = parser.cdAlbum().value_or("") + "|" + parser.cdAlbumArtist().value_or("") + "|" +
                      parser.cdFilename().value_or("");
    for (const auto& track : *tracks)
        out += "|" + track[CueTrackEntry::title].get<std::string>();
    return out;
}

// The paths of a playlist file, one a line.
std::string playlistPaths(const std::string& path)
{
    // A relative entry comes back joined to the playlist's folder, and an absolute one comes back
    // as written.
    const auto entries = HVPlaylistFiles::readPlaylistFile(path);
    if (!entries)
        return "(unreadable)";
    std::string out;
    for (const auto& entry : *entries)
        out += entry[PlaylistEntry::filepath].get<std::string>() + "\n";
    return out;
}

// Converts UTF-8 to the named UTF-16 byte order, and value() takes the conversion as having
// succeeded. Callers add the byte-order mark themselves where a case needs one.
std::string utf16(const std::string& utf8, const char* order)
{
    return platform::text::convert(utf8, "UTF-8", order).value();
}

// Lays out the 128-byte ID3v1 block: "TAG", then title, artist and album of 30 bytes each, a year
// of 4, a comment of 30 and one genre byte. resize pads with zero bytes and cuts longer text.
std::string id3v1(const std::string& title, const std::string& artist, const std::string& album)
{
    const auto field = [](std::string text, std::size_t size) {
        text.resize(size, '\0');
        return text;
    };
    return "TAG" + field(title, 30) + field(artist, 30) + field(album, 30) + field("1997", 4) + field("", 30) + "\x18";
}

void appendBytes(const std::string& path, const std::string& bytes)
{
    // Appends at the end of the file, after the audio, where an ID3v1 block sits. An empty tail
    // adds nothing.
    std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
}

} // namespace

// Each case writes its file while the table is built, names which of the four readers reads it,
// and expects the exact joined text.
TEST(WrittenText, EveryReaderGivesTheTextTheFileWrote)
{
    TempDir dir;
    // Relative playlist entries are expected to come back under this folder.
    const std::string folder = dir.path().string();
    // A version 2.4 tag with plain sizes: the cover's content of 36,074 bytes reads 1,642 bytes
    // long when its size is taken as synchsafe.
    const std::string picture = "\xFF\xD8\xFF\xE0" + std::string(36074 - 14 - 4, 'p');
    // Its frames are built as version 3, with plain sizes, inside a version 4 header. The cover is
    // 4 leading bytes plus 36056 filler bytes, 36060 in all, and the DSF case expects that whole
    // count.
    const std::string plainSized24 =
        id3v2Tag(id3Frame("TIT2", id3TextContent("Song"), 3) + id3Frame("APIC", id3PictureContent("image/jpeg", picture), 3) +
                     id3Frame("TPE1", id3TextContent("Band"), 3) + id3Frame("TDRC", id3TextContent("2001"), 3),
                 4);
    // Writes the MP3 with its ID3v2 tag, then appends tail. The ID3v1 cases pass an empty tag and
    // give the block as tail.
    const auto mp3 = [&](const std::string& name, const std::string& tag, const std::string& tail = {}) {
        const std::string path = dir.file(name);
        writeMp3WithTag(path, tag);
        appendBytes(path, tail);
        return path;
    };
    // Only the title's bytes vary, while artist and album are ASCII. The expected text therefore
    // shows both that the title is read in the right code page and that plain text comes through
    // untouched.
    const auto latin1Mp3 = [&](const std::string& name, const std::string& title) {
        return mp3(name, id3v2Tag(id3Frame("TIT2", id3TextContent(title)) + id3Frame("TPE1", id3TextContent("Band")) +
                                  id3Frame("TALB", id3TextContent("Album"))));
    };
    const auto file = [&](const std::string& name, const std::string& bytes) {
        writeFile(dir.file(name), bytes);
        return dir.file(name);
    };
    const auto dsf = [&](const std::string& name, const std::string& tag) {
        DsdSpec spec;
        spec.tag = tag;
        return file(name, dsfBytes(spec));
    };
    // The sheet body is UTF-8 with CRLF line ends. The UTF-16 cases convert the header plus the
    // body, and the Windows-1252 case writes the same text in its own bytes.
    const std::string sheet = "FILE \"image.wav\" WAVE\r\n  TRACK 01 AUDIO\r\n    TITLE \"Caf\xc3\xa9\"\r\n"
                              "    INDEX 01 00:00:00\r\n  TRACK 02 AUDIO\r\n    TITLE \"\xe2\x80\x9cNo\xe2\x80\x9d\"\r\n"
                              "    INDEX 01 00:01:30\r\n";
    const std::string header = "TITLE \"Gr\xc3\xb6\xc3\x9f" "e\"\r\nPERFORMER \"Bj\xc3\xb6rk\"\r\n";
    // Shared by the UTF-16LE, UTF-16BE and Windows-1252 sheets, so each must decode to exactly
    // this text.
    const std::string sheetTextsExpected = "Größe|Björk|image.wav|Café|“No”";

    // Some expectations follow the readers' rules, not only the bytes. The UTF-8-declared frame
    // has no album frame, so its text ends in "|". The EUC-KR sheet has no PERFORMER and no track
    // TITLE, so it reads "Unknown" and the track takes the album's title. UTF-16 without a mark is
    // unreadable. In the mixed M3U both lines must give the same path.
    const struct {
        const char* what;
        std::string path;
        std::function<std::string(const std::string&)> read;
        std::string text;
    } cases[] = {
        {"ID3v2.3 Latin-1, Portuguese", latin1Mp3("pt.mp3", "Can\xe7\xe3o do Mar"), containerTexts, "Canção do Mar|Band|Album"},
        {"ID3v2.3 Latin-1, German", latin1Mp3("de.mp3", "Gr\xf6\xdf" "e"), containerTexts, "Größe|Band|Album"},
        {"ID3v2.3 Latin-1, German ß last", latin1Mp3("de2.mp3", "S\xfc\xdf"), containerTexts, "Süß|Band|Album"},
        {"ID3v2.3 Latin-1, French", latin1Mp3("fr.mp3", "Cr\xe9\xe9" "e"), containerTexts, "Créée|Band|Album"},
        {"ID3v2.3 Latin-1, capitals", latin1Mp3("caps.mp3", "CAN\xc7\xc3O"), containerTexts, "CANÇÃO|Band|Album"},
        {"ID3v2.3 Windows-1252 quotes", latin1Mp3("quotes.mp3", "\x93Hi\x94"), containerTexts, "“Hi”|Band|Album"},
        {"ID3v2.3 encoding 0 holding UTF-8", latin1Mp3("utf8.mp3", "Caf\xc3\xa9"), containerTexts, "Café|Band|Album"},
        {"ID3v2.3 EUC-KR", latin1Mp3("ko.mp3", "\xc7\xd1\xb1\xb9\xbe\xee"), containerTexts, "한국어|Band|Album"},
        {"ID3v2.3 Shift-JIS", latin1Mp3("ja.mp3", "\x82\xb3\x82\xad\x82\xe7"), containerTexts, "さくら|Band|Album"},
        {"ID3v2.3 UTF-8 frame holding Latin-1", mp3("enc3.mp3", id3v2Tag(id3Frame("TIT2", id3TextContent("Caf\xe9", 0).replace(0, 1, "\x03")) +
                                                                        id3Frame("TPE1", id3TextContent("Band")), 4)),
         containerTexts, "Café|Band|"},
        {"ID3v1 only", mp3("v1.mp3", "", id3v1("J\xf3ga", "Bj\xf6rk", "Homogenic")), containerTexts, "Jóga|Björk|Homogenic"},
        {"ID3v1 in EUC-KR", mp3("v1ko.mp3", "", id3v1("\xbe\xc8\xb3\xe7", "Band", "Album")), containerTexts, "안녕|Band|Album"},
        // Code pages of Windows in Russia, China, Taiwan and Central Europe; the artist of a tag
        // reads in the code page the tag's other texts show.
        {"ID3v2.3 Windows-1251", latin1Mp3("ru.mp3", "\xc3\xf0\xf3\xef\xef\xe0 \xea\xf0\xee\xe2\xe8"), containerTexts, "Группа крови|Band|Album"},
        {"ID3v2.3 GBK", latin1Mp3("zh.mp3", "\xd6\xd0\xce\xc4\xb8\xe8\xc7\xfa"), containerTexts, "中文歌曲|Band|Album"},
        {"ID3v2.3 Big5", latin1Mp3("tw.mp3", "\xa4" "C\xa8\xbd\xad\xbb"), containerTexts, "七里香|Band|Album"},
        {"ID3v2.3 Windows-1250", latin1Mp3("cz.mp3", "P\xf8\xedli\x9a \x9elu\x9dou\xe8k\xfd k\xf9\xf2"), containerTexts, "Příliš žluťoučký kůň|Band|Album"},
        {"ID3v1 in Windows-1251", mp3("v1ru.mp3", "", id3v1("\xc3\xf0\xf3\xef\xef\xe0 \xea\xf0\xee\xe2\xe8", "\xca\xe8\xed\xee", "Album")),
         containerTexts, "Группа крови|Кино|Album"},
        {"ID3v1 in GBK", mp3("v1zh.mp3", "", id3v1("\xd6\xd0\xce\xc4\xb8\xe8\xc7\xfa", "\xd6\xdc\xbd\xdc\xc2\xd7", "Album")), containerTexts,
         "中文歌曲|周杰伦|Album"},
        {"ID3v1 in Big5", mp3("v1tw.mp3", "", id3v1("\xa4" "C\xa8\xbd\xad\xbb", "\xa9P\xaaN\xad\xdb", "Album")), containerTexts,
         "七里香|周杰倫|Album"},
        {"ID3v1 in Windows-1250", mp3("v1cz.mp3", "", id3v1("P\xf8\xedli\x9a \x9elu\x9dou\xe8k\xfd k\xf9\xf2", "Dvo\xf8\xe1k", "Album")),
         containerTexts, "Příliš žluťoučký kůň|Dvořák|Album"},
        {"ID3v2.3 Windows-1251, DSF", dsf("ru.dsf", id3v2Tag(id3Frame("TIT2", id3TextContent("\xc3\xf0\xf3\xef\xef\xe0 \xea\xf0\xee\xe2\xe8")) +
                                                          id3Frame("TPE1", id3TextContent("\xca\xe8\xed\xee")))),
         dsdTexts, "Группа крови|Кино||0"},
        {"ID3v2.3 GBK, DSF", dsf("zh.dsf", id3v2Tag(id3Frame("TIT2", id3TextContent("\xd6\xd0\xce\xc4\xb8\xe8\xc7\xfa")))), dsdTexts,
         "中文歌曲|||0"},
        {"ID3v2.4 with plain sizes, MP3", mp3("plain24.mp3", plainSized24), containerTexts, "Song|Band|"},
        {"ID3v2.4 with plain sizes, DSF", dsf("plain24.dsf", plainSized24), dsdTexts, "Song|Band|2001|" + std::to_string(picture.size())},
        {"ID3v2.3 Latin-1, DSF", dsf("latin1.dsf", id3v2Tag(id3Frame("TIT2", id3TextContent("Gr\xf6\xdf" "e")))), dsdTexts, "Größe|||0"},
        {"WAV INFO in Windows-1252",
         file("info.wav", wavBytes(PcmSpec{}, riffChunk("LIST", "INFO" + riffChunk("INAM", std::string("Caf\xe9 \x80\0", 7)) +
                                                                     riffChunk("IART", std::string("Bj\xf6rk\0", 6)) +
                                                                     riffChunk("IPRD", std::string("S\xfc\xdf\0", 4))))),
         containerTexts, "Café €|Björk|Süß"},
        {"sheet in UTF-16LE", file("le.cue", "\xFF\xFE" + utf16(header + sheet, "UTF-16LE")), sheetTexts, sheetTextsExpected},
        {"sheet in UTF-16BE", file("be.cue", "\xFE\xFF" + utf16(header + sheet, "UTF-16BE")), sheetTexts, sheetTextsExpected},
        {"sheet in lower case", file("lower.cue", "title \"Album\"\nperformer \"Band\"\nfile \"image.wav\" wave\n  track 01 audio\n"
                                                  "    title \"One\"\n    index 01 00:00:00\n  Track 02 Audio\n    Title \"Two\"\n"
                                                  "    Index 01 00:01:30\n"),
         sheetTexts, "Album|Band|image.wav|One|Two"},
        {"sheet in Windows-1252", file("cp1252.cue", "TITLE \"Gr\xf6\xdf" "e\"\r\nPERFORMER \"Bj\xf6rk\"\r\n"
                                                     "FILE \"image.wav\" WAVE\r\n  TRACK 01 AUDIO\r\n    TITLE \"Caf\xe9\"\r\n"
                                                     "    INDEX 01 00:00:00\r\n  TRACK 02 AUDIO\r\n    TITLE \"\x93No\x94\"\r\n"
                                                     "    INDEX 01 00:01:30\r\n"),
         sheetTexts, sheetTextsExpected},
        {"sheet in Shift-JIS", file("sjis.cue", "TITLE \"\x93\xfa\x96{\x8c\xea\"\r\nPERFORMER \"\x82\xb3\x82\xad\x82\xe7\"\r\n"
                                                "FILE \"\x89\xb9.wav\" WAVE\r\n  TRACK 01 AUDIO\r\n    TITLE \"\x83J\x83^\x83J\x83i\"\r\n"
                                                "    INDEX 01 00:00:00\r\n"),
         sheetTexts, "日本語|さくら|音.wav|カタカナ"},
        {"sheet in EUC-KR", file("euckr.cue", "TITLE \"\xbe\xc8\xb3\xe7\"\nFILE \"image.wav\" WAVE\n  TRACK 01 AUDIO\n"
                                              "    INDEX 01 00:00:00\n"),
         sheetTexts, "안녕|Unknown|image.wav|안녕"},
        {"sheet in UTF-16 without a mark", file("nomark.cue", utf16(header + sheet, "UTF-16LE")), sheetTexts, "(unreadable)"},
        {"M3U in Windows-1252", file("cp1252.m3u", "#EXTM3U\r\n#EXTINF:10,Caf\xe9\r\nCaf\xe9 \x96 Live.mp3\r\n/m/ok.mp3\r\n"),
         playlistPaths, folder + "/Café – Live.mp3\n/m/ok.mp3\n"},
        {"M3U in Windows-1250 beside its file", [&] {
             // A file whose name is the expected entry in UTF-8 is made beside the playlist first,
             // and the playlist's Windows-1250 entry must resolve to it.
             writeFile(dir.file("Dvo\xc5\x99\xc3\xa1k.flac"), "audio");
             return file("cp1250.m3u", "#EXTM3U\r\nDvo\xf8\xe1k.flac\r\n");
         }(),
         playlistPaths, folder + "/Dvořák.flac\n"},
        {"M3U, one line not UTF-8", file("mixed.m3u", "#EXTM3U\n/m/Bj\xc3\xb6rk.mp3\n/m/Bj\xf6rk.mp3\n"), playlistPaths,
         "/m/Björk.mp3\n/m/Björk.mp3\n"},
    };
    // The streamed name tells which case failed.
    for (const auto& c : cases)
        EXPECT_EQ(c.read(c.path), c.text) << c.what;
}
