// The built vorn-player run as a user runs it: started with a file, quit with SIGTERM while it
// plays, started again without files, and started a second time while one runs. Each run has
// its own HOME, XDG folders and runtime folder, no display and a WAV capture for a sound card.
#include "core/HVGlobalData.h"
#include "tests/support/AudioProbe.h"
#include "tests/support/DsdFixtures.h"
#include "tests/support/Fixtures.h"
#include "tests/support/ProgramLaunch.h"
#include "tests/support/SilentServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/Utf16Bytes.h"
#include "tests/support/WavFixture.h"

#include <nlohmann/json.hpp>

#include <QMimeDatabase>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

std::string textOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A file opened from the command line joins the list with the first time display (1 s).
constexpr auto kRowShown = 1500ms;

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 20s)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// One user's scratch home and the player runs made in it.
class PlayerProgramTest : public ::testing::Test {
protected:
    vorn::test::TempDir home;
    const std::string capture = home.file("out.wav");
    const std::string song = home.file("Music/Song.wav");
    std::string program = VORN_PLAYER_PROGRAM; // the program start() runs

    void SetUp() override
    {
        std::filesystem::create_directories(home.path() / "run");
        std::filesystem::permissions(home.path() / "run", std::filesystem::perms::owner_all);
        vorn::test::writeWav(song, 44100, 2, 30);
    }

    std::string playlistFile() const { return home.file("data/Vorn Player/VornPlayer_Playlist.vnl"); }
    std::string eventLog() const { return capture + ".log"; }

    // Starts the player; its standard error goes to `errorLog`. `pacedClock`: the capture runs
    // at the speed of a sound card, so that a quit lands while it plays. `shell`: the player is
    // started by this shell command (its $0 is the player), for arguments Qt cannot pass.
    std::unique_ptr<QProcess> start(const QStringList& files, const std::string& errorLog, bool pacedClock = false,
                                    const QString& shell = {})
    {
        std::filesystem::remove(eventLog());
        QProcessEnvironment env;
        env.insert("PATH", qEnvironmentVariable("PATH"));
        env.insert("HOME", QString::fromStdString(home.path().string()));
        env.insert("XDG_DATA_HOME", QString::fromStdString(home.file("data")));
        env.insert("XDG_CONFIG_HOME", QString::fromStdString(home.file("config")));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(home.file("run")));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("LC_ALL", "C.UTF-8");
        env.insert("VORN_AUDIO_SINK", QString::fromStdString("wav:" + capture));
        for (const char* sanitizer : {"ASAN_OPTIONS", "UBSAN_OPTIONS"})  // a sanitized build's settings
            if (qEnvironmentVariableIsSet(sanitizer))
                env.insert(sanitizer, qEnvironmentVariable(sanitizer));
        if (!pacedClock)
            env.insert("VORN_AUDIO_CLOCK", "fast");
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(env);
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(QString::fromStdString(errorLog));
        if (shell.isEmpty())
            process->start(QString::fromStdString(program), files);
        else
            process->start(QStringLiteral("/bin/sh"),
                           QStringList{"-c", shell, QString::fromStdString(program)} + files);
        EXPECT_TRUE(process->waitForStarted(20000));
        return process;
    }
    // The window is up and the event loop runs (the sound-format check is queued at load).
    static bool waitUntilRunning(const std::string& errorLog)
    {
        return waitFor([&] { return textOf(errorLog).find("==> sound driver bit") != std::string::npos; });
    }
    bool waitUntilPlaying() const
    {
        return waitFor([&] { return textOf(eventLog()).find("start") != std::string::npos; });
    }
    // SIGTERM, as a session ending does (or another signal); the exit status, -1 for a crash or
    // a hang.
    static int quit(QProcess& process, int signal = SIGTERM)
    {
        ::kill(static_cast<pid_t>(process.processId()), signal);
        if (!process.waitForFinished(15000)) {
            process.kill();
            process.waitForFinished(5000);
            return -1;
        }
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    nlohmann::json storedPlaylist() const
    {
        return nlohmann::json::parse(textOf(playlistFile()), nullptr, false);
    }
    // The stored playlist the next start reads.
    void storeRows(const nlohmann::json& rows) const
    {
        std::filesystem::create_directories(std::filesystem::path(playlistFile()).parent_path());
        std::ofstream(playlistFile()) << rows.dump(4);
    }
    // Starts the player on the stored rows, hands two files over (one.wav of 1 s, two.wav of 2 s),
    // which starts a metadata pass over every row, and quits once it is done: the list stored.
    nlohmann::json storedAfterAMetadataPass(const nlohmann::json& rows, const std::string& name)
    {
        storeRows(rows);
        const std::string log = home.file(name + ".log");
        auto player = start({}, log);
        EXPECT_TRUE(waitUntilRunning(log)) << textOf(log);
        const std::string one = home.file("Music/one.wav"), two = home.file("Music/two.wav");
        vorn::test::writeWav(one, 44100, 2, 1);
        vorn::test::writeWav(two, 44100, 2, 2);
        const std::string handLog = home.file(name + "-second.log");
        auto hand = start({QString::fromStdString(one), QString::fromStdString(two)}, handLog);
        EXPECT_TRUE(hand->waitForFinished(10000)) << textOf(handLog);
        EXPECT_TRUE(waitFor([&] { return textOf(log).find("Metadata pass done") != std::string::npos; })) << textOf(log);
        EXPECT_EQ(quit(*player), 0) << textOf(log);
        return storedPlaylist();
    }
    // The settings the next start reads; keys left out keep their defaults.
    void writeSettings(const nlohmann::json& settings) const
    {
        const std::filesystem::path file = home.file("data/Vorn Player/VornPlayer_Setup.json");
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << settings.dump();
    }
    // Starts the player with one file and waits until its track has played out.
    void playToTheEnd(const std::string& file, const std::string& errorLog)
    {
        auto player = start({QString::fromStdString(file)}, errorLog);
        EXPECT_TRUE(waitFor([&] { return textOf(eventLog()).find("stopped") != std::string::npos; })) << textOf(errorLog);
        EXPECT_EQ(quit(*player), 0) << textOf(errorLog);
    }
    // A counter file's samples (writeCounterWav: mono, on both channels) from frame `from` on, as
    // a capture of `bytes` bytes a sample holds them: the 16-bit value in the top bytes.
    static std::string counterSamples(std::uint64_t from, int bytes)
    {
        std::string expected;
        for (std::uint64_t n = from; n < from + 64; ++n)
            for (int channel = 0; channel < 2; ++channel) {
                const auto v = static_cast<std::uint16_t>(vorn::test::counterSample(n));
                expected += std::string(static_cast<std::size_t>(bytes - 2), '\0');
                expected.push_back(static_cast<char>(v & 0xFF));
                expected.push_back(static_cast<char>(v >> 8));
            }
        return expected;
    }
    // The sample rate in the header of the capture that holds the bytes; 0 when none does. A
    // queue opened while the one before it still holds the capture, or in another format, writes
    // the next file beside it (out.2.wav, …).
    int captureRateHolding(const std::string& bytes) const
    {
        for (int n = 1; n < 10; ++n) {
            const std::string wav = textOf(n == 1 ? capture : home.file("out." + std::to_string(n) + ".wav"));
            if (wav.size() > 44 && wav.find(bytes, 44) != std::string::npos) {
                std::uint32_t rate = 0;
                for (int i = 3; i >= 0; --i)
                    rate = (rate << 8) | static_cast<unsigned char>(wav[24 + static_cast<std::size_t>(i)]);
                return static_cast<int>(rate);
            }
        }
        return 0;
    }
    void removeCaptures() const
    {
        for (int n = 1; n < 10; ++n)
            std::filesystem::remove(n == 1 ? capture : home.file("out." + std::to_string(n) + ".wav"));
    }

    // The capture's samples when it holds 32-bit stereo at the rate.
    vorn::test::DecodedPcm capturedInt32(int rate) const
    {
        const std::string wav = textOf(capture);
        vorn::test::DecodedPcm pcm;
        if (wav.size() < 44 || wav.compare(0, 4, "RIFF") != 0)
            return pcm;
        auto le = [&](std::size_t at, int bytes) {
            std::uint32_t v = 0;
            for (int i = bytes - 1; i >= 0; --i)
                v = (v << 8) | static_cast<unsigned char>(wav[at + static_cast<std::size_t>(i)]);
            return v;
        };
        if (le(22, 2) != 2 || le(24, 4) != static_cast<std::uint32_t>(rate) || le(34, 2) != 32)
            return pcm;
        pcm.channels = 2;
        pcm.sampleRate = rate;
        pcm.samples.resize((wav.size() - 44) / 4);
        std::memcpy(pcm.samples.data(), wav.data() + 44, pcm.samples.size() * 4);
        return pcm;
    }
};

