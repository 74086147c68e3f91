#include "core/HVAudioPlayer.h"

#include "core/CueTrackEntry.h"
#include "core/HVGlobalData.h"
#include "platform/foundation/NotificationNames.h"
#include "platform/foundation/TextEncoding.h"
#include "tests/support/AudioProbe.h"
#include "tests/core/PlayerHarness.h"
#include "tests/support/EnginePlayback.h"
#include "tests/support/AvFixture.h"
#include "tests/support/DsdFixtures.h"
#include "tests/support/FlacFixture.h"
#include "tests/support/Fixtures.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/SilentServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/WavFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>

using namespace vorn::test;
namespace note = platform::notification;

namespace {

// The shared state makes its temp folder under $HOME: keep it out of the real home.
const bool kHomeSet = useTemporaryHome();

class PlayerTest : public ::testing::Test {
protected:
    HVGlobalData& g = HVGlobalData::theGlobalData();
    TempDir dir;
    // No device and no pacing unless a test asks otherwise.
    ScopedEnv sinkEnv{"VORN_AUDIO_SINK", "null"};
    ScopedEnv clockEnv{"VORN_AUDIO_CLOCK", "fast"};
    std::shared_ptr<TestSleeper> sleeper = std::make_shared<TestSleeper>();
    std::vector<std::shared_ptr<HVAudioPlayer>> players;

    void SetUp() override
    {
        setPlainPlayback(g);
        g.setPreGain(1.4f);
        g.setEqGainValues({});
        g.setIsNextPlay(false);
    }
    void TearDown() override
    {
        sleeper->setGated(false);
        for (auto& p : players)
            finishPlayer(*p);
    }

    std::shared_ptr<HVAudioPlayer> newPlayer()
    {
        players.push_back(HVAudioPlayer::create(sleeper));
        return players.back();
    }

    // Opens as the window does: the open command, the wait for mLoaded, the tags, the ready mark.
    std::shared_ptr<HVAudioPlayer> open(const std::string& path, long track = 0, double startPos = 0)
    {
        auto p = newPlayer();
        openAsWindow(*p, path, track, startPos);
        return p;
    }

    // Opens with the command thread held at its poll: the thread is left waiting right after
    // the load, its start not yet run. `step` lets one poll end and waits for the next one.
    std::shared_ptr<HVAudioPlayer> openHeld(const std::string& path)
    {
        sleeper->setGated(true);
        heldPolls = sleeper->polls();
        auto p = newPlayer();
        EXPECT_TRUE(sleeper->waitForPolls(++heldPolls));
        p->cmdOpen(path, 0, 0);
        step();
        EXPECT_TRUE(p->mLoaded());
        return p;
    }
    void step()
    {
        sleeper->release();
        EXPECT_TRUE(sleeper->waitForPolls(++heldPolls));
    }
    std::uint64_t heldPolls = 0;

    std::string flac(const std::string& name, const PcmSpec& spec)
    {
        const std::string path = dir.file(name);
        writeFlac(path, spec);
        return path;
    }

    // Plays the file to its end through the WAV sink: the captured PCM and the item's length.
    struct Played {
        std::string pcm;
        double duration = 0;
    };
    Played play(const std::string& path, long track = 0, double start = 0)
    {
        const std::string capture = dir.file("capture-" + std::to_string(players.size()) + ".wav");
        const WavPlayback played = playThroughWavSink(*newPlayer(), path, capture, track, start);
        return {played.wav.size() > 44 ? played.wav.substr(44) : std::string(), played.duration};
    }
    std::string playToEnd(const std::string& path, long track = 0, double start = 0)
    {
        return play(path, track, start).pcm;
    }
};

std::string int16Bytes(const std::vector<int32_t>& samples)
{
    std::string out(samples.size() * 2, '\0');
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto v = static_cast<std::int16_t>(samples[i]);
        std::memcpy(out.data() + 2 * i, &v, 2);
    }
    return out;
}

} // namespace

// A FLAC, a WavPack and a DSF file each play to their end: the capture is exactly what the
// decoder gives, and for the FLAC exactly the source samples.
TEST_F(PlayerTest, FilesPlayToTheirEndWithTheExpectedSamples)
{
    const PcmSpec spec{2, 44100, 16, false, 30000};
    const std::string f = flac("a.flac", spec);
    const std::string wv = dir.file("b.wv");
    writeAvFile(wv, AvSpec{"wv", "wavpack", spec, {}, {}});
    DsdSpec dsd;
    dsd.sine = true;
    dsd.bytesPerChannel = 8 * 4096;
    const std::string dsf = dir.file("c.dsf");
    writeFile(dsf, dsfBytes(dsd));

    const std::string flacOut = playToEnd(f);
    EXPECT_EQ(flacOut, int16Bytes(pcmIntegers(spec)));
    for (const std::string& path : {wv, dsf}) {
        const std::string expected = decodeAll(path);
        ASSERT_GT(expected.size(), 10000u) << path;
        EXPECT_EQ(playToEnd(path), expected) << path;
    }
}

