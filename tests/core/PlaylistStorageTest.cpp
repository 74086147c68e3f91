#include "core/HVGlobalData.h"

#include "tests/core/CoreTestHome.h"

#include "platform/foundation/Json.h"

class PlaylistStorage : public CoreTestHome {
protected:
    std::string appFile(const std::string& name) const { return dir.path().string() + "/data/Vorn Player/" + name; }
};

TEST_F(PlaylistStorage, SavedPlaylistReadsBackAppendedWithKindsAndUnknownKeys)
{
    FreshGlobalData a;
    nlohmann::json row = {{"id", HVGlobalData::MD5("0+/m/a.flac")}, {"filepath", "/m/a.flac"},
                          {"title", "A"}, {"time", 182.5}, {"track", "01"}, {"custom", {1, 2}}};
    a.playList()->append(row);
    a.playList()->append({{"filepath", "/m/b.dsf"}, {"time", 0}});
    ASSERT_TRUE(HVGlobalData::savePlaylistFile(a));
    EXPECT_TRUE(logged("savePlaylistFile=" + appFile("VornPlayer_Playlist.vnl")));

    FreshGlobalData b;
    b.playList()->append({{"filepath", "/already/here.mp3"}});
    HVGlobalData::readPlaylistFile(b);
    auto rows = b.playList()->snapshot();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]["filepath"], "/already/here.mp3");
    EXPECT_EQ(rows[1], row);
    EXPECT_TRUE(rows[1]["time"].is_number_float());
    EXPECT_TRUE(rows[2]["time"].is_number_integer());
}

TEST_F(PlaylistStorage, BadShapesAreSkippedNotFatal)
{
    HVGlobalData::getApplicationPath();
    const std::pair<std::string, std::size_t> cases[] = {
        {R"({"filepath": "/m/a.flac"})", 0},       // an object where the array belongs
        {"not json", 0},
        {R"([1, "x", null, {"filepath": 7}, {"title": "no path"}, {"filepath": "/m/ok.flac"}])", 1},
    };
    for (const auto& [text, kept] : cases) {
        vorn::test::writeFile(appFile("VornPlayer_Playlist.vnl"), text);
        FreshGlobalData g;
        HVGlobalData::readPlaylistFile(g);
        EXPECT_EQ(g.playList()->size(), kept) << text;
    }
    EXPECT_TRUE(logged("Skipped 5 unusable playlist rows in " + appFile("VornPlayer_Playlist.vnl")));
}

TEST_F(PlaylistStorage, LibraryListReadEmptiesFirstAndReportsRows)
{
    FreshGlobalData g;
    g.itunsePlayList()->append({{"filepath", "/old.mp3"}});
    EXPECT_FALSE(HVGlobalData::readiTunesPlaylistFile(g)); // no file: list kept
    EXPECT_EQ(g.itunsePlayList()->size(), 1u);

    HVGlobalData::getApplicationPath();
    vorn::test::writeFile(appFile("iTunes_Playlist.vnl"), "[]");
    EXPECT_FALSE(HVGlobalData::readiTunesPlaylistFile(g));
    EXPECT_TRUE(g.itunsePlayList()->empty());

    vorn::test::writeFile(appFile("iTunes_Playlist.vnl"), "{}");
    g.itunsePlayList()->append({{"filepath", "/old.mp3"}});
    EXPECT_FALSE(HVGlobalData::readiTunesPlaylistFile(g));
    EXPECT_TRUE(g.itunsePlayList()->empty());

    g.itunsePlayList()->append({{"filepath", "/lib/x.m4a"}, {"track", 3}});
    ASSERT_TRUE(HVGlobalData::saveiTunesPlaylistFile(g));
    FreshGlobalData h;
    h.itunsePlayList()->append({{"filepath", "/old.mp3"}});
    EXPECT_TRUE(HVGlobalData::readiTunesPlaylistFile(h));
    EXPECT_EQ(h.itunsePlayList()->snapshot(), g.itunsePlayList()->snapshot());
}