TEST_F(PlayerProgramTest, RestartKeepsThePlaylistAndQuitDuringPlaybackAlwaysEndsCleanly)
{
    // Started with a file: it plays and joins the list once its time shows; quitting stores it
    // as the playlist's only row.
    {
        const std::string log = home.file("first.log");
        auto player = start({QString::fromStdString(song)}, log, true);
        ASSERT_TRUE(waitUntilPlaying()) << textOf(log);
        std::this_thread::sleep_for(kRowShown);
        EXPECT_EQ(quit(*player), 0) << textOf(log);
    }
    const nlohmann::json first = storedPlaylist();
    ASSERT_TRUE(first.is_array() && first.size() == 1) << first.dump();
    EXPECT_EQ(first[0].value("filepath", ""), song);

    // Started again without files: the row is read back and written back unchanged, and the
    // sound-format question left open at quit is not answered for the user.
    {
        const std::string log = home.file("restart.log");
        auto player = start({}, log);
        ASSERT_TRUE(waitUntilRunning(log)) << textOf(log);
        EXPECT_EQ(quit(*player), 0) << textOf(log);
        EXPECT_EQ(textOf(log).find("The sound settings could not be opened."), std::string::npos);
        EXPECT_EQ(textOf(log).find("no more warnings"), std::string::npos);
    }
    EXPECT_EQ(storedPlaylist(), first);

    // Quit while playing, at varying moments: every run ends with status 0 and saves.
    std::mt19937 random(24);
    for (int run = 0; run < 20; ++run) {
        const std::string log = home.file("run" + std::to_string(run) + ".log");
        auto player = start({QString::fromStdString(song)}, log, true);
        ASSERT_TRUE(waitUntilPlaying()) << "run " << run << "\n" << textOf(log);
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 800));
        ASSERT_EQ(quit(*player), 0) << "run " << run << "\n" << textOf(log);
    }
    // A quit while the program is still starting (it has taken its file, the window is being
    // made and the file opened) ends the same way, once it has started.
    for (const auto after : {0ms, 50ms, 150ms}) {
        const std::string log = home.file("early.log");
        auto player = start({QString::fromStdString(song)}, log, true);
        ASSERT_TRUE(waitFor([&] { return textOf(log).find("Open with") != std::string::npos; })) << textOf(log);
        std::this_thread::sleep_for(after);
        ASSERT_EQ(quit(*player), 0) << after.count() << " ms\n" << textOf(log);
    }
    // Runs that played long enough added their row; none lost what was there.
    const nlohmann::json last = storedPlaylist();
    ASSERT_TRUE(last.is_array());
    ASSERT_GE(last.size(), 1u);
    EXPECT_EQ(last[0], first[0]);
    for (const auto& row : last)
        EXPECT_EQ(row.value("filepath", ""), song);
}

TEST_F(PlayerProgramTest, ASecondLaunchHandsOverAndExits)
{
    const std::string log = home.file("first.log");
    auto first = start({QString::fromStdString(song)}, log, true);
    ASSERT_TRUE(waitUntilPlaying()) << textOf(log);
    std::this_thread::sleep_for(kRowShown);

    // Without files: the running player comes forward; the second launch ends at once.
    const std::string secondLog = home.file("second.log");
    auto second = start({}, secondLog);
    ASSERT_TRUE(second->waitForFinished(10000)) << textOf(secondLog);
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(waitFor([&] { return textOf(log).find("applicationShouldHandleReopen") != std::string::npos; }))
        << textOf(log);
    EXPECT_EQ(textOf(secondLog).find("readPlaylistFile"), std::string::npos) << textOf(secondLog);

    EXPECT_EQ(quit(*first), 0) << textOf(log);
    const nlohmann::json stored = storedPlaylist();
    ASSERT_TRUE(stored.is_array() && stored.size() == 1) << stored.dump();
    EXPECT_EQ(stored[0].value("filepath", ""), song);
}

// A CUE sheet over two real FLAC files, opened from the command line in DAC mode: the second
// track starts 1.4 s into its file, inside a FLAC frame. The capture holds the first file
// whole and then the second from the index's own sample, bit for bit as an independent decode
// gives them.
TEST_F(PlayerProgramTest, RealCueTrackPlaysFromItsOwnSampleInDacMode)
{
    const std::string first = home.file("Music/one.flac");
    const std::string second = home.file("Music/two.flac");
    std::filesystem::copy_file(vorn::test::realFixture("no-tags.flac"), first);
    std::filesystem::copy_file(vorn::test::realFixture("silence-44-s.flac"), second);
    const std::string sheet = home.file("Music/disc.cue");
    std::ofstream(sheet) << "FILE \"one.flac\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                            "FILE \"two.flac\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:01:30\n";
    writeSettings({{"isDACModeOn", true}, {"isEQModeOn", false}, {"repeatMode", 0}, {"volume", 1.0}});
    const std::string log = home.file("cue.log");
    auto player = start({QString::fromStdString(sheet)}, log);
    auto ended = [&] {
        const std::string events = textOf(eventLog());
        const auto at = events.find("stopped");
        return at != std::string::npos && events.find("stopped", at + 1) != std::string::npos;
    };
    EXPECT_TRUE(waitFor(ended)) << textOf(log);
    EXPECT_EQ(quit(*player), 0) << textOf(log);

    vorn::test::DecodedPcm expected = vorn::test::decodedPcm(first);
    const vorn::test::DecodedPcm rest = vorn::test::decodedPcm(second);
    ASSERT_EQ(expected.channels, 2);
    const std::int64_t start = (1 * 75 + 30) * 588;
    expected.samples.insert(expected.samples.end(), rest.samples.begin() + start * 2, rest.samples.end());
    vorn::test::DecodedPcm played = capturedInt32(44100);
    ASSERT_GE(played.samples.size(), expected.samples.size()) << "the second track did not play to its end";
    played.samples.resize(expected.samples.size()); // what a repeat played after it
    EXPECT_EQ(vorn::test::pcmDifference(played, expected), "");
}