// Equaliser preview: buffers at a tenth of their size, WavPack blocks several times larger
// than a buffer. Nothing is written past a buffer and nothing is lost.
TEST_F(PlayerTest, BlocksLargerThanABufferAreSplit)
{
    g.setIsOSEQModeOn(true);
    g.setIsPreviewPlay(true);
    const std::string wv = dir.file("p.wv");
    writeAvFile(wv, AvSpec{"wv", "wavpack", PcmSpec{2, 44100, 16, false, 100000}, {}, {}});
    const std::string expected = decodeAll(wv);
    ASSERT_GT(expected.size(), 4u * static_cast<std::size_t>(0.2 * g.hvBufferSize()));
    EXPECT_EQ(playToEnd(wv), expected);
}

// End of file: state 8, isNextPlay, and with repeat mode 2 one "stopaudio-notification".
TEST_F(PlayerTest, EndOfFileEndsTheTrackAndStopsWithoutRepeat)
{
    const std::string f = flac("e.flac", PcmSpec{2, 44100, 16, false, 8000});
    for (int mode : {2, 0}) {
        SCOPED_TRACE(mode);
        g.setRepeatMode(mode);
        g.setIsNextPlay(false);
        NotificationCounter n({note::stopaudio});
        auto p = open(f);
        ASSERT_TRUE(waitUntil([&] { return p->mState() == 8; }));
        EXPECT_TRUE(g.isNextPlay());
        EXPECT_EQ(waitUntil([&] { return n.count(note::stopaudio) >= 1; }, mode == 2 ? 5 : 0.1), mode == 2);
        EXPECT_EQ(n.count(note::stopaudio), mode == 2 ? 1 : 0);
        finishPlayer(*p);
    }
}

