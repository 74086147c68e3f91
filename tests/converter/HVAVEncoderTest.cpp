/*
 * Drives HVAVEncoder end to end. Each test makes fresh encoders through the fixture, runs driver
 * argument lists or the format, AAC, MP3, rename and split conversions on generated WAV, FLAC, MP3
 * and DSF sources, and checks the return codes. It also checks the output names, the probed codec,
 * rate and length, and that no temporary file remains. SetUp registers a readonly-alert observer
 * and TearDown removes it, so tests can count how many refusals posted an alert. recordProgress
 * keeps the last progress call's values in atomics that tests reset before the run they check. The
 * cancel tests start encodes on threads and cancel them while they run.
 */
#include "Converter/encoder/HVAVEncoder.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationNames.h"
#include "platform/foundation/TextEncoding.h"
#include "tests/converter/EncoderFixture.h"
#include "tests/support/DsdFixtures.h"
#include "tests/support/FlacFixture.h"
#include "tests/support/TagFixtures.h"
#include "tests/support/WavFixture.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

namespace fs = std::filesystem;
using namespace vorn::test;

namespace {

// Builds encoders that share one sleeper, and counts the readonly alerts posted during a test.
// dir, out, temp, globals and the log, probe and temp-file helpers are inherited from
// ConverterTest.
class EncoderTest : public ConverterTest {
protected:
    // One sleeper for every encoder this fixture makes; encoder() hands it to each.
    std::shared_ptr<QuickSleeper> sleeper = std::make_shared<QuickSleeper>();
    // Incremented by the observer. FolderRefusals expects 0 after refusing a path that is a file,
    // and 2 after the two refusals of a read-only folder.
    std::atomic<int> readonlyAlerts{0};
    // Stays 0 until SetUp registers the observer.
    platform::NotificationCenter::ObserverId observer = 0;

    void SetUp() override
    {
        // The base fixture is set up before the observer is added.
        ConverterTest::SetUp();
        observer = platform::NotificationCenter::defaultCenter().addObserver(
            platform::notification::readonlyalert, [this](const platform::Notification&) { ++readonlyAlerts; });
    }
    void TearDown() override
    {
        // The observer's lambda captures this, so it is removed before the base fixture tears
        // down.
        platform::NotificationCenter::defaultCenter().removeObserver(observer);
        ConverterTest::TearDown();
    }

    // Each call makes a new encoder on the fixture's globals, with the shared sleeper and the
    // given work slot. The slot shows in the logged header and in temporary names such as
    // .tmp_3_Song.wav. RunResults shows that slot 7 makes runEncode return -2.
    std::unique_ptr<HVAVEncoder> encoder(int64_t slot = 0)
    {
        auto e = std::make_unique<HVAVEncoder>(globals);
        e->setSleeper(sleeper);
        e->setWorkSlot(slot);
        return e;
    }

    // A FLAC file with tags, written through the driver.
    std::string tagged(const std::string& name, const std::vector<std::string>& tags)
    {
        // The source is a 0.2 s mono 8 kHz WAV. Each "key=value" tag becomes a -metadata pair
        // placed before the output path.
        const std::string wav = dir.file("plain.wav");
        writeWav(wav, 8000, 1, 0.2);
        const std::string path = dir.file(name);
        std::vector<std::string> args = {"halvoran", "-y", "-i", wav};
        for (const auto& t : tags) {
            args.push_back("-metadata");
            args.push_back(t);
        }
        args.push_back(path);
        // EXPECT_EQ reports a failed run but still returns the path, so the test goes on and fails
        // on the missing file.
        EXPECT_EQ(encoder()->runEncode(args, nullptr), 0);
        return path;
    }
};

// Globals because the progress callback is a plain function with no context. Tests reset
// progressCalls before the run they check.
std::atomic<int> progressCalls{0};
std::atomic<int32_t> lastIndex{0}, lastDuration{0};
std::atomic<uint32_t> lastPosition{0};
// Dereferences all three pointers, so every caller must pass non-null ones. Only the last call's
// values are kept.
void recordProgress(int32_t* index, int32_t* duration, uint32_t* position)
{
    ++progressCalls;
    lastIndex = *index;
    lastDuration = *duration;
    lastPosition = *position;
}

// MP3 parts are skipped when the linked FFmpeg has no libmp3lame encoder.
bool hasEncoder(const char* name) { return avcodec_find_encoder_by_name(name) != nullptr; }

} // namespace