// The terminal that started the player closed (SIGHUP): the player quits as on SIGTERM, and
// saves its playlist.
TEST_F(PlayerProgramTest, HangUpQuitsCleanlyAndSaves)
{
    const std::string log = home.file("hangup.log");
    auto player = start({QString::fromStdString(song)}, log, true);
    ASSERT_TRUE(waitUntilPlaying()) << textOf(log);
    std::this_thread::sleep_for(kRowShown);
    EXPECT_EQ(quit(*player, SIGHUP), 0) << textOf(log);
    const nlohmann::json stored = storedPlaylist();
    ASSERT_TRUE(stored.is_array() && stored.size() == 1) << stored.dump();
    EXPECT_EQ(stored[0].value("filepath", ""), song);
}

// Stored files cut short (a full disk, a crash while another program wrote them): each one is
// kept aside, byte for byte, before the quit writes the program's own files again, and the run
// ends with a failure status, as for any stored file the program could not keep.
TEST_F(PlayerProgramTest, DamagedStoredFilesAreKeptAsideBeforeTheQuitWritesOverThem)
{
    nlohmann::json rows = nlohmann::json::array();
    for (int i = 0; i < 150; ++i)
        rows.push_back({{"filepath", home.file("Music/" + std::to_string(i) + ".flac")}, {"title", "t"}});
    const std::string playlist = rows.dump(4);
    const nlohmann::json defaults = {{"AppleLanguages", nlohmann::json::array({"de"})},
                                     {"soundWarnings", "no"},
                                     {"sandboxRootBookmark", home.path().string()},
                                     {"windowPosX", 10}};
    const std::string settings = nlohmann::json{{"volume", 0.5}, {"repeatMode", 2}}.dump(4);
    struct Damaged {
        std::string path, text;
    };
    const Damaged files[] = {
        {playlistFile(), playlist.substr(0, playlist.size() / 2)},
        {home.file("config/Vorn Player/defaults.json"), defaults.dump(4).substr(0, 60)},
        {home.file("data/Vorn Player/VornPlayer_Setup.json"), settings.substr(0, settings.size() - 3)},
    };
    for (const Damaged& f : files) {
        std::filesystem::create_directories(std::filesystem::path(f.path).parent_path());
        std::ofstream(f.path, std::ios::binary) << f.text;
    }
    const std::string log = home.file("damaged.log");
    auto player = start({}, log);
    ASSERT_TRUE(waitUntilRunning(log)) << textOf(log);
    EXPECT_EQ(quit(*player), 1) << textOf(log);
    for (const Damaged& f : files) {
        SCOPED_TRACE(f.path);
        EXPECT_TRUE(textOf(f.path + ".damaged") == f.text) << "not kept aside byte for byte";
        EXPECT_NE(textOf(log).find("Could not read " + f.path + ": kept aside as " + f.path + ".damaged"),
                  std::string::npos);
    }
}

// A file name that is not UTF-8 (byte 0xE9, as Latin-1 writes "é"), given on the command line:
// it plays, is stored so that its bytes read back (the byte as the character U+10FFE9), and a
// restart keeps the row as it was.
TEST_F(PlayerProgramTest, AFileNameThatIsNotUtf8PlaysAndIsStoredAsItsBytes)
{
    const std::string name = home.file("Music/caf\xe9.wav");
    std::filesystem::copy_file(song, name);
    {
        const std::string log = home.file("latin1.log");
        // The shell gives the player the name's own bytes.
        auto player = start({QString::fromStdString(home.file("Music/caf"))}, log, true,
                            QStringLiteral("exec \"$0\" \"$1$(printf '\\351').wav\""));
        ASSERT_TRUE(waitUntilPlaying()) << textOf(log);
        std::this_thread::sleep_for(kRowShown);
        EXPECT_EQ(quit(*player), 0) << textOf(log);
    }
    const std::string stored = textOf(playlistFile());
    const nlohmann::json first = storedPlaylist();
    ASSERT_TRUE(first.is_array() && first.size() == 1) << stored;
    EXPECT_EQ(first[0].value("filepath", ""), home.file("Music/caf\xf4\x8f\xbf\xa9.wav"));
    {
        const std::string log = home.file("restart.log");
        auto player = start({}, log);
        ASSERT_TRUE(waitUntilRunning(log)) << textOf(log);
        EXPECT_EQ(quit(*player), 0) << textOf(log);
    }
    EXPECT_EQ(textOf(playlistFile()), stored);
}

// A stored row whose file is gone (its disk unplugged), met while the list plays on from a file
// opened at start: the list goes past it, and the quit stores it with the user's artist and
// title, not the text shown for it in the window.
TEST_F(PlayerProgramTest, AMissingRowMetWhilePlayingKeepsItsStoredArtist)
{
    const std::string gone = home.file("usb/gone.flac");
    const std::string tune = home.file("Music/Tune.wav");
    vorn::test::writeWav(tune, 44100, 2, 1);
    const nlohmann::json rows = {{{"filepath", gone}, {"artist", "The Band"}, {"title", "Gone"}, {"time", 200.0}},
                                 {{"filepath", song}, {"artist", "Other"}, {"title", "Song"}, {"time", 30.0}}};
    std::filesystem::create_directories(std::filesystem::path(playlistFile()).parent_path());
    std::ofstream(playlistFile()) << rows.dump(4);
    writeSettings({{"repeatMode", 0}, {"indexPlaying", 1}});
    const std::string log = home.file("missing.log");
    auto player = start({QString::fromStdString(tune)}, log);
    // The tune plays, joins the list as its last row, and at its end the list goes on from the
    // top: past the missing row to the song.
    ASSERT_TRUE(waitFor([&] {
        const std::string events = textOf(eventLog());
        const auto first = events.find("start");
        return first != std::string::npos && events.find("start", first + 1) != std::string::npos;
    })) << textOf(log);
    EXPECT_EQ(quit(*player), 0) << textOf(log);
    const nlohmann::json stored = storedPlaylist();
    ASSERT_TRUE(stored.is_array() && stored.size() >= 2) << stored.dump();
    EXPECT_EQ(stored[0], rows[0]);
    EXPECT_EQ(stored[1], rows[1]);
}

// Whether the process has a handler for the signal (its SigCgt mask in /proc).
bool catchesSignal(qint64 pid, int signal)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigCgt:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
    return false;
}

// SIGTERM or SIGHUP at any moment of the start once the launcher's first lines have caught it,
// while the player's libraries are still loading and after: the program quits through its
// normal quit, with status 0 and its settings saved.
TEST_F(PlayerProgramTest, AQuitSignalDuringTheStartEndsCleanlyAndSaves)
{
    const std::string settings = home.file("data/Vorn Player/VornPlayer_Setup.json");
    for (const int signal : {SIGTERM, SIGHUP})
        for (const auto after : {0ms, 20ms, 50ms, 100ms, 250ms, 500ms}) {
            SCOPED_TRACE(std::to_string(signal) + " after " + std::to_string(after.count()) + " ms");
            std::filesystem::remove(settings);
            const std::string log = home.file("early.log");
            auto player = start({}, log);
            ASSERT_TRUE(waitFor([&] { return catchesSignal(player->processId(), signal); })) << textOf(log);
            std::this_thread::sleep_for(after);
            ASSERT_EQ(quit(*player, signal), 0) << textOf(log);
            EXPECT_TRUE(std::filesystem::exists(settings)) << textOf(log);
        }
}

