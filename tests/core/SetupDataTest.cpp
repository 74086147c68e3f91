/*
 * Tests how HVGlobalData saves its setup values as a JSON object in one file under the test home,
 * and how it loads them back into a FreshGlobalData. The SetupData fixture builds on CoreTestHome
 * and uses its temporary dir and captured logLines. Its helpers write raw text to the setup file,
 * parse what is on disk, and count saves by the text each save logs. The tests cover a full round
 * trip, missing keys, unusable files, values of the wrong kind and out-of-range numbers. Each
 * checks both the loaded values and whether loading wrote the file again.
 */
#include "core/HVGlobalData.h"

#include <algorithm>

#include "tests/core/CoreTestHome.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Json.h"

class SetupData : public CoreTestHome {
protected:
    // Every helper and test uses this one path, which sits inside the folder the first test
    // expects getApplicationPath to return.
    std::string setupPath() const { return dir.path().string() + "/data/Vorn Player/VornPlayer_Setup.json"; }
    void writeSetup(const std::string& text) { vorn::test::writeFile(setupPath(), text); }
    // Parses the file as it is on disk now, so a test sees exactly what the last save or its own
    // writeSetup left there.
    nlohmann::json readSetup() const { return *platform::json::readFile(setupPath()); }
    int rewrites() const
    {
        // Counts log lines that start with "{"; rfind("{", 0) can only match at position 0, so it
        // is a prefix test. Any other logged line starting with a brace would also be counted.
        int n = 0;
        for (const auto& l : logLines)
            n += l.rfind("{", 0) == 0; // each save logs the whole text
        return n;
    }
};

// The path is expected to exist as a folder after the call, not only to be named.
TEST_F(SetupData, ApplicationPathIsCreatedUnderXdgDataHome)
{
    EXPECT_EQ(HVGlobalData::getApplicationPath(), dir.path().string() + "/data/Vorn Player");
    EXPECT_TRUE(platform::fs::isFolder(HVGlobalData::getApplicationPath()));
}

// Each of the 32 setters gets a value, covering integers, floats, texts and flags, including
// negatives such as -3 and -2.7f.
TEST_F(SetupData, RoundTripRestoresEveryPersistedValueWithItsKind)
{
    FreshGlobalData a;
    a.setOutDeviceName("USB DAC");
    a.setOutSampleBit(24);
    a.setOutSampleRate(2);
    a.setOutSampleBitSaved(32);
    a.setOutSampleRateSaved(96000);
    a.setVolume(0.3f);
    a.setHvCrossFadeOut(-3);
    a.setIsMute(true);
    a.setIsTopWindow(true);
    a.setIsExitClose(true);
    a.setIsOSEQModeOn(false);
    a.setIsDACModeOn(true);
    a.setIsDSDOffFilter(false);
    a.setIsShuffle(1);
    a.setLevelMeterOption(2);
    a.setIsPlayListOn(false);
    a.setRepeatMode(3);
    a.setIndexPlaying(17);
    a.setLastOpenDir("/music/in");
    a.setConvSampleFormat("MP3(320k)");
    a.setConvSampleBit("24Bit");
    a.setConvSampleRate("96KHz");
    a.setEqSelectedName("R&B");
    a.setSoundEditor("/opt/editor");
    a.setIsScrSaverAlwaysOn(true);
    a.setPlaylistSort(2);
    a.setConvThreads(4);
    a.setDsdPreDB(6);
    a.setBassGain(-2.7f);
    a.setIsBassGainOn(true);
    a.setIsConvSameFolder(true);
    a.setIsDeletePlaylistOpen(true);
    ASSERT_TRUE(HVGlobalData::saveSetupData(a));

    auto stored = readSetup();
    // The file holds 33 keys, one more than the values set above.
    EXPECT_EQ(stored.size(), 33u);
    EXPECT_TRUE(stored["outSampleBit"].is_number_integer());
    EXPECT_TRUE(stored["volume"].is_number_float());
    // isShuffle is set with the int 1 but stored as a JSON boolean; loading turns it back into 1,
    // as checked below.
    EXPECT_TRUE(stored["isShuffle"].is_boolean());
    EXPECT_EQ(stored["playlistSort"], 2);
    EXPECT_EQ(stored["convThreads"], 4);

    FreshGlobalData b;
    // Clearing the log makes rewrites() count only writes done by loading. A file that save itself
    // produced must load without being written again.
    logLines.clear();
    HVGlobalData::loadSetupData(b);
    EXPECT_EQ(rewrites(), 0);
    EXPECT_EQ(b.outDeviceName(), "USB DAC");
    EXPECT_EQ(b.outSampleBit(), 24);
    EXPECT_EQ(b.outSampleRate(), 2);
    EXPECT_EQ(b.outSampleBitSaved(), 32);
    EXPECT_EQ(b.outSampleRateSaved(), 96000);
    EXPECT_EQ(b.volume(), 0.3f); // exact
    EXPECT_EQ(b.hvCrossFadeOut(), -3);
    EXPECT_TRUE(b.isMute());
    EXPECT_TRUE(b.isTopWindow());
    EXPECT_TRUE(b.isExitClose());
    EXPECT_FALSE(b.isOSEQModeOn());
    EXPECT_TRUE(b.isDACModeOn());
    EXPECT_FALSE(b.isDSDOffFilter());
    EXPECT_EQ(b.isShuffle(), 1);
    EXPECT_EQ(b.levelMeterOption(), 2u);
    EXPECT_FALSE(b.isPlayListOn());
    EXPECT_EQ(b.repeatMode(), 3);
    EXPECT_EQ(b.indexPlaying(), 17);
    EXPECT_EQ(b.lastOpenDir(), "/music/in");
    EXPECT_EQ(b.convSampleFormat(), "MP3(320k)");
    EXPECT_EQ(b.convSampleBit(), "24Bit");
    EXPECT_EQ(b.convSampleRate(), "96KHz");
    EXPECT_EQ(b.eqSelectedName(), "R&B");
    EXPECT_EQ(b.soundEditor(), "/opt/editor");
    EXPECT_TRUE(b.isScrSaverAlwaysOn());
    EXPECT_EQ(b.playlistSort(), 2);
    EXPECT_EQ(b.convThreads(), 4);
    EXPECT_EQ(b.dsdPreDB(), 6);
    // The comparison is exact, as for volume: a float widened to double and narrowed back is
    // unchanged, so no tolerance is needed.
    EXPECT_EQ(b.bassGain(), -2.7f);
    EXPECT_TRUE(b.isBassGainOn());
    EXPECT_TRUE(b.isConvSameFolder());
    EXPECT_TRUE(b.isDeletePlaylistOpen());
}

