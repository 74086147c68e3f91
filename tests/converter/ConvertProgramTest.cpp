// The built vorn-convert as a shell runs it: an output that is one of its inputs is refused before
// it is opened, a run that a signal stopped or a file size limit cut short does not exit 0, a
// stop interrupts a stalled input, and standard output carries nothing but the output.
#include "tests/support/AvFixture.h"
#include "tests/support/FlacFixture.h"
#include "tests/support/ProgramLaunch.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/WavFixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace vorn::test;

namespace {

pid_t start(const std::vector<std::string>& args, const TempDir& dir, rlim_t fileSizeLimit = RLIM_INFINITY,
            std::vector<int> ignoredSignals = {})
{
    ProgramLaunch launch;
    launch.argv = {VORN_CONVERT};
    launch.argv.insert(launch.argv.end(), args.begin(), args.end());
    launch.stderrPath = dir.file("stderr.txt");
    launch.fileSizeLimit = fileSizeLimit;
    launch.ignoredSignals = std::move(ignoredSignals);
    return launchProgram(launch);
}

} // namespace

TEST(ConvertProgram, AnOutputThatIsAnInputIsRefusedBeforeItIsOpened)
{
    TempDir dir;
    const std::string input = dir.file("same.wav");
    writeWav(input, 44100, 2, 2.0);
    const std::string before = readFile(input);
    fs::create_symlink(input, dir.file("link.wav"));
    fs::create_hard_link(input, dir.file("hard.wav"));
    for (const std::string& output : {input, "file:" + input, dir.file("link.wav"), dir.file("hard.wav")}) {
        SCOPED_TRACE(output);
        const ProgramEnd end = waitProgram(start({"-y", "-i", input, "-c:a", "pcm_s16le", output}, dir));
        EXPECT_EQ(end.signal, 0);
        EXPECT_NE(end.status, 0);
        const std::string err = readFile(dir.file("stderr.txt"));
        EXPECT_NE(err.find("is the input file '" + input + "' itself"), std::string::npos) << err;
        EXPECT_EQ(readFile(input), before);
    }
    // A second input named as the output counts as much as the first.
    const std::string other = dir.file("other.wav");
    writeWav(other, 44100, 2, 1.0);
    const ProgramEnd end = waitProgram(start({"-y", "-i", other, "-i", input, "-map", "0", "-c:a", "pcm_s16le", input}, dir));
    EXPECT_NE(end.status, 0);
    EXPECT_EQ(readFile(input), before);
    // Standard input redirected from the output's file is that file too, by any name of the pipe.
    for (const char* stdinName : {"-", "pipe:", "pipe:0"}) {
        SCOPED_TRACE(stdinName);
        ProgramLaunch launch;
        launch.argv = {VORN_CONVERT, "-y", "-f", "wav", "-i", stdinName, "-c:a", "pcm_s16le", input};
        launch.stderrPath = dir.file("stderr.txt");
        launch.stdinPath = input;
        const ProgramEnd fromStdin = waitProgram(launchProgram(launch));
        EXPECT_NE(fromStdin.status, 0);
        const std::string err = readFile(dir.file("stderr.txt"));
        EXPECT_NE(err.find("itself; name another output"), std::string::npos) << err;
        EXPECT_EQ(readFile(input), before);
    }
}

TEST(ConvertProgram, AStopSignalEndsTheRunWithACompleteFileAndAFailure)
{
    for (int sig : {SIGINT, SIGHUP, SIGTERM, SIGUSR1}) {
        SCOPED_TRACE(strsignal(sig));
        TempDir dir;
        const std::string input = dir.file("in.wav"), output = dir.file("out.wav");
        writeWav(input, 44100, 2, 20.0);
        const pid_t pid = start({"-y", "-re", "-i", input, "-c:a", "pcm_s16le", output}, dir);
        ASSERT_GT(pid, 0);
        // Stopped once it has written some of the output.
        EXPECT_TRUE(waitUntil([&] { std::error_code ec; return fs::file_size(output, ec) > 64 * 1024 && !ec; }, 60));
        ::kill(pid, sig);
        const ProgramEnd end = waitProgram(pid);
        EXPECT_EQ(end.status, 1) << "ended by signal " << end.signal;
        const std::string err = readFile(dir.file("stderr.txt"));
        EXPECT_NE(err.find("Stopping on signal " + std::to_string(sig) + "."), std::string::npos) << err;
        // The output was finished, so it says how long it is.
        const double seconds = durationOf(output);
        EXPECT_GT(seconds, 0.3);
        EXPECT_LT(seconds, 19.0);
    }
}

TEST(ConvertProgram, AFileSizeLimitIsReportedAsAFailure)
{
    TempDir dir;
    const std::string input = dir.file("in.wav"), output = dir.file("out.wav");
    writeWav(input, 44100, 2, 5.0);
    const ProgramEnd end = waitProgram(start({"-y", "-i", input, "-c:a", "pcm_s16le", output}, dir, 256 * 1024));
    EXPECT_EQ(end.signal, 0);
    EXPECT_NE(end.status, 0);
    const std::string err = readFile(dir.file("stderr.txt"));
    EXPECT_NE(err.find(std::strerror(EFBIG)), std::string::npos) << err;
}

