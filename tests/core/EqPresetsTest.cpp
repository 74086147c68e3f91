/*
 * Tests how equaliser presets are listed, applied, edited and stored. loadEQArray fills the global
 * data with 27 built-in presets followed by custom ones read from a JSON file under the test home,
 * and applies the preset whose name is selected. setEQGainWithName copies a listed preset's preamp
 * and band gains into the live values, saveEQGainWithName copies the live values into a named
 * entry, and saveEQArray writes the custom entries back. Every test loads before it selects or
 * saves, and log output is checked through the fixture's captured lines.
 */
#include "core/HVGlobalData.h"

#include "core/EqPresetEntry.h"
#include "tests/core/CoreTestHome.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Json.h"

#include <algorithm>
#include <filesystem>
#include <array>

using Gains = std::array<float, HVGlobalData::kBandCount>;

class EqPresets : public CoreTestHome {
protected:
    std::string presetFile() const { return homePath("Music/Vorn Player/EQ_Data/eqdata.dat"); }
    // Writes raw text, so tests can hand the loader files the program itself would never produce.
    void writePresets(const std::string& text) { vorn::test::writeFile(presetFile(), text); }
    // Returns the name of every entry in list order. An entry lacking the name key shows as "?",
    // so such an entry makes a name comparison fail instead of dropping out of the list.
    static std::vector<std::string> names(const HVGlobalData& g)
    {
        std::vector<std::string> out;
        for (const auto& e : g.eqArray())
            out.push_back(e.value(EqPresetEntry::name, std::string("?")));
        return out;
    }
};

TEST_F(EqPresets, NoFileGivesBuiltInsAndFiveFlatCustomsWithExpansionApplied)
{
    FreshGlobalData g;
    HVGlobalData::loadEQArray(g);
    const auto n = names(g);
    // With no file, the 27 built-ins are followed by five default customs, 32 in all.
    ASSERT_EQ(n.size(), 32u);
    EXPECT_EQ(n[0], "Expansion");
    EXPECT_EQ(n[14], "Flat");
    EXPECT_EQ(n[26], "Vocal Booster");
    EXPECT_EQ(std::vector<std::string>(n.begin() + 27, n.end()),
              (std::vector<std::string>{"Custom 1", "Custom 2", "Custom 3", "Custom 4", "Custom 5"}));
    // maxPrefixEQNum is the count of built-ins, so custom entries start at index 27.
    EXPECT_EQ(g.maxPrefixEQNum(), 27u);
    EXPECT_EQ(g.eqSelectedName(), "Expansion");
    // Loading alone applies the selected preset, here the default Expansion, to the preamp and
    // gains.
    EXPECT_EQ(g.preGain(), 0.9f);
    EXPECT_EQ(g.eqGainValues(), (Gains{5, 5, 5, 7, 6, 5, 5, 4, 0, 5, 5, 5}));
    EXPECT_TRUE(logged("found eqname : Expansion"));
    EXPECT_FALSE(platform::fs::exists(presetFile())); // nothing written
}

