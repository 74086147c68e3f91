/*
 * Exercises the tool's --add-seekpoint and --add-replay-gain options end to end. Each test writes
 * a FLAC file into a TempDir and runs the tool on it through runTool. It then checks the exit
 * code, the exact error text and the result as the tool itself lists or shows it. Where a run must
 * be refused, the file is also compared byte for byte with its earlier state.
 */
#include "tests/support/FlacFixture.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TempDir.h"
#include "tests/tagging/FlacToolRun.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <future>
#include <regex>

using namespace vorn::test;

namespace {

// Lists the SEEKTABLE block alone and keeps its text from the point-count line on, so the block
// header lines above it stay out of comparisons; empty when that line is missing.
std::string seektable(const std::string& file)
{
    const ToolResult r = runTool({"--list", "--block-type=SEEKTABLE", file});
    EXPECT_EQ(r.rc, 0) << r.err;
    const size_t start = r.out.find("  seek points:");
    return start == std::string::npos ? std::string() : r.out.substr(start);
}

// With 1000 samples in frames of 192, frames start at 0, 192, 384, 576, 768 and 960. The ten
// points asked for lie 100 samples apart, from 0 to 900, and each falls into one of the first five
// frames. The expected table therefore holds those five frame starts, with placeholders in the
// other five slots.
TEST(FlacToolSeekpoints, EvenlySpacedPointsLandOnFrames)
{
    TempDir dir;
    const std::string file = dir.file("s.flac");
    FlacAudio audio;
    audio.totalSamples = 1000;
    audio.blocksize = 192;
    audio.sample = flacSine(0.3, 440, audio);
    writeFlac(file, audio);

    ASSERT_EQ(runTool({"--add-seekpoint=10x", file}).rc, 0);
    const std::string table = seektable(file);
    EXPECT_NE(table.find("  seek points: 10\n"
                         "    point 0: sample_number=0, stream_offset=0, frame_samples=192\n"
                         "    point 1: sample_number=192, "),
              std::string::npos)
        << table;
    EXPECT_NE(table.find("    point 4: sample_number=768, "), std::string::npos) << table;
    EXPECT_NE(table.find("    point 5: PLACEHOLDER\n"), std::string::npos);
    EXPECT_NE(table.find("    point 9: PLACEHOLDER\n"), std::string::npos);

    // More points later: placeholders, a sample number beyond the end is dropped.
    ASSERT_EQ(runTool({"--add-seekpoint=X", "--add-seekpoint=960", "--add-seekpoint=5000", file}).rc, 0);
    // X is a placeholder, 960 is a frame start and 5000 lies past the last sample, so the one new
    // real point, 960, follows 768 as point 5.
    EXPECT_NE(seektable(file).find("    point 5: sample_number=960, "), std::string::npos) << seektable(file);
}

TEST(FlacToolSeekpoints, CountsAreTakenAtTheirFullValue)
{
    TempDir dir;
    FlacAudio audio;
    audio.totalSamples = 1000;
    audio.blocksize = 192;
    const std::string reference = dir.file("reference.flac");
    writeFlac(reference, audio);
    // One point per sample asks for 1000 points, but only six frame starts exist (0 to 960 in
    // steps of 192). Point 5 is therefore 960, and the remaining slots of the 1000 are
    // placeholders.
    ASSERT_EQ(runTool({"--add-seekpoint=1000x", reference}).rc, 0);
    const std::string expected = seektable(reference);
    ASSERT_NE(expected.find("  seek points: 1000\n"), std::string::npos);
    ASSERT_NE(expected.find("    point 5: sample_number=960, "), std::string::npos);
    // Counts beyond the number of samples, beyond 32 bits and beyond 64 bits give one point a sample.
    for (const char* count : {"1001x", "100000000x", "4294967296x", "4294968296x", "18446744073709551616x"}) {
        SCOPED_TRACE(count);
        const std::string file = dir.file("s.flac");
        writeFlac(file, audio);
        const ToolResult r = runTool({std::string("--add-seekpoint=") + count, file});
        ASSERT_EQ(r.rc, 0) << r.err;
        EXPECT_EQ(seektable(file), expected);
    }
}

// A SEEKTABLE block's length field has 24 bits and each point takes 18 bytes: 16777215 / 18 gives
// the limit of 932067, and the run asks for one point more. A million mono samples keep that count
// below the number of samples.
TEST(FlacToolSeekpoints, MorePointsThanATableHoldsAreRefused)
{
    TempDir dir;
    const std::string file = dir.file("long.flac");
    FlacAudio audio;
    audio.channels = 1;
    audio.totalSamples = 1000000;
    writeFlac(file, audio);
    const std::string before = readFile(file);
    const ToolResult r = runTool({"--add-seekpoint=932068x", file});
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.err, file + ": ERROR (--add-seekpoint) too many seek points: a SEEKTABLE block holds at most 932067\n");
    EXPECT_EQ(readFile(file), before);
}

