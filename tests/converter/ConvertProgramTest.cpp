// The built vorn-convert as a shell runs it: an output that is one of its inputs is refused before
// it is opened, and a run that a signal stopped or a file size limit cut short does not exit 0.
#include "tests/support/AvFixture.h"
#include "tests/support/FlacFixture.h"
#include "tests/support/ProgramLaunch.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/WavFixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace vorn::test;

namespace {

pid_t start(const std::vector<std::string>& args, const TempDir& dir, rlim_t fileSizeLimit = RLIM_INFINITY)
{
    ProgramLaunch launch;
    launch.argv = {VORN_CONVERT};
    launch.argv.insert(launch.argv.end(), args.begin(), args.end());
    launch.stderrPath = dir.file("stderr.txt");
    launch.fileSizeLimit = fileSizeLimit;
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
