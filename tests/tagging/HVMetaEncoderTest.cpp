/*
 * Exercises HVMetaEncoder from the dictionary it is given to the files it rewrites: the metadata
 * items and argument vectors built from a tag-edit dictionary, real saves in each shape, failed or
 * refused saves, helper methods, decoded sample counts and saves made through links. Each test
 * gets a fresh TempDir and encoder, with libav logging silenced. dicWith builds the dictionary
 * every save uses, and hasTmpFile scans the folder afterwards so that each save, successful or
 * not, is also checked for leftover temporary files.
 */
#include "tagging/editor/HVMetaEncoder.h"
#include "tagging/editor/TagEditMetaDic.h"

#include "tests/support/Fixtures.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/TempDir.h"
#include "tests/tagging/MetaEditorFixtures.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/log.h>
}

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sys/stat.h>

using vorn::test::readFile;
using vorn::test::TempDir;
using vorn::test::writeFile;
namespace me = vorn::test::metaedit;

namespace {

// Sets artist and title from the arguments and album and album artist to fixed values; every other
// field keeps its MetaValues default, so tests that expect genre to vanish depend on that default.
nlohmann::json dicWith(const std::string& artist, const std::string& title)
{
    MetaValues values;
    values[index(MetaField::Artist)] = artist;
    values[index(MetaField::Title)] = title;
    values[index(MetaField::Album)] = "New Album";
    values[index(MetaField::AlbumArtist)] = "Band";
    return makeTagEditMetaDic(values);
}

// A name counts as temporary if it contains either marker, so any leftover file, however it is
// named around the source, fails the caller's check.
bool hasTmpFile(const std::string& folder)
{
    const auto names = me::folderNames(folder);
    return std::any_of(names.begin(), names.end(),
                       [](const std::string& n) { return n.find("__tmp__") != std::string::npos || n.find("_tmp_") != std::string::npos; });
}

class MetaEncoder : public testing::Test {
protected:
    // Quiet logging keeps the deliberately broken inputs from flooding test output with libav
    // errors.
    void SetUp() override { av_log_set_level(AV_LOG_QUIET); }
    TempDir dir;
    HVMetaEncoder encoder;
};

} // namespace

TEST_F(MetaEncoder, MetadataItemsFollowTheDictionaryAndFillMissingKeys)
{
    EXPECT_EQ(encoder.encoderVersion(), "halvoran_encoder version 1.0.0");
    // An empty artist still produces an "artist=" item rather than being dropped, and the single
    // AlbumArtist value is emitted under both "albumartist" and "album_artist".
    const auto items = HVMetaEncoder::metadataItems(dicWith("", "T"));
    ASSERT_EQ(items.size(), 14u);
    EXPECT_EQ(items[0], "artist=");
    EXPECT_EQ(items[1], "title=T");
    EXPECT_EQ(items[11], "albumartist=Band");
    EXPECT_EQ(items[12], "album_artist=Band");
    // With no keys at all the list still has all 14 items in the same order; the first nine
    // default to an empty value and the last five to a single space.
    const auto missing = HVMetaEncoder::metadataItems(nlohmann::json::object());
    const std::vector<std::string> expected = {"artist=", "title=", "album=", "composer=", "performer=",
                                               "genre=", "disc=", "track=", "date=", "comment= ",
                                               "copyright= ", "albumartist= ", "album_artist= ", "encodedby= "};
    EXPECT_EQ(missing, expected);

    const auto dic = dicWith("A", "T");
    // Worked counts: giving a picture path adds 4 arguments (43 to 47), and the no-picture form is
    // itself 4 longer than the tags-only form (39 to 43).
    EXPECT_EQ(HVMetaEncoder::albumArtArguments("in", dic, std::string("art"), "out").size(), 47u);
    EXPECT_EQ(HVMetaEncoder::albumArtArguments("in", dic, std::nullopt, "out").size(), 43u);
    EXPECT_EQ(HVMetaEncoder::tagArguments("in", dic, "out").size(), 39u);
}