TEST_F(EncoderTest, RunResults)
{
    const std::string wav = dir.file("a.wav");
    writeWav(wav, 8000, 1, 0.2);

    // Slot 7 is refused with -2. The header line is still logged with the slot, encode index 1 and
    // filename type 0, but no output is written.
    auto bad = encoder(7);
    EXPECT_EQ(bad->runEncode({"halvoran", "-y", "-i", wav, dir.file("x.wav")}, nullptr), -2);
    EXPECT_TRUE(logged("==== idex_work=7, encodeIndex=1, filenameType=0"));
    EXPECT_FALSE(fs::exists(dir.file("x.wav")));

    // A failed driver run is reported, not passed as success.
    EXPECT_NE(encoder()->runEncode({"halvoran", "-y", "-i", dir.file("missing.wav"), dir.file("y.wav")}, nullptr), 0);
    // An argument list of 101 entries is also refused, with a nonzero result.
    EXPECT_NE(encoder()->runEncode(std::vector<std::string>(101, "halvoran"), nullptr), 0);

    // The encode index set here is the index the progress callback receives, as lastIndex shows.
    auto good = encoder(2);
    good->setEncodeIndex(6);
    progressCalls = 0;
    EXPECT_EQ(good->runEncode({"halvoran", "-y", "-i", wav, dir.file("z.wav")}, recordProgress), 0);
    EXPECT_GE(progressCalls.load(), 1);
    EXPECT_EQ(lastIndex.load(), 6);
    EXPECT_TRUE(fs::exists(dir.file("z.wav")));

    // The log is cleared first, so a missing "idex_work" line shows the cancelled run never
    // reached the point where a run logs its header.
    logLines.clear();
    // cancelEncode before a run makes that run return -1 without writing a file.
    good->cancelEncode();
    EXPECT_EQ(good->runEncode({"halvoran", "-y", "-i", wav, dir.file("w.wav")}, nullptr), -1);
    EXPECT_FALSE(logged("idex_work"));
    EXPECT_FALSE(fs::exists(dir.file("w.wav")));
    // An idle instance's stop request does not reach the next object's run.
    EXPECT_EQ(encoder(2)->runEncode({"halvoran", "-y", "-i", wav, dir.file("v.wav")}, nullptr), 0);
}