// A playlist file named on the command line that cannot be read raises an alert while the player
// starts, before the event loop runs: SIGTERM, SIGINT or SIGHUP while it is open ends the program
// through the normal quit, with status 0, its settings saved and the stored list kept.
TEST_F(PlayerProgramTest, AQuitSignalWhileAnAlertOfTheStartIsOpenEndsCleanlyAndSaves)
{
    const std::string damaged = home.file("Music/damaged.vnl");
    std::ofstream(damaged) << R"([{"filepath": )";
    const std::string settings = home.file("data/Vorn Player/VornPlayer_Setup.json");
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        std::filesystem::remove(settings);
        const std::string log = home.file("start-alert.log");
        auto player = start({QString::fromStdString(damaged)}, log);
        // Logged as the alert opens.
        ASSERT_TRUE(waitFor([&] { return textOf(log).find("Could not read playlist file " + damaged) != std::string::npos; }))
            << textOf(log);
        ASSERT_EQ(quit(*player, signal), 0) << textOf(log);
        EXPECT_TRUE(std::filesystem::exists(settings)) << textOf(log);
        EXPECT_EQ(storedPlaylist(), nlohmann::json::array());
    }
}

// A FIFO named on the command line is not waited on for a writer: it is refused like a file that
// cannot be read (said once), and the player goes on to serve a quit.
TEST_F(PlayerProgramTest, AFifoNamedAsAPlaylistIsRefusedWithoutHoldingTheStart)
{
    const std::string fifo = home.file("Music/stream.vnl");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string log = home.file("fifo.log");
    auto player = start({QString::fromStdString(fifo)}, log);
    const std::string refused = "Could not read playlist file " + fifo;
    ASSERT_TRUE(waitFor([&] { return textOf(log).find(refused) != std::string::npos; })) << textOf(log);
    ASSERT_EQ(quit(*player, SIGTERM), 0) << textOf(log);
    const std::string text = textOf(log);
    EXPECT_EQ(text.find(refused), text.rfind(refused)) << text;
}

// A FIFO named like a music file among the stored rows (or a mount that hangs): the metadata
// pass that files handed over start does not wait on it for a writer, fills the rows after it
// and ends, and the quit is not held.
TEST_F(PlayerProgramTest, AFifoAmongTheRowsDoesNotHoldTheMetadataPass)
{
    const std::string fifo = home.file("Music/pipe.mp3");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const nlohmann::json stored = storedAfterAMetadataPass({{{"filepath", fifo}}, {{"filepath", song}}}, "fifo-row");
    ASSERT_TRUE(stored.is_array() && stored.size() == 4) << stored.dump();
    EXPECT_EQ(stored[0].value("filepath", ""), fifo);
    EXPECT_EQ(stored[1].value("time", 0.0), 30.0) << stored.dump();
    EXPECT_EQ(stored[3].value("time", 0.0), 2.0) << stored.dump();
}

// A data folder that takes no more bytes (here the file size limit of the process, as a full
// disk would): the stored playlist is left as it was, the failed save is named, and the quit
// ends with a failure status.
TEST_F(PlayerProgramTest, ASaveThatFailsAtQuitEndsWithAFailureStatus)
{
    nlohmann::json rows = nlohmann::json::array();
    for (int i = 0; i < 3000; ++i)
        rows.push_back({{"filepath", home.file("Music/" + std::to_string(i) + ".flac")}, {"title", "t"},
                        {"artist", "a"}, {"time", 1.0}});
    const std::string playlist = rows.dump(4);
    std::filesystem::create_directories(std::filesystem::path(playlistFile()).parent_path());
    std::ofstream(playlistFile(), std::ios::binary) << playlist;
    const std::string log = home.file("full.log");
    // 512-byte blocks: 128 KiB, less than the playlist. The two files opened at start join the
    // list, so the quit has a changed list to write.
    const QString songPath = QString::fromStdString(song);
    auto player = start({songPath, songPath}, log, false, QStringLiteral("ulimit -f 256 && exec \"$0\" \"$@\""));
    ASSERT_TRUE(waitUntilRunning(log)) << textOf(log);
    EXPECT_EQ(quit(*player), 1) << textOf(log);
    EXPECT_TRUE(textOf(playlistFile()) == playlist) << "the stored playlist was not left as it was";
    EXPECT_NE(textOf(log).find("Could not write playlist file " + playlistFile()), std::string::npos) << textOf(log);
}

// A playlist file of 30,000 nested brackets (60 KB) handed to the running player, as a second
// launch with the file on its command line does: the player says it cannot read the file, runs
// on, and the quit keeps the stored list.
TEST_F(PlayerProgramTest, ADeeplyNestedPlaylistFileIsRefusedWithAMessage)
{
    const std::string nested = home.file("Music/nested.vnl");
    std::ofstream(nested) << std::string(30000, '[') + std::string(30000, ']');
    const std::string log = home.file("nested.log");
    auto player = start({}, log);
    ASSERT_TRUE(waitUntilRunning(log)) << textOf(log);

    const std::string secondLog = home.file("nested-second.log");
    auto second = start({QString::fromStdString(nested)}, secondLog);
    ASSERT_TRUE(second->waitForFinished(10000)) << textOf(secondLog);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(waitFor([&] { return textOf(log).find("Could not read playlist file " + nested) != std::string::npos; }))
        << textOf(log);
    EXPECT_NE(textOf(log).find("A JSON text nested deeper than 512 levels is not read"), std::string::npos);
    EXPECT_EQ(player->state(), QProcess::Running);
    EXPECT_EQ(quit(*player), 0) << textOf(log);
    EXPECT_EQ(storedPlaylist(), nlohmann::json::array());
}

// Lists saved by players on Windows, handed to the running player as "Open With" does: a
// UTF-16 M3U and a PLS with a UTF-8 mark, both in CR LF lines with backslashes. Their rows name
// the files beside them and are stored so at the quit.
TEST_F(PlayerProgramTest, ListsSavedOnWindowsAddTheFilesTheyName)
{
    const std::string intro = home.file("Music/Album/01 Intro.wav");
    const std::string plain = home.file("Music/Album/02 plain.wav");
    std::filesystem::create_directories(home.file("Music/Album"));
    std::filesystem::copy_file(song, intro);
    std::filesystem::copy_file(song, plain);
    const std::string m3u = home.file("Music/win.m3u");
    const std::string pls = home.file("Music/win.pls");
    std::ofstream(m3u, std::ios::binary) << vorn::test::utf16Bytes(
        u"#EXTM3U\r\n#EXTINF:30,Intro\r\n.\\Album\\01 Intro.wav\r\n", false);
    std::ofstream(pls, std::ios::binary) << "\xEF\xBB\xBF[playlist]\r\nFile1=Album\\02 plain.wav\r\nTitle1=Plain\r\n"
                                            "Length1=30\r\nNumberOfEntries=1\r\nVersion=2\r\n";
    const std::string log = home.file("windows.log");
    auto player = start({}, log);
    ASSERT_TRUE(waitUntilRunning(log)) << textOf(log);

    const std::string secondLog = home.file("windows-second.log");
    auto second = start({QString::fromStdString(m3u), QString::fromStdString(pls)}, secondLog);
    ASSERT_TRUE(second->waitForFinished(10000)) << textOf(secondLog);
    // The lists are read in turn: the PLS's row is logged after the M3U's rows were added.
    ASSERT_TRUE(waitFor([&] { return textOf(log).find("t[2]=") != std::string::npos; })) << textOf(log);
    EXPECT_EQ(quit(*player), 0) << textOf(log);
    EXPECT_EQ(textOf(log).find("Could not read playlist file"), std::string::npos) << textOf(log);
    std::vector<std::string> stored;
    for (const auto& row : storedPlaylist())
        stored.push_back(row.value("filepath", ""));
    EXPECT_EQ(stored, (std::vector<std::string>{intro, plain}));
}

