// The read-back of an MPEG-4 save: the written file holds every chunk of the source, byte for
// byte, wherever it now lies.
#include "tagging/editor/MediaSamples.h"
#include "tests/support/Mp4Fixtures.h"
#include "tests/support/TagFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace vorn::test;

namespace {

// The movie atom after the media data, so edits of its tables keep the chunk offsets.
const std::string kSource = mp4::tinyM4a();

struct ReadBackCase {
    const char* name;
    std::function<std::string()> source;
    std::function<std::string()> written;
    const char* said; // what differs; none: every chunk is held
};

void PrintTo(const ReadBackCase& c, std::ostream* os) { *os << c.name; }

// The source with one chunk offset of its table moved by `delta`.
std::string chunkMoved(size_t chunk, int delta)
{
    std::string file = kSource;
    const auto stco = mp4::findBox(file, "moov.trak.mdia.minf.stbl.stco");
    const std::vector<uint64_t> offsets = mp4::chunkOffsets(file);
    file.replace(stco->offset + 16 + chunk * 4, 4, mp4::be32(uint32_t(int64_t(offsets[chunk]) + delta)));
    return file;
}

// A file as a streaming writer makes it: an empty moov, then moof + mdat pairs.
std::string fragmented()
{
    TempDir dir;
    mp4::M4aOptions o;
    o.movflags = "frag_keyframe+empty_moov";
    o.fragmentMicroseconds = 200000;
    o.frames = 40;
    mp4::writeM4a(dir.file("f.m4a"), o);
    return readFile(dir.file("f.m4a"));
}

// The fragmented file with the data offset of its second moof's run moved by 8 bytes.
std::string fragmentRunMoved()
{
    std::string file = fragmented();
    const auto trun = mp4::findBox(file, "moof[2].traf.trun");
    if (!trun || !(uint8_t(file[trun->offset + 11]) & 0x1)) throw std::runtime_error("no run with a data offset");
    const size_t at = trun->offset + 16;
    const uint32_t offset = uint32_t(uint8_t(file[at])) << 24 | uint32_t(uint8_t(file[at + 1])) << 16
        | uint32_t(uint8_t(file[at + 2])) << 8 | uint8_t(file[at + 3]);
    file.replace(at, 4, mp4::be32(offset + 8));
    return file;
}

const auto kTiny = [] { return kSource; };

class MediaReadBack : public testing::TestWithParam<ReadBackCase> {};

TEST_P(MediaReadBack, ComparesEveryChunk)
{
    const ReadBackCase& c = GetParam();
    TempDir dir;
    const std::string source = dir.file("in.m4a"), written = dir.file("out.m4a");
    writeFile(source, c.source());
    writeFile(written, c.written());
    std::string problem;
    testing::internal::CaptureStderr();
    const bool held = metaedit::holdsEveryMediaChunk(source, written, problem);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(held, !c.said) << problem;
    if (c.said) {
        EXPECT_NE(problem.find(c.said), std::string::npos) << problem;
    } else {
        EXPECT_EQ(problem, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Mp4, MediaReadBack,
    testing::Values(ReadBackCase{"Same", kTiny, kTiny, nullptr},
        // The movie atom moved in front of the media data: every offset shifted with it.
        ReadBackCase{"MovieMovedToTheFront", kTiny,
            [] {
                mp4::TinyOptions o;
                o.mdatFirst = false;
                return mp4::tinyM4a(o);
            },
            nullptr},
        ReadBackCase{"ChunkOffsetWrong", kTiny, [] { return chunkMoved(1, 8); }, "chunk 2 of track 1 does not hold the bytes it held"},
        ReadBackCase{"LastChunkPastTheEnd", kTiny, [] { return chunkMoved(2, 4000); }, "chunk 3 of track 1 runs past the end of its file"},
        ReadBackCase{"TrackLost", kTiny, [] { return mp4::replaceBox(kSource, "moov.trak", ""); }, "it holds 0 tracks where the file held 1"},
        ReadBackCase{"Fragments", fragmented, fragmented, nullptr},
        ReadBackCase{"FragmentRunOffsetWrong", fragmented, fragmentRunMoved, "does not hold the bytes it held"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
