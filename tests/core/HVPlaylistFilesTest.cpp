/*
 * Tests reading and writing playlist files: byte-exact M3U, PLS and XSPF output, round trips
 * through all four written formats, ids built from line numbers, exports that never overwrite,
 * each format's reading rules, line-end counting, linear time, size and row limits, malformed
 * .vnl, URL helpers, lists saved on Windows, checks on locations and lookup across Unicode normal
 * forms. entriesFromBytes is fed bytes, an extension and the folder that relative names resolve
 * against. readPlaylistFile and exportPlaylistFile work on files under the fixture's dir. An
 * optional problem string receives the reason for a refusal, and logged checks what was written to
 * the log.
 */
#include "core/HVPlaylistFiles.h"

#include "core/HVGlobalData.h"
#include "core/PlaylistEntry.h"

#include "tests/core/CoreTestHome.h"
#include "tests/support/PeakMemory.h"
#include "tests/support/Utf16Bytes.h"

#include <chrono>
#include <filesystem>

using nlohmann::json;

namespace {

// The first entry holds every XML special character, a space in its path and a fractional time.
// The second has no album and a whole-number time. Together they exercise escaping, URL encoding,
// missing values and number formatting in every writer.
json twoEntries()
{
    return json::array({
        {{"filepath", "/Music/My Song.flac"}, {"title", "Tom & Jerry's <Tune>"}, {"artist", "The \"Band\""},
         {"album", "A&B"}, {"time", 215.5}},
        {{"filepath", "/Music/b.mp3"}, {"title", "B"}, {"artist", "C"}, {"time", 215.0}},
    });
}

// Every line, the last included, ends with CR LF, as the writers end theirs.
std::string crlf(std::initializer_list<const char*> lines)
{
    std::string out;
    for (const char* l : lines)
        out += std::string(l) + "\r\n";
    return out;
}

} // namespace

class PlaylistFiles : public CoreTestHome {};

TEST_F(PlaylistFiles, M3uIsWrittenByteExact)
{
    // Each #EXTINF holds the time, a comma, then "title - artist", with no escaping. 215.0 is
    // written as "215".
    EXPECT_EQ(HVPlaylistFiles::m3uText(twoEntries()),
              crlf({"#EXTM3U", "#EXTINF:215.5,Tom & Jerry's <Tune> - The \"Band\"", "/Music/My Song.flac",
                    "#EXTINF:215,B - C", "/Music/b.mp3"}));
    // Missing values are written as empty texts.
    EXPECT_EQ(HVPlaylistFiles::m3uText(json::array({{{"filepath", "/x.wav"}}})), crlf({"#EXTM3U", "#EXTINF:, - ", "/x.wav"}));
}

TEST_F(PlaylistFiles, PlsIsWrittenByteExactWithALoneCrAfterTheHeader)
{
    // The header ends with a lone CR while every other line ends with CR LF. Entries are numbered
    // from 1, and the file URL keeps the space unencoded, unlike XSPF.
    EXPECT_EQ(HVPlaylistFiles::plsText(twoEntries()),
              "[playlist]\r" + crlf({"File1=file:///Music/My Song.flac", "Title1=Tom & Jerry's <Tune> - The \"Band\"",
                                     "Length1=215.5", "File2=file:///Music/b.mp3", "Title2=B - C", "Length2=215"}));
}

TEST_F(PlaylistFiles, XspfIsWrittenByteExactAndEscapesTheFiveSpecialCharacters)
{
    // The location is percent-encoded, all five XML characters are escaped, and a missing album
    // becomes an empty element. trackNum is the 1-based position, and duration is in milliseconds
    // (215.5 s gives 215500). A few lines end with a lone CR.
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
        "<playlist xmlns=\"http://xspf.org/ns/0/\" version=\"1\">\r\n"
        "<title>Playlist</title>\r<creator>Vorn Player</creator>\r\n"
        "<date>2018-01-01T00:00:00+00:00</date>\r\n<trackList>\r\n"
        "<track>\r\n"
        "<location>file:///Music/My%20Song.flac</location>\r\n"
        "<title>Tom &amp; Jerry&apos;s &lt;Tune&gt;</title>\r\n"
        "<creator>The &quot;Band&quot;</creator>\r\n"
        "<album>A&amp;B</album>\r\n"
        "<trackNum>1</trackNum>\r\n"
        "<duration>215500</duration>\r\n"
        "</track>\r\n"
        "<track>\r\n"
        "<location>file:///Music/b.mp3</location>\r\n"
        "<title>B</title>\r\n"
        "<creator>C</creator>\r\n"
        "<album></album>\r\n"
        "<trackNum>2</trackNum>\r\n"
        "<duration>215000</duration>\r\n"
        "</track>\r\n"
        "</trackList>\r</playlist>\r\n";
    EXPECT_EQ(HVPlaylistFiles::xspfText(twoEntries()), expected);
}

