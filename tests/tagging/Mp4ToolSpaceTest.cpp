/*
 * Tests the padding figures and space listings the tool derives from a scanned file. Each test
 * scans bytes written to a temporary file into the fixture's ToolState. It then calls
 * compute_padding_figures, print_atom_tree, print_space_summary or list_itunes_items and checks
 * their numbers or printed text. A file the tool itself wrote keeps its padding usable in place. A
 * file whose media data comes before moov, or that has no padding, reports a reorganisation and
 * zero padding available.
 */
#include "tagging/mp4_tool/AtomTable.h"
#include "tagging/mp4_tool/FileScan.h"
#include "tagging/mp4_tool/FileWriter.h"
#include "tagging/mp4_tool/Listing.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/Mp4Fixtures.h"
#include "tests/support/TempDir.h"
#include "tests/tagging/Mp4ToolRun.h"

#include <gtest/gtest.h>

using namespace vorn::test;
using namespace vorn::mp4_tool;

namespace {

// Captured output may open with the UTF-8 byte order mark, so it is dropped to let comparisons
// match from the first real character. rfind with position 0 only checks the start of the string.
std::string withoutBom(const std::string& text) { return text.rfind("\xEF\xBB\xBF", 0) == 0 ? text.substr(3) : text; }

// Padding figures and the space summary, on files as they come and as the tool writes them.
class Space : public testing::Test {
protected:
    TempDir dir;
    ToolState s;

    // Writes the bytes to in.m4a and scans them, discarding what the scan prints. A failing ASSERT
    // here returns from this helper only, but gtest still records the failure for the calling
    // test.
    void scan(const std::string& bytes)
    {
        writeFile(dir.file("in.m4a"), bytes);
        testing::internal::CaptureStdout();
        scan_file(s, dir.file("in.m4a"), false);
        testing::internal::GetCapturedStdout();
        ASSERT_FALSE(s.stopped());
    }
    // The tool's output for the tiny file with a cover: moov, 2000 + 48 bytes of padding, mdat.
    std::string written()
    {
        // Runs the real tool with an 8x8 JPEG as artwork and shows its output streams if it exits
        // non-zero. The returned bytes are read back from out.m4a.
        writeFile(dir.file("src.m4a"), mp4::tinyM4a());
        writeFile(dir.file("cover.jpg"), makeJpeg(8, 8));
        const Mp4RunResult r = runMp4Tool({dir.file("src.m4a"), "--artwork", dir.file("cover.jpg")}, dir.file("out.m4a"));
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        return readFile(dir.file("out.m4a"));
    }
    template <typename F>
    std::string output(F&& f)
    {
        // Runs f with stdout captured and returns what it printed, without a leading byte order
        // mark.
        testing::internal::CaptureStdout();
        f();
        return withoutBom(testing::internal::GetCapturedStdout());
    }
};

TEST_F(Space, WrittenFileOffersItsPaddingInPlace)
{
    const std::string file = written();
    scan(file);
    const int atoms = s.atomCount();
    // find_atom returns an index into s.atoms. The moov length is kept so the test can show below
    // that computing the figures left the scanned tree unchanged.
    const uint64_t moovLength = s.atoms[size_t(find_atom(s, "moov", FindOptions{}))].length;
    const PaddingFigures figures = compute_padding_figures(s);
    EXPECT_FALSE(figures.reorganise);
    // All 2000 + 48 = 2048 bytes of padding after moov count as available, with no reorganisation
    // needed.
    EXPECT_EQ(figures.available, 2048u);
    // The plan ran on a copy.
    EXPECT_EQ(s.atomCount(), atoms);
    EXPECT_EQ(s.atoms[size_t(find_atom(s, "moov", FindOptions{}))].length, moovLength);

    const std::string tree = output([&] { print_atom_tree(s); });
    EXPECT_NE(tree.find("Total free atom space: 2048 bytes; "), std::string::npos) << tree;
    EXPECT_NE(tree.find("% waste. Padding available: 2048 bytes.\n---"), std::string::npos) << tree;
    EXPECT_EQ(tree.find("AtomName="), std::string::npos);

    // The user data figure in the listing is the udta box size, read from the file rather than
    // fixed, so it follows any change to the fixture.
    const auto udta = mp4::findBox(file, "moov.udta");
    ASSERT_TRUE(udta);
    EXPECT_EQ(output([&] { list_itunes_items(s, "", true, 1); }),
        "Atom \"\xC2\xA9nam\" contains: Tiny\n"
        "Atom \"covr\" contains: 1 piece of artwork\n"
        "---------------------------\n"
        "free atom space: 2048\n"
        "padding available: 2048 bytes\n"
        "user data space: " + std::to_string(udta->size) + "\n"
        "media data space: 308\n");
}

TEST_F(Space, PreferencesDecideWhetherThePaddingCanBeUsed)
{
    struct Case {
        const char* preferences;
        bool reorganise;
        uint64_t available;
    };
    const Case cases[] = {
        {nullptr, false, 2048},
        {"MAX_PAD=0", true, 0},          // padding switched off: an update drops it
        {"MAX_PAD=1000", true, 0},       // more padding than allowed
        {"MIN_PAD=3000", false, 2048},   // too small, so the default, which it already is
        {"DEFAULT_PAD=100:MIN_PAD=4000", true, 0},
    };
    // Every case reads its preferences into the same scanned state, whose file holds 2048 bytes of
    // padding.
    scan(written());
    for (const Case& c : cases) {
        read_padding_preferences(s, c.preferences);
        const PaddingFigures f = compute_padding_figures(s);
        EXPECT_EQ(f.reorganise, c.reorganise) << (c.preferences ? c.preferences : "defaults");
        EXPECT_EQ(f.available, c.available) << (c.preferences ? c.preferences : "defaults");
    }
}

TEST_F(Space, MediaDataBeforeMoovNeedsAReorganisation)
{
    // ftyp, free (8), mdat, moov: moov would have to move.
    scan(mp4::tinyM4a());
    EXPECT_TRUE(compute_padding_figures(s).reorganise);
    // With mdat ahead of moov, the 8-byte free atom cannot absorb growth. The tree therefore
    // prints no padding figure, and the summary marks the zero with (reorg).
    const std::string tree = output([&] { print_atom_tree(s); });
    EXPECT_NE(tree.find("Total free atom space: 8 bytes; "), std::string::npos) << tree;
    EXPECT_EQ(tree.find("Padding available"), std::string::npos) << tree;
    const std::string summary = output([&] { print_space_summary(s); });
    EXPECT_NE(summary.find("\nfree atom space: 8\npadding available: 0 (reorg)\n"), std::string::npos) << summary;
}

TEST_F(Space, NoPaddingNoFigureInTheTree)
{
    // With moov first and no tags there is no free atom and no udta, so both figures are zero
    // while the 308 bytes of media data still count.
    scan(mp4::tinyM4a(with<mp4::TinyOptions>([](auto& o) { o.mdatFirst = false; o.withTags = false; })));
    const std::string tree = output([&] { print_atom_tree(s); });
    EXPECT_NE(tree.find("Total free atom space: 0 bytes; 0.000% waste.\n"), std::string::npos) << tree;
    const std::string summary = output([&] { print_space_summary(s); });
    EXPECT_NE(summary.find("padding available: 0 (reorg)\nuser data space: 0\nmedia data space: 308\n"), std::string::npos)
        << summary;
}

} // namespace
