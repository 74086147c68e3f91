/*
 * Tests the naming helpers that turn disc texts into album folder and track file names, expand
 * name formats, and clean names for files and for folders. Also covers joining names into paths,
 * making names unique against what already exists, and creating folders with a given mode.
 * discWith builds a handle with chosen disc texts and, when tracks are given, one two-channel area
 * holding them. ScopedCwd moves into a temporary folder so checks against the working folder see
 * only the files the test made.
 */
#include "libsacd/output_names.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

using namespace sacd;
using vorn::test::TempDir;

namespace {

disc_handle discWith(const std::map<disc_text_slot, std::string>& texts, const std::vector<track_texts>& tracks = {})
{
    disc_handle h;
    h.mtoc.disc_year = 1999;
    for (const auto& [slot, text] : texts)
        h.texts[slot] = text;
    // Tracks, when given, go to area 0, which is marked as the two-channel area.
    if (!tracks.empty()) {
        h.area_count = 1;
        h.two_channel_area = 0;
        // Track counts above 255 would wrap in the uint8_t.
        h.area[0].toc.track_count = static_cast<std::uint8_t>(tracks.size());
        h.area[0].texts = tracks;
    }
    return h;
}

track_texts trackText(std::string title, std::string performer)
{
    track_texts t;
    t[track_text_title] = std::move(title);
    t[track_text_performer] = std::move(performer);
    return t;
}

// Changes the working folder for the life of the object.
class ScopedCwd {
public:
    // The old folder is saved before changing, and the destructor returns to it even when a failed
    // assertion leaves the test early.
    explicit ScopedCwd(const std::filesystem::path& dir) : old_(std::filesystem::current_path())
    {
        std::filesystem::current_path(dir);
    }
    ~ScopedCwd() { std::filesystem::current_path(old_); }

private:
    std::filesystem::path old_;
};

} // namespace

// Artist and title are joined with ' - ' and text from a ';' on is dropped. ':' is removed while
// '/' and '?' become spaces. Names made only of dots give Unknown Album, a leading dot is removed,
// and a 60-byte title is cut to 59 bytes.
TEST(OutputNames, AlbumFolderNames)
{
    const std::string sixty(60, 'x');
    const struct {
        std::map<disc_text_slot, std::string> texts;
        std::string name;
    } cases[] = {
        {{{text_album_artist, "Orchestra; Soloists"}, {text_album_title, "Symphony: No. 5"}}, "Orchestra - Symphony No. 5"},
        {{}, "Unknown Album"},
        {{{text_disc_artist_2, "Second Artist"}}, "Second Artist"},
        {{{text_disc_title, "Only Title"}, {text_album_artist_2, "  "}}, "Only Title"},
        {{{text_album_artist, "A/B"}, {text_disc_title_2, "C?D"}}, "A B - C D"},
        {{{text_album_artist, "..."}}, "Unknown Album"},
        {{{text_album_artist, ".."}, {text_album_title, "..."}}, "Unknown Album"},
        {{{text_album_artist, ". ."}, {text_album_title, "x."}}, ". - x"},
        {{{text_album_title, ".hidden"}}, "hidden"},
        {{{text_album_title, sixty}}, std::string(59, 'x')},
        {{{text_album_title, std::string(58, 'a') + "\xC3\xA9"}}, std::string(58, 'a')},
    };
    // The last case is 58 'a' plus a two-byte character; cutting at 59 bytes would split that
    // character, so it goes whole and 58 bytes remain.
    for (const auto& c : cases)
        EXPECT_EQ(album_dir_name(discWith(c.texts)), c.name);
}

// Index 2 is the third track, hence '03.'. Performer and title join with '-'. With neither, the
// album title up to its ';' is used, or Unknown Artist when there is no album title; a given name
// replaces the texts but is still cleaned.
TEST(OutputNames, TrackFileNames)
{
    const std::map<disc_text_slot, std::string> album = {{text_album_title, "Mass; in B minor"}};
    const struct {
        std::map<disc_text_slot, std::string> texts;
        track_texts track;
        std::string given;
        std::string name;
    } cases[] = {
        {album, trackText("Gloria", "Choir"), "", "03. Choir-Gloria"},
        {album, trackText("Gloria", ""), "", "03. Gloria"},
        {album, trackText("", "Choir"), "", "03. Choir"},
        {album, trackText("", ""), "", "03. Mass"},
        {{}, trackText("", ""), "", "03. Unknown Artist"},
        {album, trackText("Gloria", "Choir"), "Given: name", "03. Given name"},
        {album, trackText("Kyrie / Christe", "A \"B\""), "", "03. A B-Kyrie Christe"},
    };
    for (const auto& c : cases) {
        const disc_handle h = discWith(c.texts, {track_texts{}, track_texts{}, c.track});
        // Area 0, track index 2; the two tracks before it have empty texts.
        EXPECT_EQ(track_file_name(h, 0, 2, c.given), c.name);
    }
    const disc_handle h = discWith(album, {trackText("Only", "")});
    EXPECT_EQ(track_file_name(h, 0, 5, ""), "06. Mass"); // no such track: no track texts
    EXPECT_EQ(track_file_name(h, 1, 0, ""), "01. Mass"); // no such area
}