// "{}" parses but holds no keys, so every setting takes its missing value. Several missing values
// differ from a fresh object's own, as the existing comments note.
TEST_F(SetupData, EmptyObjectGivesMissingValuesAndOneFullRewrite)
{
    writeSetup("{}");
    FreshGlobalData g;
    HVGlobalData::loadSetupData(g);
    EXPECT_EQ(g.outDeviceName(), "default");
    EXPECT_EQ(g.outSampleBit(), 0);
    EXPECT_EQ(g.outSampleRate(), 44100); // a rate of 0 would make every output fail
    EXPECT_EQ(g.outSampleBitSaved(), 16);
    EXPECT_EQ(g.outSampleRateSaved(), 44100);
    EXPECT_EQ(g.volume(), 0.0f);
    EXPECT_TRUE(g.isOSEQModeOn());
    EXPECT_TRUE(g.isScrSaverAlwaysOn());
    EXPECT_FALSE(g.isDSDOffFilter()); // a fresh object has YES
    EXPECT_EQ(g.indexPlaying(), 0);   // a fresh object has -1
    EXPECT_EQ(g.dsdPreDB(), 3);
    EXPECT_EQ(g.convThreads(), 0);
    EXPECT_EQ(g.lastOpenDir(), "~/");
    EXPECT_EQ(g.convSampleFormat(), "FLAC(Low Compression)");
    EXPECT_EQ(g.convSampleBit(), "16Bit");
    EXPECT_EQ(g.convSampleRate(), "44.1KHz");
    EXPECT_EQ(g.soundEditor(), "");
    EXPECT_EQ(g.eqSelectedName(), "");

    // Many keys are absent, yet the file is saved only once, so load gathers the gaps and writes
    // the complete object afterwards.
    EXPECT_EQ(rewrites(), 1);
    auto stored = readSetup();
    EXPECT_EQ(stored.size(), 33u);
    EXPECT_EQ(stored["eqSelectedName"], ""); // no hole where the name was missing
    EXPECT_EQ(stored["soundEditor"], "");
}

