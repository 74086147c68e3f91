#include "core/HVGlobalData.h"

#include "core/StreamOpen.h"
#include "tests/core/CoreTestHome.h"
#include "tests/support/ImageFixtures.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Md5.h"

#include <algorithm>
#include <filesystem>
#include <set>

extern "C" {
#include <libavformat/avformat.h>
}

namespace stdfs = std::filesystem;
using vorn::test::writeFile;

using FileUtilities = CoreTestHome;

TEST_F(FileUtilities, Md5OfTexts)
{
    EXPECT_EQ(HVGlobalData::MD5(""), "d41d8cd98f00b204e9800998ecf8427e");
    // MD5 gives lowercase hex and agrees with platform::md5Hex on the same text.
    EXPECT_EQ(HVGlobalData::MD5("0+/music/song.flac"), platform::md5Hex("0+/music/song.flac"));
    // For non-ASCII input only the form of the digest is checked: 32 lowercase hex digits, not a
    // fixed value.
    auto digest = HVGlobalData::MD5("\xed\x95\x9c\xea\xb8\x80");
    EXPECT_EQ(digest.size(), 32u);
    EXPECT_TRUE(std::all_of(digest.begin(), digest.end(), [](char c) { return std::isxdigit(c) && !std::isupper(c); }));
}

TEST_F(FileUtilities, MusicFileTestLooksAtTheExtensionOnly)
{
    FreshGlobalData g;
    // Only the extension decides, in any letter case: playlists, cue sheets and disc images count,
    // a trailing slash is looked past, and a name that is only a dot and an extension is refused.
    const std::pair<const char*, bool> cases[] = {
        {"/m/a.FLAC", true}, {"/m/a.DSF", true},   {"/m/disc.iso", true}, {"/m/x.cue", true},
        {"/m/list.vnl", true}, {"/m/notes.txt", false}, {"/m/a.opus", false}, {"/m/README", false},
        {"/m/dir.flac/", true}, {"/m/.flac", false}, {"", false},
    };
    for (const auto& [path, valid] : cases)
        EXPECT_EQ(HVGlobalData::checkValidMusicFile(path, g), valid) << path;
}

TEST_F(FileUtilities, StreamAddresses)
{
    const std::pair<const char*, bool> cases[] = {
        {"HTTP://radio.example/stream", true}, {"https://x", true}, {"ftp://x/a.mp3", true},
        {"rtp://239.0.0.1:5004", true},         {"rtps://x", false}, {"RTSP://cam/live", true},
        {"udp://@:1234", true},                 {"file:///m/a.flac", false},
        {"rtmp://x/live", false},               {"/m/http://a", false}, {"", false},
    };
    for (const auto& [text, stream] : cases)
        EXPECT_EQ(HVGlobalData::checkInternetUrl(text), stream) << text;
}

// A udp:// or rtp:// row is read only from a multicast group: any other host (none, the any
// address, a unicast address or a name) would bind the port on every interface for any sender,
// and is refused before a socket is made.
TEST_F(FileUtilities, StreamRowsThatWouldListenForAnyoneAreRefused)
{
    // true marks rows that would listen for anyone: no host, @ with no group, the any address in
    // IPv4 or IPv6, loopback, a host name or a source@unicast form. Only multicast groups pass,
    // and other schemes or plain paths are never judged as listening.
    const std::pair<const char*, bool> cases[] = {
        {"udp://0.0.0.0:5004", true},        {"udp://@:5004", true},
        {"udp://:5004", true},               {"UDP://127.0.0.1:5004", true},
        {"rtp://0.0.0.0:5004", true},        {"rtp://radio.example:5004/x", true},
        {"udp://[::]:5004", true},           {"udp://source@10.0.0.1:5004", true},
        {"udp://239.0.0.1:5004", false},     {"udp://@239.255.0.1:1234?pkt_size=1316", false},
        {"RTP://[ff02::1]:5004", false},     {"http://0.0.0.0:8000/x", false},
        {"/music/udp://0.0.0.0:1", false},
    };
    for (const auto& [address, listens] : cases)
        EXPECT_EQ(listensForAnyone(address), listens) << address;
    for (const char* address : {"udp://0.0.0.0:5004", "rtp://@:5006"}) {
        // openInput refuses such rows with AVERROR(EPERM) and leaves the context null, so nothing
        // is opened and nothing needs closing.
        AVFormatContext* ctx = nullptr;
        EXPECT_EQ(openInput(&ctx, address), AVERROR(EPERM)) << address;
        EXPECT_EQ(ctx, nullptr);
    }
}