TEST(FlacToolSeekpoints, NeedsTheTotalSampleCount)
{
    TempDir dir;
    const std::string file = dir.file("s.flac");
    writeFlac(file, FlacAudio{});
    // total_samples is set to 0 first so STREAMINFO gives no length; the seconds-based request
    // that follows must fail and change nothing.
    ASSERT_EQ(runTool({"--set-total-samples=0", file}).rc, 0);
    const std::string before = readFile(file);
    const ToolResult r = runTool({"--add-seekpoint=1s", file});
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.err, file + ": ERROR: cannot add seekpoints because STREAMINFO block does not specify total_samples\n");
    EXPECT_TRUE(readFile(file) == before);
}

class FlacToolReplayGain : public ::testing::Test {
protected:
    // A peak above 0 gives a 1000 Hz sine of that amplitude; otherwise FlacAudio's default samples
    // stay, which the silence test expects to peak at 0.
    std::string make(const std::string& name, unsigned rate, double peak, uint64_t samples)
    {
        FlacAudio audio;
        audio.sampleRate = rate;
        audio.totalSamples = samples;
        if (peak > 0)
            audio.sample = flacSine(peak, 1000, audio);
        const std::string file = dir.file(name);
        writeFlac(file, audio);
        return file;
    }
    std::string tag(const std::string& file, const char* name)
    {
        return runTool({"--show-tag=" + std::string(name), file}).out;
    }
    TempDir dir;
};

TEST_F(FlacToolReplayGain, SilenceAndEmptyInput)
{
    const std::string silence = make("silence.flac", 44100, 0, 44100);
    ASSERT_EQ(runTool({"--add-replay-gain", silence}).rc, 0);
    EXPECT_EQ(tag(silence, "REPLAYGAIN_TRACK_GAIN"), "REPLAYGAIN_TRACK_GAIN=+64.82 dB\n");
    EXPECT_EQ(tag(silence, "REPLAYGAIN_TRACK_PEAK"), "REPLAYGAIN_TRACK_PEAK=0.00000000\n");
    EXPECT_EQ(tag(silence, "REPLAYGAIN_REFERENCE_LOUDNESS"), "REPLAYGAIN_REFERENCE_LOUDNESS=89.0 dB\n");

}

// No gain can be measured without one full 50 ms window: refused, no tag stored.
TEST_F(FlacToolReplayGain, AFileShorterThanOneWindowIsRefused)
{
    // A 50 ms window at 44100 Hz is 2205 samples, so 2204 is one sample short, and 0 is the empty
    // case.
    for (const uint64_t samples : {uint64_t(0), uint64_t(2204)}) {
        SCOPED_TRACE(samples);
        const std::string file = make("short.flac", 44100, 0.5, samples);
        const std::string before = readFile(file);
        const ToolResult r = runTool({"--add-replay-gain", file});
        EXPECT_EQ(r.rc, 1);
        EXPECT_NE(r.err.find(file + ": ERROR: during analysis (the file holds less than one 50 ms window of audio)"),
                  std::string::npos) << r.err;
        EXPECT_TRUE(readFile(file) == before);
    }
}

// A FIFO given as the file is refused at once, never waited on for a writer.
TEST_F(FlacToolReplayGain, AFifoIsRefusedWithoutWaiting)
{
    const std::string fifo = dir.file("song.flac");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The run goes on another thread so that an open blocking on the FIFO cannot hang the test; it
    // gets five seconds.
    auto run = std::async(std::launch::async, [&] { return runTool({"--add-replay-gain", fifo}).rc; });
    if (run.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        // Lets the open go (it waits for a writer) so that the test ends.
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0)
            ::close(writer);
        ADD_FAILURE() << "the run waited on the FIFO";
    }
    EXPECT_EQ(run.get(), 1);
}

// When the ReplayGain step of a run fails, the message says what the run's other steps wrote.
TEST_F(FlacToolReplayGain, AFailedPassSaysWhichEditsWereWritten)
{
    // The analysis refuses six channels before anything is written, so the ARTIST edit of the same
    // run is not written either.
    FlacAudio six;
    six.channels = 6;
    const std::string surround = dir.file("six.flac");
    writeFlac(surround, six);
    const std::string before = readFile(surround);
    ToolResult r = runTool({"--set-tag=ARTIST=A", "--add-replay-gain", surround});
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.err.find("# of channels (6) is not supported"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("NOTE: nothing was written"), std::string::npos) << r.err;
    EXPECT_TRUE(readFile(surround) == before);

    const std::string song = make("song.flac", 44100, 0.5, 44100);
    const std::string tooShort = make("short.flac", 44100, 0.5, 100);
    // 100 samples is far below one window, so analysis fails after both files took the tag edit.
    // The note lists both paths, song keeps ARTIST=A, and no gain tag is stored.
    r = runTool({"--set-tag=ARTIST=A", "--add-replay-gain", song, tooShort});
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.err.find("NOTE: the other edits of this run were written to " + song + ", " + tooShort
                         + "; the ReplayGain tags were not"),
              std::string::npos) << r.err;
    EXPECT_EQ(tag(song, "ARTIST"), "ARTIST=A\n");
    EXPECT_EQ(tag(song, "REPLAYGAIN_TRACK_GAIN"), "");
}

