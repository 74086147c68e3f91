// The built vornmp4 as a user runs it, on the real files of the shared fixtures: an MPEG-4 file
// gets the cover with its audio untouched; a file of another kind is refused and nothing is
// written.
#include "tests/support/Fixtures.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/Mp4Fixtures.h"
#include "tests/support/Mp4MediaReferences.h"
#include "tests/support/ProgramLaunch.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>

namespace fs = std::filesystem;
using namespace vorn::test;

namespace {

struct RealFile {
    const char* name;
    bool mpeg4;
};

void PrintTo(const RealFile& f, std::ostream* os) { *os << f.name; }

class Mp4ToolProgram : public testing::TestWithParam<RealFile> {};

TEST_P(Mp4ToolProgram, AddsTheCoverOrRefusesTheFile)
{
    const RealFile& f = GetParam();
    const std::string real = realFixture(f.name);
    TempDir dir;
    const std::string source = dir.file(fs::path(real).filename().string()), out = dir.file("out.m4a");
    const std::string image = dir.file("cover.png"), png = makePng(24, 24);
    const std::string before = readFile(real);
    writeFile(source, before);
    writeFile(image, png);
    const ProgramRun run = runProgram(VORNMP4, {source, "--artwork", image, "-o", out}, dir.path().string());
    EXPECT_EQ(readFile(source), before);
    if (!f.mpeg4) {
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("VornMP4 error: bad mpeg4 file"), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(out));
        return;
    }
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("Finished writing to " + out), std::string::npos) << run.out;
    EXPECT_EQ(mp4::audioPackets(out), mp4::audioPackets(source));
    EXPECT_TRUE(mp4::decodedAudio(out) == mp4::decodedAudio(source)) << "the decoded samples differ";
    EXPECT_EQ(mp4::mediaReferencesDiffer(before, readFile(out)), "");
    std::vector<std::string> covers = mp4::coverImages(source);
    covers.push_back(png);
    EXPECT_EQ(mp4::coverImages(out), covers);
}

INSTANTIATE_TEST_SUITE_P(RealFiles, Mp4ToolProgram,
    testing::Values(RealFile{"has-tags.m4a", true}, RealFile{"no-tags.m4a", true}, RealFile{"alac.m4a", true},
        RealFile{"48k-2ch-s16-silence.aif", false}, RealFile{"with-id3.aif", false},
        RealFile{"5644800-2ch-s01-silence.dff", false}, RealFile{"5644800-2ch-s01-silence.dsf", false},
        RealFile{"with-id3.dsf", false}, RealFile{"without-id3.dsf", false}, RealFile{"silence-44-s.flac", false},
        RealFile{"no-tags.flac", false}, RealFile{"flac_application.flac", false}, RealFile{"id3v22-test.mp3", false},
        RealFile{"no-tags.mp3", false}, RealFile{"silence-44-s.mp3", false}, RealFile{"mac-399.ape", false},
        RealFile{"multipagecomment.ogg", false}, RealFile{"silence-1.wma", false}, RealFile{"silence-2.wma", false},
        RealFile{"silence-2s-PCM-44100-16-ID3v23.wav", false}, RealFile{"silence-44-s.wv", false}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

} // namespace
