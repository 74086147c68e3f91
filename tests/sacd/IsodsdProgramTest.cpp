// The isodsd command-line program, run with an argument vector.
#include "tests/sacd/ExtractSupport.h"
#include "tests/sacd/FakeSectorServer.h"
#include "tests/support/ProgramLaunch.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>

using namespace vorn::test;
namespace si = vorn::test::sacdimage;

namespace {

struct Finished {
    int status = -1;   // exit status, or -1 when the program did not exit normally
    std::string out, err;
};

// Starts the program with standard output on stdoutFd (-1: a file) and standard error in a
// file of dir; in workingFolder and with the umask fileMask when they are given.
pid_t spawnIsodsd(const std::vector<std::string>& args, const TempDir& dir, int stdoutFd = -1,
                  rlim_t fileSizeLimit = RLIM_INFINITY, const std::string& workingFolder = {}, int fileMask = -1)
{
    ProgramLaunch launch;
    launch.argv = {ISODSD_PATH};
    launch.argv.insert(launch.argv.end(), args.begin(), args.end());
    launch.stdoutFd = stdoutFd;
    launch.stdoutPath = dir.file("stdout.txt");
    launch.stderrPath = dir.file("stderr.txt");
    launch.fileSizeLimit = fileSizeLimit;
    launch.workingFolder = workingFolder;
    launch.fileMask = fileMask;
    return launchProgram(launch);
}

Finished waitIsodsd(pid_t pid, const TempDir& dir)
{
    Finished f;
    f.status = waitProgram(pid).status;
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
// size limit that the program inherits (it takes the signal of an exceeded limit itself).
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
        if (!mounted_)
            setrlimit(RLIMIT_FSIZE, &old_);
    }
    const std::string& path() const { return path_; }
    int error() const { return mounted_ ? ENOSPC : EFBIG; }

private:
    std::string path_;
    bool mounted_ = false;
    rlimit old_{};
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

namespace {

// The names in the folder that are temporaries of an extraction.
std::vector<std::string> hiddenIn(const std::string& folder)
{
    std::vector<std::string> hidden;
    for (const std::string& name : filesIn(folder))
        if (name[0] == '.')
            hidden.push_back(name);
    return hidden;
}

// An extraction into dir/out held in the middle of track 1: its standard output is a pipe that
// is all but full, so the first progress report blocks the program until the pipe is drained.
class HeldExtraction {
public:
    explicit HeldExtraction(const TempDir& dir) : dir_(dir), out_(dir.file("out"))
    {
        const std::string iso = dir.file("disc.iso");
        si::Disc disc = si::stereoDisc();
        disc.twoChannel->tracks[0].frameCount = 150;   // more than one block of 512 sectors
        si::build(disc).write(iso);
        int fds[2];
        EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);   // the program holds no end of its own
        EXPECT_GE(fcntl(fds[1], F_SETPIPE_SZ, 4096), 4096);
        const int capacity = fcntl(fds[1], F_GETPIPE_SZ);
        const std::string fill(static_cast<std::size_t>(capacity - 8), 'x');
        EXPECT_EQ(write(fds[1], fill.data(), fill.size()), static_cast<ssize_t>(fill.size()));
        pid_ = spawnIsodsd({"2", "t", "n", iso, out_}, dir, fds[1]);
        close(fds[1]);
        readFd_ = fds[0];
        EXPECT_GT(pid_, 0);
        EXPECT_TRUE(waitUntil([this] { return !hiddenIn(out_).empty(); }, 60)) << "no temporary appeared";
    }
    ~HeldExtraction()
    {
        if (readFd_ >= 0)
            close(readFd_);
    }
    pid_t pid() const { return pid_; }
    const std::string& out() const { return out_; }
    bool saidOnStandardError(const std::string& text) const
    {
        return readFile(dir_.file("stderr.txt")).find(text) != std::string::npos;
    }
    // Drains the pipe to its end and waits for the program; what it had piped.
    std::pair<Finished, std::string> finish()
    {
        std::string piped;
        char buffer[4096];
        for (ssize_t n; (n = read(readFd_, buffer, sizeof buffer)) > 0;)
            piped.append(buffer, static_cast<std::size_t>(n));
        close(readFd_);
        readFd_ = -1;
        return {waitIsodsd(pid_, dir_), piped};
    }

