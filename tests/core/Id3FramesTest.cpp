#include "core/Id3Frames.h"

#include "tests/support/DsdFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace vorn::test;

namespace {

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

struct Walk {
    std::vector<std::string> ids;
    std::vector<std::string> contents;
    int64_t end = 0;
    std::string problem;
};

Walk walk(const std::string& path)
{
    const std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    Walk walked;
    walked.end = walkId3v2Frames(file.get(), 0, 1 << 20, walked.problem, [&](const Id3Frame& frame) {
        walked.ids.push_back(frame.id);
        walked.contents.push_back(frame.content);
    });
    return walked;
}

} // namespace

// Version 2.2 ids in a later tag, padded with a NUL (as a store's files have them) or a space: the
// walk takes every frame, each under its 2.2 id; bytes that are no frame and a frame reaching past
// the tag end the walk with the reason.
TEST(Id3Frames, PaddedVersion2IdsAreFramesAndBytesThatAreNoneFailWithTheReason)
{
    TempDir dir;
    const std::string title = id3Frame("TIT2", id3TextContent("Song"));
    const std::string artist = id3TextContent("Band"), album = id3TextContent("Album");
    struct Case {
        const char* name;
        std::string frames;
        std::vector<std::string> ids;
        std::string problem; // empty: the walk ends well
    };
    const std::string nul(1, '\0');
    const std::vector<Case> cases = {
        {"NUL-padded", title + id3Frame("TP1" + nul, artist) + id3Frame("TAL" + nul, album), {"TIT2", "TP1", "TAL"}, ""},
        {"space-padded", title + id3Frame("TP1 ", artist) + id3Frame("TAL ", album), {"TIT2", "TP1", "TAL"}, ""},
        {"padding after frames", title + std::string(64, '\0'), {"TIT2"}, ""},
        {"no frame", title + "tp1!" + std::string(12, 'x'), {"TIT2"}, "its ID3 tag holds bytes that are no frame at byte 16 of the tag"},
        {"NUL inside an id", title + id3Frame(std::string("T\0P1", 4), artist), {"TIT2"}, "its ID3 tag holds bytes that are no frame at byte 16 of the tag"},
        {"past the tag", title + id3Frame("TPE1", artist).substr(0, 12), {"TIT2"}, "a frame of its ID3 tag reaches past the tag"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string tag = id3v2Tag(c.frames);
        const std::string path = dir.file("tag.id3");
        writeFile(path, tag + std::string(100, 'a'));
        const Walk walked = walk(path);
        EXPECT_EQ(walked.ids, c.ids);
        EXPECT_EQ(walked.problem, c.problem);
        EXPECT_EQ(walked.end, int64_t(tag.size()));
        if (c.ids.size() == 3) {
            EXPECT_EQ(walked.contents[1], artist);
        }
    }
}