// A CUE track is played from its index to the end of the file.
TEST_F(PlayerTest, CueTrackPlaysFromItsIndex)
{
    const PcmSpec spec{2, 44100, 16, false, 44100 * 2};
    flac("disc.flac", spec);
    writeFile(dir.file("disc.cue"), "FILE \"disc.flac\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                    "  TRACK 02 AUDIO\n    INDEX 01 00:01:00\n");
    const std::string out = playToEnd(dir.file("disc.cue"), 2);
    EXPECT_EQ(out, decodeAll(dir.file("disc.flac"), 1.0));
    // The index lies inside a FLAC frame: the track starts on its own sample all the same.
    const std::vector<int32_t> source = pcmIntegers(spec);
    EXPECT_TRUE(out == int16Bytes(std::vector<int32_t>(source.begin() + 44100 * 2, source.end())));
}

// Two commands within one poll: only the second runs.
TEST_F(PlayerTest, OnlyTheLastCommandOfAPollRuns)
{
    LogCapture log;
    sleeper->setGated(true);
    auto p = newPlayer();
    ASSERT_TRUE(sleeper->waitForPolls(1));
    p->cmdSeek(5);
    p->cmdPlay();
    sleeper->release();
    ASSERT_TRUE(sleeper->waitForPolls(2));
    EXPECT_TRUE(log.contains("cmdStart->playAudio"));
    EXPECT_FALSE(log.contains("Seek["));
}

// A command given while the player's own start waits (state 3 already) runs after the start:
// the start is not lost and the command acts on the started queue.
TEST_F(PlayerTest, CommandGivenWhileTheStartWaitsRunsAfterIt)
{
    const std::string f = flac("pending.flac", PcmSpec{2, 44100, 16, false, 44100 * 5});
    using Check = std::function<void(const HVAudioPlayer&, const NotificationCounter&)>;
    struct Case {
        const char* name;
        std::function<void(HVAudioPlayer&)> command;
        long state;
        Check check;
    } cases[] = {
        {"pause", [](HVAudioPlayer& p) { p.cmdPause(); }, 4,
         [](const HVAudioPlayer&, const NotificationCounter& n) { EXPECT_EQ(n.count(note::mainpause), 1); }},
        {"stop", [](HVAudioPlayer& p) { p.cmdStop(); }, 2,
         [this](const HVAudioPlayer&, const NotificationCounter&) { EXPECT_FALSE(g.isPlaying()); }},
        {"seek", [](HVAudioPlayer& p) { p.cmdSeek(0.5f); }, 3,
         [](const HVAudioPlayer& p, const NotificationCounter&) { EXPECT_EQ(p.mStartedTime(), 0.5); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NotificationCounter n({note::mainpause});
        auto p = openHeld(f);
        readTagsAndStart(*p);
        EXPECT_EQ(p->mState(), 3);
        c.command(*p);
        step(); // the start
        EXPECT_TRUE(p->mAudioQueue());
        step(); // the command
        EXPECT_EQ(p->mState(), c.state);
        c.check(*p, n);
        sleeper->setGated(false);
        finishPlayer(*p);
    }
}

// Holds the first refill the queue asks for until the test opens it; later ones pass.
class FirstRefillGate {
public:
    std::function<void()> hook()
    {
        return [this] {
            std::unique_lock lock(mutex_);
            if (reached_)
                return;
            reached_ = true;
            changed_.notify_all();
            changed_.wait_for(lock, std::chrono::seconds(10), [&] { return open_; });
        };
    }
    bool waitReached()
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return reached_; });
    }
    void open()
    {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool reached_ = false;
    bool open_ = false;
};

// The track's last buffer has played out when the user pauses, and the refill that finds the
// decoder dry runs just after the pause. The pause holds (state 4, not playing, nothing ends);
// a resume by either command then ends the track.
TEST_F(PlayerTest, PauseAsTheTrackDrainsHolds)
{
    const std::string f = flac("drain.flac", PcmSpec{2, 44100, 16, false, 52 * 4096});
    struct Case {
        const char* name;
        std::function<void(HVAudioPlayer&)> resume;
    } cases[] = {
        {"pause again", [](HVAudioPlayer& p) { p.cmdPause(); }},
        {"play", [](HVAudioPlayer& p) { p.cmdPlay(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g.setIsNextPlay(false);
        FirstRefillGate gate;
        auto p = openHeld(f);
        p->setRefillHook(gate.hook());
        readTagsAndStart(*p);
        // Buffers of the size the load sets at 44.1 kHz (65536 frames) take thirteen 4096-frame
        // blocks each: the four primed buffers hold the whole track, the first refill finds no more.
        step(); // the start primes the four buffers
        EXPECT_EQ(p->mState(), 3);
        ASSERT_TRUE(gate.waitReached());
        p->cmdPause();
        step();
        EXPECT_EQ(p->mState(), 4);
        gate.open();
        EXPECT_FALSE(waitUntil([&] { return p->mState() != 4 || g.isPlaying(); }, 0.5));
        EXPECT_FALSE(g.isNextPlay());
        sleeper->setGated(false);
        c.resume(*p);
        EXPECT_TRUE(waitUntil([&] { return p->mState() == 8; }));
        EXPECT_TRUE(g.isNextPlay());
        finishPlayer(*p);
    }
}

// The window replaces a player while it starts. Whether its tags are then read or never are,
// the removed player keeps no queue, reports no missing file and leaves the shared playing flag
// to the new player.
TEST_F(PlayerTest, PlayerRemovedWhileStartingStaysQuiet)
{
    const std::string f = flac("replaced.flac", PcmSpec{2, 44100, 16, false, 44100});
    for (const bool tagsRead : {true, false}) {
        SCOPED_TRACE(tagsRead);
        NotificationCounter n({note::filenotfound});
        auto p = openHeld(f);
        step(); // the start
        p->stopAudioQueue();
        p->removeAudioQueue();
        g.setIsPlaying(true); // the new player's
        if (tagsRead)
            readTagsAndStart(*p);
        sleeper->setGated(false);
        ASSERT_TRUE(waitUntil([&] { return !p->isCommandThreadRunning(); }));
        EXPECT_EQ(p->mAudioQueue(), nullptr);
        EXPECT_EQ(n.count(note::filenotfound), 0);
        EXPECT_TRUE(g.isPlaying());
    }
}

// A stream whose server accepts and never answers: removing the player (the window opening
// another file) ends its open at once, long before the stream time-out, and posts nothing.
TEST_F(PlayerTest, RemovalEndsAStreamOpenThatGetsNoAnswer)
{
    const SilentServer server;
    const ScopedStreamTimeout longWait(std::chrono::milliseconds(30000));
    NotificationCounter n({note::filenotfound});
    auto p = newPlayer();
    p->cmdOpen(server.url(), 0, 0);
    ASSERT_TRUE(waitUntil([&] { return p->mLoaded(); }));
    ASSERT_TRUE(waitUntil([&] { return server.connected(); }));
    const auto start = std::chrono::steady_clock::now();
    p->removeAudioQueue();
    ASSERT_TRUE(waitUntil([&] { return !p->isCommandThreadRunning(); }, 5));
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 3.0);
    EXPECT_EQ(n.count(note::filenotfound), 0);
}

// A seek while the queue is being made is ignored; one before the queue ever started only logs.
TEST_F(PlayerTest, SeekBeforeTheQueueRuns)
{
    LogCapture log;
    sleeper->setGated(true);
    auto p = newPlayer();
    ASSERT_TRUE(sleeper->waitForPolls(1));
    p->setMState(1);
    p->cmdSeek(3);
    sleeper->release();
    ASSERT_TRUE(sleeper->waitForPolls(2));
    EXPECT_FALSE(log.contains("Seek["));
    p->setMState(2);
    p->cmdSeek(65);
    sleeper->release();
    ASSERT_TRUE(sleeper->waitForPolls(3));
    EXPECT_TRUE(log.contains("Seek[0.000000] : 01:05"));
    EXPECT_FALSE(log.contains("cmdStart->seekAudio"));
}

// Pause twice: the second pause resumes and posts the play notifications. The file is wholly
// queued before the pause (state 7), and after the resume the track still ends (state 8).
TEST_F(PlayerTest, PauseTwiceResumes)
{
    ScopedEnv realTime("VORN_AUDIO_CLOCK", "real");
    const std::string f = flac("short.flac", PcmSpec{2, 44100, 16, false, 44100 / 2});
    NotificationCounter n({note::mainplay, note::artplay, note::mainpause, note::artpause});
    auto p = open(f);
    ASSERT_TRUE(waitUntil([&] { return p->mState() == 7; }));
    p->cmdPause();
    ASSERT_TRUE(waitUntil([&] { return n.count(note::mainpause) == 1; }));
    EXPECT_EQ(p->mState(), 4);
    const auto queue = p->mAudioQueue();
    ASSERT_TRUE(queue);
    EXPECT_TRUE(queue->isLevelMeteringEnabled());
    EXPECT_EQ(queue->volume(), 1.0f);
    double sampleTime = -1;
    EXPECT_EQ(p->getCurrentTime(sampleTime), platform::kAudioOk);
    EXPECT_GE(sampleTime, 0.0);
    EXPECT_EQ(n.count(note::artpause), 1);
    EXPECT_FALSE(g.isPlaying());
    p->cmdPause();
    ASSERT_TRUE(waitUntil([&] { return n.count(note::mainplay) == 1; }));
    EXPECT_EQ(p->mState(), 3);
    EXPECT_EQ(n.count(note::artplay), 1);
    EXPECT_EQ(n.count(note::mainpause), 1);
    EXPECT_TRUE(g.isPlaying());
    EXPECT_TRUE(waitUntil([&] { return p->mState() == 8; }));
}

// A start failure (a file without an audio stream): "filenotfound-notification", the queue
// removed, the thread ended. A file whose tags the window never reads (an alert holds the window)
// starts all the same: the start waits for nothing the window shows.
TEST_F(PlayerTest, StartFailuresEndThePlayerAndTheStartWaitsForNoTagRead)
{
    const std::string png = dir.file("picture.png");
    writeFile(png, makePng(8, 8));
    {
        LogCapture log;
        NotificationCounter n({note::filenotfound});
        auto p = newPlayer();
        p->cmdOpen(png, 0, 0);
        ASSERT_TRUE(waitUntil([&] { return !p->isCommandThreadRunning(); }));
        EXPECT_EQ(n.count(note::filenotfound), 1);
        EXPECT_TRUE(log.contains("Not found aduio stream."));
        EXPECT_TRUE(log.contains("file open error, stop audio queue"));
        EXPECT_EQ(p->mAudioQueue(), nullptr);
    }
    const std::string f = flac("never-read.flac", PcmSpec{2, 44100, 16, false, 4410});
    NotificationCounter n({note::filenotfound});
    auto p = newPlayer();
    p->cmdOpen(f, 0, 0);
    ASSERT_TRUE(waitUntil([&] { return p->mState() == 8; }));
    EXPECT_EQ(n.count(note::filenotfound), 0);
}

// A negative gap of -2: "waitcount-notification", then three one-second pauses before the start.
TEST_F(PlayerTest, NegativeGapWaitsBeforeTheStart)
{
    g.setHvCrossFadeOut(-2);
    NotificationCounter n({note::waitcount});
    const std::string f = flac("gap.flac", PcmSpec{2, 44100, 16, false, 4410});
    auto p = open(f);
    ASSERT_TRUE(waitUntil([&] { return p->mState() == 8; }));
    EXPECT_EQ(n.count(note::waitcount), 1);
    EXPECT_EQ(sleeper->sleepsOf(std::chrono::seconds(1)), 3);
}

// Fifty stop/play cycles leave one queue that is not disposed of.
TEST_F(PlayerTest, StopPlayCyclesKeepOneQueue)
{
    ScopedEnv realTime("VORN_AUDIO_CLOCK", "real");
    const std::string f = flac("cycle.flac", PcmSpec{2, 44100, 16, false, 44100 * 5});
    auto p = open(f);
    std::vector<std::weak_ptr<platform::AudioQueue>> queues;
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(waitUntil([&] { return p->mState() == 3 && p->mAudioQueue(); })) << i;
        queues.push_back(p->mAudioQueue());
        p->cmdStop();
        ASSERT_TRUE(waitUntil([&] { return p->mState() == 2; })) << i;
        p->cmdPlay();
        ASSERT_TRUE(waitUntil([&] { return p->mAudioQueue() != queues.back().lock(); })) << i;
    }
    ASSERT_TRUE(waitUntil([&] { return p->mState() == 3 && p->mAudioQueue(); }));
    queues.push_back(p->mAudioQueue());
    int open = 0;
    for (auto& w : queues) {
        bool running = false;
        if (auto q = w.lock(); q && q->isRunning(running) != platform::kAudioErrDisposed)
            ++open;
    }
    EXPECT_EQ(open, 1);
}

// CUE loading: track 0 keeps the open command's start, track 3 starts at its index, a track
// past the end is refused; a missing WAV is found as FLAC before WavPack, and as DSF alone.
TEST_F(PlayerTest, CueTracksAndTheirAudioFiles)
{
    writeFile(dir.file("three.cue"), "FILE \"album.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                     "  TRACK 02 AUDIO\n    INDEX 01 00:00:30\n  TRACK 03 AUDIO\n    INDEX 01 00:01:00\n");
    flac("album.flac", PcmSpec{2, 44100, 16, false, 44100 * 2});
    writeFile(dir.file("album.wv"), "not used");
    NotificationCounter n({note::fileinvaild});

    struct Case {
        long track;
        float start;
        float expectedStart;
        long expectedIndex;
    } cases[] = {{0, 0.25f, 0.25f, 0}, {3, 0.0f, 1.0f, 2}};
    for (const auto& c : cases) {
        auto p = open(dir.file("three.cue"), c.track, c.start);
        EXPECT_TRUE(p->isCue());
        EXPECT_EQ(p->cueIndex(), c.expectedIndex);
        EXPECT_FLOAT_EQ(p->mStartPos(), c.expectedStart);
        EXPECT_EQ(p->cueFilename(), "album.flac");
        EXPECT_EQ(p->mPlayingFilePath(), dir.file("album.flac"));
        EXPECT_EQ(p->cueTitle(), "[" + std::to_string(c.expectedIndex + 1) + "/3] Unknown");
    }
    EXPECT_EQ(n.count(note::fileinvaild), 0);

    auto past = newPlayer();
    past->cmdOpen(dir.file("three.cue"), 4, 0);
    ASSERT_TRUE(waitUntil([&] { return n.count(note::fileinvaild) == 1; }));
    EXPECT_FALSE(past->isCue());
    EXPECT_EQ(past->cueIndex(), -1);
    EXPECT_FALSE(past->mLoaded());

    writeFile(dir.file("dsd.dsf"), dsfBytes({}));
    EXPECT_EQ(past->findValidCuePath("dsd.wav", dir.path().string()), "dsd.dsf");
    EXPECT_EQ(past->findValidCuePath("none.wav", dir.path().string()), std::nullopt);
    // Names stay inside the sheet's folder.
    EXPECT_EQ(past->findValidCuePath("../" + dir.path().filename().string() + "/album.flac", dir.path().string()), "album.flac");
    EXPECT_EQ(past->mPlayingFilePath(), dir.file("album.flac"));
    EXPECT_EQ(past->findValidCuePath("/etc/passwd", dir.path().string()), std::nullopt);
}

// A sheet's name that differs from the disk, as sheets written on other systems and images
// converted after ripping have it: found without regard to ASCII case, with another extension,
// both at once and in a subfolder; among names that differ only in case the first in name order;
// a name that leaves the folder is taken by its last component inside it.
TEST_F(PlayerTest, CueFileNamesAreFoundAsTheDiskSpellsThem)
{
    for (const char* name : {"image.wav", "cover.FLAC", "TWIN.wav", "twin.wav"})
        writeFile(dir.file(name), "audio");
    std::filesystem::create_directories(dir.file("Sub"));
    writeFile(dir.file("Sub/Disc.wav"), "audio");
    const std::string folder = dir.path().string();
    struct Case {
        std::string name;
        std::optional<std::string> found;
        std::string left;  // the path left in mPlayingFilePath, in the folder
    } cases[] = {
        {"image.wav", "image.wav", "image.wav"},
        {"Image.WAV", "image.wav", "image.wav"},
        {"cover.wav", "cover.FLAC", "cover.FLAC"},
        {"COVER.ape", "cover.FLAC", "cover.FLAC"},
        {"sub/disc.WAV", "Sub/Disc.wav", "Sub/Disc.wav"},
        {"Twin.wav", "TWIN.wav", "TWIN.wav"},
        {"../" + dir.path().filename().string() + "/IMAGE.wav", "image.wav", "image.wav"},
        {"/elsewhere/Image.wav", "image.wav", "image.wav"},
        {"none.wav", std::nullopt, "none.wav"},
        {"../../secret.wav", std::nullopt, "secret.wav"},
        {"Sub\\disc.WAV", "Sub/Disc.wav", "Sub/Disc.wav"},
        {"C:\\Music\\Album\\Image.wav", "image.wav", "image.wav"},
        {"..\\..\\IMAGE.wav", "image.wav", "image.wav"},
        {"l/secret.wav", std::nullopt, "l/secret.wav"},
        {"f.wav", std::nullopt, "f.wav"},
        {"disc/DISC.wav", "disc/Disc.wav", "disc/Disc.wav"},
    };
    // Links another user may plant: out of the folder (a folder and a file), and to a folder in it.
    const vorn::test::TempDir elsewhere;
    writeFile(elsewhere.file("secret.wav"), "the user's own");
    std::filesystem::create_directory_symlink(elsewhere.path(), dir.file("l"));
    std::filesystem::create_symlink(elsewhere.file("secret.wav"), dir.file("f.wav"));
    std::filesystem::create_directory_symlink("Sub", dir.file("disc"));
    auto p = newPlayer();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(p->findValidCuePath(c.name, folder), c.found);
        EXPECT_EQ(p->mPlayingFilePath(), folder + "/" + c.left);
    }
    EXPECT_EQ(p->findValidCuePath("", folder), std::nullopt);

    // Opened as a sheet, such a name plays.
    flac("album.flac", PcmSpec{2, 44100, 16, false, 44100});
    NotificationCounter n({note::fileinvaild});
    for (const char* written : {"ALBUM.FLAC", "Album.wav"}) {
        SCOPED_TRACE(written);
        writeFile(dir.file("case.cue"), std::string("FILE \"") + written + "\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
        auto opened = open(dir.file("case.cue"), 1);
        EXPECT_TRUE(opened->isCue());
        EXPECT_EQ(opened->cueFilename(), "album.flac");
        EXPECT_EQ(opened->mPlayingFilePath(), dir.file("album.flac"));
        EXPECT_TRUE(opened->mLoaded());
    }
    EXPECT_EQ(n.count(note::fileinvaild), 0);
}

// cmdNext within one file sets each track's length; past the last track cueIndex is -1.
TEST_F(PlayerTest, NextCueTrackInTheSameFile)
{
    flac("four.flac", PcmSpec{2, 44100, 16, false, 44100 * 4});
    writeFile(dir.file("four.cue"), "FILE \"four.flac\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                    "  TRACK 02 AUDIO\n    INDEX 01 00:01:00\n  TRACK 03 AUDIO\n    INDEX 01 00:02:00\n"
                                    "  TRACK 04 AUDIO\n    INDEX 01 00:02:37\n");
    NotificationCounter n({note::playnextcue});
    ScopedEnv realTime("VORN_AUDIO_CLOCK", "real");
    auto p = open(dir.file("four.cue"), 1);
    ASSERT_TRUE(waitUntil([&] { return p->mState() == 3 && p->mAudioQueue(); }));
    EXPECT_NEAR(p->mDurationTime(), 1.0, 1e-6);
    const double length = p->getDecoderDuration();
    ASSERT_NEAR(length, 4.0, 0.01);
    const double expected[] = {1.0, 2.0 + 37.0 / 75 - 2.0, length - (2.0 + 37.0 / 75)};
    for (int i = 0; i < 3; ++i) {
        p->cmdNext(true);
        EXPECT_EQ(p->cueIndex(), i + 1);
        EXPECT_NEAR(p->mDurationTime(), expected[i], 1e-4) << i;
        EXPECT_EQ(p->mStartedTime(), 0.0);
    }
    p->cmdNext(true);
    EXPECT_EQ(p->cueIndex(), -1);
    EXPECT_EQ(n.count(note::playnextcue), 0);
}

// CUE layouts over generated WAV files, checked to the sample: each track plays the file in
// force at its INDEX 01 from exactly frames × 588 samples, a pregap at the end of the earlier
// file stays with the track before, and unindented or tab-indented sheets play.
TEST_F(PlayerTest, CueLayoutsPlayEachTrackFromItsFile)
{
    const PcmSpec one{2, 44100, 16, false, 44100};
    const PcmSpec two{2, 44100, 16, false, 30000};
    writeFile(dir.file("1.wav"), wavBytes(one));
    writeFile(dir.file("2.wav"), wavBytes(two));
    const std::string data[] = {wavBytes(one).substr(44), wavBytes(two).substr(44)};
    writeFile(dir.file("pregap-before.cue"),
              "FILE \"1.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
              "  TRACK 02 AUDIO\n    INDEX 00 00:00:50\nFILE \"2.wav\" WAVE\n    INDEX 01 00:00:00\n");
    writeFile(dir.file("pregap-own.cue"),
              "FILE \"1.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
              "FILE \"2.wav\" WAVE\n  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:00:20\n");
    writeFile(dir.file("bare.cue"), "FILE \"1.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
                                    "TRACK 02 AUDIO\n\tINDEX 00 00:00:30\n\tINDEX 01 00:00:37\n");
    // As a Windows ripper writes the names: a path from a drive for the image beside the sheet, a
    // relative one into a folder.
    writeFile(dir.file("CD1/2.wav"), wavBytes(two));
    writeFile(dir.file("windows.cue"), "FILE \"C:\\Music\\Album\\1.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                       "FILE \"CD1\\2.wav\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:20\n");
    struct Case {
        const char* sheet;
        long track;
        int file;              // 0: 1.wav, 1: 2.wav
        std::size_t frames;    // start in CD frames
        double duration;       // the item's length
    } cases[] = {
        {"pregap-before.cue", 1, 0, 0, 1.0},
        {"pregap-before.cue", 2, 1, 0, 30000.0 / 44100},
        {"pregap-own.cue", 1, 0, 0, 1.0},
        {"pregap-own.cue", 2, 1, 20, 30000.0 / 44100 - 20.0 / 75},
        {"bare.cue", 1, 0, 0, 37.0 / 75},
        {"bare.cue", 2, 0, 37, 1.0 - 37.0 / 75},
        {"windows.cue", 1, 0, 0, 1.0},
        {"windows.cue", 2, 1, 20, 30000.0 / 44100 - 20.0 / 75},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.sheet) + " track " + std::to_string(c.track));
        const Played played = play(dir.file(c.sheet), c.track);
        const std::string& expected = data[c.file];
        ASSERT_LE(c.frames * 588 * 4, expected.size());
        EXPECT_EQ(played.pcm.size(), expected.size() - c.frames * 588 * 4);
        EXPECT_TRUE(played.pcm == expected.substr(c.frames * 588 * 4));
        EXPECT_NEAR(played.duration, c.duration, 1e-6);
    }
}

// Sheets as Windows rippers save them in Russian, Chinese and Central European locales, each
// beside its image named in UTF-8 (and one naming in NFC a file the disk holds in NFD, as a
// library copied from another system has it): the names lead to the image and each track plays
// its exact samples; the titles read in the sheet's script.
TEST_F(PlayerTest, CueSheetsInTheirCodePagesPlayTheirImages)
{
    const ScopedEnv locale{"LC_ALL", "C"};
    const PcmSpec spec{2, 44100, 16, false, 44100};
    const std::string data = wavBytes(spec).substr(44);
    const std::string nfcCafe = "Caf\xc3\xa9", nfdCafe = "Cafe\xcc\x81"; // é composed, e + combining acute
    const struct {
        const char* what;
        const char* codePage;  // as iconv names it; "UTF-8" for a sheet in UTF-8
        std::string onDisk, inSheet, performer, title2;
    } cases[] = {
        {"Windows-1251", "CP1251", "Кино - Группа крови.wav", "Кино - Группа крови.wav", "Кино", "Закрой за мной дверь"},
        {"GBK", "GBK", "周杰伦 - 七里香.wav", "周杰伦 - 七里香.wav", "周杰伦", "七里香"},
        {"Big5", "BIG5", "周杰倫 - 七里香.wav", "周杰倫 - 七里香.wav", "周杰倫", "七里香"},
        {"Windows-1250", "CP1250", "Dvořák - Symfonie č. 9.wav", "Dvořák - Symfonie č. 9.wav", "Antonín Dvořák", "Largo"},
        {"UTF-8 in NFC, file in NFD", "UTF-8", nfdCafe + " de Flore.wav", nfcCafe + " de Flore.wav", "Ensemble", nfcCafe},
    };
    int folder = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string sub = "sheet" + std::to_string(folder++);
        writeFile(dir.file(sub + "/" + c.onDisk), wavBytes(spec));
        const std::string sheet = "PERFORMER \"" + c.performer + "\"\r\nTITLE \"Album\"\r\nFILE \"" + c.inSheet +
                                  "\" WAVE\r\n  TRACK 01 AUDIO\r\n    TITLE \"One\"\r\n    INDEX 01 00:00:00\r\n"
                                  "  TRACK 02 AUDIO\r\n    TITLE \"" + c.title2 + "\"\r\n    INDEX 01 00:00:37\r\n";
        const std::optional<std::string> bytes =
            std::string_view(c.codePage) == "UTF-8" ? sheet : platform::text::convert(sheet, "UTF-8", c.codePage);
        ASSERT_TRUE(bytes);
        writeFile(dir.file(sub + "/album.cue"), *bytes);

        auto opened = open(dir.file(sub + "/album.cue"), 2);
        EXPECT_EQ(opened->mPlayingFilePath(), dir.file(sub + "/" + c.onDisk));
        EXPECT_EQ(opened->cueTitle(), "[2/2] " + c.title2);
        const bool loaded = opened->mLoaded();
        // Ended first: a queue it made later would write into the capture of the play below.
        finishPlayer(*opened);
        if (!loaded)
            continue;
        const Played played = play(dir.file(sub + "/album.cue"), 2);
        EXPECT_EQ(played.pcm.size(), data.size() - 37 * 588 * 4);
        EXPECT_TRUE(played.pcm == data.substr(37 * 588 * 4));
    }
}