// Every scheme taken for a stream can be opened: its protocol (or, for rtsp://, the demuxer's
// transports) is on the stream whitelist, and an ftp:// address reaches the network instead of
// being refused.
TEST_F(FileUtilities, StreamSchemesAreOpenedByTheStreamOpener)
{
    // Splits the comma-separated whitelist into names: "a,b" gives "a", then "b"; the last piece
    // has no comma, so npos empties the view and ends the loop.
    std::set<std::string> allowed;
    for (std::string_view list = kStreamProtocols; !list.empty();) {
        const std::size_t comma = list.find(',');
        allowed.emplace(list.substr(0, comma));
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    }
    for (std::string_view scheme : kStreamSchemes) {
        // Recognition is tested on a local address; neither check in this loop makes a connection.
        const std::string url = std::string(scheme) + "127.0.0.1:1/a";
        SCOPED_TRACE(url);
        EXPECT_TRUE(HVGlobalData::checkInternetUrl(url));
        // avio_find_protocol_name returns null when no protocol handles the scheme. rtsp is a
        // demuxer rather than a protocol, so it is the only scheme allowed into the else branch,
        // and its rtp, udp and tcp transports must then all be whitelisted.
        if (const char* protocol = avio_find_protocol_name(url.c_str())) {
            EXPECT_TRUE(allowed.count(protocol));
        } else {
            ASSERT_EQ(scheme, "rtsp://");
            EXPECT_NE(av_find_input_format("rtsp"), nullptr);
            for (const char* transport : {"rtp", "udp", "tcp"})
                EXPECT_TRUE(allowed.count(transport)) << transport;
        }
    }
    AVFormatContext* ctx = nullptr;
    // An ftp address must get as far as trying the network and fail there; AVERROR(EINVAL) is the
    // result this test takes as a whitelist refusal.
    const int r = openInput(&ctx, "ftp://127.0.0.1:1/a.mp3");
    avformat_close_input(&ctx);
    EXPECT_LT(r, 0);
    EXPECT_NE(r, AVERROR(EINVAL)) << "refused by the whitelist";
}

TEST_F(FileUtilities, FolderScanDescendsFoldersOnceAndCollectsMusicAndListFiles)
{
    FreshGlobalData g;
    const auto root = dir.path() / "music";
    writeFile(root / "a.flac", "x");
    writeFile(root / ".hidden.mp3", "x");
    writeFile(root / "cover.jpg", "x");
    writeFile(root / "disc" / "1" / "t1.dsf", "x");
    writeFile(root / "disc" / "sheet.cue", "x");
    writeFile(root / "Album.flac" / "inner.wav", "x"); // folder named like a music file
    writeFile(root / "lists" / "mine.m3u8", "x");
    // Two links make cycles, one back to the top and one reaching disc a second time; each folder
    // must still be read once, so no file repeats.
    stdfs::create_directory_symlink(root, root / "disc" / "1" / "loop"); // back to the top
    stdfs::create_directory_symlink(root / "disc", root / "disc-again");

    // The existing entry shows the scan appends, and the returned count equals the whole vector
    // size, that entry included.
    std::vector<std::string> found = {"/earlier/entry.mp3"};
    auto count = HVGlobalData::getAllMusicFilsFromDictory(root.string(), found, g);
    EXPECT_EQ(count, found.size());
    // Listing order is not fixed, so all entries after the kept first one are sorted before
    // comparing.
    std::sort(found.begin() + 1, found.end());
    const std::string r = root.string();
    // Hidden files, cue sheets and playlists are collected and cover.jpg is not, while a folder
    // named like a music file is entered rather than listed.
    EXPECT_EQ(found, (std::vector<std::string>{"/earlier/entry.mp3", r + "/.hidden.mp3", r + "/Album.flac/inner.wav",
                                               r + "/a.flac", r + "/disc/1/t1.dsf", r + "/disc/sheet.cue",
                                               r + "/lists/mine.m3u8"}));
    std::vector<std::string> none;
    EXPECT_EQ(HVGlobalData::getAllMusicFilsFromDictory(dir.file("missing"), none, g), 0u);
}

TEST_F(FileUtilities, FolderScanSurvivesASelfLink)
{
    FreshGlobalData g;
    writeFile(dir.path() / "m" / "a.mp3", "x");
    stdfs::create_directory_symlink(dir.path() / "m", dir.path() / "m" / "self");
    std::vector<std::string> found;
    // A link to its own folder must not loop forever; the one real file is counted once.
    EXPECT_EQ(HVGlobalData::getAllMusicFilsFromDictory(dir.file("m"), found, g), 1u);
}