TEST_F(MetaEncoder, EachShapeRewritesARealFileAndKeepsItsAudio)
{
    const std::string oldArt = vorn::test::makeJpeg(16, 16);
    const std::string newArt = vorn::test::makeJpeg(24, 24);
    const std::string artPath = dir.file("cover.png");
    struct Case {
        const char* name;
        const char* file;
        std::string sourceArt;
        // Chooses the entry point: a picture path, an explicit nullopt that drops any picture, or
        // the tags-only save.
        enum { WithArt, WithoutArt, TagsOnly } shape;
        // The pictures expected in the file after the save, compared byte for byte with what probe
        // reports.
        std::vector<std::string> pictures;
    };
    const std::vector<Case> cases = {
        {"picture replaced", "a.mp3", oldArt, Case::WithArt, {newArt}},
        {"picture dropped", "b.mp3", oldArt, Case::WithoutArt, {}},
        {"aiff with a picture", "c.aiff", "", Case::WithArt, {newArt}},
        {"tags only", "d.flac", "", Case::TagsOnly, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = dir.file(c.file);
        // An empty sourceArt writes the source with no picture, so the aiff case adds a picture to
        // a file that had none.
        me::writeTagged(source, {{"artist", "Old Artist"}, {"title", "Old Title"}, {"genre", "Jazz"}}, c.sourceArt);
        writeFile(artPath, newArt);
        const me::Probe before = me::probe(source);
        ASSERT_TRUE(before.ok);
        const auto dic = dicWith("New Artist", "New Title");
        // Starts from a value no shape returns, so an unhandled shape fails the ASSERT_EQ below.
        int result = -9;
        switch (c.shape) {
        case Case::WithArt: result = encoder.saveMetaInfoWithAlbumArt(source, dic, artPath); break;
        case Case::WithoutArt: result = encoder.saveMetaInfoWithAlbumArt(source, dic, std::nullopt); break;
        case Case::TagsOnly: result = encoder.saveMetaInfo(source, dic); break;
        }
        ASSERT_EQ(result, 0);
        me::Probe after = me::probe(source);
        ASSERT_TRUE(after.ok);
        // The audio description must match exactly, showing that only tags and pictures changed.
        EXPECT_EQ(after.audio, before.audio);
        EXPECT_EQ(after.pictures, c.pictures);
        EXPECT_EQ(after.tags["artist"], "New Artist");
        EXPECT_EQ(after.tags["title"], "New Title");
        EXPECT_EQ(after.tags["album"], "New Album");
        // The genre was given empty: the tag is gone.
        EXPECT_EQ(after.tags.count("genre"), 0u);
        // Removing the picture before the folder scan leaves only what the encoder itself created;
        // the next case writes it again.
        std::filesystem::remove(artPath);
        EXPECT_FALSE(hasTmpFile(dir.path().string()));
    }
}

TEST_F(MetaEncoder, AFailedOrRefusedRunLeavesTheSourceAndNoTemporaryFile)
{
    const std::string good = dir.file("good.mp3");
    me::writeTagged(good, {{"artist", "Old"}});
    const std::string broken = dir.file("broken.mp3");
    // Four thousand filler bytes cannot be parsed as media, so opening the source fails.
    writeFile(broken, std::string(4000, 'x'));
    struct Case {
        const char* name;
        std::string source;
        std::function<int(const std::string&)> run;
    };
    // A 12000-character artist value is expected to be refused before the file is touched.
    const std::string tooLong(12000, 'a');
    const std::vector<Case> cases = {
        {"unreadable source", broken, [&](const std::string& p) { return encoder.saveMetaInfo(p, dicWith("A", "T")); }},
        {"unreadable source with art", broken,
         [&](const std::string& p) { return encoder.saveMetaInfoWithAlbumArt(p, dicWith("A", "T"), std::nullopt); }},
        {"missing picture file", good,
         [&](const std::string& p) { return encoder.saveMetaInfoWithAlbumArt(p, dicWith("A", "T"), dir.file("none.png")); }},
        {"empty picture path", good,
         [&](const std::string& p) { return encoder.saveMetaInfoWithAlbumArt(p, dicWith("A", "T"), std::string()); }},
        {"value too long for an argument", good,
         [&](const std::string& p) { return encoder.saveMetaInfo(p, dicWith(tooLong, "T")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The source bytes are captured first so each case can prove that a failed run never
        // rewrote the file.
        const std::string bytes = readFile(c.source);
        EXPECT_NE(c.run(c.source), 0);
        EXPECT_EQ(readFile(c.source), bytes);
        EXPECT_FALSE(hasTmpFile(dir.path().string()));
    }
}

TEST_F(MetaEncoder, AUsersFileNamedLikeTheTemporaryIsLeftAlone)
{
    const std::string source = dir.file("song.mp3");
    me::writeTagged(source, {{"artist", "Old"}});
    // This name matches the encoder's temporary pattern, so the encoder must pick another
    // temporary name or leave this one alone.
    const std::string own = dir.file("__tmp__song.mp3");
    writeFile(own, "mine");
    ASSERT_EQ(encoder.saveMetaInfo(source, dicWith("New", "T")), 0);
    EXPECT_EQ(readFile(own), "mine");
    EXPECT_EQ(me::probe(source).tags["artist"], "New");
    // Exactly these two names remain: the user's file is untouched and no temporary of the
    // encoder's own survives.
    EXPECT_EQ(me::folderNames(dir.path().string()), (std::vector<std::string>{"__tmp__song.mp3", "song.mp3"}));
}

TEST_F(MetaEncoder, FolderAndExtensionHelpers)
{
    // An absent input yields an empty optional rather than a path.
    EXPECT_FALSE(encoder.changeExtention(std::nullopt, std::string("mp3")));
    EXPECT_EQ(*encoder.changeExtention(dir.file("a.flac"), std::string("mp3")), dir.file("a.mp3"));
    writeFile(dir.file("a.mp3"), "x");
    // When the target name is taken, "(1)" is added before the extension.
    EXPECT_EQ(*encoder.changeExtention(dir.file("a.flac"), std::string("mp3")), dir.file("a(1).mp3"));
    EXPECT_TRUE(encoder.checkOutputFolder(dir.file("x/y")));
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("x/y")));
    // A path that is an existing regular file is refused.
    EXPECT_FALSE(encoder.checkOutputFolder(dir.file("a.mp3")));
}

namespace {

// A save rewrites the container around the same packets; a player must decode exactly the
// samples it decoded before.
TEST_F(MetaEncoder, SavesOfRealFilesKeepTheDecodedSampleCount)
{
    // The real fixtures are optional, so their absence skips the test instead of failing it.
    if (!std::filesystem::exists(vorn::test::realFixture("")))
        GTEST_SKIP() << "the real fixtures are not here";
    for (const char* file : {"multipagecomment.ogg", "silence-44-s.flac"}) {
        SCOPED_TRACE(file);
        const std::string source = dir.file(std::string("copy-") + file);
        writeFile(source, readFile(vorn::test::realFixture(file)));
        // A positive count is required first, otherwise an equal count after the save would prove
        // nothing.
        const long long before = me::decodedSamples(source);
        ASSERT_GT(before, 0);
        ASSERT_EQ(encoder.saveMetaInfo(source, dicWith("New Artist", "New Title")), 0);
        EXPECT_EQ(me::decodedSamples(source), before);
    }
}

} // namespace

namespace {

// A save replaces the real file behind a link and keeps the file's other names and its mode.
TEST_F(MetaEncoder, ASaveThroughALinkKeepsTheLinkAndTheFilesNames)
{
    const std::string real = dir.file("real.mp3");
    me::writeTagged(real, {{"artist", "Old"}});
    // A distinctive mode lets the test see whether the rewritten file kept it.
    ASSERT_EQ(chmod(real.c_str(), 0640), 0);
    const std::string link = dir.file("link.mp3");
    const std::string other = dir.file("other.mp3");
    // The relative target resolves inside the temp folder, next to the link.
    std::filesystem::create_symlink("real.mp3", link);
    std::filesystem::create_hard_link(real, other);
    // Saving through the link must follow it to the real file and leave the link itself as a link.
    ASSERT_EQ(encoder.saveMetaInfo(link, dicWith("New Artist", "New Title")), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    // The hard-linked name shows the new tags, so the content was replaced behind every name of
    // the file, not only the one that was saved.
    EXPECT_EQ(me::probe(other).tags["artist"], "New Artist");
    EXPECT_EQ(std::filesystem::status(real).permissions(), std::filesystem::perms(0640));
    EXPECT_FALSE(hasTmpFile(dir.path().string()));
}

} // namespace
