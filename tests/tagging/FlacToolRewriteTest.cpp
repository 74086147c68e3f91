/*
 * Checks that a vornflac rewrite never damages a file: either the result lists and decodes to the
 * same sample count, or the run fails and the bytes are unchanged. The cases cover block lengths
 * declared wrongly, symlinks, hard links, owner and mode, and read-only files, including the
 * replay-gain pass. Each rewrite case runs in both modes from kRewrites: a tag written in place
 * into 4096 bytes of padding, and a picture imported into a file without padding so the metadata
 * grows. FlacToolRewriteModes runs the rewrite, confirms through --list that it reached the file,
 * and checks that no temporary file was left behind. The last test drives FlacChain and
 * platform::FileReplacement directly.
 */
#include "platform/foundation/FileReplace.h"
#include "tagging/flac_tool/ChainLayout.h"
#include "tagging/flac_tool/FlacChain.h"
#include "tests/support/FlacFixture.h"
#include "tests/support/TempDir.h"
#include "tests/tagging/FlacToolFixtures.h"
#include "tests/tagging/FlacToolRun.h"
#include "tests/tagging/ImageBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace vorn::test;
namespace fs = std::filesystem;

namespace {

// A rewrite either leaves a file that reads and decodes as before, or fails and keeps the original.
void expectIntactOrRefused(const std::string& file, const std::string& before, const ToolResult& r,
                           uint64_t samples)
{
    // When the tool failed, the only requirement is that the bytes are identical to before.
    if (r.rc != 0) {
        EXPECT_EQ(readFile(file), before) << "a failed rewrite changed the file";
        return;
    }
    // When it succeeded, the file must both list and decode, with the same sample count as before.
    const ToolResult list = runTool({"--list", file});
    EXPECT_EQ(list.rc, 0) << "the rewritten file does not read back: " << list.err;
    const FlacDecoded decoded = decodeFlac(file);
    EXPECT_TRUE(decoded.ok) << "the rewritten file does not decode";
    EXPECT_EQ(decoded.samples, samples);
}

TEST(FlacToolRewrite, InconsistentBlockLengthNeverDamagesTheFile)
{
    TempDir dir;
    const std::string picture = dir.file("cover.png");
    writeFile(picture, pngBytes(4, 4, 8, 2));
    struct Case {
        const char* name;
        unsigned padding;      // of the fixture
        unsigned block;        // whose declared length is changed
        int lengthChange;      // 0: set to 13
        std::string operation;
    } const cases[] = {
        {"comment declared 13, padding added", 0, 1, 0, "--add-padding=100"},
        {"comment declared 13, picture imported", 0, 1, 0, "--import-picture-from=" + picture},
        {"comment declared 13 before padding, padding added", 64, 1, 0, "--add-padding=100"},
        {"comment declared 13 before padding, picture imported", 64, 1, 0, "--import-picture-from=" + picture},
        {"comment declared too long, padding added", 64, 1, 8, "--add-padding=100"},
        {"comment declared too short, tag set", 64, 1, -4, "--set-tag=ARTIST=x"},
        {"padding declared too short, picture imported", 64, 2, -8, "--import-picture-from=" + picture},
        {"padding declared too short, padding added", 64, 2, -8, "--add-padding=100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.file("damaged.flac");
        // In this fixture block 1 is the comment and block 2 the padding, as the case names say.
        writeTaggedFlac(file, c.padding);
        const FlacDecoded original = decodeFlac(file);
        ASSERT_TRUE(original.ok);
        // The declared length of the block, from the listing of the intact file.
        const ToolResult list = runTool({"--list", "--block-number=" + std::to_string(c.block), file});
        // Takes the number after "length: "; the offset of 8 skips that label.
        const size_t at = list.out.find("length: ");
        ASSERT_NE(at, std::string::npos);
        const uint32_t length = uint32_t(std::stoul(list.out.substr(at + 8)));
        // A lengthChange of 0 writes 13; otherwise the change is added, so a listed length of 100
        // with -8 is written as 92.
        setFlacBlockLength(file, c.block, c.lengthChange ? uint32_t(int(length) + c.lengthChange) : 13);
        const std::string before = readFile(file);
        const ToolResult r = runTool({c.operation, file});
        expectIntactOrRefused(file, before, r, original.samples);
        // A refused rewrite must also report an ERROR on stderr.
        if (r.rc != 0) {
            EXPECT_NE(r.err.find("ERROR"), std::string::npos);
        }
    }
}


// The two ways a rewrite reaches a file: in place when the padding absorbs the change, through a
// replacement when the metadata grows.
struct Rewrite {
    const char* name;
    unsigned padding;
    bool picture; // import a picture instead of setting a tag
};

// In place: 4096 bytes of padding take up a new tag. Replacement: no padding, and a picture grows
// the metadata.
const Rewrite kRewrites[] = {
    {"in place", 4096, false},
    {"replacement", 0, true},
};

class FlacToolRewriteModes : public ::testing::Test {
protected:
    ToolResult rewrite(const Rewrite& w, const std::string& path)
    {
        if (!w.picture)
            return runTool({"--set-tag=ARTIST=Rewritten", path});
        // The picture is written on every call, so it exists whichever test calls first.
        writeFile(picture, pngBytes(4, 4, 8, 2));
        return runTool({"--import-picture-from=" + picture, path});
    }
    // Whether the rewrite reached the file.
    bool rewritten(const Rewrite& w, const std::string& path)
    {
        const ToolResult list = runTool({"--list", path});
        EXPECT_EQ(list.rc, 0) << list.err;
        // Whether the rewrite happened is read from the listing: the picture's type line, or the
        // new tag.
        return list.out.find(w.picture ? "type: 6 (PICTURE)" : "ARTIST=Rewritten") != std::string::npos;
    }
    // The folder holds only these names: no temporary was left behind.
    void expectOnly(std::set<std::string> names)
    {
        // cover.png is added to both sets, so tag-mode runs, which never create it, pass as well.
        names.insert("cover.png");
        std::set<std::string> found;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            found.insert(entry.path().filename().string());
        found.insert("cover.png");
        EXPECT_EQ(found, names);
    }

    TempDir dir;
    std::string file = dir.file("song.flac");
    std::string picture = dir.file("cover.png");
};

TEST_F(FlacToolRewriteModes, ThroughASymlinkTheLinkStays)
{
    for (const Rewrite& w : kRewrites) {
        SCOPED_TRACE(w.name);
        writeTaggedFlac(file, w.padding);
        const std::string link = dir.file("link.flac");
        // The link left by the previous iteration is removed, since create_symlink fails on an
        // existing path. The relative target "song.flac" resolves inside dir.
        fs::remove(link);
        fs::create_symlink("song.flac", link);
        const ToolResult r = rewrite(w, link);
        ASSERT_EQ(r.rc, 0) << r.err;
        // The link is still a link, so the rewrite went to its target and did not put a regular
        // file in its place.
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_TRUE(rewritten(w, file));
        EXPECT_TRUE(decodeFlac(file).ok);
        expectOnly({"song.flac", "link.flac"});
    }
}

TEST_F(FlacToolRewriteModes, HardLinksSeeTheNewContent)
{
    for (const Rewrite& w : kRewrites) {
        SCOPED_TRACE(w.name);
        writeTaggedFlac(file, w.padding);
        const std::string other = dir.file("other.flac");
        fs::remove(other);
        fs::create_hard_link(file, other);
        const ToolResult r = rewrite(w, file);
        ASSERT_EQ(r.rc, 0) << r.err;
        EXPECT_TRUE(rewritten(w, other));
        // A link count of 2 means both names still share one inode, so the other name sees the new
        // content.
        EXPECT_EQ(fs::hard_link_count(file), 2u);
        expectOnly({"song.flac", "other.flac"});
    }
}

TEST_F(FlacToolRewriteModes, OwnerGroupAndModeAreKept)
{
    for (const Rewrite& w : kRewrites) {
        SCOPED_TRACE(w.name);
        writeTaggedFlac(file, w.padding);
        ASSERT_EQ(chmod(file.c_str(), 0640), 0);
        // The chown is tried only when running as root; otherwise the test checks the mode alone.
        const bool asOther = geteuid() == 0 && chown(file.c_str(), 4321, 4321) == 0;
        const ToolResult r = rewrite(w, file);
        ASSERT_EQ(r.rc, 0) << r.err;
        ASSERT_TRUE(rewritten(w, file));
        struct stat st{};
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        // The mask keeps the permission bits and drops the file-type bits from st_mode.
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        if (asOther) {
            EXPECT_EQ(st.st_uid, 4321u);
            EXPECT_EQ(st.st_gid, 4321u);
        }
        expectOnly({"song.flac"});
    }
}

TEST_F(FlacToolRewriteModes, AReadOnlyFileIsRefusedByEveryWrite)
{
    for (const Rewrite& w : kRewrites) {
        SCOPED_TRACE(w.name);
        writeTaggedFlac(file, w.padding);
        ASSERT_EQ(chmod(file.c_str(), 0444), 0);
        const std::string before = readFile(file);
        const ToolResult r = rewrite(w, file);
        EXPECT_EQ(r.rc, 1);
        EXPECT_NE(r.err.find("FLAC__METADATA_CHAIN_STATUS_NOT_WRITABLE"), std::string::npos) << r.err;
        EXPECT_EQ(readFile(file), before);
        EXPECT_EQ(fs::status(file).permissions(), fs::perms(0444));
        // Write permission is restored so the next iteration can rewrite the fixture.
        ASSERT_EQ(chmod(file.c_str(), 0644), 0);
        expectOnly({"song.flac"});
    }
}

TEST_F(FlacToolRewriteModes, TheReplayGainPassRefusesAReadOnlyFileAsEveryWriteDoes)
{
    // The stderr of an ordinary tag write on a read-only file is the text the replay-gain runs
    // must match exactly.
    const ToolResult tagWrite = [&] {
        writeTaggedFlac(file, 4096);
        EXPECT_EQ(chmod(file.c_str(), 0444), 0);
        return runTool({"--set-tag=ARTIST=Rewritten", file});
    }();
    // Alone, and as the second file of an album: neither file gets tags.
    const std::string other = dir.file("other.flac");
    struct Case {
        const char* name;
        std::vector<std::string> args;
    } const cases[] = {
        {"alone", {"--add-replay-gain", file}},
        {"second of two", {"--add-replay-gain", other, file}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The other file stays writable, so "second of two" checks that the pass tags neither file
        // when one of them refuses.
        writeTaggedFlac(file, 4096);
        writeTaggedFlac(other, 4096);
        ASSERT_EQ(chmod(file.c_str(), 0444), 0);
        const std::string before = readFile(file), otherBefore = readFile(other);
        const ToolResult r = runTool(c.args);
        EXPECT_EQ(r.rc, 1);
        EXPECT_EQ(r.err, tagWrite.err);
        EXPECT_TRUE(readFile(file) == before) << "the read-only file was changed";
        EXPECT_TRUE(readFile(other) == otherBefore) << "the other file got tags";
        EXPECT_EQ(fs::status(file).permissions(), fs::perms(0444));
        ASSERT_EQ(chmod(file.c_str(), 0644), 0);
        expectOnly({"song.flac", "other.flac"});
    }
}

} // namespace

// A chain of a temporary of the caller's own is rewritten within that file, whichever way its
// metadata changes size: the replacement keeps its file, the audio frames follow the new metadata
// byte for byte, and the result decodes and takes the target's place.
TEST(FlacToolRewrite, AnOwnTemporaryIsRewrittenWithinItself)
{
    TempDir dir;
    FlacAudio audio;
    audio.totalSamples = 44100;
    audio.sample = flacSine(0.5, 440, audio);
    std::vector<FlacBlock> blocks;
    // A 20,000-byte application block lets the test both grow the metadata by adding a block and
    // shrink it by removing one.
    blocks.push_back(flacApplication("test", std::string(20000, 'a')));
    writeFlac(dir.file("made.flac"), audio, blocks);
    const std::string made = readFile(dir.file("made.flac"));
    // The reader copies up to n bytes from offset, clamped to the buffer's end, and returns 0 past
    // the end. The layout's audio offset then marks where the frames start.
    const auto audioOf = [](const std::string& bytes) {
        const std::optional<vorn::flac_tool::FlacLayout> layout = vorn::flac_tool::scan_flac_layout(
            [&](uint64_t offset, unsigned char* to, size_t n) {
                const size_t count = offset < bytes.size() ? std::min(n, bytes.size() - size_t(offset)) : 0;
                std::memcpy(to, bytes.data() + offset, count);
                return count;
            },
            bytes.size());
        return layout ? bytes.substr(size_t(layout->audio)) : std::string();
    };
    ASSERT_FALSE(audioOf(made).empty());
    const struct Case {
        const char* name;
        bool grow; // a block of 40,000 bytes added, else the application block removed
    } cases[] = {{"grown", true}, {"shrunk", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = dir.file(std::string(c.name) + ".flac");
        // The replacement opens a temporary for target. made is written into it, and held records
        // that temporary's inode.
        platform::FileReplacement replacement(target);
        ASSERT_TRUE(replacement.isOpen()) << replacement.error();
        ASSERT_TRUE(replacement.write(made));
        struct stat held {};
        ASSERT_EQ(fstat(replacement.fd(), &held), 0);

        // The chain is told the file is the caller's own temporary, and it then reads that
        // temporary's path.
        vorn::flac_tool::FlacChain chain(vorn::flac_tool::FlacChain::File::OwnTemporary);
        ASSERT_TRUE(chain.read(replacement.temporaryPath(), false));
        vorn::flac_tool::IteratorPtr it = vorn::flac_tool::new_iterator(chain.get());
        // Advances to the application block; an ASSERT fails if none is found.
        while (FLAC__metadata_iterator_get_block_type(it.get()) != FLAC__METADATA_TYPE_APPLICATION)
            ASSERT_TRUE(FLAC__metadata_iterator_next(it.get()));
        if (c.grow) {
            FlacBlock added = flacApplication("more", std::string(40000, 'm'));
            // release hands the block's ownership to the chain.
            ASSERT_TRUE(FLAC__metadata_iterator_insert_block_after(it.get(), added.release()));
        } else {
            // false deletes the block outright instead of leaving padding in its place.
            ASSERT_TRUE(FLAC__metadata_iterator_delete_block(it.get(), false));
        }
        ASSERT_TRUE(chain.write(false, false)) << chain.detail();

        struct stat named {}, now {};
        ASSERT_EQ(stat(replacement.temporaryPath().c_str(), &named), 0);
        ASSERT_EQ(fstat(replacement.fd(), &now), 0);
        // The same inode shows the chain rewrote inside the temporary and did not swap in a file
        // of its own.
        EXPECT_EQ(named.st_ino, held.st_ino);
        // An application block costs a 4-byte header plus a 4-byte id on top of its data, so the
        // size changes by 40,000 + 8 or by -(20,000 + 8).
        EXPECT_EQ(now.st_size, off_t(made.size()) + (c.grow ? 40000 + 8 : -(20000 + 8)));
        EXPECT_EQ(audioOf(readFile(replacement.temporaryPath())), audioOf(made));
        // commit puts the temporary in the target's place, and the target must then decode to the
        // full sample count.
        ASSERT_TRUE(replacement.commit()) << replacement.error();
        const FlacDecoded decoded = decodeFlac(target);
        EXPECT_TRUE(decoded.ok);
        EXPECT_EQ(decoded.samples, audio.totalSamples);
    }
    // Only made.flac, grown.flac and shrunk.flac remain, so no temporary file was left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3);
}
