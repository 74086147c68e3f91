// Standard input as the input file: the command-line programs read it, in-process runs refuse it.
#include "tests/support/AudioProbe.h"
#include "tests/converter/DriverHarness.h"
#include "tests/support/TempDir.h"
#include "tests/support/WavFixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace {

// Runs program with the bytes on a pipe as its standard input and its standard output and error
// written to the files; the exit status.
int runOnPipe(const char* program, const std::vector<std::string>& args, const std::string& bytes,
              const std::string& outputPath = "/dev/null", const std::string& errorPath = "/dev/null")
{
    // A program that stops reading must not end the test with the writer's SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    int fds[2];
    if (pipe(fds) != 0)
        return -1000;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[1]);
        dup2(fds[0], STDIN_FILENO);
        dup2(open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDOUT_FILENO);
        dup2(open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDERR_FILENO);
        std::vector<char*> argv{const_cast<char*>(program)};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program, argv.data());
        _exit(127);
    }
    close(fds[0]);
    std::thread writer([&] {
        for (size_t done = 0; done < bytes.size();) {
            const ssize_t n = write(fds[1], bytes.data() + done, bytes.size() - done);
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        close(fds[1]);
    });
    int status = 0;
    const bool ended = waitpid(pid, &status, 0) == pid;
    writer.join();
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1000;
}

TEST(PipeInput, TheProgramsReadStandardInput)
{
    vorn::test::TempDir dir;
    const std::string wav = dir.file("in.wav");
    vorn::test::writeWav(wav, 44100, 2, 2.0);
    const std::string bytes = vorn::test::readFile(wav);
    int n = 0;
    for (const char* program : {VORN_CONVERT, VORN_META_CONVERT}) {
        for (const std::string name : {"-", "pipe:", "pipe:0"}) {
            const std::string out = dir.file("out" + std::to_string(n++) + ".flac");
            EXPECT_EQ(runOnPipe(program, {"-y", "-i", name, "-c:a", "flac", out}, bytes), 0) << program << " " << name;
            EXPECT_EQ(vorn::test::decodedSamples(out), 88200) << program << " " << name;
        }
    }
}

TEST(PipeInput, InProcessRunsReadLocalFilesOnly)
{
    vorn::test::TempDir dir;
    for (const std::string name : {"-", "pipe:", "pipe:0"}) {
        vorn::test::DriverHarness h(vorn::test::Open::Everything);
        EXPECT_EQ(h.run({"halvoran", "-y", "-i", name, dir.file("o.flac")}), -1) << name;
        EXPECT_TRUE(h.logged((name == "-" ? std::string("pipe:") : name) + ": Invalid argument\n", AV_LOG_ERROR)) << name;
    }
}

} // namespace

// Standard output as the output file holds the output alone: the argument echo goes to standard
// error then.
TEST(PipeInput, StandardOutputCarriesOnlyTheOutput)
{
    vorn::test::TempDir dir;
    const std::string wav = dir.file("in.wav");
    vorn::test::writeWav(wav, 44100, 2, 1.0);
    int n = 0;
    for (const char* program : {VORN_CONVERT, VORN_META_CONVERT}) {
        for (const std::string name : {"-", "pipe:", "pipe:1"}) {
            SCOPED_TRACE(std::string(program) + " " + name);
            const std::string out = dir.file("out" + std::to_string(n) + ".wav");
            const std::string err = dir.file("err" + std::to_string(n++) + ".txt");
            EXPECT_EQ(runOnPipe(program, {"-y", "-i", wav, "-f", "wav", name}, "", out, err), 0);
            EXPECT_EQ(vorn::test::readFile(out).substr(0, 4), "RIFF");
            EXPECT_EQ(vorn::test::decodedSamples(out), 44100);
            EXPECT_NE(vorn::test::readFile(err).find("arg[6]=" + name + "\n"), std::string::npos);
        }
        // Into a file, the echo stays on standard output.
        const std::string out = dir.file("echo" + std::to_string(n++) + ".txt");
        EXPECT_EQ(runOnPipe(program, {"-y", "-i", wav, dir.file("file.wav")}, "", out), 0);
        EXPECT_NE(vorn::test::readFile(out).find("arg[4]=" + dir.file("file.wav") + "\n"), std::string::npos);
    }
}