// A WAV file whose MPEG audio is noise: it opens, and every packet fails to decode.
// A DSDIFF file of two seconds of DST frames that are noise: the demultiplexer reads every
// frame, the decoder refuses nearly all of them.
std::string garbageDstDsdiff(unsigned seed)
{
    std::mt19937 random(seed);
    vorn::test::DsdSpec spec;
    for (int n = 0; n < 150; ++n) {
        std::string frame(3000, '\0');
        for (char& byte : frame)
            byte = static_cast<char>(random());
        frame[0] = static_cast<char>(frame[0] | 0x80); // the "compressed" bit
        spec.dstFrames.push_back(std::move(frame));
    }
    return vorn::test::dffBytes(spec);
}

void writeUndecodableWav(const std::string& path, unsigned seed)
{
    std::string body(20000, '\0');
    std::mt19937 random(seed);
    for (char& byte : body)
        byte = static_cast<char>(random());
    std::string format;
    const auto le = [](std::string& out, std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.push_back(static_cast<char>(v >> (8 * i)));
    };
    le(format, 0x55, 2); // MPEG layer 3
    le(format, 2, 2);
    le(format, 44100, 4);
    le(format, 16000, 4);
    le(format, 1, 2);
    le(format, 0, 2);
    le(format, 0, 2);
    std::string wav = "RIFF";
    le(wav, static_cast<std::uint32_t>(4 + 8 + format.size() + 8 + body.size()), 4);
    wav += "WAVEfmt ";
    le(wav, static_cast<std::uint32_t>(format.size()), 4);
    wav += format + "data";
    le(wav, static_cast<std::uint32_t>(body.size()), 4);
    std::ofstream(path, std::ios::binary) << wav + body;
}

// Lists that mix a row whose file is gone and rows whose files open but do not decode with a
// good row, reached while the player plays a file it was started with, with the list repeated
// and played once: each failing row is said and tried once, the list goes on at once, the good
// row's sound reaches the capture and the quit stores the good row as the playing one.
TEST_F(PlayerProgramTest, MixedListsGoOnPastEveryFailingRowToTheGoodOne)
{
    enum Row { Missing, Broken, BrokenDst, Good };
    const std::vector<std::vector<Row>> lists = {
        {Missing, Broken, Good}, {Broken, Good}, {Broken, Broken, Good}, {Missing, BrokenDst, Good}};
    int run = 0;
    for (const int repeatMode : {0, 3})
        for (const auto& kinds : lists) {
            const std::string tag = std::to_string(run++);
            SCOPED_TRACE("list " + tag + ", repeat mode " + std::to_string(repeatMode));
            std::filesystem::remove_all(home.file("data"));
            removeCaptures();
            // DAC mode: the capture holds each file's samples as they are, at its own rate.
            writeSettings({{"repeatMode", repeatMode}, {"playlistSort", 0}, {"isDACModeOn", true}, {"isEQModeOn", false},
                           {"volume", 1.0}});
            const std::string tune = home.file("Music/tune" + tag + ".wav");
            vorn::test::writeWav(tune, 44100, 2, 4);
            QStringList rows;
            std::vector<std::string> broken;
            std::string missing, good;
            for (const Row kind : kinds) {
                const std::string path = home.file("Music/row" + tag + "-" + std::to_string(rows.size()) +
                                                   (kind == BrokenDst ? ".dff" : ".wav"));
                if (kind == Missing) {
                    vorn::test::writeWav(path, 44100, 2, 1); // there when handed over, gone before it is reached
                    missing = path;
                } else if (kind == Broken) {
                    writeUndecodableWav(path, static_cast<unsigned>(rows.size() + 7));
                    broken.push_back(path);
                } else if (kind == BrokenDst) {
                    vorn::test::writeFile(path, garbageDstDsdiff(static_cast<unsigned>(rows.size() + 3)));
                    broken.push_back(path);
                } else {
                    vorn::test::writeCounterWav(path, 44100, 44100 * 3);
                    good = path;
                }
                rows << QString::fromStdString(path);
            }
            const std::string log = home.file("mixed" + tag + ".log");
            auto player = start({QString::fromStdString(tune)}, log, true);
            ASSERT_TRUE(waitFor([&] { return textOf(log).find("The playing file joins the list: " + tune) != std::string::npos; }))
                << textOf(log);
            // The rows join the list after the playing file's, as a file manager hands them over.
            const std::string handLog = home.file("hand" + tag + ".log");
            auto hand = start(rows, handLog);
            ASSERT_TRUE(hand->waitForFinished(10000)) << textOf(handLog);
            ASSERT_TRUE(waitFor([&] { return textOf(log).find("file " + good) != std::string::npos; })) << textOf(log);
            if (!missing.empty())
                std::filesystem::remove(missing);

            // The good row's own samples (as 32-bit samples) from its second half second on.
            const std::string expected = counterSamples(22050, 4);
            const auto heard = [&] {
                std::this_thread::sleep_for(100ms); // a look reads the files whole
                return captureRateHolding(expected) != 0;
            };
            EXPECT_TRUE(waitFor(heard, 30s)) << textOf(log);
            EXPECT_EQ(quit(*player), 0) << textOf(log);
            const std::string text = textOf(log);
            for (const std::string& path : broken) {
                const auto first = text.find("Broken File : " + path);
                EXPECT_NE(first, std::string::npos) << text;
                EXPECT_EQ(text.find("Broken File : " + path, first + 1), std::string::npos) << "said twice\n" << text;
                const auto opened = text.find("File path: " + path);
                EXPECT_EQ(text.find("File path: " + path, opened + 1), std::string::npos) << "opened twice\n" << text;
            }
            EXPECT_EQ(text.find("PLAY LOCKED"), std::string::npos) << text;
            // The decoder's own lines for each damaged packet, and a volume set on a queue not
            // made yet, are not said.
            EXPECT_EQ(text.find("[mp3float"), std::string::npos) << text;
            EXPECT_EQ(text.find("[dst"), std::string::npos) << text;
            EXPECT_EQ(text.find("AudioQueueSetParameter returned"), std::string::npos) << text;
            const nlohmann::json stored = storedPlaylist();
            ASSERT_TRUE(stored.is_array() && stored.size() == kinds.size() + 1) << stored.dump();
            const nlohmann::json settings =
                nlohmann::json::parse(textOf(home.file("data/Vorn Player/VornPlayer_Setup.json")), nullptr, false);
            EXPECT_EQ(settings.value("indexPlaying", -2), static_cast<int>(kinds.size())) << settings.dump();
            EXPECT_EQ(stored[kinds.size()].value("filepath", ""), good);
        }
}

