/*
 * Checks HVGlobalData, the shared settings and state object. Most tests build a FreshGlobalData so
 * that each one starts from creation values, and only the singleton and system-version checks use
 * theGlobalData(). Across the tests it checks the creation defaults, the temp folders taken from
 * the test home, what restoreDefaultSettings resets and what it keeps, and the list and version
 * helpers. It also checks concurrent reads and writes, and the directory checks.
 */
#include "core/HVGlobalData.h"

#include "tests/core/CoreTestHome.h"

#include "platform/foundation/FileManager.h"

#include <thread>

using GlobalData = CoreTestHome;

TEST_F(GlobalData, SingletonIsOneObject)
{
    // Calls from the main thread and from two more threads must all return the same address.
    EXPECT_EQ(&HVGlobalData::theGlobalData(), &HVGlobalData::theGlobalData());
    HVGlobalData* seen[2] = {};
    std::thread a([&] { seen[0] = &HVGlobalData::theGlobalData(); });
    std::thread b([&] { seen[1] = &HVGlobalData::theGlobalData(); });
    a.join();
    b.join();
    EXPECT_EQ(seen[0], seen[1]);
}

TEST_F(GlobalData, CreationValues)
{
    // Built anew here, so values set by earlier tests on the singleton do not leak in.
    FreshGlobalData g;
    EXPECT_EQ(g.indexPlaying(), -1);
    EXPECT_FLOAT_EQ(g.volume(), 0.1f);
    EXPECT_EQ(g.convThreads(), 4);
    EXPECT_TRUE(g.isDSDOffFilter());
    EXPECT_FALSE(g.isScrSaverAlwaysOn());
    EXPECT_EQ(g.curPlayList(), nullptr);
    EXPECT_EQ(g.eqSelectedName(), "Expansion");
    EXPECT_EQ(g.maxPrefixEQNum(), 0u);
    EXPECT_TRUE(g.eqArray().empty());
    EXPECT_EQ(g.outDeviceName(), "default");
    EXPECT_EQ(g.outSampleRate(), 44100);
    EXPECT_EQ(g.hvBufferSize(), 0xA00000);
    EXPECT_EQ(g.hvOutBufferSize(), 0x6400000);
    EXPECT_FLOAT_EQ(g.preGain(), 1.0f);
    EXPECT_TRUE(g.isOSEQModeOn());
    EXPECT_TRUE(g.isPlayListOn());
    EXPECT_TRUE(g.isMyPlaylist());
    EXPECT_EQ(g.lastOpenDir(), "~/");
    EXPECT_EQ(g.convSampleFormat(), "FLAC(Low Compression)");
    EXPECT_EQ(g.appLanguage(), "en");
    EXPECT_FALSE(g.metaIndexSet());
    EXPECT_EQ(g.albumArt(), nullptr);
    // The version ends in one character in parentheses: for "1.2.3(4)" the size is 8, and '(' sits
    // at 5, which is 8 - 3.
    EXPECT_EQ(g.version().find('('), g.version().size() - 3); // "x.y.z(1)"
    for (int i = 0; i < HVGlobalData::kBandCount; ++i)
        EXPECT_EQ(g.eqGain()[i].load(), 0.0f);
    EXPECT_EQ(g.eqBand()[0], 60.0f);
    EXPECT_EQ(g.eqBand()[11], 16000.0f);
    // The CUE file-type entries are patterns with a "%@" prefix; only the first and last are
    // pinned.
    EXPECT_EQ(g.codecList().size(), 32u);
    EXPECT_EQ(g.cueFileTypeList().front(), "%@flac");
    EXPECT_EQ(g.cueFileTypeList().back(), "%@dsf");
}

TEST_F(GlobalData, TempFoldersComeFromHomeAndOnlyTheConvertOneIsCreated)
{
    FreshGlobalData g;
    // Both temp paths are built under the home's Music folder.
    EXPECT_EQ(g.HV_CONVERT_TEMP_FOLDER(), homePath("Music/Vorn Player/temp"));
    EXPECT_EQ(g.HV_ISO_TEMP_FOLDER_OLD(), homePath("Music/_vornplayer_temp"));
    EXPECT_TRUE(platform::fs::isFolder(g.HV_CONVERT_TEMP_FOLDER()));
    // Only the convert folder is created when the object is built; the old ISO path is only named.
    EXPECT_FALSE(platform::fs::exists(g.HV_ISO_TEMP_FOLDER_OLD()));
}