    // Reads a few bytes, closes the pipe and waits for the program.
    Finished closeEarly(std::size_t bytes)
    {
        std::string head(bytes, '\0');
        std::size_t got = 0;
        for (ssize_t n; got < bytes && (n = read(readFd_, head.data() + got, bytes - got)) > 0;)
            got += static_cast<std::size_t>(n);
        close(readFd_);
        readFd_ = -1;
        return waitIsodsd(pid_, dir_);
    }

private:
    const TempDir& dir_;
    std::string out_;
    pid_t pid_ = -1;
    int readFd_ = -1;
};

} // namespace

TEST(IsodsdProgram, StopSignalsRemoveThePartlyWrittenFile)
{
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM}) {
        TempDir dir;
        HeldExtraction run(dir);
        kill(run.pid(), sig);
        // The pipe is drained only once the program says it is stopping, which it says once the
        // extraction has been asked to stop.
        const std::string taken = "Stopping on signal " + std::to_string(sig) + ".";
        EXPECT_TRUE(waitUntil([&] { return run.saidOnStandardError(taken); }, 60)) << strsignal(sig);
        const auto [f, piped] = run.finish();
        EXPECT_EQ(f.status, 1) << strsignal(sig) << "\n" << f.err;
        EXPECT_NE(piped.find("Track 1/3"), std::string::npos) << strsignal(sig);
        EXPECT_EQ(filesIn(run.out()), std::vector<std::string>{}) << strsignal(sig);
    }
}

TEST(IsodsdProgram, AnOutsideUserSignalLeavesTheStopSignalsWorking)
{
    TempDir dir;
    {
        HeldExtraction run(dir);
        kill(run.pid(), SIGUSR1);
        kill(run.pid(), SIGTERM);
        const auto [f, piped] = run.finish();
        EXPECT_NE(f.status, 0) << f.err;
        EXPECT_NE(filesIn(run.out()), (std::vector<std::string>{"01.dff", "02.dff", "03.dff"}));
    }
    // Whatever a killed run left behind, the next run into the folder sweeps it.
    const auto again = runIsodsd({"2", "t", "n", dir.file("disc.iso"), dir.file("out")}, dir);
    EXPECT_EQ(again.first, 0);
    EXPECT_EQ(filesIn(dir.file("out")), (std::vector<std::string>{"01.dff", "02.dff", "03.dff"}));
}

TEST(IsodsdProgram, AClosedPipeOrAFileSizeLimitIsReportedAndLeavesNoTemporary)
{
    TempDir dir;
    {
        // isodsd ... | head -c 20, the reader gone while the program is in track 1.
        HeldExtraction run(dir);
        const Finished f = run.closeEarly(20);
        EXPECT_EQ(f.status, 1) << f.err;
        EXPECT_NE(f.err.find("Cannot write the standard output: " + std::string(std::strerror(EPIPE))), std::string::npos)
            << f.err;
        EXPECT_EQ(hiddenIn(run.out()), std::vector<std::string>{});
    }
    {
        // ulimit -f 20
        const pid_t pid = spawnIsodsd({"2", "t", "n", dir.file("disc.iso"), dir.file("limited")}, dir, -1, 20 * 1024);
        const Finished f = waitIsodsd(pid, dir);
        EXPECT_EQ(f.status, 1) << f.err;
        EXPECT_NE(f.err.find("Cannot write " + dir.file("limited") + "/01.dff: " + std::strerror(EFBIG)),
                  std::string::npos) << f.err;
        EXPECT_EQ(hiddenIn(dir.file("limited")), std::vector<std::string>{});
    }
}