// A single absent key is enough for a rewrite, even when its missing value is the empty text that
// save would write anyway.
TEST_F(SetupData, MissingSoundEditorAloneRewritesOnce)
{
    FreshGlobalData a;
    HVGlobalData::saveSetupData(a);
    auto stored = readSetup();
    stored.erase("soundEditor");
    // dump() writes compact text; load does not depend on the layout save uses.
    writeSetup(stored.dump());

    FreshGlobalData b;
    logLines.clear();
    HVGlobalData::loadSetupData(b);
    EXPECT_EQ(rewrites(), 1);
    EXPECT_EQ(readSetup()["soundEditor"], "");
}

// The texts cover a parse failure, JSON that is an array, JSON that is a bare string, and an empty
// file. The expected values 0.1f, -1 and an active DSD filter differ from the missing values, so
// they show load left the object untouched.
TEST_F(SetupData, UnusableFilesKeepCreationValuesAndWriteNothing)
{
    for (const char* text : {"not json at all", "[1, 2, 3]", "\"text\"", ""}) {
        writeSetup(text);
        FreshGlobalData g;
        logLines.clear();
        HVGlobalData::loadSetupData(g);
        EXPECT_TRUE(logged("Error setup file loading failed.")) << text;
        EXPECT_EQ(g.volume(), 0.1f) << text;
        EXPECT_EQ(g.indexPlaying(), -1) << text;
        EXPECT_TRUE(g.isDSDOffFilter()) << text;
        EXPECT_EQ(rewrites(), 0) << text;
        // Kept aside byte for byte, so that the next save cannot write over it.
        EXPECT_FALSE(platform::fs::exists(setupPath())) << text;
        // The unusable text is kept in a ".damaged" file beside the setup path, including the
        // empty case.
        EXPECT_EQ(vorn::test::readFile(setupPath() + ".damaged"), text);
        // Removed each round so every text is checked against its own copy.
        platform::fs::removeAll(setupPath() + ".damaged");
    }
    // With no file at all, load logs the same failure but writes no file and keeps no copy.
    platform::fs::removeAll(setupPath());
    FreshGlobalData g;
    logLines.clear();
    HVGlobalData::loadSetupData(g);
    EXPECT_TRUE(logged("Error setup file loading failed."));
    EXPECT_FALSE(platform::fs::exists(setupPath()));
}

// Values whose JSON kind the setting does not take fall back to the missing values seen in the
// "{}" test. Convertible kinds are kept: 0 under a flag reads as false, and 48000.0 as the rate
// 48000.
TEST_F(SetupData, ValuesOfTheWrongKindFallBackToTheirMissingValue)
{
    // The OS EQ setting is stored under the key "isEQModeOn", not under its getter's name.
    writeSetup(R"json({"outDeviceName": 5, "volume": "loud", "isMute": "yes", "indexPlaying": [3],
                  "dsdPreDB": {}, "convSampleFormat": "WAV", "convSampleBit": "16Bit",
                  "convSampleRate": "44.1KHz", "soundEditor": "", "eqSelectedName": 7,
                  "isEQModeOn": 0, "outSampleRate": 48000.0, "version": "9.9(9)"})json");
    FreshGlobalData g;
    // The version is captured before loading to show that the "9.9(9)" in the file is ignored.
    const std::string version = g.version();
    HVGlobalData::loadSetupData(g);
    EXPECT_EQ(g.outDeviceName(), "default");
    EXPECT_EQ(g.volume(), 0.0f);
    EXPECT_FALSE(g.isMute());
    EXPECT_EQ(g.indexPlaying(), 0);
    EXPECT_EQ(g.dsdPreDB(), 3);
    EXPECT_EQ(g.eqSelectedName(), "");
    EXPECT_FALSE(g.isOSEQModeOn()); // a number is a flag
    EXPECT_EQ(g.outSampleRate(), 48000);
    EXPECT_EQ(g.convSampleFormat(), "WAV");
    EXPECT_EQ(g.version(), version); // never read back
    EXPECT_TRUE(logged("Setup value of \"volume\" has the wrong kind; its default is used."));
    // Most keys are absent from this file, unlike the "{}" case, yet no rewrite is expected here.
    EXPECT_EQ(rewrites(), 0);
}

