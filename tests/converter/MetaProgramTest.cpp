// vorn-meta-convert in a child process: keyboard commands on a pipe and on a terminal.
#include "tests/support/AvFixture.h"
#include "tests/support/Mp4Fixtures.h"
#include "tests/support/ProgramLaunch.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/WavFixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <csignal>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using vorn::test::durationOf;
using vorn::test::TempDir;

namespace {

// Starts the program with stdin and stderr on the given descriptors, stdout on /dev/null.
pid_t spawn(const std::vector<std::string>& args, int in, int err, int closeInChild = -1)
{
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    if (closeInChild >= 0)
        close(closeInChild);
    if (err == -2) {
        // a session of its own whose controlling terminal is in
        setsid();
        ioctl(in, TIOCSCTTY, 0);
        err = in;
    }
    const int devNull = open("/dev/null", O_RDWR);
    dup2(in, STDIN_FILENO);
    dup2(devNull, STDOUT_FILENO);
    dup2(err < 0 ? devNull : err, STDERR_FILENO);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(VORN_META_CONVERT));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(VORN_META_CONVERT, argv.data());
    _exit(127);
}

int exitStatus(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1000;
    return WEXITSTATUS(status);
}

class MetaProgram : public testing::Test {
protected:
    void SetUp() override { vorn::test::writeWav(input, 44100, 2, 3.0); }
    std::vector<std::string> convert(const std::string& out, bool realTime = false)
    {
        std::vector<std::string> args = {"-y"};
        if (realTime)
            args.push_back("-re");
        args.insert(args.end(), {"-i", input, "-c:a", "flac", dir.file(out)});
        return args;
    }
    TempDir dir;
    std::string input = dir.file("in.wav");
};

} // namespace

TEST_F(MetaProgram, QOnAPipeStopsTheRunWithAFailureAndAnEndedInputDoesNothing)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], "q", 1), 1);
    close(fds[1]);
    const pid_t stopped = spawn(convert("q.flac"), fds[0], -1);
    close(fds[0]);
    EXPECT_EQ(exitStatus(stopped), 1);
    EXPECT_FALSE(std::filesystem::exists(dir.file("q.flac"))); // a part of its source is no output

    const int devNull = open("/dev/null", O_RDONLY);
    const pid_t whole = spawn(convert("whole.flac"), devNull, -1);
    close(devNull);
    EXPECT_EQ(exitStatus(whole), 0);
    EXPECT_NEAR(durationOf(dir.file("whole.flac")), 3.0, 0.05);
}