TEST_F(EncoderTest, CancelStopsRunsOnEveryInstance)
{
    const std::string wav = dir.file("long.wav");
    writeWav(wav, 8000, 1, 20.0);
    auto first = encoder(0);
    auto second = encoder(3);
    // 99 marks a run that has not returned yet.
    std::atomic<int32_t> results[2] = {{99}, {99}};
    const auto start = std::chrono::steady_clock::now();
    std::thread a([&] { results[0] = first->runEncode({"halvoran", "-y", "-re", "-i", wav, "-codec:a", "flac", dir.file("a.flac")}, nullptr); });
    std::thread b([&] { results[1] = second->runEncode({"halvoran", "-y", "-re", "-i", wav, "-codec:a", "flac", dir.file("b.flac")}, nullptr); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Only the second encoder is cancelled, 100 ms in. Both runs must still return within 5 s, and
    // each FLAC must hold under 10 s of the 20 s source.
    second->cancelEncode();
    a.join();
    b.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // The first run returned although it was never cancelled itself.
    EXPECT_NE(results[0].load(), 99);
    EXPECT_LT(probe(dir.file("a.flac")).seconds, 10.0);
    EXPECT_LT(probe(dir.file("b.flac")).seconds, 10.0);
    // Only the cancelled object refuses later runs.
    EXPECT_EQ(first->runEncode({"halvoran", "-y", "-i", wav, "-t", "0.1", dir.file("c.wav")}, nullptr), 0);
    EXPECT_EQ(second->runEncode({"halvoran", "-y", "-i", wav, dir.file("d.wav")}, nullptr), -1);
}

TEST_F(EncoderTest, ConvertsEveryFormat)
{
    struct Case {
        const char* format;
        const char* bit;
        const char* rate;
        const char* extension;
        const char* codec;
        int sampleRate;
    };
    // Each row gives a format label, a bit label and a rate label, then the extension, codec and
    // sample rate the probe must report. A 24-bit WAV is written as pcm_s32le. The "other" rate
    // label gives 44100 Hz, which is also the source's rate here.
    const Case cases[] = {
        {"FLAC0", "16Bit", "44.1KHz", "flac", "flac", 44100},
        {"FLAC4", "24Bit", "96KHz", "flac", "flac", 96000},
        {"FLAC12", "16Bit", "48KHz", "flac", "flac", 48000},
        {"ALAC", "16Bit", "48KHz", "m4a", "alac", 48000},
        {"WV", "16Bit", "44.1KHz", "wv", "wavpack", 44100},
        {"WAV", "24Bit", "192KHz", "wav", "pcm_s32le", 192000},
        {"WAV", "16Bit", "other", "wav", "pcm_s16le", 44100},
    };
    const std::string source = dir.file("Song.wav");
    writeWav(source, 44100, 2, 0.3);
    for (const auto& c : cases) {
        auto e = encoder(1);
        // convertWithFormat picks the output name inside out, and lastOutputPath reports it. Each
        // output is removed after its checks, so later rows do not find their name taken.
        ASSERT_EQ(e->convertWithFormat(c.format, source, c.bit, c.rate, out, recordProgress), 0) << c.format;
        const std::string written = e->lastOutputPath();
        EXPECT_EQ(fs::path(written).extension().string(), std::string(".") + c.extension) << c.format;
        const Probe p = probe(written);
        EXPECT_EQ(p.codec, c.codec) << c.format;
        EXPECT_EQ(p.sampleRate, c.sampleRate) << c.format;
        EXPECT_NEAR(p.seconds, 0.3, 0.05) << c.format;
        fs::remove(written);
    }
    // No temporary file may outlive any of the conversions above.
    EXPECT_TRUE(tempFiles().empty());
    // A format label outside the table returns -1.
    EXPECT_EQ(encoder()->convertWithFormat("OGG", source, "16Bit", "44.1KHz", out, nullptr), -1);
}

TEST_F(EncoderTest, ConvertsMp3AndAac)
{
    const std::string source = dir.file("Song.wav");
    writeWav(source, 44100, 2, 0.5);
    auto aac = encoder();
    ASSERT_EQ(aac->convertAAC(source, "128k", out, nullptr), 0);
    EXPECT_EQ(probe(aac->lastOutputPath()).codec, "aac");
    // The AAC output is 48 kHz even though the source is 44.1 kHz.
    EXPECT_EQ(probe(aac->lastOutputPath()).sampleRate, 48000);
    if (hasEncoder("libmp3lame")) {
        auto mp3 = encoder();
        ASSERT_EQ(mp3->convertMP3(source, "128k", out, nullptr), 0);
        EXPECT_EQ(probe(mp3->lastOutputPath()).codec, "mp3");
    }
    EXPECT_TRUE(tempFiles().empty());
}

TEST_F(EncoderTest, OutputsNeverOverwriteAndNamesFollowTheTags)
{
    // The title holds two lines and the album is empty. Type-1 names drop the slash from the
    // artist and use only the title's second line.
    const std::string source = tagged("Song.flac", {"artist=AC/DC", "title=First\nT.N.T", "album="});
    struct Case {
        int64_t type;
        const char* name;
    };
    // Type 0 names the output by the source's stem and type 1 by artist-title; types 2 and 3 also
    // give the source's stem here. A name that is already taken gets the next "(n)" before the
    // extension, so no run overwrites an earlier output.
    const Case cases[] = {
        {0, "Song.wav"}, {1, "ACDC-T.N.T.wav"}, {2, "Song(1).wav"}, {3, "Song(2).wav"}, {1, "ACDC-T.N.T(1).wav"},
    };
    for (const auto& c : cases) {
        auto e = encoder();
        e->setFilenameType(c.type);
        ASSERT_EQ(e->getMetaInfo(source), 0);
        EXPECT_EQ(e->metaArtist(), "AC/DC");
        EXPECT_EQ(e->metaTitle(), "T.N.T"); // the second line
        ASSERT_EQ(e->convertWithFormat("WAV", source, "16Bit", "44.1KHz", out, nullptr), 0);
        EXPECT_EQ(fs::path(e->lastOutputPath()).filename().string(), c.name);
    }
    auto e = encoder();
    // A missing file returns -1 and leaves the title empty.
    EXPECT_EQ(e->getMetaInfo(dir.file("none.flac")), -1);
    EXPECT_TRUE(e->metaTitle().empty());
}

TEST_F(EncoderTest, LongTagNamesAreShortenedToTheFileSystemLimit)
{
    // The artist is 200 bytes, and the title is 198 bytes of € plus "ab". With "-" and ".wav" the
    // name must fit in 255 bytes, which leaves 50 bytes for the title. Sixteen € take 48 bytes,
    // and a seventeenth would need 51.
    std::string artist, title;
    for (int i = 0; i < 100; ++i)
        artist += "\xc3\xa9"; // é: 200 bytes
    for (int i = 0; i < 66; ++i)
        title += "\xe2\x82\xac"; // €
    title += "ab";              // 200 bytes
    const std::string source = tagged("Song.flac", {"artist=" + artist, "title=" + title});
    std::vector<std::string> names;
    // Two runs with the same tags. The second finds the first name taken, so it must add "(1)" and
    // still fit the limit.
    for (int run = 0; run < 2; ++run) {
        auto e = encoder();
        e->setFilenameType(1);
        ASSERT_EQ(e->getMetaInfo(source), 0);
        ASSERT_EQ(e->metaArtist(), artist);
        ASSERT_EQ(e->convertWithFormat("WAV", source, "16Bit", "44.1KHz", out, nullptr), 0) << run;
        names.push_back(fs::path(e->lastOutputPath()).filename().string());
    }
    for (const auto& name : names) {
        EXPECT_LE(name.size(), 255u) << name;
        EXPECT_TRUE(platform::text::isValidUtf8(name)) << name;
        EXPECT_EQ(name.rfind(artist + "-", 0), 0u) << name;
    }
    // 251 bytes before ".wav" would end inside a €: the cut is at the character before it.
    EXPECT_EQ(names[0], artist + "-" + title.substr(0, 48) + ".wav");
    EXPECT_EQ(names[1].substr(names[1].size() - 7), "(1).wav");
    EXPECT_NE(names[0], names[1]);
}

TEST_F(EncoderTest, Utf8TagsNameTheOutputUnchanged)
{
    // UTF-8 tags pass byte for byte into the title and into the output name.
    const std::string source = tagged("Song.flac", {"artist=Zo\xc3\xa9 C\xc3\xb4t\xc3\xa9", "title=R\xc3\xa9\xc3\xa9mission"});
    auto e = encoder();
    e->setFilenameType(1);
    ASSERT_EQ(e->getMetaInfo(source), 0);
    EXPECT_EQ(e->metaTitle(), "R\xc3\xa9\xc3\xa9mission");
    ASSERT_EQ(e->convertWithFormat("WAV", source, "16Bit", "44.1KHz", out, nullptr), 0);
    EXPECT_EQ(fs::path(e->lastOutputPath()).filename().string(), "Zo\xc3\xa9 C\xc3\xb4t\xc3\xa9-R\xc3\xa9\xc3\xa9mission.wav");
}

TEST_F(EncoderTest, FolderRefusals)
{
    const std::string source = dir.file("Song.wav");
    writeWav(source, 8000, 1, 0.1);
    writeFile(dir.file("afile"), "x");
    // An output path that is a file is refused with -1 by both the format and the MP3 conversion,
    // and neither posts a readonly alert.
    EXPECT_EQ(encoder()->convertWithFormat("WAV", source, "16Bit", "44.1KHz", dir.file("afile"), nullptr), -1);
    EXPECT_EQ(encoder()->convertMP3(source, "128k", dir.file("afile"), nullptr), -1);
    EXPECT_EQ(readonlyAlerts.load(), 0);

    // A missing folder is made with its parents.
    auto e = encoder();
    // The output takes the source's stem inside the newly made folder.
    EXPECT_EQ(e->convertWithFormat("WAV", source, "16Bit", "44.1KHz", dir.file("new/deep"), nullptr), 0);
    EXPECT_TRUE(fs::exists(dir.file("new/deep/Song.wav")));

    // The skip comes after the checks above, so those checks still count when the test runs as
    // root.
    if (::geteuid() == 0)
        GTEST_SKIP() << "write permissions are not enforced for root";
    fs::create_directories(dir.file("ro"));
    // Read and execute only: the folder can be listed but not written to.
    fs::permissions(dir.file("ro"), fs::perms::owner_read | fs::perms::owner_exec);
    // Each refusal of the read-only folder posts one readonly alert, so the count reaches 2 below.
    EXPECT_EQ(encoder()->convertWithFormat("WAV", source, "16Bit", "44.1KHz", dir.file("ro"), nullptr), -1);
    EXPECT_EQ(encoder()->convertRename(source, dir.file("ro"), recordProgress), -1);
    EXPECT_EQ(readonlyAlerts.load(), 2);
    fs::permissions(dir.file("ro"), fs::perms::owner_all);
}

TEST_F(EncoderTest, FailedConversionLeavesNoOutput)
{
    // One source is not audio at all. The other opens, but its frames do not decode;
    // writeUndecodableFlac returns its path.
    writeFile(dir.file("broken.wav"), "not audio at all");
    const std::string undecodable = writeUndecodableFlac(dir.file("undecodable.flac"));
    struct Case {
        const char* what;
        std::string source;
        std::function<int32_t(HVAVEncoder&, const std::string&)> convert;
    } cases[] = {
        {"FLAC of an unreadable file", dir.file("broken.wav"),
         [&](HVAVEncoder& e, const std::string& src) { return e.convertWithFormat("FLAC4", src, "16Bit", "44.1KHz", out, nullptr); }},
        {"FLAC of undecodable frames", undecodable,
         [&](HVAVEncoder& e, const std::string& src) { return e.convertWithFormat("FLAC4", src, "16Bit", "44.1KHz", out, nullptr); }},
        {"ALAC of undecodable frames", undecodable,
         [&](HVAVEncoder& e, const std::string& src) { return e.convertWithFormat("ALAC", src, "16Bit", "44.1KHz", out, nullptr); }},
        {"WAV of undecodable frames", undecodable,
         [&](HVAVEncoder& e, const std::string& src) { return e.convertWithFormat("WAV", src, "16Bit", "44.1KHz", out, nullptr); }},
        {"AAC of undecodable frames", undecodable,
         [&](HVAVEncoder& e, const std::string& src) { return e.convertAAC(src, "128k", out, nullptr); }},
        {"MP3 of undecodable frames", undecodable,
         [&](HVAVEncoder& e, const std::string& src) { return e.convertMP3(src, "128k", out, nullptr); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto e = encoder();
        // Every failure returns -1, leaves the output folder empty and removes its temporary
        // files.
        EXPECT_EQ(c.convert(*e, c.source), -1);
        EXPECT_TRUE(fs::is_empty(out));
        EXPECT_TRUE(tempFiles().empty());
    }
}

TEST_F(EncoderTest, RenameCopiesUnderTheTagName)
{
    const std::string source = tagged("Song.flac", {"artist=Artist", "title=Title"});
    auto e = encoder();
    e->setFilenameType(1);
    e->setEncodeIndex(4);
    e->getMetaInfo(source);
    progressCalls = 0;
    // Rename copies the source's bytes unchanged under the tag name with the source's extension.
    // Progress is called twice, and its last call reports 100 for both duration and position, with
    // encode index 4.
    ASSERT_EQ(e->convertRename(source, out, recordProgress), 0);
    EXPECT_EQ(e->lastOutputPath(), out + "/Artist-Title.flac");
    EXPECT_EQ(readFile(e->lastOutputPath()), readFile(source));
    EXPECT_EQ(progressCalls.load(), 2);
    EXPECT_EQ(lastDuration.load(), 100);
    EXPECT_EQ(lastPosition.load(), 100u);
    EXPECT_EQ(lastIndex.load(), 4);

    // Without tags, beside the source, and without an extension.
    writeFile(dir.file("noext"), "data");
    auto plain = encoder();
    plain->setFilenameType(1);
    // An empty folder puts the copy beside the source. With no tags and no extension, the name is
    // the stem followed by a bare dot.
    ASSERT_EQ(plain->convertRename(dir.file("noext"), "", nullptr), 0);
    EXPECT_EQ(plain->lastOutputPath(), dir.file("noext."));
    // A missing source returns -1 and leaves no reserved name behind.
    EXPECT_EQ(encoder()->convertRename(dir.file("gone"), out, nullptr), -1);
    EXPECT_FALSE(fs::exists(out + "/gone."));
}

// Whatever takes the reserved name between the reservation and the copy (the progress call
// comes between them) is left as it is and not followed.
namespace {
// Set by the test and run from renameProgress. It is a global because the callback takes no
// context.
std::function<void()> onRenameProgress;
void renameProgress(int32_t*, int32_t*, uint32_t* position)
{
    // Only the call at position 50 runs the hook, so it runs once per rename.
    if (*position == 50 && onRenameProgress)
        onRenameProgress();
}
} // namespace

TEST_F(EncoderTest, RenameNeverCopiesThroughWhatTookTheReservedName)
{
    const std::string source = tagged("Song.flac", {"artist=Artist", "title=Title"});
    writeFile(dir.file("victim/precious.txt"), "keep me");
    struct Case {
        const char* name;
        std::function<void(const std::string&)> plant;
        std::function<bool(const std::string&)> stillThere;
    };
    // Builds a check that the name is still a symbolic link to target.
    const auto isLinkTo = [](const std::string& target) {
        return [target](const std::string& at) { return fs::is_symlink(at) && fs::read_symlink(at) == target; };
    };
    // Each case removes the reserved file and plants something under its name: a link to an
    // existing file, a link to a name that does not exist, or a hard link to an existing file.
    const std::vector<Case> cases = {
        {"link to a file", [&](const std::string& at) { fs::create_symlink(dir.file("victim/precious.txt"), at); },
         isLinkTo(dir.file("victim/precious.txt"))},
        {"link to a free name", [&](const std::string& at) { fs::create_symlink(dir.file("victim/new.flac"), at); },
         isLinkTo(dir.file("victim/new.flac"))},
        {"hard link to a file", [&](const std::string& at) { fs::create_hard_link(dir.file("victim/precious.txt"), at); },
         [](const std::string& at) { return fs::is_regular_file(at) && readFile(at) == "keep me"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = encoder();
        e->setFilenameType(1);
        e->getMetaInfo(source);
        onRenameProgress = [&] {
            fs::remove(e->lastOutputPath());
            c.plant(e->lastOutputPath());
        };
        // The rename fails with -1 instead of writing through the planted entry. The name it
        // reports is still the reserved one, the existing file keeps its text and the free name
        // stays absent.
        EXPECT_EQ(e->convertRename(source, out, renameProgress), -1);
        // Cleared before the checks, so no later progress call runs a hook whose captures belong
        // to this iteration.
        onRenameProgress = nullptr;
        EXPECT_EQ(e->lastOutputPath(), out + "/Artist-Title.flac");
        EXPECT_TRUE(c.stillThere(e->lastOutputPath()));
        EXPECT_EQ(readFile(dir.file("victim/precious.txt")), "keep me");
        EXPECT_FALSE(fs::exists(dir.file("victim/new.flac")));
        // The planted entry is removed so the next case can reserve the same name.
        fs::remove(e->lastOutputPath());
    }
}

TEST_F(EncoderTest, SplitsCarryTimesAndTags)
{
    const std::string source = dir.file("image.wav");
    writeCounterWav(source, 44100, 2 * 44100);
    const auto cut = [&](const std::string& name, int64_t start, std::optional<int64_t> length, int64_t track) {
        HVAVEncoder::SplitCut c;
        c.source = source;
        c.outPath = out + "/" + name;
        c.startFrames = start;
        c.lengthFrames = length;
        c.album = "Album";
        c.title = "One";
        c.track = track;
        return c;
    };
    auto e = encoder();
    // convertSplit does not create its output folder, so it fails until out exists.
    ASSERT_EQ(e->convertSplit(cut("t1.flac", 37, 75, 3), nullptr), -1) << "the split makes no folder";
    fs::create_directories(out);
    ASSERT_EQ(e->convertSplit(cut("t1.flac", 37, 75, 3), nullptr), 0);
    const Probe p = probe(out + "/t1.flac");
    EXPECT_EQ(p.title, "One");
    EXPECT_EQ(p.album, "Album");
    // The track number is written padded to two digits. No artist was set, so none is written.
    EXPECT_EQ(p.track, "03");
    EXPECT_TRUE(p.artist.empty());

    // Frames become samples exactly: 588 a frame at 44.1 kHz.
    globals.setConvSampleFormat("PCM(wav)");
    globals.setConvSampleBit("16Bit");
    globals.setConvSampleRate("44.1KHz");
    struct Case {
        int64_t start;
        std::optional<int64_t> length;
        uint64_t frames;
    } cases[] = {{37, 75, 44100}, {0, 1, 588}, {149, std::nullopt, 588}};
    for (const auto& c : cases) {
        ASSERT_EQ(e->convertSplitWithFormat(cut("t2.wav", c.start, c.length, 0), nullptr), 0) << c.start;
        const auto span = readWavSpan(out + "/t2.wav");
        ASSERT_TRUE(span) << c.start;
        EXPECT_EQ(span->frames, c.frames) << c.start;
        // counterSample of an index is the value the counter WAV holds there. Matching the first
        // and last samples therefore proves the cut starts and ends on the exact sample.
        EXPECT_EQ(span->first, counterSample(uint64_t(c.start) * 588)) << c.start;
        EXPECT_EQ(span->last, counterSample(uint64_t(c.start) * 588 + c.frames - 1)) << c.start;
        fs::remove(out + "/t2.wav");
    }

    // A label outside the table and a missing source are failures, and leave no file.
    globals.setConvSampleFormat("Vorbis");
    EXPECT_EQ(e->convertSplitWithFormat(cut("t3.ogg", 0, 75, 0), nullptr), -1);
    EXPECT_FALSE(fs::exists(out + "/t3.ogg"));
    globals.setConvSampleFormat("PCM(wav)");
    auto missing = cut("t4.wav", 0, 75, 0);
    missing.source = dir.file("missing.wav");
    // A missing source only has to fail; any nonzero result passes.
    EXPECT_NE(e->convertSplitWithFormat(missing, nullptr), 0);
    EXPECT_FALSE(fs::exists(out + "/t4.wav"));
}

TEST_F(EncoderTest, TemporaryNamesBelongToTheWorkSlot)
{
    auto e = encoder(3);
    // A temporary name is the temp folder, then ".tmp_", the slot, "_" and the output's stem. The
    // extension is .wav, .png or .m4a by kind, whatever the output's own extension.
    EXPECT_EQ(e->getTempWavePath("/Out/Song.mp3"), temp + "/.tmp_3_Song.wav");
    EXPECT_EQ(e->getTempArtPath("/Out/Song.mp3"), temp + "/.tmp_3_Song.png");
    EXPECT_EQ(e->getTempM4AFile("/Out/Song.m4a"), temp + "/.tmp_3_Song.m4a");
}

TEST_F(EncoderTest, RunsOnOneInstanceTakeTurnsAndCancelOnlyTheirOwn)
{
    const std::string wav = dir.file("long.wav");
    writeWav(wav, 8000, 1, 20.0);
    // Three encoders, all on work slot 0.
    auto first = encoder(0);
    auto second = encoder(0);
    auto idle = encoder(0);
    std::atomic<int32_t> results[2] = {{99}, {99}};
    std::thread a([&] { results[0] = first->runEncode({"halvoran", "-y", "-re", "-i", wav, "-codec:a", "flac", dir.file("a.flac")}, nullptr); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Started 100 ms after the first, this run waits and has not returned by the check below.
    std::thread b([&] { results[1] = second->runEncode({"halvoran", "-y", "-i", wav, "-t", "0.1", dir.file("b.wav")}, nullptr); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(results[1].load(), 99);  // waits for the instance
    idle->cancelOwnRun();              // runs nothing: stops nothing
    second->cancelOwnRun();            // not yet on the instance: the first run goes on
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(results[0].load(), 99);
    // Cancelling the first encoder stops its run. The second run was cancelled while it waited, so
    // it then returns -1 without writing b.wav.
    first->cancelOwnRun();
    a.join();
    b.join();
    EXPECT_NE(results[0].load(), 99);
    EXPECT_LT(probe(dir.file("a.flac")).seconds, 10.0);
    EXPECT_EQ(results[1].load(), -1);
    EXPECT_FALSE(fs::exists(dir.file("b.wav")));

    // Two runs started together on one instance both complete.
    auto third = encoder(0);
    auto fourth = encoder(0);
    // Two 2 s encodes started together on slot 0 both return 0, with full-length outputs.
    std::thread c([&] { results[0] = third->runEncode({"halvoran", "-y", "-i", wav, "-t", "2", dir.file("c.wav")}, nullptr); });
    std::thread d([&] { results[1] = fourth->runEncode({"halvoran", "-y", "-i", wav, "-t", "2", dir.file("d.wav")}, nullptr); });
    c.join();
    d.join();
    EXPECT_EQ(results[0].load(), 0);
    EXPECT_EQ(results[1].load(), 0);
    EXPECT_NEAR(probe(dir.file("c.wav")).seconds, 2.0, 0.05);
    EXPECT_NEAR(probe(dir.file("d.wav")).seconds, 2.0, 0.05);
}

// A naming tag is read as its frame declares it: UTF-8 and UTF-16 text as it stands, Latin-1
// bytes and bytes that are not UTF-8 by the player's rule for undeclared text; a value's last
// non-empty line names the output. A WAV output's INFO holds the text the player shows.
TEST_F(EncoderTest, NamesTakeTheTagTextAsItsFrameDeclaresIt)
{
    if (!hasEncoder("libmp3lame"))
        GTEST_SKIP() << "no MP3 encoder in this FFmpeg";
    const std::string canção = "Can\xc3\xa7\xc3\xa3o";
    // Writes an MP3 with an ID3v2 tag of the given version. The tag holds the title frame as given
    // and an artist frame of "Band".
    const auto mp3 = [&](const std::string& name, const std::string& titleFrame, int version) {
        const std::string path = dir.file(name);
        writeMp3WithTag(path, id3v2Tag(id3Frame("TIT2", titleFrame, version) +
                                           id3Frame("TPE1", id3TextContent("Band"), version), version));
        return path;
    };
    // name is the expected stem of both outputs and of the renamed copy. wavTitle is the INFO
    // title the WAV holds: it keeps a title's line breaks, while the name takes the last non-empty
    // line.
    const struct {
        const char* what;
        std::string source, name, wavTitle;
    } cases[] = {
        {"UTF-8 frame", mp3("a.mp3", id3TextContent(canção, 3), 4), "Band-" + canção, canção},
        {"UTF-16 frame", mp3("b.mp3", id3TextContent(canção, 1), 3), "Band-" + canção, canção},
        {"Latin-1 bytes of EUC-KR", mp3("c.mp3", id3TextContent("\xbe\xc8\xb3\xe7"), 3), "Band-안녕", "안녕"},
        {"Latin-1 text", mp3("d.mp3", id3TextContent("Can\xe7\xe3o"), 3), "Band-" + canção, canção},
        {"UTF-8 frame holding Latin-1 bytes", mp3("e.mp3", std::string("\x03" "Caf\xe9\0", 6), 4), "Band-Café", "Café"},
        {"title ending in a carriage return", tagged("crlf.flac", {"artist=Band", "title=Song\r"}), "Band-Song", "Song\r"},
        {"title ending in a line break", tagged("lf.flac", {"artist=Band", "title=First\nSong\r\n"}), "Band-Song",
         "First\nSong\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto e = encoder();
        e->setFilenameType(1);
        ASSERT_EQ(e->getMetaInfo(c.source), 0);
        const std::string folder = out + "/" + c.what;
        // Each case writes into a folder named after it, so names from earlier cases do not
        // collide.
        ASSERT_EQ(e->convertWithFormat("FLAC0", c.source, "16Bit", "44.1KHz", folder, nullptr), 0);
        EXPECT_EQ(fs::path(e->lastOutputPath()).filename().string(), c.name + ".flac");
        ASSERT_EQ(e->convertWithFormat("WAV", c.source, "16Bit", "44.1KHz", folder, nullptr), 0);
        EXPECT_EQ(fs::path(e->lastOutputPath()).filename().string(), c.name + ".wav");
        EXPECT_EQ(probe(e->lastOutputPath()).title, c.wavTitle);
        auto rename = encoder();
        rename->setFilenameType(1);
        ASSERT_EQ(rename->getMetaInfo(c.source), 0);
        // The renamed copy keeps the source's extension, .mp3 or .flac.
        ASSERT_EQ(rename->convertRename(c.source, folder + "/renamed", nullptr), 0);
        EXPECT_EQ(fs::path(rename->lastOutputPath()).filename().string(),
                  c.name + fs::path(c.source).extension().string());
    }
}

// Outputs named after long tags: every format whose job goes through temporary files fits
// those names to the folder's limit too.
TEST_F(EncoderTest, LongNamesConvertInEveryFormat)
{
    // 300 bytes of 't', more than the 255-byte limit on their own.
    const std::string title(300, 't');
    DsdSpec dsd;
    dsd.tag = id3v2Tag(id3Frame("TIT2", id3TextContent(title)) + id3Frame("TPE1", id3TextContent("Band")));
    writeFile(dir.file("Song.dsf"), dsfBytes(dsd));
    struct Case {
        const char* what;
        std::string source;
        std::function<int32_t(HVAVEncoder&, const std::string&)> convert;
    };
    // The AAC case converts the tagged Song.flac written for the ALAC case.
    std::vector<Case> cases = {
        {"ALAC", tagged("Song.flac", {"artist=Band", "title=" + title}),
         [&](HVAVEncoder& e, const std::string& s) { return e.convertWithFormat("ALAC", s, "16Bit", "44.1KHz", out, nullptr); }},
        {"AAC", dir.file("Song.flac"), [&](HVAVEncoder& e, const std::string& s) { return e.convertAAC(s, "128k", out, nullptr); }},
        {"DSD to FLAC", dir.file("Song.dsf"),
         [&](HVAVEncoder& e, const std::string& s) { return e.convertWithFormat("FLAC4", s, "16Bit", "44.1KHz", out, nullptr); }},
        {"DSD to ALAC", dir.file("Song.dsf"),
         [&](HVAVEncoder& e, const std::string& s) { return e.convertWithFormat("ALAC", s, "16Bit", "44.1KHz", out, nullptr); }},
    };
    if (hasEncoder("libmp3lame"))
        cases.push_back({"DSD to MP3", dir.file("Song.dsf"),
                         [&](HVAVEncoder& e, const std::string& s) { return e.convertMP3(s, "128k", out, nullptr); }});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto e = encoder(4);
        e->setFilenameType(1);
        ASSERT_EQ(e->getMetaInfo(c.source), 0);
        ASSERT_EQ(c.convert(*e, c.source), 0);
        const std::string name = fs::path(e->lastOutputPath()).filename().string();
        // Every case names its output "Band-" plus the long title, so the name must be cut to 255
        // bytes. The temporary files it passes through must also be gone afterwards.
        EXPECT_LE(name.size(), 255u);
        EXPECT_EQ(name.rfind("Band-ttt", 0), 0u) << name;
        EXPECT_TRUE(probe(e->lastOutputPath()).opened);
        EXPECT_TRUE(tempFiles().empty());
        fs::remove(e->lastOutputPath());
    }
}

namespace {

// One packet's presentation time and duration, in its stream's time base.
struct PacketTime {
    int64_t pts, duration;
};

// The audio packets of a file: times in its stream's time base.
std::vector<PacketTime> packetTimes(const std::string& path)
{
    std::vector<PacketTime> times;
    AVFormatContext* c = nullptr;
    // Returns an empty list when the file does not open.
    if (avformat_open_input(&c, path.c_str(), nullptr, nullptr) < 0)
        return times;
    // When stream info fails, audio is -1 and the loop reads nothing. Packets of other streams are
    // skipped.
    const int audio = avformat_find_stream_info(c, nullptr) < 0 ? -1 : av_find_best_stream(c, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    AVPacket* packet = av_packet_alloc();
    while (audio >= 0 && av_read_frame(c, packet) >= 0) {
        if (packet->stream_index == audio)
            times.push_back({packet->pts, packet->duration});
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&c);
    return times;
}

} // namespace

// ALAC packets of 4096 samples and AAC packets of 1024 (after the encoder's priming frame), each
// starting where the one before ended; the last one ends with the last sample.
TEST_F(EncoderTest, Mpeg4PacketTimesAreExact)
{
    const std::string source = dir.file("Song.wav");
    writeWav(source, 44100, 2, 3.0);
    struct Case {
        const char* what;
        std::function<int32_t(HVAVEncoder&)> convert;
        // frameSize is the duration of every packet but the last, and firstPts is the first
        // packet's time (-1024 for AAC's priming). end is where the last packet ends: 3 × 44100 =
        // 132300, or 3 × 48000 = 144000, since the AAC output is 48 kHz even from this 44.1 kHz
        // source.
        int64_t frameSize, firstPts, end;
    } cases[] = {
        {"ALAC", [&](HVAVEncoder& e) { return e.convertWithFormat("ALAC", source, "16Bit", "44.1KHz", out, nullptr); },
         4096, 0, 3 * 44100},
        {"ALAC at 48 kHz", [&](HVAVEncoder& e) { return e.convertWithFormat("ALAC", source, "16Bit", "48KHz", out, nullptr); },
         4096, 0, 3 * 48000},
        {"AAC", [&](HVAVEncoder& e) { return e.convertAAC(source, "128k", out, nullptr); }, 1024, -1024, 3 * 48000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto e = encoder();
        ASSERT_EQ(c.convert(*e), 0);
        const std::vector<PacketTime> times = packetTimes(e->lastOutputPath());
        ASSERT_FALSE(times.empty());
        EXPECT_EQ(times.front().pts, c.firstPts);
        for (size_t i = 1; i < times.size(); ++i) {
            // Each packet must start where the one before it ended, with no gap or overlap.
            EXPECT_EQ(times[i].pts, times[i - 1].pts + times[i - 1].duration) << "packet " << i;
            if (i + 1 < times.size()) {
                EXPECT_EQ(times[i].duration, c.frameSize) << "packet " << i;
            }
        }
        // The last packet may be shorter, but it must end exactly on the last sample.
        EXPECT_EQ(times.back().pts + times.back().duration, c.end);
        fs::remove(e->lastOutputPath());
    }
}