TEST(IsodsdProgram, TracksThatCannotBeWrittenAreNamed)
{
    enum class Layout {
        stereo,
        tracklessArea,
        sharedStart,    // track 2: two small frames in track 3's first sector, no track times
    };
    struct Case {
        const char* what;
        std::vector<std::string> args;   // after the image
        Layout layout;
        std::string message;
    } cases[] = {
        {"no selected track on the area", {"out", "9"}, Layout::stereo,
         "Track 9 is not on the two-channel area, which holds 3 tracks."},
        {"none of several", {"out", "4,7"}, Layout::stereo,
         "Tracks 4, 7 are not on the two-channel area, which holds 3 tracks."},
        {"an area without tracks", {"out"}, Layout::tracklessArea, "The two-channel area holds no track."},
        {"two tracks on one sector without usable times", {"out"}, Layout::sharedStart,
         "Track 2 starts on the same sector as track 3 and the area's track times cannot part them"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string iso = dir.file("disc.iso");
        if (c.layout == Layout::sharedStart) {
            DstDisc dst = dstDisc({4, 2, 4});
            for (std::string& frame : dst.disc.twoChannel->tracks[1].frames)
                frame = std::string(40, 'a');
            dst.disc.twoChannel->trackTimes = false;
            const si::Image img = si::build(dst.disc);
            ASSERT_EQ(img.twoChannel.trackStart[1], img.twoChannel.trackStart[2]);
            img.write(iso);
        } else {
            si::Disc disc = si::stereoDisc();
            if (c.layout == Layout::tracklessArea)
                disc.twoChannel->tracks.clear();
            si::build(disc).write(iso);
        }
        std::vector<std::string> args = {"2", "t", "n", iso};
        for (const std::string& a : c.args)
            args.push_back(a == "out" ? dir.file("out") : a);
        const Finished f = waitIsodsd(spawnIsodsd(args, dir), dir);
        EXPECT_EQ(f.status, 1) << c.what;
        EXPECT_NE(f.err.find(c.message), std::string::npos) << c.what << ": " << f.err;
        // Only the tracks the table cannot place are left out.
        EXPECT_EQ(filesIn(dir.file("out")), c.layout == Layout::sharedStart ? std::vector<std::string>{"01.dff"}
                                                                            : std::vector<std::string>{})
            << c.what;
    }
}

namespace {

// The name in the folder that begins with prefix ("" when none does).
std::string fileStartingWith(const std::string& folder, const std::string& prefix)
{
    for (const std::string& name : filesIn(folder))
        if (name.starts_with(prefix))
            return name;
    return {};
}

} // namespace

TEST(IsodsdProgram, DstFramesThatCannotBeDecodedAreCountedAndFailTheRun)
{
    struct Case {
        const char* what;
        const char* mode;
        const char* dst;
        bool decoded;   // the frames go through the decoder
    } cases[] = {
        {"DSF", "s", "n", true},
        {"DSDIFF with DST decoding", "t", "c", true},
        {"DSDIFF keeping the DST frames", "t", "n", false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        DstDisc sound = dstDisc({3, 3, 3});
        si::build(sound.disc).write(dir.file("sound.iso"));
        DstDisc scratched = sound;
        scratched.disc.twoChannel->tracks[1].frames[0] = si::scratchedDstFrame(7, 3000);
        scratched.disc.twoChannel->tracks[1].frames[2] = si::scratchedDstFrame(8, 2500);
        si::build(scratched.disc).write(dir.file("scratched.iso"));

        const Finished good = waitIsodsd(spawnIsodsd({"2", c.mode, c.dst, dir.file("sound.iso"), dir.file("good")}, dir), dir);
        ASSERT_EQ(good.status, 0) << c.what << "\n" << good.err;
        const Finished bad = waitIsodsd(spawnIsodsd({"2", c.mode, c.dst, dir.file("scratched.iso"), dir.file("bad")}, dir), dir);

        const std::string second = fileStartingWith(dir.file("bad"), "02");
        ASSERT_FALSE(second.empty()) << c.what;
        EXPECT_EQ(filesIn(dir.file("bad")), filesIn(dir.file("good"))) << c.what;
        // Named in track time.
        const std::string message = "2 of 3 DST frames of " + dir.file("bad") + "/" + second
                                    + " could not be decoded: track 2: 00:00:00.00, track 2: 00:00:00.02\n";
        if (c.decoded) {
            // Every file is there and the damaged one keeps its length, silence in place of the
            // frames that could not be decoded.
            EXPECT_EQ(std::filesystem::file_size(dir.file("bad/" + second)),
                      std::filesystem::file_size(dir.file("good/" + second))) << c.what;
            EXPECT_EQ(bad.status, 1) << c.what;
            EXPECT_NE(bad.err.find(message), std::string::npos) << c.what << ": " << bad.err;
            EXPECT_EQ(bad.err.find(" DST frames of " + dir.file("bad") + "/01"), std::string::npos) << c.what << ": " << bad.err;
            EXPECT_EQ(bad.err.find(" DST frames of " + dir.file("bad") + "/03"), std::string::npos) << c.what << ": " << bad.err;
        } else {
            EXPECT_EQ(bad.status, 0) << c.what << ": " << bad.err;
            EXPECT_EQ(bad.err.find("could not be decoded"), std::string::npos) << c.what << ": " << bad.err;
        }
    }
}

TEST(IsodsdProgram, AnInterruptEndsAStalledExchangeWithTheSectorServerAtOnce)
{
    struct Case {
        const char* what;
        std::function<bool(const SectorRequest&, std::uint32_t dataStart)> silentAt;
        bool reading;   // the stop comes while a track is read
    } cases[] = {
        {"the open request", [](const SectorRequest& r, std::uint32_t) { return r.kind == 1; }, false},
        {"a read of the track data", [](const SectorRequest& r, std::uint32_t start) { return r.kind == 3 && r.first >= start; },
         true},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const si::Image img = si::build(si::stereoDisc());
        const std::uint32_t start = img.twoChannel.dataStart;
        const FakeSectorServer::Handler serve = imageHandler(img.bytes);
        std::atomic<bool> silent{false};
        FakeSectorServer server([&](const SectorRequest& r) -> SectorReply {
            if (!c.silentAt(r, start))
                return serve(r);
            silent = true;
            return {{}, SectorReply::Then::stayQuiet};
        });
        const pid_t pid = spawnIsodsd({"2", "t", "n", server.path(), dir.file("out")}, dir);
        ASSERT_TRUE(waitUntil([&] { return silent.load(); }, 60)) << c.what;
        const auto stopped = std::chrono::steady_clock::now();
        kill(pid, SIGINT);
        const Finished f = waitIsodsd(pid, dir);
        const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - stopped).count();
        // One exchange may take 20 s; the interrupt must not wait for it.
        EXPECT_LT(waited, 10.0) << c.what;
        EXPECT_EQ(f.status, 1) << c.what << "\n" << f.err;
        EXPECT_EQ(hiddenIn(dir.file("out")), std::vector<std::string>{}) << c.what;
        EXPECT_FALSE(std::filesystem::exists(dir.file("out/01.dff"))) << c.what;
        // The read that the stop ended is no read error.
        EXPECT_EQ(f.err.find("Read error"), std::string::npos) << c.what << "\n" << f.err;
        if (c.reading) {
            EXPECT_NE(f.err.find("The extraction was stopped; " + dir.file("out/01.dff") + " is not written."), std::string::npos)
                << c.what << "\n" << f.err;
        }
    }
}

TEST(IsodsdProgram, AFailedEditMasterLeavesNeitherItsAudioNorItsSheet)
{
    TempDir dir;
    si::Disc disc = si::stereoDisc();
    for (si::Track& t : disc.twoChannel->tracks)
        t.frameCount = 40;   // about 1.1 MB, over the room below
    si::build(disc).write(dir.file("disc.iso"));
    FullFolder full(dir, 256 * 1024);
    const pid_t pid = spawnIsodsd({"2", "e", "n", dir.file("disc.iso"), "", "", "Album"}, dir, -1, RLIM_INFINITY, full.path());
    full.started();
    const Finished f = waitIsodsd(pid, dir);
    EXPECT_EQ(f.status, 1) << f.err;
    EXPECT_NE(f.err.find("Cannot write Album.dff: " + std::string(std::strerror(full.error()))), std::string::npos) << f.err;
    EXPECT_EQ(filesIn(full.path()), std::vector<std::string>{}) << f.err;
}

TEST(IsodsdProgram, AFolderOnAReadOnlyFileSystemIsNamedAsSuch)
{
    TempDir dir;
    si::build(si::stereoDisc()).write(dir.file("disc.iso"));
    const std::string readOnly = dir.file("ro");
    std::filesystem::create_directory(readOnly);
    if (mount("tmpfs", readOnly.c_str(), "tmpfs", MS_RDONLY, "size=64k") != 0)
        GTEST_SKIP() << "no read-only file system can be mounted here: " << std::strerror(errno);
    struct Unmount {
        std::string path;
        ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
    } unmount{readOnly};
    for (const std::string& folder : {readOnly + "/out", readOnly + "/Music/out"}) {
        const Finished f = waitIsodsd(spawnIsodsd({"2", "t", "n", dir.file("disc.iso"), folder}, dir), dir);
        EXPECT_EQ(f.status, 1) << f.err;
        EXPECT_NE(f.err.find("Cannot create the folder " + folder + ": " + std::strerror(EROFS)), std::string::npos) << f.err;
    }
}

TEST(IsodsdProgram, ARunThatWritesLessThanAskedFails)
{
    struct Case {
        const char* what;
        std::vector<std::string> args;   // after the image; "out" is the folder dir/out
        std::string message;
        std::vector<std::string> written;   // in dir/out, or in dir for the edit master
        bool editMaster;
    } cases[] = {
        {"a selection of which one track is missing", {"out", "2,9"},
         "Track 9 is not on the two-channel area, which holds 3 tracks.", {"02.dff"}, false},
        {"a selection of which two tracks are missing", {"out", "9 1 4"},
         "Tracks 4, 9 are not on the two-channel area, which holds 3 tracks.", {"01.dff"}, false},
        // The audio is larger than the program may write: no sheet without it (the sheet is written
        // from the frames the audio holds, before the audio is put in place), and neither of the two
        // names the run reserved stays.
        {"an edit master that cannot be written", {"", "", "Album"}, "Cannot write Album.dff: " + std::string(std::strerror(EFBIG)),
         {"disc.iso"}, true},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string iso = dir.file("disc.iso");
        si::build(si::stereoDisc()).write(iso);
        std::vector<std::string> args = {"2", c.editMaster ? "e" : "t", "n", iso};
        for (const std::string& a : c.args)
            args.push_back(a == "out" ? dir.file("out") : a);
        const std::string here = dir.path().string();
        const Finished f = waitIsodsd(
            spawnIsodsd(args, dir, -1, c.editMaster ? 160 : RLIM_INFINITY, c.editMaster ? here : std::string()), dir);
        EXPECT_EQ(f.status, 1) << c.what << "\n" << f.err;
        EXPECT_NE(f.err.find(c.message), std::string::npos) << c.what << ": " << f.err;
        std::vector<std::string> written = filesIn(c.editMaster ? here : dir.file("out"));
        std::erase_if(written, [](const std::string& name) { return name == "stdout.txt" || name == "stderr.txt"; });
        EXPECT_EQ(written, c.written) << c.what;
    }
}

TEST(IsodsdProgram, FilesAndFoldersFollowTheUmask)
{
    for (const int mask : {077, 022, 002, 027}) {
        TempDir dir;
        const std::string iso = dir.file("disc.iso");
        si::build(si::stereoDisc()).write(iso);
        const Finished f = waitIsodsd(spawnIsodsd({"2", "s", "n", iso, dir.file("out/album")}, dir, -1, RLIM_INFINITY, {}, mask), dir);
        ASSERT_EQ(f.status, 0) << f.err;
        const auto mode = [](const std::string& path) {
            struct stat st {};
            EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
            return st.st_mode & 07777;
        };
        EXPECT_EQ(mode(dir.file("out")), 0777u & ~static_cast<unsigned>(mask)) << std::oct << mask;
        EXPECT_EQ(mode(dir.file("out/album")), 0777u & ~static_cast<unsigned>(mask)) << std::oct << mask;
        const std::vector<std::string> files = filesIn(dir.file("out/album"));
        ASSERT_EQ(files.size(), 3u);
        for (const std::string& name : files)
            EXPECT_EQ(mode(dir.file("out/album/" + name)), 0666u & ~static_cast<unsigned>(mask)) << std::oct << mask << " " << name;
    }
}