// Playlist files among the list's rows, reached while the list plays on: one that reads has its
// entries join the list with nothing said; one that cannot be read is said (in the window, the
// row marked) without an alert that would hold the list. Either way the list goes on at once
// with the row after it.
TEST_F(PlayerProgramTest, APlaylistFileRowHandsItsEntriesOverAndTheListGoesOn)
{
    writeSettings({{"repeatMode", 3}, {"playlistSort", 0}, {"isDACModeOn", true}, {"isEQModeOn", false}, {"volume", 1.0}});
    const std::string tune = home.file("Music/tune.wav");
    const std::string good = home.file("Music/tune2.wav");
    const std::string entry = home.file("Music/entry.wav");
    vorn::test::writeWav(tune, 44100, 2, 2);
    vorn::test::writeCounterWav(good, 44100, 44100 * 3);
    vorn::test::writeWav(entry, 44100, 2, 1);
    const std::string inner = home.file("Music/list.m3u");
    std::ofstream(inner) << "#EXTM3U\n" << entry << "\n";
    const std::string damaged = home.file("Music/damaged.vnl");
    std::ofstream(damaged) << R"([{"filepath": )";
    // Handed over with another file, as a file manager hands over a selection, an outer list
    // makes its rows [list.m3u, damaged.vnl, tune2.wav] before the other file's.
    const std::string outer = home.file("Music/outer.m3u");
    std::ofstream(outer) << "#EXTM3U\n" << inner << "\n" << damaged << "\n" << good << "\n";
    const std::string extra = home.file("Music/extra.wav");
    vorn::test::writeWav(extra, 44100, 2, 1);
    const std::string log = home.file("handoff.log");
    auto player = start({QString::fromStdString(tune)}, log, true);
    ASSERT_TRUE(waitFor([&] { return textOf(log).find("The playing file joins the list: " + tune) != std::string::npos; }))
        << textOf(log);
    const std::string handLog = home.file("handoff-second.log");
    auto hand = start({QString::fromStdString(outer), QString::fromStdString(extra)}, handLog);
    ASSERT_TRUE(hand->waitForFinished(10000)) << textOf(handLog);
    const std::string expected = counterSamples(22050, 4);
    EXPECT_TRUE(waitFor([&] {
        std::this_thread::sleep_for(100ms); // a look reads the files whole
        return captureRateHolding(expected) != 0;
    }, 30s)) << textOf(log);
    EXPECT_EQ(quit(*player), 0) << textOf(log);
    const nlohmann::json stored = storedPlaylist();
    std::vector<std::string> paths;
    for (const auto& row : stored)
        paths.push_back(row.value("filepath", ""));
    EXPECT_EQ(paths, (std::vector<std::string>{tune, inner, damaged, good, extra, entry})) << stored.dump();
    EXPECT_EQ(textOf(log).find("PLAY LOCKED"), std::string::npos) << textOf(log);
    EXPECT_NE(textOf(log).find("Could not read playlist file " + damaged), std::string::npos) << textOf(log);
}

// A stored playlist cut short raises its alert while the player starts with a file named on the
// command line: the alert stays open, and the file plays all the same, whole.
TEST_F(PlayerProgramTest, AFileGivenAtStartPlaysWhileAStartUpAlertIsOpen)
{
    nlohmann::json rows = nlohmann::json::array();
    for (int i = 0; i < 20; ++i)
        rows.push_back({{"filepath", home.file("Music/" + std::to_string(i) + ".flac")}, {"title", "t"}});
    const std::string playlist = rows.dump(4);
    std::filesystem::create_directories(std::filesystem::path(playlistFile()).parent_path());
    std::ofstream(playlistFile(), std::ios::binary) << playlist.substr(0, playlist.size() / 2);
    writeSettings({{"repeatMode", 2}, {"isDACModeOn", true}, {"isEQModeOn", false}, {"volume", 1.0}});
    const std::string tune = home.file("Music/counter.wav");
    vorn::test::writeCounterWav(tune, 44100, 44100 * 2);
    const std::string log = home.file("alert.log");
    auto player = start({QString::fromStdString(tune)}, log);
    ASSERT_TRUE(waitFor([&] { return textOf(log).find("kept aside as") != std::string::npos; })) << textOf(log);
    const std::string last = counterSamples(44100 * 2 - 64, 4);
    EXPECT_TRUE(waitFor([&] {
        std::this_thread::sleep_for(100ms);
        return captureRateHolding(last) == 44100;
    })) << textOf(log);
    quit(*player);
    const std::string text = textOf(log);
    EXPECT_EQ(text.find("codec ready time out"), std::string::npos) << text;
    EXPECT_EQ(text.find("file Not Found"), std::string::npos) << text;
}

// A DSF file plays at its chain's rate without touching the output-rate setting: the file after
// it plays at the rate the user set, in this run and after a restart.
TEST_F(PlayerProgramTest, ADsdFileLeavesTheOutputRateSettingAsTheUserSetIt)
{
    writeSettings({{"repeatMode", 2}, {"isDACModeOn", false}, {"isEQModeOn", false}, {"outSampleRate", 44100},
                   {"outSampleBit", 16}, {"volume", 1.0}});
    const std::string dsf = home.file("Music/one.dsf");
    vorn::test::DsdSpec spec;
    spec.sine = true;
    vorn::test::writeFile(dsf, vorn::test::dsfBytes(spec));
    const std::string tune = home.file("Music/counter.wav");
    vorn::test::writeCounterWav(tune, 44100, 44100 * 2);
    const std::string expected = counterSamples(22050, 2);  // 16-bit samples, not resampled
    const std::string settingsFile = home.file("data/Vorn Player/VornPlayer_Setup.json");
    for (const bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "after a restart" : "in the same run");
        removeCaptures();
        const std::string log = home.file(restart ? "dsd-restart.log" : "dsd.log");
        auto player = start({QString::fromStdString(restart ? tune : dsf)}, log);
        ASSERT_TRUE(waitFor([&] { return textOf(eventLog()).find("stopped") != std::string::npos; })) << textOf(log);
        if (!restart) {
            const std::string handLog = home.file("dsd-second.log");
            auto hand = start({QString::fromStdString(tune)}, handLog);
            ASSERT_TRUE(hand->waitForFinished(10000)) << textOf(handLog);
        }
        EXPECT_TRUE(waitFor([&] {
            std::this_thread::sleep_for(100ms);
            return captureRateHolding(expected) == 44100;
        })) << textOf(log);
        EXPECT_EQ(quit(*player), 0) << textOf(log);
        const nlohmann::json settings = nlohmann::json::parse(textOf(settingsFile), nullptr, false);
        EXPECT_EQ(settings.value("outSampleRate", 0), 44100) << settings.dump();
    }
}