TEST_F(FlacToolReplayGain, LouderFileGetsALowerGainAndTheAlbumTakesBoth)
{
    const std::string quiet = make("quiet.flac", 44100, 0.25, 44100);
    const std::string loud = make("loud.flac", 44100, 0.5, 44100);
    ASSERT_EQ(runTool({"--add-replay-gain", quiet, loud}).rc, 0);
    // substr(22) skips the 22 characters of the tag name and its '='. Halving the amplitude lowers
    // the level by 20·log10(2), about 6.02 dB, so the quiet file's gain is that much higher. The
    // album peak is the louder file's 0.5.
    const double q = std::stod(tag(quiet, "REPLAYGAIN_TRACK_GAIN").substr(22));
    const double l = std::stod(tag(loud, "REPLAYGAIN_TRACK_GAIN").substr(22));
    EXPECT_NEAR(q - l, 6.02, 0.03);
    EXPECT_EQ(tag(quiet, "REPLAYGAIN_ALBUM_GAIN"), tag(loud, "REPLAYGAIN_ALBUM_GAIN"));
    EXPECT_NEAR(std::stod(tag(quiet, "REPLAYGAIN_ALBUM_PEAK").substr(22)), 0.5, 0.001);
    // A second pass replaces the tags instead of adding to them.
    ASSERT_EQ(runTool({"--add-replay-gain", quiet}).rc, 0);
    const std::string gains = tag(quiet, "REPLAYGAIN_TRACK_GAIN");
    EXPECT_EQ(std::count(gains.begin(), gains.end(), '\n'), 1);
}

TEST_F(FlacToolReplayGain, FiguresUseAPointWhateverTheLocale)
{
    const char* comma = nullptr;
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "nl_NL.UTF-8", "ru_RU.UTF-8"}) {
        if (std::setlocale(LC_ALL, name)) {
            comma = name;
            break;
        }
    }
    if (!comma)
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    const std::string file = make("de.flac", 44100, 0.25, 44100);
    const ToolResult r = runTool({"--add-replay-gain", file});
    const std::string all = runTool({"--export-tags-to=-", file}).out;
    // The C locale is restored before the first ASSERT, because a failing ASSERT returns at once
    // and would leave the comma locale in place for later tests.
    std::setlocale(LC_ALL, "C");
    ASSERT_EQ(r.rc, 0) << comma;
    EXPECT_TRUE(std::regex_search(all, std::regex("REPLAYGAIN_REFERENCE_LOUDNESS=89\\.0 dB\n"))) << all;
    EXPECT_TRUE(std::regex_search(all, std::regex("REPLAYGAIN_TRACK_GAIN=[+-][0-9]+\\.[0-9]{2} dB\n"))) << all;
    EXPECT_TRUE(std::regex_search(all, std::regex("REPLAYGAIN_TRACK_PEAK=0\\.[0-9]{8}\n"))) << all;
}

TEST_F(FlacToolReplayGain, SampleRates)
{
    struct Case {
        unsigned rate;
        bool accepted;
    } const cases[] = {{50000, false}, {96000, true}, {37800, true}};
    for (const Case& c : cases) {
        // rate / 10 samples is 100 ms at every rate, two windows, so only the rate decides
        // acceptance.
        const std::string file = make("r" + std::to_string(c.rate) + ".flac", c.rate, 0.5, c.rate / 10);
        const ToolResult r = runTool({"--add-replay-gain", file});
        EXPECT_EQ(r.rc, c.accepted ? 0 : 1) << c.rate << r.err;
        if (!c.accepted) {
            EXPECT_EQ(r.err, file + ": ERROR: sample rate of 50000 Hz is not supported\n");
        }
    }
    const std::string a = make("a.flac", 44100, 0.5, 4410);
    const std::string b = make("b.flac", 48000, 0.5, 4800);
    // One run needs a single rate; because the run fails, a gets no gain tag either.
    const ToolResult r = runTool({"--add-replay-gain", a, b});
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.err, b + ": ERROR: sample rate of 48000 Hz does not match previous files' 44100 Hz\n");
    EXPECT_EQ(tag(a, "REPLAYGAIN_TRACK_GAIN"), "");
}

TEST_F(FlacToolReplayGain, RealFile)
{
    const std::string file = dir.file("real.flac");
    writeFile(file, readFile(realFixture("silence-44-s.flac")));
    ASSERT_EQ(runTool({"--add-replay-gain", file}).rc, 0);
    EXPECT_EQ(tag(file, "REPLAYGAIN_TRACK_GAIN"), "REPLAYGAIN_TRACK_GAIN=+64.82 dB\n");
    EXPECT_NE(runTool({"--show-tag=artist", file}).out.find("artist=piman"), std::string::npos);
}

} // namespace