// Numbers out of the range their control offers are clamped to it, and the clamp is logged; a
// value a pop-up does not offer (a rate of 3 Hz, 8-bit output) takes its default.
TEST_F(SetupData, OutOfRangeValuesAreClampedToTheirControlsRange)
{
    // Each case holds the file text, the values expected after loading, and the keys whose clamp
    // must be logged. From the cases, dsdPreDB ranges 0..6, crossFade -10..20, repeatMode 0..3,
    // volume 0..1, bassGain -12..12, convThreads 0..5 and playlistSort 0..2. For example, dsdPreDB
    // 40 becomes 6 and -1 becomes 0. A rate of 3 or 44101 and a bit depth of 8 or 12 become their
    // defaults and are logged too. The last case is entirely in range and must log nothing.
    struct Case {
        const char* text;
        std::int64_t dsdPreDB;
        int crossFade, repeatMode;
        float volume, bassGain;
        std::int64_t rate, savedRate, bits, savedBits;
        int threads, sort;
        std::vector<std::string> clamped;
    } cases[] = {
        {R"({"dsdPreDB": 40, "crossFade": -100000, "repeatMode": 9, "volume": 3.5, "bassGain": 1000, "outSampleRate": 0,
             "outSampleRateSaved": -5, "outSampleBit": 8, "outSampleBitSaved": 12, "convThreads": 100,
             "playlistSort": 7})",
         6, -10, 3, 1.0f, 12.0f, 44100, 44100, 0, 16, 5, 2,
         {"dsdPreDB", "crossFade", "repeatMode", "volume", "bassGain", "outSampleRate", "outSampleRateSaved",
          "outSampleBit", "outSampleBitSaved", "convThreads", "playlistSort"}},
        {R"({"dsdPreDB": -1, "crossFade": 99, "repeatMode": -2, "volume": -0.5, "bassGain": -1e30, "outSampleRate": 2,
             "outSampleRateSaved": 96000})",
         0, 20, 0, 0.0f, -12.0f, 2, 96000, 0, 16, 0, 0, {"dsdPreDB", "crossFade", "repeatMode", "volume", "bassGain"}},
        {R"({"outSampleRate": 3, "outSampleRateSaved": 44101, "outSampleBit": 24, "outSampleBitSaved": 32,
             "convThreads": -1, "playlistSort": -3})",
         3, 0, 0, 0.0f, 0.0f, 44100, 44100, 24, 32, 0, 0,
         {"outSampleRate", "outSampleRateSaved", "convThreads", "playlistSort"}},
        {R"({"dsdPreDB": 6, "crossFade": -10, "repeatMode": 3, "volume": 0.25, "bassGain": -2.5, "outSampleRate": 1,
             "outSampleBit": 16, "convThreads": 5, "playlistSort": 2})",
         6, -10, 3, 0.25f, -2.5f, 1, 44100, 16, 16, 5, 2, {}},
    };
    for (const auto& c : cases) {
        // Labels each failure with the case's JSON text.
        SCOPED_TRACE(c.text);
        logLines.clear();
        writeSetup(c.text);
        FreshGlobalData g;
        HVGlobalData::loadSetupData(g);
        EXPECT_EQ(g.dsdPreDB(), c.dsdPreDB);
        EXPECT_EQ(g.hvCrossFadeOut(), c.crossFade);
        EXPECT_EQ(g.repeatMode(), c.repeatMode);
        EXPECT_EQ(g.volume(), c.volume);
        EXPECT_EQ(g.bassGain(), c.bassGain);
        EXPECT_EQ(g.outSampleRate(), c.rate);
        EXPECT_EQ(g.outSampleRateSaved(), c.savedRate);
        EXPECT_EQ(g.outSampleBit(), c.bits);
        EXPECT_EQ(g.outSampleBitSaved(), c.savedBits);
        EXPECT_EQ(g.convThreads(), c.threads);
        EXPECT_EQ(g.playlistSort(), c.sort);
        // Counting every "is out of range" line also catches a clamp logged for a key the case
        // does not list.
        int clampLines = 0;
        for (const auto& l : logLines)
            clampLines += l.find("is out of range") != std::string::npos;
        EXPECT_EQ(clampLines, static_cast<int>(c.clamped.size()));
        // Each listed key needs its own line that starts with its quoted name and mentions the
        // range.
        for (const auto& key : c.clamped)
            EXPECT_TRUE(std::any_of(logLines.begin(), logLines.end(), [&](const std::string& l) {
                return l.rfind("Setup value of \"" + key + "\"", 0) == 0 && l.find("is out of range") != std::string::npos;
            })) << key;
    }
}