// Installed into a prefix of its own as `cmake --install` installs it: the programs in bin, the
// desktop entry (valid, opening files by `vorn-player %F` with the types the player plays) and the
// icon. The installed player runs; the entry's command, run with two files while it does, hands
// them over to it as the command line does, and they join its list.
TEST_F(PlayerProgramTest, InstalledDesktopEntryValidatesAndHandsItsFilesOver)
{
    const std::string prefix = home.file("prefix");
    const vorn::test::ProgramRun install =
        vorn::test::runProgram(VORN_CMAKE_COMMAND, {"--install", VORN_BUILD_DIR, "--prefix", prefix}, home.path().string());
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    for (const char* name : {"vorn-player", "vorn-convert", "vorn-meta-convert", "vornflac", "vornmp4", "isodsd"})
        EXPECT_EQ(::access((prefix + "/bin/" + name).c_str(), X_OK), 0) << name;
    EXPECT_TRUE(std::filesystem::is_regular_file(prefix + "/share/icons/hicolor/scalable/apps/vorn-player.svg"));
    const std::string entry = prefix + "/share/applications/vorn-player.desktop";
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    ASSERT_FALSE(validator.isEmpty()) << "desktop-file-validate (desktop-file-utils) is not installed";
    const vorn::test::ProgramRun validate = vorn::test::runProgram(validator.toStdString(), {entry}, home.path().string());
    EXPECT_EQ(validate.status, 0) << validate.out << validate.err;
    EXPECT_EQ(validate.out + validate.err, "");
    const std::string text = textOf(entry);
    EXPECT_NE(text.find("\nExec=vorn-player %F\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nIcon=vorn-player\n"), std::string::npos) << text;
    for (const char* type : {"audio/flac", "audio/x-wav", "audio/x-aiff", "audio/x-ape", "audio/x-dsf", "audio/x-dff",
                             "application/x-cue"})
        EXPECT_NE(text.find(std::string(type) + ";"), std::string::npos) << type;
    // Each type the entry offers names only files of extensions the player takes: "Open With" is
    // never offered for a file it refuses.
    const std::vector<std::string>& taken = HVGlobalData::theGlobalData().codecList();
    const auto types = text.find("\nMimeType=");
    ASSERT_NE(types, std::string::npos) << text;
    std::istringstream typeList(text.substr(types + 10, text.find('\n', types + 1) - types - 10));
    const QMimeDatabase mimes;
    for (std::string type; std::getline(typeList, type, ';');) {
        const QMimeType mime = mimes.mimeTypeForName(QString::fromStdString(type));
        if (!mime.isValid())
            continue; // a type this system's database does not know names no file here
        const QStringList patterns = mime.globPatterns();
        EXPECT_FALSE(patterns.isEmpty()) << type;
        for (const QString& pattern : patterns) {
            const std::string extension = pattern.startsWith("*.") ? pattern.mid(2).toLower().toStdString() : std::string();
            EXPECT_NE(std::find(taken.begin(), taken.end(), extension), taken.end())
                << type << " offers " << pattern.toStdString();
        }
    }

    program = prefix + "/bin/vorn-player";
    const std::string log = home.file("installed.log");
    auto player = start({QString::fromStdString(song)}, log);
    ASSERT_TRUE(waitUntilPlaying()) << textOf(log);
    const std::string other = home.file("Music/Other.wav");
    const std::string third = home.file("Music/Third.wav");
    vorn::test::writeWav(other, 44100, 2, 1);
    vorn::test::writeWav(third, 44100, 2, 1);
    // The file manager runs the entry's command with %F replaced by the files, on the PATH.
    const std::string secondLog = home.file("entry.log");
    program = "vorn-player";
    auto second = start({QString::fromStdString(other), QString::fromStdString(third)}, secondLog, false,
                        QStringLiteral("PATH=%1/bin:$PATH; export PATH; exec \"$0\" \"$@\"").arg(QString::fromStdString(prefix)));
    ASSERT_TRUE(second->waitForFinished(10000)) << textOf(secondLog);
    EXPECT_EQ(second->exitCode(), 0) << textOf(secondLog);
    EXPECT_TRUE(waitFor([&] { return textOf(log).find(third) != std::string::npos; })) << textOf(log);
    // A file the player does not take (an Opus file, which another program may hand over all the
    // same), handed over alone and among others: it is said, not dropped unsaid.
    const std::string opus = home.file("Music/voice.opus");
    vorn::test::writeFile(opus, "OggS");
    for (const QStringList& files : {QStringList{QString::fromStdString(opus)}, QStringList{QString::fromStdString(opus)},
                                     QStringList{QString::fromStdString(opus), QString::fromStdString(other)}}) {
        auto refused = start(files, secondLog, false,
                             QStringLiteral("PATH=%1/bin:$PATH; export PATH; exec \"$0\" \"$@\"").arg(QString::fromStdString(prefix)));
        ASSERT_TRUE(refused->waitForFinished(10000)) << textOf(secondLog);
    }
    EXPECT_TRUE(waitFor([&] { return textOf(log).find("Not a file the player plays: " + opus) != std::string::npos; }))
        << textOf(log);
    EXPECT_EQ(quit(*player), 0) << textOf(log);
    const nlohmann::json stored = storedPlaylist();
    std::vector<std::string> paths;
    for (const auto& row : stored)
        paths.push_back(row.value("filepath", ""));
    EXPECT_NE(std::find(paths.begin(), paths.end(), other), paths.end()) << stored.dump();
    EXPECT_NE(std::find(paths.begin(), paths.end(), third), paths.end()) << stored.dump();
}