namespace {
// The names of the folder in listing order, limited to those given.
std::vector<std::string> listingOrder(const std::string& folder, std::vector<std::string> wanted)
{
    std::vector<std::string> order;
    const auto names = platform::fs::listFolder(folder);
    for (const auto& n : names.value())
        if (std::find(wanted.begin(), wanted.end(), n) != wanted.end())
            order.push_back(n);
    return order;
}
} // namespace

TEST_F(FileUtilities, ArtworkSearchOrder)
{
    struct Case {
        std::vector<std::pair<std::string, std::string>> files; // name, content
        std::vector<std::string> candidates;                    // which names may win (last listed)
    };
    const std::string png10 = vorn::test::makePng(10, 10), jpg20 = vorn::test::makeJpeg(20, 20);
    const std::string png30 = vorn::test::makePng(30, 30);
    // candidates names every file that could be chosen, and the one chosen is the candidate
    // appearing last in the folder listing. A text file named like a picture gives no image, and
    // an artwork-named picture that fails to decode leaves the search to a second pass that finds
    // other.png.
    const Case cases[] = {
        {{{"cover.jpg", jpg20}, {"front.png", png10}, {"scan.png", png30}}, {"cover.jpg", "front.png"}},
        {{{"scan01.png", png10}, {"back.jpg", jpg20}}, {"scan01.png", "back.jpg"}},
        {{{"front.png.txt", "not a picture"}}, {}},
        {{{"FOLDER.JPG", jpg20}, {"notes.txt", "x"}}, {"FOLDER.JPG"}},
        {{{"albumart.png", "broken"}, {"other.png", png30}}, {"other.png"}}, // artwork name fails: second pass
    };
    int n = 0;
    for (const auto& c : cases) {
        const auto folder = dir.path() / ("art" + std::to_string(n++));
        std::vector<std::string> names;
        for (const auto& [name, content] : c.files) {
            writeFile(folder / name, content);
            names.push_back(name);
        }
        // Artwork is searched for in the folder of the track path given.
        writeFile(folder / "track.flac", "x");
        auto image = HVGlobalData::getArtworkImageFromPath((folder / "track.flac").string());
        if (c.candidates.empty()) {
            EXPECT_EQ(image, nullptr) << folder;
            continue;
        }
        ASSERT_NE(image, nullptr) << folder;
        // The expected winner comes from the real listing order, which varies between file
        // systems.
        const std::string winner = listingOrder(folder.string(), c.candidates).back();
        const std::string expected = vorn::test::readFile(folder / winner);
        EXPECT_EQ(image->bytes, expected) << winner;
    }
    // A track in a folder that does not exist gives no image.
    EXPECT_EQ(HVGlobalData::getArtworkImageFromPath(dir.file("nowhere/track.flac")), nullptr);
}

TEST_F(FileUtilities, ImagesDecodeToTheirSize)
{
    // Decoding reports the picture's own size; empty data and a PNG signature followed by junk
    // give null.
    auto png = HVImage::fromData(vorn::test::makePng(7, 5));
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(png->width, 7);
    EXPECT_EQ(png->height, 5);
    auto jpg = HVImage::fromData(vorn::test::makeJpeg(16, 8));
    ASSERT_NE(jpg, nullptr);
    EXPECT_EQ(jpg->width, 16);
    EXPECT_EQ(HVImage::fromData(""), nullptr);
    EXPECT_EQ(HVImage::fromData(std::string("\x89PNG\r\n\x1a\n garbage", 16)), nullptr);
}

TEST_F(FileUtilities, SampleBitLabels)
{
    // 1 s16, 2 s32, 3 flt, 4 dbl, 6 s16p, 7 s32p, 8 fltp
    const std::pair<int, std::int64_t> cases[] = {{1, 16}, {2, 24}, {3, 16}, {4, 16}, {6, 16}, {7, 24}, {8, 16}, {-1, 16}};
    for (const auto& [format, bits] : cases)
        EXPECT_EQ(HVGlobalData::getSampleBitFormFormat(format), bits) << format;
}

