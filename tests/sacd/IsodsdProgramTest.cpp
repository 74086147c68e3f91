// The isodsd command-line program, run with an argument vector.
#include "tests/sacd/ExtractSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>

extern char** environ;

using namespace vorn::test;
namespace si = vorn::test::sacdimage;

namespace {

struct Finished {
    int status = -1;   // exit status, or -1 when the program did not exit normally
    std::string out, err;
};

// Starts the program with standard output on stdoutFd (-1: a file) and standard error in a
// file of dir.
pid_t spawnIsodsd(const std::vector<std::string>& args, const TempDir& dir, int stdoutFd = -1)
{
    std::vector<std::string> copies = {ISODSD_PATH};
    copies.insert(copies.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string out = dir.file("stdout.txt"), err = dir.file("stderr.txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdoutFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, ISODSD_PATH, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

Finished waitIsodsd(pid_t pid, const TempDir& dir)
{
    Finished f;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        f.status = WEXITSTATUS(status);
    std::error_code ec;
    if (std::filesystem::exists(dir.file("stdout.txt"), ec))
        f.out = readFile(dir.file("stdout.txt"));
    f.err = readFile(dir.file("stderr.txt"));
    return f;
}

// Runs the program; its exit status and what it wrote to standard output.
std::pair<int, std::string> runIsodsd(const std::vector<std::string>& args, const TempDir& dir)
{
    const Finished f = waitIsodsd(spawnIsodsd(args, dir), dir);
    return {f.status, f.out};
}

// A folder on a full file system: a small tmpfs when this process may mount one, else a file
// size limit that the program inherits.
class FullFolder {
public:
    FullFolder(const TempDir& dir, std::size_t bytes) : path_(dir.file("small"))
    {
        std::filesystem::create_directory(path_);
        const std::string options = "size=" + std::to_string(bytes);
        mounted_ = mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) == 0;
        if (!mounted_) {
            getrlimit(RLIMIT_FSIZE, &old_);
            rlimit small = old_;
            small.rlim_cur = bytes;
            setrlimit(RLIMIT_FSIZE, &small);
            previous_ = std::signal(SIGXFSZ, SIG_IGN);   // the program inherits the disposition
        }
    }
    ~FullFolder()
    {
        if (mounted_)
            umount2(path_.c_str(), MNT_DETACH);
    }
    // Lifts the limit once the program is started.
    void started()
    {
        if (!mounted_) {
            setrlimit(RLIMIT_FSIZE, &old_);
            std::signal(SIGXFSZ, previous_);
        }
    }
    const std::string& path() const { return path_; }
    int error() const { return mounted_ ? ENOSPC : EFBIG; }

private:
    std::string path_;
    bool mounted_ = false;
    rlimit old_{};
    void (*previous_)(int) = SIG_DFL;
};

} // namespace

TEST(IsodsdProgram, AFailedWriteNamesTheFileAndTheError)
{
    TempDir dir;
    const std::string iso = dir.file("disc.iso");
    si::Disc disc = si::stereoDisc();
    disc.twoChannel->tracks[1].frameCount = 40;   // about 380 KB, more than the room below
    si::build(disc).write(iso);

    FullFolder full(dir, 256 * 1024);
    const std::string out = full.path() + "/out";
    const pid_t pid = spawnIsodsd({"2", "t", "n", iso, out}, dir);
    full.started();
    const Finished f = waitIsodsd(pid, dir);

    EXPECT_EQ(f.status, 1);
    EXPECT_NE(f.err.find("Cannot write " + out + "/02.dff: " + std::strerror(full.error())), std::string::npos)
        << f.err;
    EXPECT_EQ(filesIn(out), (std::vector<std::string>{"01.dff", "03.dff"}));
}

TEST(IsodsdProgram, PrintsExtractsAndReportsFailures)
{
    TempDir dir;
    const std::string iso = dir.file("disc.iso");
    si::build(si::stereoDisc()).write(iso);

    const auto info = runIsodsd({"2", "P", "n", iso}, dir);
    EXPECT_EQ(info.first, 0);
    EXPECT_NE(info.second.find("\"tracks\": 3,"), std::string::npos);

    const auto extract = runIsodsd({"2", "s", "n", iso, dir.file("out"), "1,3"}, dir);
    EXPECT_EQ(extract.first, 0);
    EXPECT_NE(extract.second.find("We are done.."), std::string::npos);
    EXPECT_EQ(filesIn(dir.file("out")), (std::vector<std::string>{"01. Vienna Orchestra-Allegro con brio.dsf",
                                                                 "03. Vienna Orchestra-Allegro.dsf"}));

    EXPECT_EQ(runIsodsd({"2", "s", "n", dir.file("missing.iso"), dir.file("x")}, dir).first, 1);
    EXPECT_EQ(runIsodsd({"2", "P", "n", dir.file("missing.iso")}, dir).first, 1);
    EXPECT_EQ(runIsodsd({"2", "s"}, dir).first, 2);
}

TEST(IsodsdProgram, StopSignalsRemoveThePartlyWrittenFile)
{
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        TempDir dir;
        const std::string iso = dir.file("disc.iso");
        si::Disc disc = si::stereoDisc();
        disc.twoChannel->tracks[0].frameCount = 150;   // more than one block of 512 sectors
        si::build(disc).write(iso);
        const std::string out = dir.file("out");

        // Standard output is a pipe that is all but full: the first progress report blocks the
        // program in the middle of track 1 until the pipe is drained.
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        ASSERT_GE(fcntl(fds[1], F_SETPIPE_SZ, 4096), 4096);
        const int capacity = fcntl(fds[1], F_GETPIPE_SZ);
        const std::string fill(static_cast<std::size_t>(capacity - 8), 'x');
        ASSERT_EQ(write(fds[1], fill.data(), fill.size()), static_cast<ssize_t>(fill.size()));
        const pid_t pid = spawnIsodsd({"2", "t", "n", iso, out}, dir, fds[1]);
        close(fds[1]);
        ASSERT_GT(pid, 0);

        bool writing = false;
        for (int i = 0; i < 500 && !writing; ++i) {
            for (const std::string& name : filesIn(out))
                writing = writing || name.rfind(".01.dff.", 0) == 0;
            if (!writing)
                usleep(10000);
        }
        EXPECT_TRUE(writing) << "no temporary appeared";
        kill(pid, sig);
        // The pipe is drained only once the program has taken the signal.
        const std::string taken = "Stopping on signal " + std::to_string(sig) + ".";
        for (int i = 0; i < 500 && readFile(dir.file("stderr.txt")).find(taken) == std::string::npos; ++i)
            usleep(10000);

        std::string piped;
        char buffer[4096];
        for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
            piped.append(buffer, static_cast<std::size_t>(n));
        close(fds[0]);
        const Finished f = waitIsodsd(pid, dir);
        EXPECT_EQ(f.status, 1) << strsignal(sig) << "\n" << f.err;
        EXPECT_NE(piped.find("Track 1/3"), std::string::npos) << strsignal(sig);
        EXPECT_EQ(filesIn(out), std::vector<std::string>{}) << strsignal(sig);
    }
}