// A list stored while its disk was mounted: 5,000 rows under a folder that is gone now, after a
// file the player plays at start. When that file ends the list goes on over the missing rows one
// row per event: a quit signal in the middle of them is served at once, and the stepping stops
// with a message after a run of missing rows, not after trying every one.
TEST_F(PlayerProgramTest, ARunOfMissingRowsKeepsTheWindowServedAndAQuitIsServedAtOnce)
{
    nlohmann::json rows = nlohmann::json::array();
    const auto gone = [&](int i) { return home.file("usb/Album/" + std::to_string(i) + ".flac"); };
    for (int i = 0; i < 5000; ++i)
        rows.push_back({{"filepath", gone(i)}, {"artist", "a"}, {"title", "t"}, {"time", 100.0}});
    storeRows(rows);
    writeSettings({{"repeatMode", 0}, {"playlistSort", 0}});
    const std::string tune = home.file("Music/Tune.wav");
    vorn::test::writeWav(tune, 44100, 2, 1);
    const std::string log = home.file("missing-run.log");
    auto player = start({QString::fromStdString(tune)}, log);
    ASSERT_TRUE(waitFor([&] { return textOf(log).find("File does not exist. : " + gone(20) + "\n") != std::string::npos; }, 30s))
        << textOf(log).substr(0, 4000);
    const auto signalled = std::chrono::steady_clock::now();
    ::kill(static_cast<pid_t>(player->processId()), SIGTERM);
    // Served at once: the quit's first save is under way within a second. Its writes flush to a
    // disk that a busy machine may make slow, so the end itself gets more time.
    const bool served = waitFor([&] { return textOf(log).find("saveiTunesPlaylistFile=") != std::string::npos; }, 15s);
    const auto took = std::chrono::steady_clock::now() - signalled;
    ASSERT_TRUE(served);
    EXPECT_LT(took, 1s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    ASSERT_TRUE(player->waitForFinished(10000));
    EXPECT_EQ(player->exitCode(), 0);
    const std::string text = textOf(log);
    EXPECT_EQ(text.find("File does not exist. : " + gone(1000) + "\n"), std::string::npos) << "stepped on too far";
    const nlohmann::json stored = storedPlaylist();
    ASSERT_TRUE(stored.is_array() && stored.size() == 5001) << stored.size();
    EXPECT_EQ(stored[0], rows[0]);
}

// Without a quit the same run stops by itself after a bound of missing rows in a row, and says so.
TEST_F(PlayerProgramTest, ARunOfMissingRowsStopsWithAMessage)
{
    nlohmann::json rows = nlohmann::json::array();
    for (int i = 0; i < 5000; ++i)
        rows.push_back({{"filepath", home.file("usb/" + std::to_string(i) + ".flac")}});
    storeRows(rows);
    writeSettings({{"repeatMode", 0}, {"playlistSort", 0}});
    const std::string tune = home.file("Music/Tune.wav");
    vorn::test::writeWav(tune, 44100, 2, 1);
    const std::string log = home.file("missing-stop.log");
    auto player = start({QString::fromStdString(tune)}, log);
    ASSERT_TRUE(waitFor([&] { return textOf(log).find("files in a row do not exist") != std::string::npos; }, 30s))
        << textOf(log).substr(0, 4000);
    // The window answers: a second start hands a file over and ends.
    const std::string handLog = home.file("missing-hand.log");
    auto hand = start({QString::fromStdString(song), QString::fromStdString(song)}, handLog);
    EXPECT_TRUE(hand->waitForFinished(10000)) << textOf(handLog);
    EXPECT_EQ(hand->exitCode(), 0) << textOf(handLog);
    EXPECT_EQ(quit(*player), 0) << textOf(log);
}

// Rows whose files are on a disk that is not mounted, through a metadata pass (files handed over
// start one): they keep the artist, album, title and time the user had, and are stored so.
TEST_F(PlayerProgramTest, AMetadataPassKeepsTheStoredValuesOfRowsWhoseFilesAreAbsent)
{
    nlohmann::json rows = nlohmann::json::array();
    for (int i = 0; i < 3; ++i)
        rows.push_back({{"filepath", home.file("usb/" + std::to_string(i) + ".flac")}, {"artist", "The Band"},
                        {"album", "Live"}, {"title", "Song " + std::to_string(i)}, {"time", 215.5},
                        {"format", "24Bit"}, {"rate", "96kHz"}, {"track", "0" + std::to_string(i + 1)}, {"type", "FLAC"}});
    const nlohmann::json stored = storedAfterAMetadataPass(rows, "absent");
    ASSERT_TRUE(stored.is_array() && stored.size() == 5) << stored.dump();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(stored[i], rows[i]) << stored[i].dump();
    EXPECT_EQ(stored[4].value("time", 0.0), 2.0) << stored.dump();
}

// Six files opened one after another from a file manager, 300 ms apart, while the player plays:
// each is handed over by a launch of its own, and all six join the list and are opened in the
// order they came.
TEST_F(PlayerProgramTest, SixFilesHandedOverOneByOneAreAllAddedAndPlayedInOrder)
{
    writeSettings({{"repeatMode", 2}});
    std::vector<std::string> files;
    for (int i = 0; i < 6; ++i) {
        files.push_back(home.file("Music/hand" + std::to_string(i) + ".wav"));
        vorn::test::writeWav(files.back(), 44100, 2, 20);
    }
    const std::string log = home.file("six.log");
    auto player = start({}, log, true);
    ASSERT_TRUE(waitUntilRunning(log)) << textOf(log);
    auto next = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::this_thread::sleep_until(next);
        next = std::chrono::steady_clock::now() + 300ms;
        const std::string handLog = home.file("six-hand" + std::to_string(i) + ".log");
        auto hand = start({QString::fromStdString(files[i])}, handLog);
        ASSERT_TRUE(hand->waitForFinished(10000)) << textOf(handLog);
    }
    ASSERT_TRUE(waitFor([&] { return textOf(log).find("The playing file joins the list: " + files.back()) != std::string::npos; }))
        << textOf(log);
    EXPECT_EQ(quit(*player), 0) << textOf(log);
    const std::string text = textOf(log);
    std::size_t at = 0;
    for (const std::string& file : files) {
        const auto opened = text.find("File path: " + file + "\n", at);
        EXPECT_NE(opened, std::string::npos) << file << " not opened in its turn\n" << text;
        if (opened != std::string::npos)
            at = opened;
    }
    EXPECT_EQ(text.find("PLAY LOCKED"), std::string::npos) << text;
    std::vector<std::string> stored;
    for (const auto& row : storedPlaylist())
        stored.push_back(row.value("filepath", ""));
    EXPECT_EQ(stored, files);
}

// A list that names itself among its rows, played once: its entries join the list once in the
// run, the row met again is stepped over, and the list ends.
TEST_F(PlayerProgramTest, ASelfListingPlaylistRowAddsItsEntriesOncePerRun)
{
    writeSettings({{"repeatMode", 3}, {"playlistSort", 0}});
    const std::string tune = home.file("Music/tune.wav");
    const std::string entry = home.file("Music/entry.wav");
    const std::string good = home.file("Music/good.wav");
    vorn::test::writeWav(tune, 44100, 2, 4);
    vorn::test::writeWav(entry, 44100, 2, 1);
    vorn::test::writeWav(good, 44100, 2, 1);
    const std::string self = home.file("Music/self.m3u");
    std::ofstream(self) << "#EXTM3U\n#EXTINF:1,entry\n" << entry << "\n#EXTINF:-1,self\n" << self << "\n";
    const std::string log = home.file("self.log");
    auto player = start({QString::fromStdString(tune)}, log, true);
    ASSERT_TRUE(waitFor([&] { return textOf(log).find("The playing file joins the list: " + tune) != std::string::npos; }))
        << textOf(log);
    const std::string handLog = home.file("self-second.log");
    auto hand = start({QString::fromStdString(self), QString::fromStdString(good)}, handLog);
    ASSERT_TRUE(hand->waitForFinished(10000)) << textOf(handLog);
    ASSERT_TRUE(waitFor([&] { return textOf(log).find("Handed over once in this run: " + self) != std::string::npos; }, 30s))
        << textOf(log);
    EXPECT_EQ(quit(*player), 0) << textOf(log);
    std::vector<std::string> paths;
    for (const auto& row : storedPlaylist())
        paths.push_back(row.value("filepath", ""));
    EXPECT_EQ(paths, (std::vector<std::string>{tune, entry, self, good, entry, self}));
}

// A quit signal while a stream row that never answers opens (after the file given at the start) is
// served at once: the open is given up, the program ends with status 0, the stream's row stored.
TEST_F(PlayerProgramTest, AQuitSignalWhileAStreamOpensIsServedAtOnce)
{
    const vorn::test::SilentServer server;
    storeRows(nlohmann::json::array({{{"filepath", server.url()}, {"artist", "Radio"}, {"title", "Live"}}}));
    writeSettings({{"repeatMode", 0}, {"playlistSort", 0}});
    const std::string tune = home.file("Music/Tune.wav");
    vorn::test::writeWav(tune, 44100, 2, 1);
    const std::string log = home.file("stream-quit.log");
    auto player = start({QString::fromStdString(tune)}, log);
    ASSERT_TRUE(waitFor([&] { return server.connected(); })) << textOf(log);
    const auto signalled = std::chrono::steady_clock::now();
    ::kill(static_cast<pid_t>(player->processId()), SIGTERM);
    // The stream's own time-out (5 s) is not waited for; the saves' flushes get time of their own.
    const bool served = waitFor([&] { return textOf(log).find("saveiTunesPlaylistFile=") != std::string::npos; }, 15s);
    const auto took = std::chrono::steady_clock::now() - signalled;
    ASSERT_TRUE(served) << textOf(log);
    EXPECT_LT(took, 2s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    ASSERT_TRUE(player->waitForFinished(10000));
    EXPECT_EQ(player->exitCode(), 0) << textOf(log);
    const nlohmann::json stored = storedPlaylist();
    ASSERT_TRUE(stored.is_array() && !stored.empty()) << stored.dump();
    EXPECT_EQ(stored[0].value("filepath", ""), server.url());
    EXPECT_EQ(stored[0].value("artist", ""), "Radio");
}

} // namespace