TEST(ConvertProgram, AFailedRunRemovesTheEmptyOutputItMadeAndNothingElse)
{
    TempDir dir;
    const std::string text = dir.file("notes.flac");
    writeFile(text, "a text file under an audio name\n");
    const std::string kept = dir.file("kept.wav");
    writeFile(kept, "");
    const struct Case {
        std::string output;
        bool remains;
    } cases[] = {
        {dir.file("made.wav"), false},
        {kept, true},   // there before the run: not the program's to remove
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        const ProgramEnd end = waitProgram(start({"-y", "-i", text, c.output}, dir));
        EXPECT_EQ(end.signal, 0);
        EXPECT_NE(end.status, 0);
        EXPECT_EQ(fs::exists(c.output), c.remains);
    }
}

namespace {

// Writes `bytes` into a FIFO from a thread of its own, then holds the FIFO open without writing
// (a stalled source) until it is let go. A reader that ends early makes the write fail (SIGPIPE is
// ignored while a writer lives) instead of ending the test.
class StallingWriter {
public:
    StallingWriter(std::string path, std::string bytes) : path_(std::move(path))
    {
        previousPipeAction_ = ::signal(SIGPIPE, SIG_IGN);
        thread_ = std::thread([this, bytes = std::move(bytes)] {
            const int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd < 0)
                return;
            size_t at = 0;
            while (at < bytes.size()) {
                const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
                if (n <= 0)
                    break;
                at += static_cast<size_t>(n);
            }
            wroteAll_.store(at == bytes.size());
            while (!release_.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ::close(fd);
        });
    }
    ~StallingWriter()
    {
        release_.store(true);
        // A writer still waiting for its reader is let through.
        const int unblock = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        thread_.join();
        if (unblock >= 0)
            ::close(unblock);
        ::signal(SIGPIPE, previousPipeAction_);
    }

    // Every byte is in the FIFO: a reader blocked on it now has read them all.
    bool wroteAll() const { return wroteAll_.load(); }

private:
    std::string path_;
    std::atomic<bool> release_{false};
    std::atomic<bool> wroteAll_{false};
    sighandler_t previousPipeAction_ = SIG_DFL;
    std::thread thread_;
};

// Where in the kernel the program's main thread waits ("wait_for_partner": opening a FIFO that
// has no writer; "pipe_read": reading one that gives nothing).
std::string waitingIn(pid_t pid)
{
    return readFile("/proc/" + std::to_string(pid) + "/wchan");
}

std::optional<ProgramEnd> endWithin(pid_t pid, double seconds)
{
    std::optional<ProgramEnd> end;
    waitUntil([&] {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) != pid)
            return false;
        end = ProgramEnd{WIFEXITED(status) ? WEXITSTATUS(status) : -1, WIFSIGNALED(status) ? WTERMSIG(status) : 0};
        return true;
    }, seconds);
    if (!end) {
        ::kill(pid, SIGKILL);
        waitProgram(pid);
    }
    return end;
}

size_t occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The RIFF and "data" sizes of a WAV file agree with its length.
bool wavFinished(const std::string& bytes)
{
    const auto le32 = [&](size_t at) {
        return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8
            | uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
    };
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || le32(4) != bytes.size() - 8)
        return false;
    for (size_t at = 12; at + 8 <= bytes.size(); at += 8 + le32(at + 4) + (le32(at + 4) & 1)) {
        if (bytes.compare(at, 4, "data") == 0)
            return le32(at + 4) == bytes.size() - at - 8;
    }
    return false;
}

} // namespace

