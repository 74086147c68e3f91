/*
 * Table-style tests for the player window's pure rules: now-playing labels derived from tag JSON
 * and a source, the step after a failed open, next and previous row under repeat and shuffle, the
 * cross-fade trigger, SACD cache reuse, level meter scale, volume steps, output device choice and
 * output format texts. Each test calls a free function with plain inputs and checks the returned
 * value or the RowState it changed. No window is built. Rules that draw random numbers take a
 * seeded std::mt19937, so an order can be replayed and compared.
 */
#include "app/HVPlayerWindowRules.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

using namespace hvplayer;

namespace {

// Separator the derived label texts put between fields; every expected string below is built from
// it rather than spelled out.
const std::string kDot = "\xE2\x88\x99";

TEST(NowPlayingLabels, DerivationTable)
{
    struct Case {
        const char* name;
        nlohmann::json meta;
        NowPlayingSource source;
        std::string title, artist, format;
        // Expected values for each field of the result of deriveNowPlaying.
        bool artistTagged, titleTagged;  // the tags named them (a stored row keeps its own otherwise)
    };
    // A plain file, a DSD file, the third of twelve extracted SACD tracks and a CUE sheet;
    // isoCurIndex 2 shows as "[3/12]", so the index is zero-based and displayed plus one.
    NowPlayingSource flac{"/m/Song.flac"};
    NowPlayingSource dsf{"/m/a.dsf"};
    dsf.isDSDFormat = true;
    NowPlayingSource iso{"/tmp/sacd/03.dff"};
    iso.isISODSD = true;
    iso.isoCurIndex = 2;
    iso.isoTrackCount = 12;
    NowPlayingSource cue{"/m/album.cue"};
    cue.isCue = true;
    // Traced cases: with no TITLE the file stem ("Song", "a", "album") is the title; a missing
    // artist shows " "; BITRATE 2304000 shows 2304kbps and 5644800 shows 5644kbps, so the rate is
    // divided by 1000 and truncated; lower-case keys are read too; a DSD source shows "DSD" in
    // place of "1Bit"; a hyphenated title yields an artist, yet artistTagged stays false.
    const Case cases[] = {
        {"hyphenated title", {{"TITLE", "Band  - Tune"}}, flac, "Band  - Tune", "Band", " " + kDot + " 0kbps " + kDot + " FLAC", false, true},
        {"no tags", nlohmann::json(), flac, "Song", " ", " " + kDot + " 0kbps " + kDot + " FLAC", false, false},
        {"full line",
         {{"ARTIST", "A"}, {"ALBUM", "B"}, {"TITLE", "T"}, {"BITRATE", 2304000}, {"SAMPLE_BIT", "24Bit"}, {"SAMPLE_RATE", "96kHz"}},
         flac, "T", "A " + kDot + " B", "24Bit " + kDot + " 96kHz " + kDot + " 2304kbps " + kDot + " FLAC", true, true},
        {"DSD bits", {{"SAMPLE_BIT", "1Bit"}, {"bitrate", 5644800}}, dsf, "a", " ", "DSD " + kDot + " 5644kbps " + kDot + " DSF",
         false, false},
        {"SACD track", {{"title", "Third"}}, iso, "[3/12] Third", "[3/12] Third", " " + kDot + " 0kbps " + kDot + " SACD ISO",
         false, true},
        {"CUE track", {{"ARTIST", "X"}}, cue, "album", "X", " " + kDot + " 0kbps " + kDot + " CUE+CUE", true, false},
    };
    for (const auto& c : cases) {
        // Names the failing case in the gtest output, since all cases share one loop.
        SCOPED_TRACE(c.name);
        const auto l = deriveNowPlaying(c.meta, c.source);
        EXPECT_EQ(l.title, c.title);
        EXPECT_EQ(l.artist, c.artist);
        EXPECT_EQ(l.formatLine, c.format);
        EXPECT_EQ(l.artistTagged, c.artistTagged);
        EXPECT_EQ(l.titleTagged, c.titleTagged);
    }
}

// A failed open steps on only for a row the list reached while the window runs, not for a row to
// be repeated, never past as many failures in a row as the list has rows, and not past a run of
// missing files however long the list.
TEST(FailedOpen, StepsOnUntilEveryRowFailedOrARunOfRowsIsMissing)
{
    // The run limit for missing files, used to probe both sides of the boundary below.
    constexpr std::size_t bound = kMissingRowsInARow;
    struct Case {
        bool rowOfTheList, stopped;
        int repeatMode;
        std::size_t failures, missing, count;
        NextStep step;
    } cases[] = {
        {true, false, 0, 1, 0, 3, NextStep::Step},          {true, false, 2, 2, 2, 3, NextStep::Step},
        {true, false, 3, 1, 1, 2, NextStep::Step},          {true, false, 0, 3, 0, 3, NextStep::Stop},
        {true, false, 1, 1, 0, 3, NextStep::Stop},          {true, true, 0, 1, 0, 3, NextStep::Stop},
        {false, false, 0, 1, 0, 3, NextStep::Stop},         {true, false, 0, 1, 0, 1, NextStep::Stop},
        {true, false, 0, bound - 1, bound - 1, 5000, NextStep::Step},
        {true, false, 0, bound, bound, 5000, NextStep::Stop},
        {true, false, 0, bound + 10, 3, 5000, NextStep::Step},  // files that do not decode are no run
    };
    // On failure the stream prints the flags, repeat mode and failures/missing/count of the case.
    for (const Case& c : cases)
        EXPECT_EQ(afterFailedOpen(c.rowOfTheList, c.stopped, c.repeatMode, c.failures, c.missing, c.count), c.step)
            << c.rowOfTheList << c.stopped << c.repeatMode << " " << c.failures << "/" << c.missing << "/" << c.count;
}

TEST(NowPlayingLabels, ArtworkTipListsEveryTagWithoutTheLastBreakAndGenreIsPerFile)
{
    // The tip lists each tag as a lower-case name, underscores read as spaces, joined by newlines
    // with none after the last.
    const auto l = deriveNowPlaying({{"GENRE", "Jazz"}, {"SAMPLE_RATE", "44.1kHz"}}, {"/a.flac"});
    EXPECT_EQ(l.artworkTip, "genre " + kDot + " Jazz\nsample rate " + kDot + " 44.1kHz");
    EXPECT_EQ(l.genre, "Jazz");
    // genre comes only from a GENRE tag, so a file without one yields an empty genre.
    EXPECT_EQ(deriveNowPlaying({{"TITLE", "x"}}, {"/a.flac"}).genre, "");
    // artistTip joins artist and album with the bare separator, no spaces around it.
    EXPECT_EQ(deriveNowPlaying({{"ARTIST", "A"}, {"ALBUM", "B"}}, {"/a.flac"}).artistTip, "A" + kDot + "B");
}

TEST(PositionText, MinutesAreNotLimitedToTwoDigits)
{
    // 65.9 s truncates to 01:05, and 7201 s shows 120 minutes rather than hours.
    EXPECT_EQ(positionText(65.9, 3600 * 2 + 1), "01:05 / 120:01");
    EXPECT_EQ(positionText(0, 0), "00:00 / 00:00");
}

TEST(NextRow, RepeatModesAtTheEndOfTheList)
{
    std::mt19937 random(1);
    struct Case {
        int mode;
        std::int64_t expected;
        NextRow result;
    };
    for (const Case& c : {Case{0, 0, NextRow::Play}, Case{1, 3, NextRow::Play}, Case{2, 4, NextRow::Play},
                          Case{3, 0, NextRow::ListDone}}) {
        SCOPED_TRACE(c.mode);
        // Row 3 is the last of 4 rows, so every mode is tested at the end of the list.
        RowState rows{3, {}};
        // Expected per mode: 0 wraps to row 0, 1 keeps row 3, 2 moves to 4, and 3 reports ListDone
        // with row 0.
        EXPECT_EQ(nextRow(rows, 4, c.mode, false, random), c.result);
        EXPECT_EQ(rows.playingIndex, c.expected);
    }
}

// Every cycle of three opens plays three different rows, and a new cycle never starts with
// the row just played; the same seed gives the same order.
TEST(NextRow, ShuffleVisitsEveryRowOncePerCycleWithASeededGenerator)
{
    // Replays 30 shuffled opens from one seed and returns the rows in play order, starting with
    // row 0.
    const auto order = [](std::uint32_t seed) {
        std::mt19937 random(seed);
        RowState rows{0, {}};
        insertPlayed(rows, 3);  // row 0 was opened first
        std::vector<std::int64_t> played{0};
        for (int i = 0; i < 30; ++i) {
            const std::int64_t before = rows.playingIndex;
            EXPECT_EQ(nextRow(rows, 3, 0, true, random), NextRow::Play);
            // Shuffle never reopens the row just played while the list has more than one row.
            EXPECT_NE(rows.playingIndex, before) << "open " << i;
            // Records the new row in the history before the next draw, as the window would after a
            // real open.
            insertPlayed(rows, 3);
            played.push_back(rows.playingIndex);
        }
        return played;
    };
    const std::vector<std::int64_t> played = order(42);
    // Each block of three consecutive opens must hold all three rows.
    for (std::size_t cycle = 0; cycle + 3 <= played.size(); cycle += 3)
        EXPECT_EQ(std::set<std::int64_t>(played.begin() + cycle, played.begin() + cycle + 3).size(), 3u)
            << "cycle at " << cycle;
    // Same seed gives the same order; another seed gives a different one.
    EXPECT_EQ(order(42), played);
    EXPECT_NE(order(43), played);
    // Not simply the plain order: some cycle is shuffled.
    std::vector<std::int64_t> plain;
    // The order 0,1,2,0,1,2,… that an unshuffled walk would give.
    for (std::size_t i = 0; i < played.size(); ++i)
        plain.push_back(static_cast<std::int64_t>(i % 3));
    EXPECT_NE(played, plain);

    // One row: it plays again; an empty list leaves the row alone.
    std::mt19937 random(1);
    // With one row the shuffle has nothing else to pick, so row 0 plays again.
    RowState one{0, {0}};
    nextRow(one, 1, 0, true, random);
    EXPECT_EQ(one.playingIndex, 0);
    // An empty list leaves -1 in place instead of choosing a row.
    RowState none{-1, {}};
    nextRow(none, 0, 0, true, random);
    EXPECT_EQ(none.playingIndex, -1);
}

TEST(PrevRow, ShuffleWalksTheHistoryAndPlainStepsWrap)
{
    // Shuffle history ends with the playing row 7; prevRow drops it and plays 1, leaving {4}.
    RowState rows{7, {4, 1, 7}};
    prevRow(rows, 10, true);
    EXPECT_EQ(rows.playingIndex, 1);
    EXPECT_EQ(rows.playedIndexArray, (std::vector<std::int64_t>{4}));
    // insertPlayed appends the row now playing, so the history grows back to {4, 1}.
    insertPlayed(rows, 10);
    EXPECT_EQ(rows.playedIndexArray, (std::vector<std::int64_t>{4, 1}));

    RowState plain{0, {0}};
    // Without shuffle, stepping back from row 0 wraps to count-1, row 4, and the history is
    // cleared.
    prevRow(plain, 5, false);
    EXPECT_EQ(plain.playingIndex, 4);
    EXPECT_TRUE(plain.playedIndexArray.empty());
}

TEST(CrossFade, TriggerTable)
{
    // A 5 s cross-fade on a 180 s track at 176 s: 4 s remain, which triggers, while 175 s (5 s
    // left) does not.
    CrossFadeInput base;
    base.crossFade = 5;
    base.duration = 180;
    base.secs = 176;
    base.playingIndex = 0;
    base.count = 3;
    EXPECT_TRUE(crossFadeDue(base));
    struct Case {
        const char* name;
        std::function<void(CrossFadeInput&)> change;
    };
    // Each case changes one field of the base and must turn the trigger off.
    const Case off[] = {
        {"too early", [](CrossFadeInput& i) { i.secs = 175; }},
        {"short entry", [](CrossFadeInput& i) { i.duration = 8; i.secs = 5; }},
        {"DAC mode", [](CrossFadeInput& i) { i.dacMode = true; }},
        {"CUE track", [](CrossFadeInput& i) { i.isCue = true; }},
        {"audio CD", [](CrossFadeInput& i) { i.isAudioCD = true; }},
        {"setting 1", [](CrossFadeInput& i) { i.crossFade = 1; }},
        {"repeat one", [](CrossFadeInput& i) { i.repeatMode = 1; }},
        {"no repeat", [](CrossFadeInput& i) { i.repeatMode = 2; }},
        {"last row", [](CrossFadeInput& i) { i.playingIndex = 2; }},
    };
    for (const auto& c : off) {
        SCOPED_TRACE(c.name);
        CrossFadeInput in = base;
        c.change(in);
        EXPECT_FALSE(crossFadeDue(in));
    }
}

// Tracks 1 and 2 of a cached extraction plus one unrelated file.
TEST(SacdCache, DecisionTable)
{
    vorn::test::TempDir dir;
    const std::string folder = dir.path().string();
    vorn::test::writeFile(sacdTrackPath(folder, 1), "a");
    vorn::test::writeFile(sacdTrackPath(folder, 2), "b");
    vorn::test::writeFile(dir.file("converter-intermediate.tmp"), "c");
    // Track paths use a two-digit name with a .dff suffix inside the folder.
    EXPECT_EQ(sacdTrackPath(folder, 3), folder + "/03.dff");
    // Reuse needs a digest equal to the stored one and a track file for each of the requested
    // track count.
    EXPECT_TRUE(sacdCacheReusable(std::string("d1"), "d1", 2, folder));
    EXPECT_FALSE(sacdCacheReusable(std::string("d2"), "d1", 2, folder));   // another image
    EXPECT_FALSE(sacdCacheReusable(std::nullopt, "d1", 2, folder));        // no digest
    // Other files do not count as tracks: a folder short of track 3 is extracted again.
    EXPECT_FALSE(sacdCacheReusable(std::string("d1"), "d1", 3, folder));
}

TEST(LevelMeter, ScaleValuesAndToggle)
{
    // Each scale is multiplied by 1.0 and truncated to int, so only the integer part of the result
    // is checked.
    EXPECT_EQ(static_cast<int>(1.0f * levelMeterScale(false, false, false, 1, 1)), 98);
    EXPECT_EQ(static_cast<int>(1.0f * levelMeterScale(false, false, true, 1, 1)), 46);
    EXPECT_EQ(static_cast<int>(1.0f * levelMeterScale(false, true, false, 0.2f, 1)), 12);
    EXPECT_EQ(static_cast<int>(1.0f * levelMeterScale(true, true, true, 1, 1)), 98);
    // Modes cycle 0, 1, 2, then back to 0; any value outside the cycle also restarts at 0.
    EXPECT_EQ(nextLevelMeterMode(0), 1u);
    EXPECT_EQ(nextLevelMeterMode(1), 2u);
    EXPECT_EQ(nextLevelMeterMode(2), 0u);
    EXPECT_EQ(nextLevelMeterMode(5), 0u);
}

TEST(Volume, StepsClampAndLabelsTruncate)
{
    // One step is 0.005 (0.5 becomes 0.505), clamped to the range 0 to 1 at both ends.
    EXPECT_FLOAT_EQ(volumeStep(0.998f, +1), 1.0f);
    EXPECT_FLOAT_EQ(volumeStep(0.003f, -1), 0.0f);
    EXPECT_FLOAT_EQ(volumeStep(0.5f, +1), 0.505f);
    // Labels are the volume times 100 with no fraction.
    EXPECT_EQ(volumeLabel(0.5f), "50");
    EXPECT_EQ(volumeLabel(1.0f), "100");
    EXPECT_EQ(volumeLabel(0.0f), "0");
}

TEST(OutputDevice, LastOfTwoWithOneNameWins)
{
    // Two entries share the name "DAC", with IDs given as strings.
    const std::vector<nlohmann::json> devices = {
        {{"deviceID", "100"}, {"deviceUID", "hw:CARD=A,DEV=0"}, {"deviceName", "DAC"}},
        {{"deviceID", "200"}, {"deviceUID", "hw:CARD=B,DEV=0"}, {"deviceName", "Other"}},
        {{"deviceID", "300"}, {"deviceUID", "hw:CARD=C,DEV=0"}, {"deviceName", "DAC"}},
    };
    const auto c = chooseOutputDevice(devices, "DAC");
    EXPECT_TRUE(c.matched);
    // The later "DAC" wins, and its string ID is returned as an unsigned number.
    EXPECT_EQ(c.deviceID, 300u);
    EXPECT_EQ(c.deviceUID, "hw:CARD=C,DEV=0");
    // An unknown name or an empty list gives no match.
    EXPECT_FALSE(chooseOutputDevice(devices, "Gone").matched);
    EXPECT_FALSE(chooseOutputDevice({}, "DAC").matched);
}

TEST(OutputFormat, BitAndRateTexts)
{
    // With the first flag off and the second on, the bits text is "F32Bit" with preDB 0.2; with
    // the first flag on it is "32Bit" with 1.0; the rate prints as an integer followed by "hz".
    auto dsd = outFormat(false, true, 352800);
    EXPECT_EQ(dsd.bits, "F32Bit");
    EXPECT_EQ(dsd.rate, "352800hz");
    EXPECT_FLOAT_EQ(dsd.preDB, 0.2f);
    auto dac = outFormat(true, true, 352800);
    EXPECT_EQ(dac.bits, "32Bit");
    EXPECT_EQ(dac.rate, "352800hz");
    EXPECT_FLOAT_EQ(dac.preDB, 1.0f);
    EXPECT_EQ(outFormat(false, false, 44100).bits, "32Bit");
}

} // namespace
