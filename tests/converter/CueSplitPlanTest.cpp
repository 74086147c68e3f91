#include "Converter/encoder/CueSplitPlan.h"

#include "core/CueTrackEntry.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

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