// A FIFO or a stalled file as the input: one stop signal ends a run still opening it, two end a
// running one, and the output is finished.
TEST(ConvertProgram, AStopInterruptsAStalledRead)
{
    // More than the 5 s the open reads to learn the stream, in 16-bit stereo silence.
    const std::string sixSeconds(6 * 44100 * 4, '\0');
    const struct Case {
        const char* what;
        bool writer;
        std::string bytes;
        int signals;
    } cases[] = {
        {"no writer yet: the open waits", false, "", 1},
        {"a writer that writes nothing: the probe waits", true, "", 1},
        {"a writer that stalls after six seconds", true, sixSeconds, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string fifo = dir.file("in.fifo"), output = dir.file("out.wav");
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        std::optional<StallingWriter> writer;
        const pid_t pid = start({"-y", "-f", "s16le", "-ar", "44100", "-ac", "2", "-i", fifo, "-c:a", "pcm_s16le", output}, dir);
        ASSERT_GT(pid, 0);
        if (c.writer)
            writer.emplace(fifo, c.bytes);
        if (!c.bytes.empty()) {
            EXPECT_TRUE(waitUntil([&] { std::error_code ec; return fs::file_size(output, ec) > c.bytes.size() / 2 && !ec; }, 60));
        }
        // The program waits in the read once the writer has given it everything (a reader faster
        // than the writer waits in it between writes too).
        const char* blockedIn = c.writer ? "pipe_read" : "wait_for_partner";
        EXPECT_TRUE(waitUntil([&] {
            return (!writer || writer->wroteAll()) && waitingIn(pid).find(blockedIn) != std::string::npos;
        }, 60)) << waitingIn(pid);
        const std::string stopping = "Stopping on signal " + std::to_string(SIGINT) + ".";
        for (int i = 1; i <= c.signals; ++i) {
            ::kill(pid, SIGINT);
            EXPECT_TRUE(waitUntil([&] { return occurrences(readFile(dir.file("stderr.txt")), stopping) >= size_t(i); }, 30));
        }
        const std::optional<ProgramEnd> end = endWithin(pid, 60);
        ASSERT_TRUE(end) << "the program did not end";
        EXPECT_EQ(end->status, 1);
        EXPECT_EQ(end->signal, 0);
        const std::string err = readFile(dir.file("stderr.txt"));
        EXPECT_EQ(err.find("hard exiting"), std::string::npos) << err;
        if (c.bytes.empty()) {
            EXPECT_FALSE(fs::exists(output));
        } else {
            EXPECT_TRUE(wavFinished(readFile(output)));
            EXPECT_NEAR(durationOf(output), 6.0, 0.01);
        }
    }
}

// A run started with a stop signal ignored (nohup, a shell script's background job) is not
// stopped by that signal: it converts its whole input and exits 0.
TEST(ConvertProgram, AStopSignalIgnoredAtTheStartStaysIgnored)
{
    const std::string oneSecond(44100 * 4, '\x11');
    for (int sig : {SIGHUP, SIGINT}) {
        SCOPED_TRACE(strsignal(sig));
        TempDir dir;
        const std::string fifo = dir.file("in.fifo"), output = dir.file("out.wav");
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        const pid_t pid = start({"-y", "-f", "s16le", "-ar", "44100", "-ac", "2", "-i", fifo, "-c:a", "pcm_s16le", output},
                                dir, RLIM_INFINITY, {sig});
        ASSERT_GT(pid, 0);
        // Its signals are set up before it opens its input.
        EXPECT_TRUE(waitUntil([&] { return waitingIn(pid).find("wait_for_partner") != std::string::npos; }, 60))
            << waitingIn(pid);
        ::kill(pid, sig);
        {
            StallingWriter writer(fifo, oneSecond);
            EXPECT_TRUE(waitUntil([&] { return writer.wroteAll(); }, 60));
        }
        const std::optional<ProgramEnd> end = endWithin(pid, 60);
        ASSERT_TRUE(end) << "the program did not end";
        EXPECT_EQ(end->status, 0) << readFile(dir.file("stderr.txt"));
        EXPECT_EQ(readFile(dir.file("stderr.txt")).find("Stopping on signal"), std::string::npos);
        EXPECT_NEAR(durationOf(output), 1.0, 0.01);
    }
}

// Standard output named as a file carries the output alone; the echo goes to standard error.
TEST(ConvertProgram, StandardOutputByNameCarriesOnlyTheOutput)
{
    TempDir dir;
    const std::string input = dir.file("in.wav");
    writeWav(input, 44100, 2, 0.5);
    for (const std::string name : {"/dev/stdout", "/proc/self/fd/1", "-"}) {
        SCOPED_TRACE(name);
        ProgramLaunch launch;
        launch.argv = {VORN_CONVERT, "-y", "-i", input, "-c:a", "pcm_s16le", "-f", "wav", name};
        launch.stdoutPath = dir.file("out.wav");
        launch.stderrPath = dir.file("stderr.txt");
        const ProgramEnd end = waitProgram(launchProgram(launch));
        EXPECT_EQ(end.status, 0);
        const std::string out = readFile(dir.file("out.wav"));
        EXPECT_EQ(out.compare(0, 4, "RIFF"), 0) << out.substr(0, 80);
        EXPECT_NEAR(durationOf(dir.file("out.wav")), 0.5, 0.01);
        EXPECT_NE(readFile(dir.file("stderr.txt")).find("argc="), std::string::npos);
    }
}

// A tag's control characters reach a terminal escaped: the library's writer turns most of C0 into
// '?' but would let DEL and the C1 controls (U+009B starts a command to many terminals) through.
TEST(ConvertProgram, TagTextReachesATerminalEscaped)
{
    TempDir dir;
    const std::string input = dir.file("song.flac");
    std::vector<FlacBlock> blocks;
    blocks.push_back(flacVorbisComment({"TITLE=a\xc2\x9b" "2Jb\x7f" "c"}));
    writeFlac(input, FlacAudio{}, blocks);
    const ProgramRun run = runOnTerminal(VORN_CONVERT, {"-i", input});
    EXPECT_NE(run.out.find("a\\xc2\\x9b2Jb\\x7fc"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("\xc2\x9b"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find('\x7f'), std::string::npos) << run.out;
}