TEST_F(PlaylistFiles, EveryWrittenFormatReadsBackTheSamePaths)
{
    const std::string folder = dir.file("lists");
    std::filesystem::create_directories(folder);
    json entries = json::array();
    // The names carry a space, "&", an apostrophe, "=" (which PLS splits lines on) and non-ASCII
    // letters, so each format's escaping has to survive a round trip.
    for (const char* name : {"a b/Tom & Jerry's.flac", "c=d/x.wav", "Béat/ü.dsf"})
        entries.push_back({{"filepath", dir.file(name)}, {"title", "t"}, {"time", 1.5}});
    for (const char* ext : {"m3u", "pls", "xspf", "vnl"}) {
        SCOPED_TRACE(ext);
        // Returns the path actually written, which is then read back.
        const auto written = HVPlaylistFiles::exportPlaylistFile(folder + "/l." + ext, entries);
        ASSERT_TRUE(written);
        const auto read = HVPlaylistFiles::readPlaylistFile(*written);
        ASSERT_TRUE(read);
        ASSERT_EQ(read->size(), entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i)
            EXPECT_EQ((*read)[i]["filepath"], entries[i]["filepath"]);
    }
}

TEST_F(PlaylistFiles, IdsFollowEachFormatsNumberAndText)
{
    const std::string folder = dir.path().string();
    json entries = json::array();
    for (const char* p : {"/m/1.flac", "/m/2.flac", "/m/3.flac"})
        entries.push_back({{"filepath", p}});
    const auto pls = HVPlaylistFiles::entriesFromBytes(HVPlaylistFiles::plsText(entries), "PLS", folder);
    ASSERT_TRUE(pls);
    const long lines[] = {2, 5, 8};  // the header, then three lines per entry
    for (std::size_t i = 0; i < 3; ++i) {
        const std::string path = entries[i]["filepath"];
        EXPECT_EQ((*pls)[i]["id"], HVGlobalData::MD5(std::to_string(lines[i]) + "+" + path));
        EXPECT_EQ((*pls)[i]["type"], "FLAC");
        // A PLS read keeps only id, filepath and type; the title and time are not taken from the
        // file.
        EXPECT_EQ((*pls)[i].size(), 3u);  // id, filepath, type only
    }
    // The log line holds the line number in brackets and the path.
    EXPECT_TRUE(logged("t[5]=/m/2.flac"));
    // M3U: the position and the line as written (before it is resolved).
    const auto m3u = HVPlaylistFiles::entriesFromBytes("#EXTM3U\r\n#EXTINF:1,a - b\r\nrel/x.mp3\r\n", "M3U", folder);
    ASSERT_TRUE(m3u);
    EXPECT_EQ((*m3u)[0]["id"], HVGlobalData::MD5("1+rel/x.mp3"));
    EXPECT_EQ((*m3u)[0]["filepath"], folder + "/rel/x.mp3");
}

TEST_F(PlaylistFiles, SavingTwiceNeverOverwrites)
{
    const json entries = json::array({{{"filepath", "/m/a.flac"}}});
    const auto first = HVPlaylistFiles::exportPlaylistFile(dir.file("NewPlaylist.m3u"), entries);
    const auto second = HVPlaylistFiles::exportPlaylistFile(dir.file("NewPlaylist.m3u"), entries);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, dir.file("NewPlaylist.m3u"));
    // A second save under the same name adds "(1)" before the extension instead of replacing the
    // first file.
    EXPECT_EQ(*second, dir.file("NewPlaylist(1).m3u"));
    // A folder that does not exist is a failure, not a success.
    EXPECT_FALSE(HVPlaylistFiles::exportPlaylistFile(dir.file("gone/l.pls"), entries));
}