// %N pads to two digits and gives nothing for 0; %% is a literal percent, an unknown %X is
// dropped, and a lone % at the end stays.
TEST(OutputNames, ExpandNameFormat)
{
    const struct {
        const char* format;
        int number;
        std::string result;
    } cases[] = {
        {"%N", 100, "100"}, {"%N", 255, "255"}, {"%N", 0, ""}, {"%N", 7, "07"}, {"%N", 99, "99"},
        {"%A-%L-%T (%Y)", 1, "art-alb-tit (2001)"}, {"100%", 1, "100%"}, {"a%Xb", 1, "ab"}, {"%%N", 1, "%N"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(expand_name_format(c.format, c.number, "2001", "art", "alb", "tit"), c.result) << c.format;
}

// File names turn slashes into spaces and blank out '.' and '..'. Folder names keep slashes but
// drop '.' and '..' parts, so a relative folder stays relative. Control characters become spaces
// and a byte that is not UTF-8 becomes U+FFFD.
TEST(OutputNames, CleaningAndPaths)
{
    const struct {
        std::string in;
        std::string file;
        std::string dir;
    } cases[] = {
        {"..hidden..", "..hidden..", "hidden"},
        {"a/b", "a b", "a/b"},
        {"  x\t*?  y  ", "x y", "x y"},
        {".", "", ""},
        {"..", "", ""},
        {"...", "...", ""},
        // A relative folder never becomes an absolute one.
        {"../out", ".. out", "out"},
        {"./../x", ". .. x", "x"},
        {". /x", ". x", "x"},
        {"/abs/x", "abs x", "/abs/x"},
        {"a:b|c<d>e\"f\\g\x7Fh", "a b c d e f g h", "a b c d e f g h"},
        {"x\x1b[2J\ny\xc2\x9bz\xff", "x [2J y z\xef\xbf\xbd", "x [2J y z\xef\xbf\xbd"},
    };
    for (const auto& c : cases) {
        std::string file = c.in, dir = c.in;
        clean_file_name(file);
        clean_dir_name(dir);
        EXPECT_EQ(file, c.file) << c.in;
        EXPECT_EQ(dir, c.dir) << c.in;
    }
    // Parts are cleaned and joined with '/', empty parts are skipped, and the extension gets a dot
    // only when one is given; '/out/' plus 'x' shows separators are not collapsed.
    EXPECT_EQ(build_path("/out", "Album: X", "01. A/B", "dsf"), "/out/Album X/01. A B.dsf");
    EXPECT_EQ(build_path("", "", "name", "iso"), "name.iso");
    // '..' cleans to nothing as a folder and as a file, leaving the output folder and a trailing
    // slash.
    EXPECT_EQ(build_path("/out", "..", "..", ""), "/out/");
    EXPECT_EQ(build_path("/out/", "", "x", ""), "/out//x");
    EXPECT_EQ(build_path("", "../up", "x", "dsf"), "up/x.dsf");
}

TEST(OutputNames, UniqueNames)
{
    TempDir dir;
    // unique_file_name checks names against the working folder, so the test moves into the
    // temporary one.
    ScopedCwd cwd(dir.path());
    vorn::test::writeFile(dir.path() / "Album.dff", "");
    vorn::test::writeFile(dir.path() / "Album (1).dff", "");
    std::string name = "Album";
    unique_file_name(name, "dff");
    // Album and Album (1) exist, so the first free number is 2.
    EXPECT_EQ(name, "Album (2)");
    name = "Other";
    unique_file_name(name, "dff");
    EXPECT_EQ(name, "Other");

    std::filesystem::create_directory(dir.path() / "Disc");
    name = "Disc";
    unique_dir_name(dir.path().string(), name);
    EXPECT_EQ(name, "Disc (1)");
    name = "Disc";
    // An empty base folder also means the working folder.
    unique_dir_name({}, name);
    EXPECT_EQ(name, "Disc (1)");
}

TEST(OutputNames, MakeDirsCreatesMissingFolders)
{
    TempDir dir;
    const auto existing = dir.path() / "a" / "b";
    std::filesystem::create_directories(existing);
    ::chmod(existing.c_str(), 0700);
    // umask can only be read by setting it, so the old value is put straight back.
    const mode_t mask = ::umask(0);
    ::umask(mask);

    const auto target = existing / "c" / "d";
    // Both missing levels are created with the mode less the umask, while the existing folder
    // keeps its 0700.
    EXPECT_EQ(make_dirs(target.string(), 0774), 0);
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0774u & ~mask);
    ASSERT_EQ(::stat((existing / "c").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0774u & ~mask);
    ASSERT_EQ(::stat(existing.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    // A folder that already exists counts as an error here, and so does a path through a plain
    // file.
    EXPECT_EQ(make_dirs(target.string(), 0774), -1); // already there
    vorn::test::writeFile(dir.path() / "file", "");
    EXPECT_EQ(make_dirs((dir.path() / "file" / "x" / "y").string(), 0774), -1);
}

TEST(OutputNames, MakeParentDirsCreatesTheFoldersAboveAFile)
{
    TempDir dir;
    const auto file = dir.path() / "x" / "y" / "z" / "track.dsf";
    // Creates x/y/z but never the file itself. Calling again succeeds, a bare file name needs no
    // folder, and a path under a plain file fails.
    EXPECT_EQ(make_parent_dirs(file.string(), 0774), 0);
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "x" / "y" / "z"));
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(make_parent_dirs(file.string(), 0774), 0);   // already there
    EXPECT_EQ(make_parent_dirs("track.dsf", 0774), 0);     // the working folder
    vorn::test::writeFile(dir.path() / "plain", "");
    EXPECT_EQ(make_parent_dirs((dir.path() / "plain" / "a" / "b").string(), 0774), -1);
}