// Far into a long image a track still starts on its exact sample (67:42:71 is sample
// 179,175,948 at 44.1 kHz). The image is sparse: only its last second is written.
TEST_F(PlayerTest, CueTrackFarIntoALongImageStartsOnItsSample)
{
    constexpr std::uint64_t start = (67ULL * 60 * 75 + 42 * 75 + 71) * 588;
    constexpr std::uint64_t tail = 44100;
    constexpr std::uint64_t lead = 1000;
    const std::uint64_t dataBytes = (start + tail) * 4;
    std::string header = wavBytes(PcmSpec{2, 44100, 16, false, 0}).substr(0, 44);
    const auto put32 = [&](std::size_t at, std::uint64_t v) {
        for (int i = 0; i < 4; ++i)
            header[at + i] = static_cast<char>(v >> (8 * i));
    };
    put32(4, 36 + dataBytes);
    put32(40, dataBytes);
    std::string pattern((lead + tail) * 4, '\0');
    for (std::size_t i = 0; i < pattern.size() / 2; ++i) {
        const auto v = static_cast<std::uint16_t>(i * 7919 + 13);
        pattern[2 * i] = static_cast<char>(v);
        pattern[2 * i + 1] = static_cast<char>(v >> 8);
    }
    const std::string image = dir.file("image.wav");
    {
        std::ofstream out(image, std::ios::binary);
        out << header;
        out.seekp(static_cast<std::streamoff>(44 + (start - lead) * 4));
        out << pattern;
        ASSERT_TRUE(out.good());
    }
    writeFile(dir.file("image.cue"), "FILE \"image.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                     "  TRACK 02 AUDIO\n    INDEX 01 67:42:71\n");
    const std::string out = playToEnd(dir.file("image.cue"), 2);
    EXPECT_EQ(out.size(), tail * 4);
    EXPECT_TRUE(out == pattern.substr(lead * 4)) << "the track starts off its sample";
}

// A seek after the end plays again from the target: the capture holds the whole file, then
// the file from the target on, and the track ends again.
TEST_F(PlayerTest, SeekPlaysFromTheTarget)
{
    const std::string f = flac("seek.flac", PcmSpec{2, 44100, 16, false, 44100 * 2});
    const std::string capture = dir.file("seek.wav");
    g.setRepeatMode(2);
    NotificationCounter ends({note::stopaudio});
    {
        ScopedEnv sink("VORN_AUDIO_SINK", "wav:" + capture);
        auto p = open(f);
        ASSERT_TRUE(waitUntil([&] { return ends.count(note::stopaudio) == 1; }));
        p->cmdSeek(1.0f);
        ASSERT_TRUE(waitUntil([&] { return ends.count(note::stopaudio) == 2; }));
        EXPECT_EQ(p->mState(), 8);
        EXPECT_EQ(p->mStartedTime(), 1.0);
        finishPlayer(*p);
    }
    const std::string wav = readFile(capture);
    ASSERT_GT(wav.size(), 44u);
    EXPECT_EQ(wav.substr(44), decodeAll(f) + decodeAll(f, 1.0));
    // 1 s lies inside a FLAC frame: the second pass starts on sample 44100 itself.
    const std::vector<int32_t> source = pcmIntegers(PcmSpec{2, 44100, 16, false, 44100 * 2});
    EXPECT_TRUE(wav.substr(44) == int16Bytes(source) + int16Bytes(std::vector<int32_t>(source.begin() + 44100 * 2, source.end())));
}

// Damaged frames in the middle: each failing packet is dropped and counted, the rest plays and
// the track ends. A real file whose only frame is damaged plays nothing and is announced as
// broken when it ends; the partly damaged one is not.
TEST_F(PlayerTest, DecodeErrorsAreSkipped)
{
    const std::string f = flac("bad.flac", PcmSpec{2, 44100, 16, false, 44100 * 2});
    std::string bytes = readFile(f);
    for (std::size_t i = bytes.size() / 2; i < bytes.size() / 2 + 3000; ++i)
        bytes[i] = static_cast<char>(i * 37);
    writeFile(f, bytes);
    NotificationCounter broken({note::brokenfile});
    const std::string out = playToEnd(f);
    EXPECT_GT(players.back()->brokenFileCount(), 0);
    EXPECT_GT(out.size(), 44100u * 4 * 3 / 4);
    EXPECT_EQ(broken.count(note::brokenfile), 0);

    EXPECT_EQ(playToEnd(realFixture("flac_application.flac")), "");
    EXPECT_EQ(players.back()->brokenFileCount(), 1);
    EXPECT_TRUE(waitUntil([&] { return broken.count(note::brokenfile) == 1; }));
}

// DAC mode: 24-bit samples reach the queue unchanged at the file's rate. A 768 kHz file asks
// the device for 384 kHz while the queue runs at 768 kHz, and a device the queue refuses (an
// empty UID) leaves it on the device it was made for.
TEST_F(PlayerTest, DacModeRatesAndDevice)
{
    LogCapture log;
    g.setIsDACModeOn(true);
    g.setOutIsDeviceDefault(false);
    g.setOutDeviceID(7);
    g.setOutDeviceUID("");
    const PcmSpec spec{2, 96000, 24, false, 9600};
    std::vector<int32_t> expected = pcmIntegers(spec);
    for (auto& v : expected)
        v = static_cast<int32_t>(static_cast<uint32_t>(v) << 8);
    const std::string out = playToEnd(flac("dac.flac", spec));
    std::vector<int32_t> got(out.size() / 4);
    std::memcpy(got.data(), out.data(), got.size() * 4);
    EXPECT_EQ(got, expected);

    const std::string high = dir.file("high.wav");
    writeFile(high, wavBytes(PcmSpec{2, 768000, 24, false, 7680}));
    playToEnd(high);
    EXPECT_EQ(players.back()->mAudioStreamBasicDesc().sampleRate, 768000.0);
    EXPECT_EQ(players.back()->mAudioStreamBasicDesc().sampleFormat, platform::SampleFormat::Int32);
    EXPECT_TRUE(log.contains("device[7]->[7] :  384000.000000"));
    g.setOutIsDeviceDefault(true);
}

// Real files played in DAC mode from a position to their end: the capture starts on the
// position's own sample and holds exactly the rest of the source, as an independent decode
// gives it (integer sources sample for sample, the others by their length). Start 0 is the
// whole track; the other starts lie inside a frame or packet, where a seek lands beside them.
TEST_F(PlayerTest, RealFilesPlayFromTheExactSampleToTheirEnd)
{
    g.setIsDACModeOn(true);
    const struct {
        const char* file;
        double start;
    } cases[] = {
        {"silence-44-s.flac", 0},   {"silence-44-s.flac", 1.5}, {"mac-399.ape", 0},
        {"mac-399.ape", 1.5},       {"silence-44-s.wv", 1.5},   {"alac.m4a", 0},
        {"alac.m4a", 1.5},          {"48k-2ch-s16-silence.aif", 0.05},
        {"silence-2s-PCM-44100-16-ID3v23.wav", 0.5},           {"silence-44-s.mp3", 0},
        {"silence-44-s.mp3", 1.5},  {"no-tags.mp3", 0.01},      {"has-tags.m4a", 0},
        {"has-tags.m4a", 1.5},      {"multipagecomment.ogg", 0}, {"multipagecomment.ogg", 1.5},
        {"5644800-2ch-s01-silence.dsf", 0},                     {"5644800-2ch-s01-silence.dsf", 0.05},
        {"5644800-2ch-s01-silence.dff", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " from " + std::to_string(c.start));
        const std::string path = realFixture(c.file);
        int rate = 0;
        std::int64_t frames = 0;
        ASSERT_TRUE(forEachDecodedFrame(path, [&](const AVFrame& f) {
            rate = f.sample_rate;
            frames += f.nb_samples;
        }));
        const auto from = static_cast<std::int64_t>(std::llround(c.start * rate));
        const Played played = play(path, 0, c.start);
        EXPECT_EQ(players.back()->mAudioStreamBasicDesc().sampleRate, static_cast<double>(rate));
        const std::size_t frameBytes = players.back()->mAudioStreamBasicDesc().bytesPerFrame();
        ASSERT_EQ(played.pcm.size() % frameBytes, 0u);
        EXPECT_EQ(static_cast<std::int64_t>(played.pcm.size() / frameBytes), frames - from);
        const DecodedPcm source = decodedPcm(path);
        if (source.channels != 2)
            continue; // float sources are converted, mono ones spread over two channels
        DecodedPcm got = source;
        got.samples.resize(played.pcm.size() / 4);
        std::memcpy(got.samples.data(), played.pcm.data(), played.pcm.size());
        EXPECT_EQ(pcmDifference(got, pcmSlice(source, from, frames - from)), "");
    }
}
