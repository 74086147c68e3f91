// Layouts that common writers produce beyond the plain moov + mdat file: fragments whose data
// offsets count from their moof, a moov that runs to the end of the file, tables the scan cannot
// reach. Whatever the tool writes must decode to the samples of the source; what it cannot keep
// right it refuses, and the source stays as it was.
#include "tagging/mp4_tool/Artwork.h"
#include "tagging/mp4_tool/AtomTable.h"
#include "tagging/mp4_tool/FileScan.h"
#include "tagging/mp4_tool/FileWriter.h"
#include "tagging/mp4_tool/Helpers.h"
#include "tagging/mp4_tool/MediaAddressCheck.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/Mp4Fixtures.h"
#include "tests/support/Mp4MediaReferences.h"
#include "tests/support/TempDir.h"
#include "tests/tagging/Mp4ToolRun.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using namespace vorn::test;

namespace {

// The audio of a file as other readers get it: the demuxed packets and the decoded samples.
struct Audio {
    std::vector<std::string> packets;
    std::string samples;
};

Audio audioOf(const std::string& path) { return {mp4::audioPackets(path), mp4::decodedAudio(path)}; }

void expectSameAudio(const Audio& before, const std::string& path)
{
    const Audio after = audioOf(path);
    EXPECT_EQ(after.packets.size(), before.packets.size());
    EXPECT_TRUE(after.packets == before.packets) << "the demuxed packets differ";
    EXPECT_EQ(after.samples.size(), before.samples.size());
    EXPECT_TRUE(after.samples == before.samples) << "the decoded samples differ";
}

// A fragmented file as a streaming writer makes it: an empty moov, then moof + mdat pairs whose
// base offsets name their moof and whose run offsets count from it.
std::string fragmentedM4a(const std::string& path)
{
    mp4::M4aOptions o;
    o.movflags = "frag_keyframe+empty_moov";
    o.fragmentMicroseconds = 200000;
    o.frames = 40;
    mp4::writeM4a(path, o);
    return readFile(path);
}

class UnusualLayout : public Mp4ArtworkWrite {
protected:
    // Adds the cover through the tool's entry, or as an update in place of a file of the test's own.
    bool addCover(bool inPlace, std::string& messages)
    {
        writeFile(image, jpeg);
        if (!inPlace) {
            const Mp4RunResult r = runMp4Tool({media, "--artwork", image}, out);
            messages = r.out + r.err;
            return r.status == 0;
        }
        vorn::mp4_tool::ToolState s;
        vorn::mp4_tool::set_write_report(stdout);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        vorn::mp4_tool::scan_file(s, media, false);
        vorn::mp4_tool::set_artwork(s, image);
        const bool ok = !s.stopped() && vorn::mp4_tool::compute_atom_lengths(s)
            && vorn::mp4_tool::write_file_in_place(s, media);
        messages = testing::internal::GetCapturedStdout();
        messages += testing::internal::GetCapturedStderr();
        return ok;
    }
};

class FragmentedWrite : public UnusualLayout, public testing::WithParamInterface<bool> {};

TEST_P(FragmentedWrite, FragmentsStillAddressTheirSamples)
{
    const bool inPlace = GetParam();
    const std::string before = fragmentedM4a(media);
    ASSERT_EQ(boxTypes(mp4::childBoxes(before, "")).at(2), "moof") << "the writer's layout changed";
    const Audio audio = audioOf(media);
    ASSERT_GT(audio.packets.size(), 30u);
    std::string messages;
    ASSERT_TRUE(addCover(inPlace, messages)) << messages;
    const std::string written = inPlace ? media : out;
    const std::string after = readFile(written);
    expectSameAudio(audio, written);
    EXPECT_EQ(mp4::mediaReferencesDiffer(before, after), "");
    EXPECT_EQ(mp4::coverImages(written), std::vector<std::string>{jpeg});
    // Every moof is followed by the mdat its runs address.
    const std::vector<std::string> top = boxTypes(mp4::childBoxes(after, ""));
    for (size_t i = 0; i < top.size(); ++i) {
        if (top[i] != "moof") continue;
        EXPECT_EQ(i + 1 < top.size() ? top[i + 1] : "", "mdat") << "after moof " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Writes, FragmentedWrite, testing::Values(false, true),
    [](const auto& info) { return info.param ? "InPlace" : "NewOutput"; });

// The check before a write on the moves of a fragmented file's atoms: runs that move with their
// data pass; a moof that would stay while its data moves is refused.
TEST_F(UnusualLayout, RunsMovedApartFromTheirDataAreRefused)
{
    fragmentedM4a(media);
    vorn::mp4_tool::ToolState s;
    vorn::mp4_tool::scan_file(s, media, false);
    ASSERT_FALSE(s.stopped());
    const auto movesWith = [&](int64_t moofDelta) {
        std::vector<vorn::mp4_tool::AtomMove> moves;
        for (int a : vorn::mp4_tool::list_order(s)) {
            const vorn::mp4_tool::AtomRecord& r = s.atoms[size_t(a)];
            if (r.level != 1) continue;
            moves.push_back({r.start, r.start + vorn::mp4_tool::atom_size(s, r), r.is("moof") ? moofDelta : 100});
        }
        return moves;
    };
    EXPECT_TRUE(vorn::mp4_tool::media_stays_addressed(s, vorn::mp4_tool::shared_source(s), movesWith(100)));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(vorn::mp4_tool::media_stays_addressed(s, vorn::mp4_tool::shared_source(s), movesWith(0)));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("would no longer address its data"), std::string::npos);
}

class MoovToTheEnd : public UnusualLayout, public testing::WithParamInterface<bool> {};

TEST_P(MoovToTheEnd, KeepsItsTracks)
{
    const bool inPlace = GetParam();
    mp4::writeM4a(media, {});
    std::string bytes = readFile(media);
    const auto moov = mp4::findBox(bytes, "moov");
    ASSERT_TRUE(moov && moov->offset + moov->size == bytes.size()) << "moov is expected last";
    bytes.replace(moov->offset, 4, mp4::be32(0));
    writeFile(media, bytes);
    const Audio audio = audioOf(media);
    ASSERT_FALSE(audio.packets.empty()) << "other readers play the file";
    std::string messages;
    ASSERT_TRUE(addCover(inPlace, messages)) << messages;
    const std::string written = inPlace ? media : out;
    expectSameAudio(audio, written);
    EXPECT_EQ(mp4::coverImages(written), std::vector<std::string>{jpeg});
    EXPECT_EQ(mp4::mediaReferencesDiffer(bytes, readFile(written)), "");
}

INSTANTIATE_TEST_SUITE_P(Writes, MoovToTheEnd, testing::Values(false, true),
    [](const auto& info) { return info.param ? "InPlace" : "NewOutput"; });

// A fragment run whose samples run past the mdat after its moof (its first sample's size grown)
// is refused like a chunk that does: the write would carry a run the file does not hold.
TEST_F(UnusualLayout, AFragmentRunPastItsMdatIsRefused)
{
    std::string bytes = fragmentedM4a(media);
    const auto moof = mp4::findBox(bytes, "moof");
    const auto trun = mp4::findBox(bytes, "moof.traf.trun");
    ASSERT_TRUE(moof && trun);
    const uint32_t flags = uint32_t(uint8_t(bytes[trun->offset + 9])) << 16 | uint32_t(uint8_t(bytes[trun->offset + 10])) << 8
        | uint8_t(bytes[trun->offset + 11]);
    ASSERT_TRUE(flags & 0x200) << "the muxer writes each sample's size";
    const size_t firstSize = trun->offset + 16 + (flags & 0x1 ? 4 : 0) + (flags & 0x4 ? 4 : 0) + (flags & 0x100 ? 4 : 0);
    bytes.replace(firstSize, 4, mp4::be32(1000000));
    writeFile(media, bytes);
    std::string messages;
    EXPECT_FALSE(addCover(false, messages)) << messages;
    EXPECT_NE(messages.find("a track run of the fragment at offset " + std::to_string(moof->offset) + " (offset "), std::string::npos)
        << messages;
    EXPECT_NE(messages.find("runs past the end of the media data"), std::string::npos) << messages;
    EXPECT_FALSE(fs::exists(out));
}

// Layouts where media data would move while a table that addresses it is out of the tool's
// reach: the tool refuses, writes nothing and leaves the source as it was.
struct HiddenTableCase {
    const char* name;
    bool faststart;
    std::string (*edit)(const std::string&);
    const char* message;
};

void PrintTo(const HiddenTableCase& c, std::ostream* os) { *os << c.name; }

class HiddenTable : public UnusualLayout, public testing::WithParamInterface<HiddenTableCase> {};

TEST_P(HiddenTable, IsRefusedWithoutOutput)
{
    const HiddenTableCase& c = GetParam();
    mp4::M4aOptions o;
    o.faststart = c.faststart;
    writeM4a(media, o);
    const std::string bytes = c.edit(readFile(media));
    writeFile(media, bytes);
    ASSERT_FALSE(mp4::audioPackets(media).empty()) << "other readers play the file";
    std::string messages;
    EXPECT_FALSE(addCover(false, messages)) << messages;
    EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(readFile(media), bytes);
}

// A track whose tkhd claims 8 bytes more, with mdia right after it (the edit list left out; moov
// is last, so no chunk offset changes): the scan takes mdia's header for the end of tkhd and mdhd,
// hdlr and minf for atoms it does not know.
std::string tkhdSizeOffByEight(const std::string& file)
{
    const std::string plain = mp4::findBox(file, "moov.trak.edts") ? mp4::replaceBox(file, "moov.trak.edts", "") : file;
    const auto tkhd = mp4::findBox(plain, "moov.trak.tkhd");
    if (!tkhd) throw std::runtime_error("no tkhd");
    return std::string(plain).replace(tkhd->offset, 4, mp4::be32(uint32_t(tkhd->size + 8)));
}

// The media data held by a 'free' that runs to the end of the file.
std::string mediaInSizeZeroFree(const std::string& file)
{
    const auto mdat = mp4::findBox(file, "mdat");
    if (!mdat || mdat->offset + mdat->size != file.size()) throw std::runtime_error("mdat is expected last");
    return std::string(file).replace(mdat->offset, 8, mp4::be32(0) + "free");
}

INSTANTIATE_TEST_SUITE_P(Layouts, HiddenTable,
    testing::Values(HiddenTableCase{"TkhdSizeOffByEight", false, tkhdSizeOffByEight, "track 1 was not found"},
        HiddenTableCase{"MediaInSizeZeroFree", true, mediaInSizeZeroFree, "outside the media data"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
