#include "Converter/encoder/CueSplitPlan.h"

#include "core/CueTrackEntry.h"
#include "core/HVCueParser.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <filesystem>
#include <optional>

using vorn::test::TempDir;
using vorn::test::writeFile;

namespace {

nlohmann::json track(const std::string& file, int64_t frames = 0)
{
    return {{CueTrackEntry::title, "T"}, {CueTrackEntry::filename, file}, {CueTrackEntry::frames, frames}};
}

} // namespace

// A sheet in <dir>/sheets, with x.wav beside that folder and in it: a FILE name inside the folder
// is cut from there, found as the player finds it (other case, other extension) or taken as
// written; a name that leads outside is refused with the name as written, whether a file lies
// there or not.
TEST(CueSplitPlan, FileNamesStayInsideTheSheetsFolder)
{
    TempDir dir;
    const std::string folder = dir.file("sheets");
    for (const char* name : {"sheets/a.wav", "sheets/x.wav", "sheets/Image.flac", "x.wav"})
        writeFile(dir.file(name), "audio");
    struct Case {
        std::string file;
        std::string source;  // empty: refused
    } cases[] = {
        {"a.wav", folder + "/a.wav"},
        {"../x.wav", ""},
        {"sub/../../x.wav", ""},
        {"/x.wav", ""},
        {dir.file("x.wav"), ""},
        {"sub/../a.wav", folder + "/a.wav"},
        {"./A.WAV", folder + "/a.wav"},
        {folder + "/a.wav", folder + "/a.wav"},
        {"../sheets/a.wav", folder + "/a.wav"},
        {"image.wav", folder + "/Image.flac"},
        {"gone.wav", folder + "/gone.wav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto plan = converter::planCueSplit(nlohmann::json::array({track(c.file)}), folder, "Artist", "Album");
        ASSERT_EQ(plan.size(), 1u);
        EXPECT_EQ(plan[0].cut.source, c.source);
        EXPECT_EQ(plan[0].outsideFile, c.source.empty() ? std::optional<std::string>(c.file) : std::nullopt);
    }

    // A pregap that opens a file outside the folder is never joined to the track before.
    const auto plan = converter::planCueSplit(nlohmann::json::array({track("a.wav"), track("../x.wav", 28)}), folder,
                                              "Artist", "Album");
    ASSERT_EQ(plan.size(), 2u);
    EXPECT_EQ(plan[0].cut.source, folder + "/a.wav");
    EXPECT_EQ(plan[0].cut.tailSource, "");
    EXPECT_EQ(plan[1].outsideFile, "../x.wav");
    const auto inside = converter::planCueSplit(nlohmann::json::array({track("a.wav"), track("X.WAV", 28)}), folder,
                                                "Artist", "Album");
    EXPECT_EQ(inside[0].cut.tailSource, folder + "/x.wav");
    EXPECT_EQ(inside[0].cut.tailFrames, 28);
}

// Links in the sheet's folder: one to a file or a folder inside it is followed, one that leads out
// (a folder link, a file link, either in another case) is refused like a name that climbs out.
// Names written with Windows separators are found as the disk spells them; a Windows path from a
// drive, a share or the root is the file beside the sheet; one that climbs out is refused.
TEST(CueSplitPlan, LinksAndWindowsPathsStayInsideTheSheetsFolder)
{
    namespace fs = std::filesystem;
    TempDir dir, elsewhere;
    const std::string folder = dir.file("sheets");
    for (const char* name : {"sheets/a.wav", "sheets/CD1/01.wav", "x.wav"})
        writeFile(dir.file(name), "audio");
    writeFile(elsewhere.file("private.wav"), "the victim's");
    fs::create_directory_symlink(elsewhere.path(), folder + "/l");
    fs::create_symlink(elsewhere.file("private.wav"), folder + "/f.wav");
    fs::create_directory_symlink("..", folder + "/up");
    fs::create_directory_symlink("CD1", folder + "/disc");
    fs::create_directory_symlink(folder + "/CD1", folder + "/absolute");
    fs::create_symlink("CD1/01.wav", folder + "/first.wav");
    struct Case {
        std::string file;
        std::string source;  // empty: refused
    } cases[] = {
        {"l/private.wav", ""},
        {"L/PRIVATE.WAV", ""},
        {"l/gone.wav", ""},
        {"f.wav", ""},
        {"F.WAV", ""},
        {"up/x.wav", ""},
        {"disc/01.wav", folder + "/disc/01.wav"},
        {"DISC/01.flac", folder + "/disc/01.wav"},
        {"absolute/01.wav", folder + "/absolute/01.wav"},
        {"first.wav", folder + "/first.wav"},
        {"CD1\\01.wav", folder + "/CD1/01.wav"},
        {"cd1\\01.WAV", folder + "/CD1/01.wav"},
        {"C:\\Music\\Album\\a.wav", folder + "/a.wav"},
        {"c:\\A.flac", folder + "/a.wav"},
        {"\\\\server\\share\\a.wav", folder + "/a.wav"},
        {"\\Music\\a.wav", folder + "/a.wav"},
        {"..\\x.wav", ""},
        {"l\\private.wav", ""},
        {"CD1\\gone.wav", folder + "/CD1\\gone.wav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto plan = converter::planCueSplit(nlohmann::json::array({track(c.file)}), folder, "Artist", "Album");
        ASSERT_EQ(plan.size(), 1u);
        EXPECT_EQ(plan[0].cut.source, c.source);
        EXPECT_EQ(plan[0].outsideFile, c.source.empty() ? std::optional<std::string>(c.file) : std::nullopt);
    }
}

// A sheet of many names the folder does not hold costs one listing of the folder, not one per
// name: planned in a folder of 2,000 files it takes about as long as in a folder of one.
TEST(CueSplitPlan, ManyMissingNamesCostOneListingOfTheFolder)
{
    nlohmann::json tracks = nlohmann::json::array();
    for (int i = 0; i < 5000; ++i)
        tracks.push_back(track("Missing Track " + std::to_string(i) + ".wav", i));
    const auto fastestPlan = [&](const std::string& folder) {
        auto best = std::chrono::steady_clock::duration::max();
        for (int run = 0; run < 3; ++run) {
            const auto started = std::chrono::steady_clock::now();
            const auto plan = converter::planCueSplit(tracks, folder, "Artist", "Album");
            best = std::min(best, std::chrono::steady_clock::now() - started);
            EXPECT_EQ(plan.size(), tracks.size());
        }
        return best;
    };
    TempDir full, bare;
    for (int i = 0; i < 2000; ++i)
        writeFile(full.file("Present File " + std::to_string(i) + ".flac"), "");
    writeFile(bare.file("one.flac"), "");
    const auto inFull = fastestPlan(full.path().string()), inBare = fastestPlan(bare.path().string());
    std::printf("5,000 missing names: %.3f s in a folder of 2,000 files, %.3f s in a folder of one\n",
                std::chrono::duration<double>(inFull).count(), std::chrono::duration<double>(inBare).count());
    // One listing per name made it a thousand times slower; one per sheet adds a few percent.
    EXPECT_LT(inFull, inBare * 5);
}

// A compilation's sheet names a performer per track: each track's cut carries its own, the
// album's performer going only to a track that names none.
TEST(CueSplitPlan, ATracksOwnPerformerGoesFirst)
{
    TempDir dir;
    writeFile(dir.file("hits.cue"), "PERFORMER \"Various Artists\"\nTITLE \"Hits\"\nFILE \"image.wav\" WAVE\n"
                                    "  TRACK 01 AUDIO\n    TITLE \"One\"\n    PERFORMER \"Singer A\"\n    INDEX 01 00:00:00\n"
                                    "  TRACK 02 AUDIO\n    TITLE \"Two\"\n    PERFORMER \"Band B\"\n    INDEX 01 00:01:00\n"
                                    "  TRACK 03 AUDIO\n    TITLE \"Three\"\n    INDEX 01 00:02:00\n");
    HVCueParser parser;
    const auto tracks = parser.doParse(dir.file("hits.cue"));
    ASSERT_TRUE(tracks);
    const auto plan = converter::planCueSplit(*tracks, dir.path(), "Various Artists", "Hits");
    std::vector<std::string> artists;
    for (const auto& track : plan)
        artists.push_back(track.cut.artist);
    EXPECT_EQ(artists, (std::vector<std::string>{"Singer A", "Band B", "Various Artists"}));
    // An entry without any performer takes the album's.
    EXPECT_EQ(converter::planCueSplit(nlohmann::json::array({track("a.wav")}), dir.path(), "Album Band", "Hits")
                  .at(0)
                  .cut.artist,
              "Album Band");
}