TEST_F(FileUtilities, SanitizeFileNames)
{
    // Slashes, backslashes, %, *, |, quotes, angle brackets, ? and NUL bytes are dropped while
    // colons stay. A name of one or two dots becomes one underscore per dot, but three dots stay.
    const std::pair<std::string, std::string> cases[] = {
        {"AC/DC: Live?", "ACDC: Live"},
        {R"(a\b%c*d|e"f<g>h)", "abcdefgh"},
        {"", ""},
        {"..", "__"},
        {".", "_"},
        {"/../", "__"},
        {"...", "..."},
        {std::string("nul\0byte", 8), "nulbyte"},
        {"\xed\x95\x9c Title", "\xed\x95\x9c Title"},
        // What a terminal acts on, a line break and bytes that are not UTF-8 never reach a name.
        {"a\x1b[2Jb\nc\xc2\x9b" "1m\xff\xc3", "a [2Jb c 1m\xef\xbf\xbd\xef\xbf\xbd"},
    };
    // In the last case each control character becomes one space and each byte that is not valid
    // UTF-8 becomes U+FFFD.
    for (const auto& [in, out] : cases)
        EXPECT_EQ(HVGlobalData::sanitizeFileNameString(in), out) << in;
}

TEST_F(FileUtilities, RenameDuplicateFindsTheFirstFreeName)
{
    const std::string d = dir.path().string();
    struct Case {
        std::vector<std::string> taken;
        std::string asked, expected;
    };
    // A free name comes back as is. Otherwise (n) goes before the extension with the lowest free
    // n, and a name already ending in (n) counts on from it, so take(3) with take(4) taken gives
    // take(5); a non-number or a bracket inside the stem gets a new (1).
    const Case cases[] = {
        {{}, "free.flac", "free.flac"},
        {{"song.flac"}, "song.flac", "song(1).flac"},
        {{"song.flac", "song(1).flac"}, "song.flac", "song(2).flac"},
        {{"take(3).wav", "take(4).wav"}, "take(3).wav", "take(5).wav"},
        {{"a(x).flac"}, "a(x).flac", "a(x)(1).flac"},
        {{"name"}, "name", "name(1)"},
        {{"name", "name(1)"}, "name", "name(2)"},
        {{"x(2)y.mp3"}, "x(2)y.mp3", "x(2)y(1).mp3"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string folder = d + "/case" + std::to_string(n++);
        platform::fs::makeFolders(folder);
        for (const auto& t : c.taken)
            writeFile(folder + "/" + t, "x");
        EXPECT_EQ(HVGlobalData::renameDuplicate(folder + "/" + c.asked), folder + "/" + c.expected) << c.asked;
    }
    // A dangling link is a taken name: writing through it would land elsewhere.
    stdfs::create_symlink(d + "/elsewhere.wav", d + "/link.wav");
    EXPECT_EQ(HVGlobalData::renameDuplicate(d + "/link.wav"), d + "/link(1).wav");
}

TEST_F(FileUtilities, RenameDuplicateKeepsARelativePathRelative)
{
    // The working folder is changed so that a bare name resolves into the test folder, and it is
    // restored afterwards for later tests.
    const auto old = stdfs::current_path();
    stdfs::current_path(dir.path());
    writeFile(dir.path() / "rel.flac", "x");
    // The result stays relative instead of gaining the working folder as a prefix.
    EXPECT_EQ(HVGlobalData::renameDuplicate("rel.flac"), "rel(1).flac");
    stdfs::current_path(old);
}

TEST_F(FileUtilities, MoveFileIntoFolder)
{
    writeFile(dir.path() / "a.flac", "A");
    // The destination folders are created as needed, and the file keeps its name.
    EXPECT_TRUE(HVGlobalData::moveFileWithDirtory(dir.file("new/folder"), dir.file("a.flac")));
    EXPECT_EQ(vorn::test::readFile(dir.path() / "new/folder/a.flac"), "A");
    // A second move fails because the source is gone, and the log names the target path.
    EXPECT_FALSE(HVGlobalData::moveFileWithDirtory(dir.file("new/folder"), dir.file("a.flac")));
    EXPECT_TRUE(std::any_of(logLines.begin(), logLines.end(), [&](const std::string& l) {
        return l.rfind("Failed to move vault \"" + dir.file("new/folder/a.flac") + "\". Error: ", 0) == 0;
    }));
    writeFile(dir.path() / "blocker", "x");
    writeFile(dir.path() / "b.flac", "B");
    // A plain file where a folder is needed makes folder creation fail, with its own log line.
    EXPECT_FALSE(HVGlobalData::moveFileWithDirtory(dir.file("blocker/sub"), dir.file("b.flac")));
    EXPECT_TRUE(std::any_of(logLines.begin(), logLines.end(), [&](const std::string& l) {
        return l.rfind("Failed to create directory \"" + dir.file("blocker/sub") + "\". Error: ", 0) == 0;
    }));
}