TEST_F(PlaylistFiles, TextFormatsReadByTheirRules)
{
    const std::string f = dir.path().string();
    std::filesystem::create_directories(f + "/subdir");
    // Both "sub" and "a.b" are three characters long and are skipped as paths, while "subdir" is
    // read.
    std::filesystem::create_directories(f + "/sub");  // three characters: too short a line
    vorn::test::writeFile(f + "/here.flac", "x");
    // A file whose name holds a byte that is not valid UTF-8, found on disk under those exact
    // bytes.
    vorn::test::writeFile(f + "/caf\xE9.flac", "x");
    struct Case {
        const char* name;
        std::string bytes;
        const char* ext;
        std::optional<std::vector<std::string>> paths;  // nullopt: the file yields nothing
    };
    // Notes on the cases: #EXTINF without the header is refused; a plain M3U treats every line as
    // a path, whatever its line end; a line with an invalid byte is converted, unless a file of
    // those raw bytes exists; a PLT skips missing files and nested .PLT but keeps folders; a wrong
    // PLS header, or XSPF without "<?xml", is refused; empty File entries and Title lines give no
    // path; and an unknown extension is refused.
    const Case cases[] = {
        {"m3u relative, short and directive lines", "#EXTM3U\n#EXTINF:1,x\nmusic/a.flac\na.b\n#EXTGRP:x\n/abs/b.mp3\n", "M3U",
         std::vector<std::string>{f + "/music/a.flac", "/abs/b.mp3"}},
        {"plain m3u: every line a path", "/m/1.mp3\n/m/2.mp3\r\n/m/3.mp3", "M3U",
         std::vector<std::string>{"/m/1.mp3", "/m/2.mp3", "/m/3.mp3"}},
        {"extinf without header", "#EXTINF:1,x\n/m/1.mp3\n", "M3U", std::nullopt},
        {"m3u8 with a byte-order mark", "\xEF\xBB\xBF#EXTM3U\n#EXTINF:1,x\n/m/\xC3\xBC.mp3\n", "M3U8",
         std::vector<std::string>{"/m/\xC3\xBC.mp3"}},
        {"one line not UTF-8, the others still read", "#EXTM3U\n/m/\xFF.mp3\n/m/ok.mp3\n", "M3U",
         std::vector<std::string>{"/m/\xC3\xBF.mp3", "/m/ok.mp3"}},
        {"a name of this system's bytes stays as its bytes", "#EXTM3U\ncaf\xE9.flac\n", "M3U",
         std::vector<std::string>{f + "/caf\xE9.flac"}},
        {"pls in Windows-1252", "[playlist]\nFile1=caf\xE9 \x80.mp3\n", "PLS", std::vector<std::string>{f + "/café €.mp3"}},
        {"xspf not UTF-8", "<?xml version=\"1.0\"?>\r\n<location>caf\xE9.mp3</location>", "XSPF", std::nullopt},
        {"stream address kept", "#EXTM3U\nhttp://radio.example/live\n", "M3U",
         std::vector<std::string>{"http://radio.example/live"}},
        {"plt: missing skipped, folder added, plt skipped", "here.flac\ngone.flac\nsubdir\nsub\nother.PLT\n", "PLT",
         std::vector<std::string>{f + "/here.flac", f + "/subdir"}},
        {"pls header", "[x]\nFile1=/m/a.mp3\n", "PLS", std::nullopt},
        {"pls relative, plain and equals sign", "[playlist]\nFile1=r.mp3\nFile2=file:///m/a=b.mp3\nFile3=\nTitle1=t\n", "PLS",
         std::vector<std::string>{f + "/r.mp3", "/m/a=b.mp3"}},
        {"xspf header", "<playlist><location>file:///m/a.mp3</location>", "XSPF", std::nullopt},
        {"xspf decoded, relative, invalid skipped",
         "<?xml version=\"1.0\"?>\r\n<trackList><location>file:///m/My%20Song.m4a</location>"
         "<location>rel/T&amp;J.mp3</location><location>bad url.mp3</location><location>%zz.mp3</location>",
         "XSPF", std::vector<std::string>{"/m/My Song.m4a", f + "/rel/T&J.mp3"}},
        {"m3u file URLs decoded, undecodable skipped",
         "#EXTM3U\nfile:///m/My%20Song.flac\nfile:///%FF.mp3\n", "M3U", std::vector<std::string>{"/m/My Song.flac"}},
        {"xspf character references",
         "<?xml?><location>file:///m/a&#38;b.mp3</location><location>/m/x&#X26;y.mp3</location>"
         "<location>/m/&gt;&quot;&lt;.mp3</location><location>/m/caf&#233;&#x20AC;.mp3</location>"
         "<location>/m/&#xD800;.mp3</location>",
         "XSPF", std::vector<std::string>{"/m/a&b.mp3", "/m/x&y.mp3", "/m/>\"<.mp3", "/m/caf\xC3\xA9\xE2\x82\xAC.mp3"}},
        {"other extension", "/m/a.mp3\n", "TXT", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = HVPlaylistFiles::entriesFromBytes(c.bytes, c.ext, f);
        // A refusal is an empty optional, which is not the same as an empty list.
        ASSERT_EQ(read.has_value(), c.paths.has_value());
        if (!read)
            continue;
        std::vector<std::string> paths;
        for (const auto& e : *read)
            paths.push_back(e["filepath"]);
        EXPECT_EQ(paths, *c.paths);
    }
}

// A run of n line ends counts as n / 2 lines, rounded up (so CR LF is one), which numbers the
// PLS entries; entities and "file://" are each replaced once, left to right.
TEST_F(PlaylistFiles, LineEndsAndEntitiesReadAsTheyAlwaysHave)
{
    struct Case {
        const char* name;
        std::string bytes;
        const char* ext;
        std::string path;
        long number;   // the id's number
    };
    const std::vector<Case> cases = {
        {"LF", "[playlist]\nFile1=/m/a.mp3", "PLS", "/m/a.mp3", 2},
        {"CR LF", "[playlist]\r\nFile1=/m/a.mp3", "PLS", "/m/a.mp3", 2},
        {"three CR", "[playlist]\r\r\rFile1=/m/a.mp3", "PLS", "/m/a.mp3", 3},
        {"four LF", "[playlist]\n\n\n\nFile1=/m/a.mp3", "PLS", "/m/a.mp3", 3},
        {"five, mixed", "[playlist]\r\n\r\n\nFile1=/m/a.mp3", "PLS", "/m/a.mp3", 4},
        {"file:// twice", "[playlist]\nFile1=file://file:///m/a.mp3", "PLS", "/m/a.mp3", 2},
        {"escaped entity", "<?xml?><location>/m/&amp;lt;&amp;amp;.mp3</location>", "XSPF", "/m/&lt;&amp;.mp3", 1},
        {"every entity", "<?xml?><location>/m/&apos;&amp;&apos;.mp3</location>", "XSPF", "/m/'&'.mp3", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = HVPlaylistFiles::entriesFromBytes(c.bytes, c.ext, "/");
        ASSERT_TRUE(read && read->size() == 1);
        EXPECT_EQ((*read)[0]["filepath"], c.path);
        EXPECT_EQ((*read)[0]["id"], HVGlobalData::MD5(std::to_string(c.number) + "+" + c.path));
    }
}

// Huge files read in time proportional to their size (a generous bound), and a file past the
// size limit is refused without being read.
TEST_F(PlaylistFiles, LargeFilesReadInLinearTime)
{
    // Two million blank CR LF lines come to about 4 MB. A reader that rescanned from the start for
    // every line would far exceed the time bound.
    std::string m3u = "#EXTM3U\r\n";
    for (int i = 0; i < 2'000'000; ++i)
        m3u += "\r\n";
    m3u += "/m/last.mp3\r\n";
    std::string amps;
    for (int i = 0; i < 1'000'000; ++i)
        amps += "&amp;";
    const std::string xspf = "<?xml version=\"1.0\"?><trackList><location>/m/" + amps + "</location></trackList>";
    struct Case {
        const char* name;
        const std::string& bytes;
        const char* ext;
        std::string path;
    };
    const Case cases[] = {
        {"4 MB of CR LF lines", m3u, "M3U", "/m/last.mp3"},
        {"a million &amp;", xspf, "XSPF", "/m/" + std::string(1'000'000, '&')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto start = std::chrono::steady_clock::now();
        const auto read = HVPlaylistFiles::entriesFromBytes(c.bytes, c.ext, "/");
        const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(seconds, 5.0);
        ASSERT_TRUE(read && read->size() == 1);
        EXPECT_EQ((*read)[0]["filepath"], c.path);
    }

    // Sparse: the size is there, the bytes need not be.
    const std::string huge = dir.file("huge.m3u");
    vorn::test::writeFile(huge, "#EXTM3U\n/m/a.mp3\n");
    EXPECT_TRUE(HVPlaylistFiles::readPlaylistFile(huge));
    std::filesystem::resize_file(huge, HVPlaylistFiles::kMaxFileBytes + 1);
    EXPECT_FALSE(HVPlaylistFiles::readPlaylistFile(huge));
    EXPECT_TRUE(logged("Playlist file too large to read: " + huge));
}

TEST_F(PlaylistFiles, MalformedVnlElementsAreSkippedAndWrongKindsDropped)
{
    // Entries that are not objects, or have no text filepath, are dropped. In the entries kept,
    // fields of the wrong type are removed (title 5, time "long"), while unknown keys such as
    // "custom" and a text id stay.
    const auto parsed = json::parse(R"([1, "x", null, [], {"title": "no path"}, {"filepath": 7},
        {"filepath": "/m/a.flac", "title": 5, "time": "long", "artist": "A", "custom": {"k": 1}},
        {"id": "abc", "filepath": "/m/b.flac", "time": 3}])");
    const auto rows = HVPlaylistFiles::vnlEntries(parsed);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ((*rows)[0], json({{"filepath", "/m/a.flac"}, {"artist", "A"}, {"custom", {{"k", 1}}}}));
    EXPECT_EQ((*rows)[1], json({{"id", "abc"}, {"filepath", "/m/b.flac"}, {"time", 3}}));
    // The top level must be an array. Text that is not JSON is refused, but "[]" succeeds with no
    // rows.
    EXPECT_FALSE(HVPlaylistFiles::vnlEntries(json::object()));
    EXPECT_FALSE(HVPlaylistFiles::entriesFromBytes("not json", "VNL", "/"));
    EXPECT_EQ(HVPlaylistFiles::entriesFromBytes("[]", "VNL", "/"), json::array());
    EXPECT_FALSE(HVPlaylistFiles::readPlaylistFile(dir.file("missing.vnl")));
}

TEST_F(PlaylistFiles, UrlHelpers)
{
    // Space, non-ASCII bytes, "?", "#" and "%" are percent-encoded, and pathFromUrl reverses it
    // exactly.
    EXPECT_EQ(HVPlaylistFiles::fileUrl("/a b/Ü?#%.flac"), "file:///a%20b/%C3%9C%3F%23%25.flac");
    EXPECT_EQ(HVPlaylistFiles::pathFromUrl("file:///a%20b/%C3%9C%3F%23%25.flac"), "/a b/\xC3\x9C?#%.flac");
    // A "localhost" host is accepted, and the query and fragment are cut off.
    EXPECT_EQ(HVPlaylistFiles::pathFromUrl("file://localhost/x.mp3?q#f"), "/x.mp3");
    EXPECT_FALSE(HVPlaylistFiles::pathFromUrl("file://host/x.mp3"));  // another machine's file
    EXPECT_FALSE(HVPlaylistFiles::pathFromUrl("file:///%FF.mp3"));  // not UTF-8
    EXPECT_FALSE(HVPlaylistFiles::pathFromUrl(""));
    // A number keeps only the digits it needs; a time stored as text gives an empty text.
    EXPECT_EQ(HVPlaylistFiles::timeText(json{{"time", 215.5}}), "215.5");
    EXPECT_EQ(HVPlaylistFiles::timeText(json{{"time", 215}}), "215");
    EXPECT_EQ(HVPlaylistFiles::timeText(json{{"time", "215"}}), "");
}

// A file may add at most kMaxFileRows rows: a 3-million-line M3U is refused before any row is
// made, so reading it takes little more than its bytes; a .vnl of more rows is refused too. The
// problem says why.
TEST_F(PlaylistFiles, AFileOfTooManyRowsIsRefusedWithinAMemoryBound)
{
    std::string m3u = "#EXTM3U\n";
    for (int i = 0; i < 3'000'000; ++i)
        m3u += "/music/a.mp3\n";
    const std::string path = dir.file("long.m3u");
    vorn::test::writeFile(path, m3u);
    // The text is freed before PeakMemory starts, so only the growth caused by reading is
    // measured.
    m3u = std::string();
    const vorn::test::PeakMemory memory;
    std::string problem;
    EXPECT_FALSE(HVPlaylistFiles::readPlaylistFile(path, &problem));
    EXPECT_EQ(problem, "It holds more than 1000000 rows.");
    // Each row made would take hundreds of bytes: the three million would take gigabytes.
    EXPECT_LT(memory.growth(), 256LL << 20);
    EXPECT_TRUE(logged("Playlist file refused: " + path + ": It holds more than 1000000 rows."));

    std::string vnl = "[";
    // Using "<=" writes kMaxFileRows + 1 objects, one over the limit; the trailing comma then
    // becomes the closing bracket.
    for (std::size_t i = 0; i <= HVPlaylistFiles::kMaxFileRows; ++i)
        vnl += "{\"filepath\":\"/m/a.mp3\"},";
    vnl.back() = ']';
    problem.clear();
    EXPECT_FALSE(HVPlaylistFiles::entriesFromBytes(vnl, "VNL", "/", &problem));
    EXPECT_EQ(problem, "It holds more than 1000000 rows.");
}

// Lists as players on Windows save them: a UTF-8 or UTF-16 byte-order mark, CR LF, and
// relative names with backslashes, "." and ".." steps. A backslash parts the name only where
// the name as written names nothing: a name here may hold one.
TEST_F(PlaylistFiles, ListsWrittenOnWindowsNameTheirFiles)
{
    const std::string f = dir.path().string();
    const std::string lists = f + "/lists";
    // The last file has a real backslash in its name, to test the rule that a name as written wins
    // over splitting at backslashes.
    for (const char* name : {"lists/Album/01.wav", "lists/Album/02 plain.wav", "Other/x.wav", "lists/back\\slash.wav"})
        vorn::test::writeFile(f + "/" + name, "x");
    using vorn::test::utf16Bytes;
    const std::u16string utf16M3u = u"#EXTM3U\r\n#EXTINF:1,Caf\u00e9\r\nAlbum\\02 plain.wav\r\n"
                                    u"#EXTINF:1,b\r\n.\\Album\\01.wav\r\n/m/Caf\u00e9.mp3\r\n";
    struct Case {
        const char* name;
        std::string bytes;
        const char* ext;
        std::optional<std::vector<std::string>> paths;  // nullopt: refused, with the problem below
        const char* problem = "";
    };
    const std::vector<std::string> both = {lists + "/Album/02 plain.wav", lists + "/Album/01.wav"};
    // ".." is kept in the joined path rather than collapsed. A missing name, and a drive path,
    // stay as written with their backslashes. Without a byte-order mark, UTF-16 reads as zero
    // bytes of text, and an odd trailing byte makes it damaged; each refusal has its own problem
    // text.
    const Case cases[] = {
        {"m3u: UTF-8 mark, CR LF, backslashes",
         "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:1,a\r\nAlbum\\02 plain.wav\r\n#EXTINF:1,b\r\n.\\Album\\01.wav\r\n"
         "#EXTINF:1,c\r\n..\\Other\\x.wav\r\n",
         "M3U", std::vector<std::string>{lists + "/Album/02 plain.wav", lists + "/Album/01.wav", lists + "/../Other/x.wav"}},
        {"a name here holding a backslash, a missing name and a drive path stay as written",
         "#EXTM3U\r\nback\\slash.wav\r\nAlbum\\gone.wav\r\nC:\\Music\\01.wav\r\n", "M3U",
         std::vector<std::string>{lists + "/back\\slash.wav", lists + "/Album\\gone.wav", lists + "/C:\\Music\\01.wav"}},
        {"pls: UTF-8 mark, CR LF, backslashes",
         "\xEF\xBB\xBF[playlist]\r\nFile1=Album\\02 plain.wav\r\nTitle1=a\r\nLength1=1\r\nFile2=.\\Album\\01.wav\r\n"
         "NumberOfEntries=2\r\nVersion=2\r\n",
         "PLS", both},
        {"plt with backslashes", "Album\\02 plain.wav\r\n.\\Album\\01.wav\r\n", "PLT", both},
        {"m3u in UTF-16LE", utf16Bytes(utf16M3u, false), "M3U",
         std::vector<std::string>{lists + "/Album/02 plain.wav", lists + "/Album/01.wav", "/m/Caf\xC3\xA9.mp3"}},
        {"m3u8 in UTF-16BE", utf16Bytes(utf16M3u, true), "M3U8",
         std::vector<std::string>{lists + "/Album/02 plain.wav", lists + "/Album/01.wav", "/m/Caf\xC3\xA9.mp3"}},
        {"pls in UTF-16LE", utf16Bytes(u"[playlist]\r\nFile1=Album\\02 plain.wav\r\nFile2=.\\Album\\01.wav\r\n", false),
         "PLS", both},
        {"xspf in UTF-16LE",
         utf16Bytes(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<location>file:///m/Caf%C3%A9.mp3</location>", false),
         "XSPF", std::vector<std::string>{"/m/Caf\xC3\xA9.mp3"}},
        {"UTF-16 without a mark", utf16Bytes(utf16M3u, false, false), "M3U", std::nullopt,
         "It holds zero bytes: it is no text file, or UTF-16 text without a byte-order mark."},
        {"UTF-16 cut in a character", utf16Bytes(utf16M3u, false) + "x", "M3U", std::nullopt,
         "Its UTF-16 text is damaged."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string problem;
        const auto read = HVPlaylistFiles::entriesFromBytes(c.bytes, c.ext, lists, &problem);
        ASSERT_EQ(read.has_value(), c.paths.has_value());
        EXPECT_EQ(problem, c.problem);
        if (!read)
            continue;
        std::vector<std::string> paths;
        for (const auto& e : *read)
            paths.push_back(e["filepath"]);
        EXPECT_EQ(paths, *c.paths);
    }
}

// A location is a file of this machine (a "file:" URL of no host or "localhost", or a relative
// name) or a stream address, and holds no control character; XML resolves its references
// before the URL's escapes are decoded. Any other location gives no row.
TEST_F(PlaylistFiles, LocationsNameFilesOfThisMachineOrStreams)
{
    const auto xspf = [](std::initializer_list<const char*> locations) {
        std::string text = "<?xml version=\"1.0\"?>\r\n<trackList>";
        for (const char* l : locations)
            text += std::string("<location>") + l + "</location>";
        return text + "</trackList>";
    };
    struct Case {
        const char* name;
        std::string bytes;
        const char* ext;
        std::vector<std::string> paths;
    };
    // Notes on the cases: references to characters XML forbids drop the location. "&#37;" becomes
    // "%" before the escapes are decoded, so "a&#37;26b" gives "a%26b" and then "a&b", while "%zz"
    // is dropped. A control character drops a location whether it came in as a reference or an
    // escape. Only streams and file URLs with no host or "localhost" (in any case) are kept.
    const Case cases[] = {
        {"references not XML allows", xspf({"file:///m/a&#0;b.mp3", "/m/c&#1;.mp3", "/m/&#xFFFE;.mp3", "/m/ok.mp3"}),
         "XSPF", {"/m/ok.mp3"}},
        {"a reference resolved before the escapes",
         xspf({"file:///m/a&#37;26b.mp3", "/m/&#37;41.mp3", "/m/&#37;zz.mp3", "/m/a&#x25;20b.mp3"}), "XSPF",
         {"/m/a&b.mp3", "/m/A.mp3", "/m/a b.mp3"}},
        {"control characters, referenced or escaped",
         xspf({"http://host/&#10;x", "file:///m/a%0Ab.mp3", "/m/%1B[2J.mp3", "/m/%C2%9B.mp3", "/m/a&#9;b.mp3"}), "XSPF", {}},
        {"streams kept, other schemes and hosts refused",
         xspf({"http://radio.example/live?a=1&amp;b=2", "file://otherhost/share/x.mp3", "smb://host/x.mp3",
               "file://localhost/m/a.mp3", "file://LocalHost/m/b.mp3"}),
         "XSPF", {"http://radio.example/live?a=1&b=2", "/m/a.mp3", "/m/b.mp3"}},
        {"m3u file URLs of other hosts",
         "#EXTM3U\r\nfile://otherhost/share/x.mp3\r\nfile://localhost/m/a.mp3\r\nfile:///m/b.mp3\r\n", "M3U",
         {"/m/a.mp3", "/m/b.mp3"}},
        {"pls file URLs of other hosts",
         "[playlist]\r\nFile1=file://otherhost/share/x.mp3\r\nFile2=file://localhost/m/a.mp3\r\nFile3=file:///m/b.mp3\r\n",
         "PLS", {"/m/a.mp3", "/m/b.mp3"}},
        {"m3u lines with control characters",
         "#EXTM3U\r\n/m/a\x1B[2Jb.mp3\r\nhttp://radio.example/\x1B]0;x\x07\r\n/m/a\xC2\x9B" "b.mp3\r\n/m/ok.mp3\r\n", "M3U",
         {"/m/ok.mp3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = HVPlaylistFiles::entriesFromBytes(c.bytes, c.ext, "/lists");
        ASSERT_TRUE(read);
        std::vector<std::string> paths;
        for (const auto& e : *read)
            paths.push_back(e["filepath"]);
        EXPECT_EQ(paths, c.paths);
    }
}

// A list naming a file in one Unicode normal form finds it when the disk holds it in the other
// (a library copied from another system): the one entry of the folder equal to the name in
// normal form; with two such entries, or none, the name stays as written.
TEST_F(PlaylistFiles, NamesInEitherNormalFormFindTheirFiles)
{
    const std::string nfc = "Caf\xc3\xa9", nfd = "Cafe\xcc\x81"; // é composed, e + combining acute
    const std::string f = dir.path().string();
    const std::string lists = f + "/lists";
    for (const std::string& name : {"lists/" + nfd + " 1.wav", "lists/" + nfc + " 2.wav", "lists/Album/" + nfd + ".wav",
                                    "lists/" + nfc + " both.wav", "lists/" + nfd + " both.wav"})
        vorn::test::writeFile(f + "/" + name, "x");
    struct Case {
        const char* name;
        std::string text;
        const char* ext;
        std::vector<std::string> paths;
    };
    // The last case has names that exist in both forms, so each line keeps its own form, and a
    // name found in neither form is also kept as written.
    const Case cases[] = {
        {"m3u: relative, absolute, in a subfolder, as a URL",
         "#EXTM3U\r\n" + nfc + " 1.wav\r\n" + lists + "/" + nfd + " 2.wav\r\nAlbum\\" + nfc + ".wav\r\nfile://" + lists +
             "/Caf%C3%A9%201.wav\r\n",
         "m3u",
         {lists + "/" + nfd + " 1.wav", lists + "/" + nfc + " 2.wav", lists + "/Album/" + nfd + ".wav",
          lists + "/" + nfd + " 1.wav"}},
        {"m3u8", nfd + " 2.wav\n", "m3u8", {lists + "/" + nfc + " 2.wav"}},
        {"pls: relative and as a URL",
         "[playlist]\r\nFile1=" + nfc + " 1.wav\r\nFile2=file://" + lists + "/" + nfd + " 2.wav\r\n", "pls",
         {lists + "/" + nfd + " 1.wav", lists + "/" + nfc + " 2.wav"}},
        {"xspf", "<?xml version=\"1.0\"?>\r\n<location>Caf%C3%A9%201.wav</location>", "xspf",
         {lists + "/" + nfd + " 1.wav"}},
        {"plt", nfd + " 2.wav\r\n", "plt", {lists + "/" + nfc + " 2.wav"}},
        {"two entries fold together, one missing: as written",
         "#EXTM3U\r\nCafe\xcc\x81 both.wav\r\nCaf\xc3\xa9 both.wav\r\n" + nfc + " 3.wav\r\n", "m3u",
         {lists + "/" + nfd + " both.wav", lists + "/" + nfc + " both.wav", lists + "/" + nfc + " 3.wav"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string list = lists + "/list." + c.ext;
        // The list is written inside lists so its relative names resolve there. The extension
        // decides the format, and a later case may overwrite an earlier file.
        vorn::test::writeFile(list, c.text);
        const auto read = HVPlaylistFiles::readPlaylistFile(list);
        ASSERT_TRUE(read);
        std::vector<std::string> paths;
        for (const auto& e : *read)
            paths.push_back(e["filepath"]);
        EXPECT_EQ(paths, c.paths);
    }
}