TEST_F(GlobalData, RestoreDefaultsDiffersFromCreationWhereDocumented)
{
    FreshGlobalData g;
    g.setVolume(0.7f);
    g.setIsMute(true);
    g.setHvCrossFadeOut(5);
    g.setIsPlayListOn(false);
    g.setIndexPlaying(12);
    g.setConvThreads(1);
    g.setEqSelectedName("Rock");
    g.setPreGain(0.5f);
    g.eqGain()[3] = 4.0f;
    g.setSoundEditor("/opt/editor");
    g.setIsDACModeOn(true);
    g.setRepeatMode(2);

    // restoreDefaultSettings differs from creation in screensaver-always-on, which it turns on. It
    // resets the playing index, threads, EQ name, editor, DAC mode and repeat mode. Volume, mute,
    // crossfade, playlist-on, pre-gain and EQ gains keep the values set above.
    HVGlobalData::restoreDefaultSettings(g);
    EXPECT_TRUE(g.isScrSaverAlwaysOn()); // a fresh object has NO
    EXPECT_EQ(g.indexPlaying(), -1);
    EXPECT_EQ(g.convThreads(), 4);
    EXPECT_EQ(g.eqSelectedName(), "Expansion");
    EXPECT_EQ(g.soundEditor(), "");
    EXPECT_FALSE(g.isDACModeOn());
    EXPECT_EQ(g.repeatMode(), 0);
    // kept
    EXPECT_FLOAT_EQ(g.volume(), 0.7f);
    EXPECT_TRUE(g.isMute());
    EXPECT_EQ(g.hvCrossFadeOut(), 5);
    EXPECT_FALSE(g.isPlayListOn());
    EXPECT_FLOAT_EQ(g.preGain(), 0.5f);
    EXPECT_EQ(g.eqGain()[3].load(), 4.0f);
}

TEST_F(GlobalData, AddStringWithListKeepsDistinctNonEmptyValues)
{
    FreshGlobalData g;
    // An exact repeat and an empty string are skipped, but the comparison is case-sensitive, so
    // "rock" is added. A null list is ignored without failing.
    HVGlobalData::addStringWithList(g.genreList(), "Rock");
    HVGlobalData::addStringWithList(g.genreList(), "Rock");
    HVGlobalData::addStringWithList(g.genreList(), "");
    HVGlobalData::addStringWithList(g.genreList(), "rock");
    HVGlobalData::addStringWithList(nullptr, "Jazz");
    EXPECT_EQ(g.genreList()->snapshot(), nlohmann::json::array({"Rock", "rock"}));
}

TEST_F(GlobalData, SystemVersionFromTexts)
{
    // 10.14 and 10.15 give their minor number, while 10.8, any 11, no text and empty text all give
    // 16.
    const std::pair<std::optional<std::string>, std::int64_t> cases[] = {
        {"Version 10.15.7 (Build 19H2)", 15},
        {"Version 10.8.5 (Build 12F45)", 16},
        {"Version 11.2 (Build 20D64)", 16},
        {"Version 10.14 (Build 18A391)", 14},
        {"Version 11", 16},
        {std::nullopt, 16},
        {"", 16},
    };
    for (const auto& [text, minor] : cases)
        EXPECT_EQ(HVGlobalData::systemVersionFromText(text), minor) << text.value_or("(none)");
    // The log is cleared so that the check below can only match the line written by
    // getSystemVersionInt.
    logLines.clear();
    EXPECT_EQ(HVGlobalData::getSystemVersionInt(), 15);
    EXPECT_TRUE(logged("mainor Version=15"));
}

TEST_F(GlobalData, CurPlayListIsTheSameObjectAsTheListItPointsAt)
{
    FreshGlobalData g;
    // curPlayList holds the same list object as playList, so rows appended through one are seen
    // through the other.
    g.setCurPlayList(g.playList());
    g.playList()->append({{"filepath", "/m/a.flac"}});
    EXPECT_EQ(g.curPlayList()->size(), 1u);
    EXPECT_EQ(g.curPlayList(), g.playList());
}

TEST_F(GlobalData, SharedScalarsAndStringsSurviveConcurrentUse)
{
    FreshGlobalData g;
    // The writer flips between two whole titles. A reader must never see a mix of them, and volume
    // never exceeds 0.9 (i % 10 / 10).
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) {
            g.setMusicTitle(i % 2 ? "odd title" : "even");
            g.setVolume(static_cast<float>(i % 10) / 10.0f);
            g.convertList()->append({{"source", std::to_string(i)}});
        }
    });
    for (int i = 0; i < 2000; ++i) {
        auto t = g.musicTitle();
        EXPECT_TRUE(t.empty() || t == "odd title" || t == "even");
        EXPECT_LE(g.volume(), 1.0f);
        // read runs the callback over the rows while the writer appends, so it races with every
        // append.
        g.convertList()->read([](const nlohmann::json& rows) { return rows.size(); });
    }
    writer.join();
    // After the join, none of the 2000 concurrent appends may be lost.
    EXPECT_EQ(g.convertList()->size(), 2000u);
}

TEST_F(GlobalData, DirectoryChecks)
{
    FreshGlobalData g;
    // homePath resolves under dir.path(), so this file is the one homePath("plain.txt") names
    // below.
    vorn::test::writeFile(dir.path() / "plain.txt", "x");
    EXPECT_TRUE(HVGlobalData::checkValidDirectory(dir.path().string()));
    EXPECT_FALSE(HVGlobalData::checkValidDirectory(homePath("plain.txt")));
    EXPECT_FALSE(HVGlobalData::checkValidDirectory(homePath("none")));
    // Every missing level of x/y/z is created.
    EXPECT_TRUE(HVGlobalData::checkValidDirectoryAndMakeDirIfNeed(homePath("x/y/z")));
    EXPECT_TRUE(HVGlobalData::checkValidDirectory(homePath("x/y/z")));
    // An existing plain file is not turned into a folder, so the check fails.
    EXPECT_FALSE(HVGlobalData::checkValidDirectoryAndMakeDirIfNeed(homePath("plain.txt")));
}