TEST_F(EqPresets, BuiltInTableValues)
{
    FreshGlobalData g;
    HVGlobalData::loadEQArray(g);
    struct Case {
        const char* name;
        float preamp;
        Gains gains;
    };
    const Case cases[] = {
        {"Apple Bundle", 0.7f, {16.73f, 16.14f, 14.05f, 6.68f, 6.07f, 9.02f, 5.69f, 7.53f, 4.39f, 7.54f, 13.05f, 15.32f}},
        {"Samsung S10 Bundle", 0.9f, {15, 15, 5, 9, 9, 1, 0, 0.5f, 0, 4.8f, 2, 2}},
        {"LG V50 Bundle", 0.72f, {18.41f, 17.6f, 10.25f, 8.99f, 7.19f, 6.01f, 5.33f, 2.45f, 2.37f, 6.43f, 11.31f, 13.86f}},
        {"Philips Fidelio", 0.72f, {3.65f, 4.17f, 8.8f, 11.39f, 13.67f, 11.01f, 13.33f, 14.45f, 14.37f, 12.43f, 12.31f, 14.86f}},
        {"Bass Reducer", 0.9f, {-15, -15, -10, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"R&B", 0.9f, {4, 10, 8, 2, -5, -3, 3, 3, 4, 5, 5, 5}},
        {"Diver", 0.9f, {15, 10, 10, 2, 4, 2, 0, -5, -7, -8, -10, -10}},
    };
    // Each case selects a built-in by name and expects its preamp and every band gain to reach the
    // live values unchanged.
    for (const auto& c : cases) {
        HVGlobalData::setEQGainWithName(c.name, g);
        EXPECT_EQ(g.eqSelectedName(), c.name);
        EXPECT_EQ(g.preGain(), c.preamp) << c.name;
        EXPECT_EQ(g.eqGainValues(), c.gains) << c.name;
    }
}

TEST_F(EqPresets, UnknownOrMissingNameAppliesFlat)
{
    FreshGlobalData g;
    g.setEqSelectedName(""); // what a settings file without a preset name leaves
    HVGlobalData::loadEQArray(g);
    EXPECT_EQ(g.eqSelectedName(), "Flat");
    // Selecting another preset first shows that the unknown name below really moves the state back
    // to Flat rather than leaving it as loaded.
    HVGlobalData::setEQGainWithName("Rock", g);
    // Clearing the captured log ties the check below to the unknown-name call alone, not to the
    // fallback at load.
    logLines.clear();
    HVGlobalData::setEQGainWithName("No Such Preset", g);
    EXPECT_EQ(g.eqSelectedName(), "Flat");
    EXPECT_EQ(g.preGain(), 0.9f);
    // Flat is a preamp of 0.9 with every gain zero, the value-initialised Gains.
    EXPECT_EQ(g.eqGainValues(), Gains{});
    EXPECT_TRUE(logged("not found eqname default set flat"));
    HVGlobalData::setEQGainWithName("rock", g); // names match case-sensitively
    EXPECT_EQ(g.eqSelectedName(), "Flat");
}

TEST_F(EqPresets, CustomPresetSavedAndReadBackAtNextStart)
{
    {
        FreshGlobalData g;
        HVGlobalData::loadEQArray(g);
        const Gains live{1.5f, -2, 3, 0, 0, 0.1f, 0, 0, 0, 0, 7, -12};
        g.setEqGainValues(live);
        g.setPreGain(0.8f);
        // Copies the live preamp and gains into the existing entry named Custom 2 and makes it the
        // selected preset; only saveEQArray puts it on disk.
        HVGlobalData::saveEQGainWithName("Custom 2", g);
        EXPECT_EQ(g.eqSelectedName(), "Custom 2");
        ASSERT_TRUE(HVGlobalData::saveEQArray(g));
    }
    const std::string text = vorn::test::readFile(presetFile());
    // The owner's alone, as every file the program keeps.
    EXPECT_EQ(std::filesystem::status(presetFile()).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // rfind at position 0 is a starts-with test: the file begins with the CUSTOMEQ key, with no
    // space.
    EXPECT_EQ(text.rfind("{\"CUSTOMEQ\":[", 0), 0u);
    EXPECT_EQ(text.find('\n'), std::string::npos); // one compact line
    auto stored = platform::json::parse(text);
    ASSERT_TRUE(stored);
    // Only the five customs are stored, not the built-ins, and their order is kept, so Custom 2 is
    // at index 1.
    ASSERT_EQ((*stored)["CUSTOMEQ"].size(), 5u);
    EXPECT_EQ((*stored)["CUSTOMEQ"][1][EqPresetEntry::name], "Custom 2");

    // A second fresh object stands for the next start: with Custom 2 selected, loading alone
    // applies the saved values.
    FreshGlobalData next;
    next.setEqSelectedName("Custom 2");
    HVGlobalData::loadEQArray(next);
    EXPECT_EQ(names(next).size(), 32u);
    EXPECT_EQ(next.preGain(), 0.8f);
    EXPECT_EQ(next.eqGainValues(), (Gains{1.5f, -2, 3, 0, 0, 0.1f, 0, 0, 0, 0, 7, -12}));
}

TEST_F(EqPresets, EmptyCustomListMakesNoCustomsAndNoWrite)
{
    writePresets(R"({"CUSTOMEQ": []})");
    FreshGlobalData g;
    HVGlobalData::loadEQArray(g);
    // An empty list is taken as written: no default customs are added, leaving only the 27
    // built-ins.
    EXPECT_EQ(names(g).size(), 27u);
    EXPECT_TRUE(HVGlobalData::saveEQArray(g));
    // The space after the colon differs from the compact form a save writes, so an unchanged file
    // shows nothing was rewritten.
    EXPECT_EQ(vorn::test::readFile(presetFile()), R"({"CUSTOMEQ": []})");
}

TEST_F(EqPresets, ElevenGainsAreListedButApplyFlat)
{
    writePresets(R"({"CUSTOMEQ":[{"EQNAME":"Short","EQPREAMP":0.5,"EQGAINS":[1,1,1,1,1,1,1,1,1,1,1]},)"
                 R"({"EQNAME":"Text gains","EQPREAMP":0.5,"EQGAINS":["1","1","1","1","1","1","1","1","1","1","1","1"]}]})");
    FreshGlobalData g;
    HVGlobalData::loadEQArray(g);
    EXPECT_EQ(names(g).back(), "Text gains");
    // Both entries are listed after the built-ins in file order, 27 + 2 = 29, although one has
    // eleven gains and the other stores its gains as text.
    EXPECT_EQ(names(g).size(), 29u);
    for (const char* name : {"Short", "Text gains"}) {
        // Selecting either falls back to Flat, because its gains are not a full set of numbers.
        HVGlobalData::setEQGainWithName(name, g);
        EXPECT_EQ(g.eqSelectedName(), "Flat") << name;
        EXPECT_EQ(g.preGain(), 0.9f) << name;
        EXPECT_EQ(g.eqGainValues(), Gains{}) << name;
    }
}

// Stored gains beyond the sliders' ranges are clamped when the file is read, with a log line, so
// the filters never see them; gains within range stay as stored.
TEST_F(EqPresets, OutOfRangeStoredGainsAreClampedOnRead)
{
    writePresets(R"({"CUSTOMEQ":[{"EQNAME":"Loud","EQPREAMP":1e30,"EQGAINS":[300,-300,0,1.5,0,0,0,0,0,0,0,20]},)"
                 R"({"EQNAME":"Quiet","EQPREAMP":-3,"EQGAINS":[0,0,0,0,0,0,0,0,0,0,0,0]}]})");
    FreshGlobalData g;
    HVGlobalData::loadEQArray(g);
    HVGlobalData::setEQGainWithName("Loud", g);
    EXPECT_EQ(g.eqSelectedName(), "Loud");
    // The clamping shows the ranges, preamp 0 to 2 and each gain -20 to 20: 1e30 becomes 2.0, 300
    // becomes 20 and -300 becomes -20, while 1.5 and 20 stay.
    EXPECT_EQ(g.preGain(), 2.0f);
    EXPECT_EQ(g.eqGainValues(), (Gains{20, -20, 0, 1.5f, 0, 0, 0, 0, 0, 0, 0, 20}));
    HVGlobalData::setEQGainWithName("Quiet", g);
    EXPECT_EQ(g.preGain(), 0.0f);
    // Only the start and end of the preamp line are matched, leaving free how 1e30 is printed.
    const std::string preamp = "Equaliser preset \"Loud\" value of \"EQPREAMP\" (";
    EXPECT_TRUE(std::any_of(logLines.begin(), logLines.end(), [&](const std::string& l) {
        return l.rfind(preamp, 0) == 0 && l.ends_with(") is out of range; 2.0 is used.");
    }));
    EXPECT_TRUE(logged("Equaliser preset \"Loud\" value of \"EQGAINS\" (300.0) is out of range; 20.0 is used."));
    EXPECT_TRUE(logged("Equaliser preset \"Loud\" value of \"EQGAINS\" (-300.0) is out of range; -20.0 is used."));
    EXPECT_TRUE(logged("Equaliser preset \"Quiet\" value of \"EQPREAMP\" (-3.0) is out of range; 0.0 is used."));
}

// A file that is not a list of custom presets (damaged, or written by something else) gives the
// five flat customs and is kept aside byte for byte, so the next save does not write over it.
TEST_F(EqPresets, BadlyShapedFilesAreKeptAside)
{
    const char* const cases[] = {
        "[1, 2]",                               // not an object
        R"({"CUSTOMEQ": {"EQNAME": "x"}})",     // not an array
        R"({"CUSTOMEQ": "none"})",
        "garbage",
        R"({"other": []})",
        R"({"CUSTOMEQ": [{"EQNAME": "Cut", "EQPREAMP": 0.9, "EQG)",  // cut short
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        // Removing the previous copy makes each case check the file it wrote itself.
        std::filesystem::remove(presetFile() + ".damaged");
        writePresets(text);
        FreshGlobalData g;
        HVGlobalData::loadEQArray(g);
        // The fallback matches having no file at all: 32 entries with Expansion selected.
        EXPECT_EQ(names(g).size(), 32u);
        EXPECT_EQ(g.eqSelectedName(), "Expansion");
        EXPECT_EQ(vorn::test::readFile(presetFile() + ".damaged"), text);
        EXPECT_TRUE(logged("Could not read " + presetFile() + ": kept aside as " + presetFile() + ".damaged"));
        // Saving afterwards writes a new preset file but leaves the kept-aside copy untouched.
        ASSERT_TRUE(HVGlobalData::saveEQArray(g));
        EXPECT_EQ(vorn::test::readFile(presetFile() + ".damaged"), text);
    }
}

// Stored custom entries the player cannot use whole are kept: one with a name is listed (its
// unusable preamp or gains written back as they were), one without a name stays unlisted; the
// next save writes every one of them back.
TEST_F(EqPresets, StoredPresetsWithUnusableValuesAreKeptBySave)
{
    // The four entries 3, "x", null and the one with a numeric EQNAME have no usable name; the
    // other three are listed, although two lack a usable preamp or gains.
    const nlohmann::json stored = nlohmann::json::parse(
        R"({"CUSTOMEQ": [3, "x", null, {"EQNAME": 5, "EQPREAMP": 1}, {"EQNAME": "Bad amp", "EQPREAMP": "loud"},)"
        R"( {"EQNAME": "No amp", "EQGAINS": [0,0,0,0,0,0,0,0,0,0,0,1]},)"
        R"( {"EQNAME": "Good", "EQPREAMP": 0.9, "EQGAINS": [0,0,0,0,0,0,0,0,0,0,0,2]}]})");
    writePresets(stored.dump());
    FreshGlobalData g;
    HVGlobalData::loadEQArray(g);
    const auto n = names(g);
    EXPECT_EQ(std::vector<std::string>(n.begin() + 27, n.end()),
              (std::vector<std::string>{"Bad amp", "No amp", "Good"}));
    EXPECT_TRUE(logged("Kept 4 custom equaliser presets without a name unlisted in " + presetFile()));
    HVGlobalData::setEQGainWithName("Good", g);
    EXPECT_EQ(g.eqGainValues(), (Gains{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2}));
    ASSERT_TRUE(HVGlobalData::saveEQArray(g));
    const auto written = platform::json::parse(vorn::test::readFile(presetFile()));
    ASSERT_TRUE(written);
    const nlohmann::json& custom = stored["CUSTOMEQ"];
    // Written order puts the listed entries first in list order (indices 4, 5, 6), then the
    // unlisted ones in stored order (0 to 3), each unchanged.
    const nlohmann::json expected = {custom[4], custom[5], custom[6], custom[0], custom[1], custom[2], custom[3]};
    EXPECT_EQ((*written)["CUSTOMEQ"], expected);
}

TEST_F(EqPresets, SaveWithUnknownNameChangesNothing)
{
    FreshGlobalData g;
    HVGlobalData::loadEQArray(g);
    const auto before = g.eqArray();
    // An unknown name leaves every entry and the selection as they were.
    HVGlobalData::saveEQGainWithName("Nobody", g);
    EXPECT_EQ(g.eqArray(), before);
    EXPECT_EQ(g.eqSelectedName(), "Expansion");
}

TEST_F(EqPresets, SaveReportsAnUnwritableFolder)
{
    // A plain file where the EQ_Data folder should be makes the folder impossible to create, so
    // the write fails and saveEQArray returns false.
    vorn::test::writeFile(dir.path() / "Music" / "Vorn Player" / "EQ_Data", "a file in the way");
    FreshGlobalData g;
    HVGlobalData::loadEQArray(g);
    EXPECT_FALSE(HVGlobalData::saveEQArray(g));
}