TEST_F(MetaProgram, TerminalIsRawDuringTheRunAndRestoredAfterIt)
{
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    struct termios before{};
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    ASSERT_TRUE(before.c_lflag & ICANON);

    // read in real time, so the run lasts until the key arrives
    const pid_t pid = spawn(convert("tty.flac", true), slave, -2, master);
    fcntl(master, F_SETFL, O_NONBLOCK);
    auto drain = [&] {
        char buf[4096];
        while (read(master, buf, sizeof buf) > 0) {
        }
    };
    EXPECT_TRUE(vorn::test::waitUntil([&] {
        drain();
        struct termios now{};
        return tcgetattr(slave, &now) == 0 && !(now.c_lflag & ICANON) && !(now.c_lflag & ECHO);
    }, 60));
    // a single key without a line end reaches the program only in raw mode
    ASSERT_EQ(write(master, "q", 1), 1);
    std::atomic<bool> ended{false};
    std::thread drainer([&] {
        while (!ended.load()) {
            drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    const int status = exitStatus(pid);
    ended.store(true);
    drainer.join();
    EXPECT_EQ(status, 1);
    EXPECT_LT(durationOf(dir.file("tty.flac")), 2.0);

    struct termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    close(master);
    close(slave);
}

TEST_F(MetaProgram, ASignalStopsTheRunAndTheTerminalIsGivenBack)
{
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    struct termios before{};
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    const pid_t pid = spawn(convert("sig.flac", true), slave, -2, master);
    fcntl(master, F_SETFL, O_NONBLOCK);
    std::atomic<bool> ended{false};
    std::atomic<bool> looping{false};
    std::thread drainer([&] {
        std::string seen;
        char buf[4096];
        while (!ended.load()) {
            ssize_t n;
            while ((n = read(master, buf, sizeof buf)) > 0)
                seen.append(buf, static_cast<size_t>(n));
            if (seen.find("Press [q] to stop") != std::string::npos)
                looping.store(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    // once the main loop runs, stop the run as a user's kill would
    EXPECT_TRUE(vorn::test::waitUntil([&] { return looping.load(); }, 60));
    kill(pid, SIGTERM);
    const int status = exitStatus(pid);
    ended.store(true);
    drainer.join();
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(std::filesystem::exists(dir.file("sig.flac")));
    struct termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    close(master);
    close(slave);
}

// A run that writes no audio from an audio source fails: an M4A whose media data was cut before
// its first packet, against the whole file.
TEST(MetaProgramOutcome, AnAudioSourceThatGivesNoAudioFails)
{
    TempDir dir;
    vorn::test::mp4::TinyOptions options;
    options.mdatFirst = false;
    const std::string whole = vorn::test::mp4::tinyM4a(options);
    const std::optional<vorn::test::mp4::BoxRef> mdat = vorn::test::mp4::findBox(whole, "mdat");
    ASSERT_TRUE(mdat);
    vorn::test::writeFile(dir.file("whole.m4a"), whole);
    vorn::test::writeFile(dir.file("cut.m4a"), whole.substr(0, mdat->offset + 8));
    const struct Case {
        const char* source;
        int status;
    } cases[] = {{"whole.m4a", 0}, {"cut.m4a", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const vorn::test::ProgramRun run = vorn::test::runProgram(
            VORN_META_CONVERT, {"-nostdin", "-y", "-i", dir.file(c.source), "-c", "copy", dir.file("out.m4a")}, dir.path().string());
        EXPECT_EQ(run.status, c.status) << run.err;
        if (c.status != 0) {
            EXPECT_NE(run.err.find("holds no audio"), std::string::npos) << run.err;
        }
    }
}

// A run that fails part way leaves nothing of its own under the output's name: a WAV whose data
// chunk declares three seconds and holds one, into a new name and over an existing file.
TEST(MetaProgramOutcome, AFailedRunLeavesNoOutputOfItsOwn)
{
    TempDir dir;
    vorn::test::writeWav(dir.file("whole.wav"), 44100, 2, 3.0);
    const std::string whole = vorn::test::readFile(dir.file("whole.wav"));
    vorn::test::writeFile(dir.file("cut.wav"), whole.substr(0, whole.size() / 3));
    const std::string before = "bytes that were there";
    vorn::test::writeFile(dir.file("there.flac"), before);
    const struct Case {
        const char* output;
        bool existed;
    } cases[] = {{"new.flac", false}, {"there.flac", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        const vorn::test::ProgramRun run = vorn::test::runProgram(
            VORN_META_CONVERT, {"-nostdin", "-y", "-i", dir.file("cut.wav"), "-c:a", "flac", dir.file(c.output)},
            dir.path().string());
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find("its data chunk declares 529244"), std::string::npos) << run.err;
        if (c.existed) {
            EXPECT_EQ(vorn::test::readFile(dir.file(c.output)), before);
        } else {
            EXPECT_FALSE(std::filesystem::exists(dir.file(c.output)));
        }
    }
}

// A decoder that gives no sample format before its first frame (one forced on a WAV) fails the
// set-up with a message that names the stream, never a sample format "(null)".
TEST(MetaProgramOutcome, ADecoderWithoutASampleFormatIsNamedInTheFailure)
{
    TempDir dir;
    vorn::test::writeWav(dir.file("in.wav"), 44100, 2, 0.5);
    const vorn::test::ProgramRun run = vorn::test::runProgram(
        VORN_META_CONVERT, {"-nostdin", "-y", "-c:a", "wavpack", "-i", dir.file("in.wav"), "-c:a", "flac", dir.file("out.flac")},
        dir.path().string());
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(run.err.find("(null)"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Input stream #0:0 gives no sample format"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.flac")));
}
