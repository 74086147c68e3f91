// The built vornmp4 and vornflac as a shell runs them: stopped by a signal, under a file size
// limit, or given an output that is not a regular file, they leave no temporary behind; beside
// the files they rewrite they remove nothing but their own stale temporaries.
#include "platform/foundation/FileReplace.h"
#include "tests/support/FileLockHolder.h"
#include "tests/support/FlacFixture.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/Mp4Fixtures.h"
#include "tests/support/ProgramLaunch.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace vorn::test;
using vorn::test::mp4::TinyOptions;
using vorn::test::mp4::tinyM4a;

namespace {

std::vector<std::string> namesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct Outcome {
    ProgramEnd end;
    std::string err;
};

Outcome finish(pid_t pid, const TempDir& dir)
{
    Outcome run;
    run.end = waitProgram(pid);
    run.err = readFile(dir.file("stderr.txt"));
    return run;
}

pid_t start(const std::vector<std::string>& argv, const TempDir& dir, int stdoutFd = -1,
            rlim_t fileSizeLimit = RLIM_INFINITY)
{
    ProgramLaunch launch;
    launch.argv = argv;
    launch.stdoutFd = stdoutFd;
    launch.stderrPath = dir.file("stderr.txt");
    launch.fileSizeLimit = fileSizeLimit;
    return launchProgram(launch);
}

// An artwork write of a tiny file with a few MiB of media into dir/sig/o.m4a.
class Mp4Write : public testing::Test {
protected:
    void SetUp() override
    {
        TinyOptions options;
        options.mediaFill = 4 << 20;
        writeFile(media, tinyM4a(options));
        writeFile(image, makeJpeg(16, 16));
        fs::create_directory(folder);
    }
    std::vector<std::string> argv(const std::string& output) const
    {
        return {VORNMP4, media, "--artwork", image, "-o", output};
    }

    TempDir dir;
    std::string media = dir.file("in.m4a");
    std::string image = dir.file("cover.jpg");
    fs::path folder = dir.path() / "sig";
    std::string out = (folder / "o.m4a").string();
};

} // namespace

TEST_F(Mp4Write, StopSignalsRemoveTheTemporaryAndSaySo)
{
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM}) {
        SCOPED_TRACE(strsignal(sig));
        // Standard output is a full pipe: the first progress report, made while the temporary is
        // written, holds the program until the pipe is drained.
        int fds[2];
        ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
        const int capacity = fcntl(fds[1], F_GETPIPE_SZ);
        const std::string fill(static_cast<std::size_t>(capacity), 'x');
        ASSERT_EQ(write(fds[1], fill.data(), fill.size()), static_cast<ssize_t>(fill.size()));
        const pid_t pid = start(argv(out), dir, fds[1]);
        close(fds[1]);
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(waitUntil([&] { return !namesIn(folder).empty(); }, 60)) << "no temporary appeared";
        kill(pid, sig);
        const Outcome run = finish(pid, dir);   // the handler does not wait for the pipe
        close(fds[0]);
        EXPECT_EQ(run.end.status, 1) << "ended by signal " << run.end.signal;
        EXPECT_NE(run.err.find("Stopping on signal " + std::to_string(sig) + "."), std::string::npos) << run.err;
        EXPECT_EQ(namesIn(folder), std::vector<std::string>{});
    }
}

TEST_F(Mp4Write, WithoutAnOutputAStopLeavesNothingBesideTheSource)
{
    writeFile(dir.file("stderr.txt"), "");
    const std::vector<std::string> before = namesIn(dir.path());
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    const std::string fill(static_cast<std::size_t>(fcntl(fds[1], F_GETPIPE_SZ)), 'x');
    ASSERT_EQ(write(fds[1], fill.data(), fill.size()), static_cast<ssize_t>(fill.size()));
    const pid_t pid = start({VORNMP4, media, "--artwork", image}, dir, fds[1]);
    close(fds[1]);
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(waitUntil([&] { return namesIn(dir.path()).size() > before.size(); }, 60)) << "no result appeared";
    kill(pid, SIGTERM);
    const Outcome run = finish(pid, dir);
    close(fds[0]);
    EXPECT_EQ(run.end.status, 1) << "ended by signal " << run.end.signal;
    EXPECT_EQ(namesIn(dir.path()), before);
}

TEST_F(Mp4Write, AReaderGoneFromStandardOutputDoesNotFailACompleteWrite)
{
    // vornmp4 ... | true: nobody reads what the program says.
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    close(fds[0]);
    const Outcome run = finish(start(argv(out), dir, fds[1]), dir);
    close(fds[1]);
    EXPECT_EQ(run.end.status, 0) << "ended by signal " << run.end.signal;
    EXPECT_TRUE(vorn::test::mp4::findBox(readFile(out), "moov.udta.meta.ilst.covr"));
}

TEST_F(Mp4Write, AnOutputThatCannotBeMadeSaysWhy)
{
    fs::create_directory(folder / "taken.m4a");
    const struct Case {
        std::string output, reason;
    } cases[] = {
        {(folder / "no" / "such" / "o.m4a").string(), "does not exist"},
        {(folder / "taken.m4a").string(), "it is a folder"},
    };
    for (const Case& c : cases) {
        const Outcome run = finish(start(argv(c.output), dir), dir);
        EXPECT_EQ(run.end.status, 1) << c.output;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    }
}

TEST_F(Mp4Write, AFileSizeLimitIsReportedAndLeavesNoTemporary)
{
    const Outcome run = finish(start(argv(out), dir, -1, 64 * 1024), dir);
    EXPECT_EQ(run.end.status, 1) << "ended by signal " << run.end.signal;
    EXPECT_NE(run.err.find(std::strerror(EFBIG)), std::string::npos) << run.err;
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{});
}

TEST_F(Mp4Write, ADeviceOrAFifoIsWrittenIntoNotReplaced)
{
    const Outcome regular = finish(start(argv(out), dir), dir);
    ASSERT_EQ(regular.end.status, 0) << regular.err;
    const std::string expected = readFile(out);

    const std::string fifo = (folder / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    // Held open for writing too, the FIFO lets the reader in at once and ends its read when the
    // program is done with it, whatever the program did.
    const int writer = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    std::string piped;
    std::thread reader([&] { piped = readFile(fifo); });
    const Outcome intoFifo = finish(start(argv(fifo), dir), dir);
    close(writer);
    reader.join();
    EXPECT_EQ(intoFifo.end.status, 0) << intoFifo.err;
    // The same file as the regular output, but for the times it was written at.
    EXPECT_EQ(piped.size(), expected.size());
    EXPECT_EQ(vorn::test::mp4::childBoxes(piped, ""), vorn::test::mp4::childBoxes(expected, ""));
    for (const char* box : {"mdat", "moov.udta.meta.ilst.covr"}) {
        const auto got = vorn::test::mp4::findBox(piped, box), want = vorn::test::mp4::findBox(expected, box);
        ASSERT_TRUE(got && want) << box;
        EXPECT_TRUE(piped.compare(got->offset, got->size, expected, want->offset, want->size) == 0) << box;
    }
    EXPECT_TRUE(fs::is_fifo(fifo));

    const std::string device = (folder / "null").string();
    if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "no device node can be made here: " << std::strerror(errno);
    const Outcome intoDevice = finish(start(argv(device), dir), dir);
    EXPECT_EQ(intoDevice.end.status, 0) << intoDevice.err;
    EXPECT_TRUE(fs::is_character_file(device));
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"fifo", "null", "o.m4a"}));
}

TEST_F(Mp4Write, TheInputItselfAsOutputIsRefused)
{
    const std::string before = readFile(media);
    const std::string link = dir.file("link.m4a");
    fs::create_symlink(media, link);
    for (const std::string& output : {media, link}) {
        const Outcome run = finish(start(argv(output), dir), dir);
        EXPECT_EQ(run.end.status, 1) << output;
        EXPECT_NE(run.err.find("is the input file itself"), std::string::npos) << run.err;
    }
    EXPECT_EQ(readFile(media), before);
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"cover.jpg", "in.m4a", "link.m4a", "sig", "stderr.txt"}));
}

TEST(FlacToolStop, AFileSizeLimitDuringAPictureImportLeavesTheFileAndNoTemporary)
{
    TempDir dir;
    const fs::path folder = dir.path() / "music";
    const std::string song = (folder / "song.flac").string();
    fs::create_directory(folder);
    FlacAudio audio;
    audio.totalSamples = 44100;
    audio.sample = flacSine(0.5, 440, audio);
    writeFlac(song, audio);
    writeFile(dir.file("cover.png"), makePng(200, 200));
    const std::string before = readFile(song);

    const Outcome run = finish(start({VORNFLAC, "--import-picture-from=3||||" + dir.file("cover.png"), song}, dir, -1,
                                 before.size()),
                           dir);
    EXPECT_NE(run.end.status, 0);
    EXPECT_EQ(run.end.signal, 0) << "ended by signal " << run.end.signal;
    EXPECT_NE(run.err.find("Could not write the new file"), std::string::npos) << run.err;
    EXPECT_EQ(readFile(song), before);
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"song.flac"});
}

// A rewrite through a temporary, of a file with a short name and one of 250 bytes: the look-alike
// hidden files beside it are the user's and stay; only a stale temporary of the program's own goes.
TEST(ToolPrograms, RewritesKeepTheUsersHiddenFilesAndFitLongNames)
{
    TempDir dir;
    writeFile(dir.file("cover.jpg"), makeJpeg(16, 16));
    TinyOptions options;
    options.mediaFill = 64 << 10;
    writeFile(dir.file("in.m4a"), tinyM4a(options));
    const std::string comment = "COMMENT=" + std::string(2000, 'x');
    struct Case {
        const char* program;
        std::string name;
    } cases[] = {
        {"vornflac", "w.flac"},
        {"vornflac", std::string(245, 'f') + ".flac"},
        {"vornmp4", "o.m4a"},
        {"vornmp4", std::string(246, 'm') + ".m4a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + std::to_string(c.name.size()) + " bytes");
        const fs::path folder = dir.path() / "music";
        fs::remove_all(folder);
        fs::create_directory(folder);
        const std::string target = (folder / c.name).string();
        std::vector<std::string> argv;
        if (std::string(c.program) == "vornflac") {
            FlacAudio audio;
            audio.sample = flacSine(0.5, 440, audio);
            writeFlac(target, audio);   // no padding: the new tag needs a temporary
            argv = {VORNFLAC, "--set-tag=" + comment, target};
        } else {
            writeFile(target, "an older output");
            argv = {VORNMP4, dir.file("in.m4a"), "--artwork", dir.file("cover.jpg"), "-o", target};
        }
        // Only the longest names the folder takes follow the name itself.
        const std::vector<std::string> usersOwn = {"." + c.name + ".backup", "." + c.name + ".Old001",
                                                   "." + c.name + ".Ab12Cd"};
        std::string ours = platform::temporaryPatternFor(target);
        ours.replace(ours.size() - 6, 6, "Zz0099");
        for (const std::string& name : usersOwn)
            if (name.size() <= 255)
                writeFile(folder / name, "the user's own");
        writeFile(ours, "a stopped run's partial file");

        const Outcome run = finish(start(argv, dir), dir);
        ASSERT_EQ(run.end.status, 0) << run.err;
        for (const std::string& name : usersOwn) {
            if (name.size() <= 255) {
                EXPECT_EQ(readFile(folder / name), "the user's own") << name;
            }
        }
        EXPECT_FALSE(fs::exists(ours));
        const std::string written = readFile(target);
        if (std::string(c.program) == "vornflac") {
            EXPECT_NE(written.find(comment), std::string::npos);
        } else {
            EXPECT_TRUE(vorn::test::mp4::findBox(written, "moov.udta.meta.ilst.covr"));
        }
        std::size_t expected = 1;
        for (const std::string& name : usersOwn)
            expected += name.size() <= 255;
        EXPECT_EQ(namesIn(folder).size(), expected);
    }
}

TEST(FlacToolStop, AFailedExportLeavesTheExportFileAsItWas)
{
    TempDir dir;
    const fs::path folder = dir.path() / "music";
    fs::create_directory(folder);
    const std::string song = (folder / "song.flac").string(), tags = (folder / "t.txt").string();
    FlacAudio audio;
    std::vector<FlacBlock> blocks;
    blocks.push_back(flacVorbisComment({"COMMENT=" + std::string(64 << 10, 'c')}));
    writeFlac(song, audio, blocks);
    writeFile(tags, "ARTIST=the last good export\n");

    // ulimit -f 16: the export cannot be written whole.
    const Outcome run = finish(start({VORNFLAC, "--export-tags-to=" + tags, song}, dir, -1, 16 * 1024), dir);
    EXPECT_NE(run.end.status, 0);
    EXPECT_EQ(run.end.signal, 0) << "ended by signal " << run.end.signal;
    EXPECT_NE(run.err.find(std::strerror(EFBIG)), std::string::npos) << run.err;
    EXPECT_EQ(readFile(tags), "ARTIST=the last good export\n");
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"song.flac", "t.txt"}));
}

namespace {

// Whether the program (not the child still on its way to it, which has this process's
// descriptors) has the file open.
bool hasOpen(pid_t pid, const fs::path& file)
{
    const std::string proc = "/proc/" + std::to_string(pid);
    std::error_code ec;
    if (fs::read_symlink(proc + "/exe", ec) != fs::path(VORNFLAC))
        return false;
    for (const auto& fd : fs::directory_iterator(proc + "/fd", ec)) {
        std::error_code linkError;
        if (fs::read_symlink(fd.path(), linkError) == file)
            return true;
    }
    return false;
}

// Whether the program waits for the rewrite lock of the file (it holds it open for writing
// meanwhile).
bool waitsForTheLockOf(pid_t pid, const fs::path& file)
{
    std::error_code ec;
    return fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec) == fs::path(VORNFLAC)
        && hasOpenForWriting(pid, file.string());
}

} // namespace

TEST(FlacToolStop, ARewriteWaitsForAnotherRewriteOfTheFileAndKeepsItsUpdate)
{
    TempDir dir;
    const fs::path folder = dir.path() / "music";
    fs::create_directory(folder);
    const std::string song = (folder / "song.flac").string(), copy = dir.file("copy.flac");
    FlacAudio audio;
    writeFlac(song, audio);
    fs::copy_file(song, copy);
    // The other rewrite's result: the song with B=2.
    ASSERT_EQ(finish(start({VORNFLAC, "--set-tag=B=2", copy}, dir), dir).end.status, 0);
    const std::string otherResult = readFile(copy);
    // The tags this run imports come through a FIFO that the test feeds once the run reads it.
    const fs::path fifo = dir.path() / "tags.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int feed = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(feed, 0);

    pid_t pid = -1;
    {
        // The other rewrite is under way: it holds the lock and puts its result in place.
        const platform::RewriteLock other(song);
        ASSERT_TRUE(other.isHeld());
        pid = start({VORNFLAC, "--import-tags-from=" + fifo.string(), song}, dir);
        ASSERT_GT(pid, 0);
        // This run either waits for the lock or, without one, has read the song and waits for tags.
        EXPECT_TRUE(waitUntil([&] { return waitsForTheLockOf(pid, song) || hasOpen(pid, fifo); }, 60));
        platform::FileReplacement replacement(song);
        ASSERT_TRUE(replacement.write(otherResult) && replacement.commit()) << replacement.error();
    }
    EXPECT_TRUE(waitUntil([&] { return hasOpen(pid, fifo); }, 60));
    const std::string tags = "A=1\n";
    ASSERT_EQ(write(feed, tags.data(), tags.size()), static_cast<ssize_t>(tags.size()));
    close(feed);
    const Outcome run = finish(pid, dir);
    EXPECT_EQ(run.end.status, 0) << run.err;
    const std::string result = readFile(song);
    EXPECT_NE(result.find("B=2"), std::string::npos) << "the other rewrite's update was lost";
    EXPECT_NE(result.find("A=1"), std::string::npos);
}

// Another account's hold on the file a tool rewrites: a reader's flock or read lock stops nothing;
// a writer's lock that stays is reported within the bounded wait, and the file is left as it was.
TEST(ToolPrograms, AnotherUsersLockStallsNoRewrite)
{
    TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    const std::string flac = dir.file("song.flac"), m4a = dir.file("song.m4a"), cover = dir.file("cover.jpg");
    const std::string out = dir.file("out.m4a");
    const struct Tool {
        const char* name;
        std::string file;
        std::vector<std::string> argv;
        std::function<bool()> wrote;
    } tools[] = {
        {"vornflac", flac, {VORNFLAC, "--set-tag=ARTIST=Someone", flac},
         [&] { return readFile(flac).find("ARTIST=Someone") != std::string::npos; }},
        {"vornmp4", m4a, {VORNMP4, m4a, "--artwork", cover, "-o", out}, [&] { return fs::exists(out); }},
    };
    const struct Holder {
        const char* what;
        FileLockHolder::Kind kind;
        mode_t mode;
        bool outlasted;
    } holders[] = {
        {"a reader's flock", FileLockHolder::Kind::Flock, 0644, true},
        {"a reader's read lock", FileLockHolder::Kind::Read, 0644, true},
        {"a writer's lock", FileLockHolder::Kind::Write, 0666, false},
    };
    writeFile(cover, makeJpeg(16, 16));
    for (const Tool& tool : tools) {
        for (const Holder& holder : holders) {
            SCOPED_TRACE(std::string(tool.name) + ", " + holder.what);
            writeFlac(flac, FlacAudio{});
            writeFile(m4a, tinyM4a(TinyOptions{}));
            fs::remove(out);
            ::chmod(tool.file.c_str(), holder.mode);
            const std::string before = readFile(tool.file);
            const OtherUserLock other(tool.file, holder.kind);
            ASSERT_TRUE(other.isHeld());
            const Outcome run = finish(start(tool.argv, dir), dir);
            EXPECT_EQ(run.end.status == 0, holder.outlasted) << run.err;
            EXPECT_EQ(tool.wrote(), holder.outlasted);
            if (!holder.outlasted) {
                EXPECT_NE(run.err.find("another program is rewriting " + tool.file), std::string::npos) << run.err;
                EXPECT_EQ(readFile(tool.file), before);
            }
        }
    }
}

// Text from the file, a listing or an export to the standard output, reaches a terminal with its
// control characters escaped (an escape sequence in a title cannot retitle or clear the user's
// terminal), a file or pipe byte for byte.
TEST(ToolPrograms, FileTextReachesATerminalEscapedAndAFileAsItIs)
{
    TempDir dir;
    const std::string song = dir.file("song.flac");
    const std::string title = "TITLE=a\x1b]0;owned\x07" "b\xc2\x9b" "2J\x7f" "c\xc3\xa9\td";
    const std::string shown = "TITLE=a\\x1b]0;owned\\x07b\\xc2\\x9b2J\\x7fc\xc3\xa9\td";
    std::vector<FlacBlock> blocks;
    blocks.push_back(flacVorbisComment({title}));
    blocks.push_back(flacPicture(3, "image/png", "cover\x1b[2J\xc2\x9b", 1, 1, 24, 0, "x"));
    writeFlac(song, FlacAudio{}, blocks);
    const struct Case {
        std::vector<std::string> args;
        std::vector<std::string> terminal;   // what a terminal shows
        std::vector<std::string> file;       // what a file gets
    } cases[] = {
        {{"--list", song},
         {"comment[0]: " + shown + "\n", "description: cover\\x1b[2J\\xc2\\x9b\n"},
         {"comment[0]: " + title + "\n", "description: cover\x1b[2J\xc2\x9b\n"}},
        {{"--show-tag=TITLE", song}, {shown + "\n"}, {title + "\n"}},
        {{"--export-tags-to=-", song}, {shown + "\n"}, {title + "\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        const ProgramRun onTerminal = runOnTerminal(VORNFLAC, c.args);
        EXPECT_EQ(onTerminal.status, 0) << onTerminal.out;
        for (const std::string& line : c.terminal)
            EXPECT_NE(onTerminal.out.find(line), std::string::npos) << line << " in\n" << onTerminal.out;
        EXPECT_EQ(onTerminal.out.find('\x1b'), std::string::npos) << onTerminal.out;
        const ProgramRun toFile = runProgram(VORNFLAC, c.args, dir.path().string());
        EXPECT_EQ(toFile.status, 0) << toFile.err;
        for (const std::string& line : c.file)
            EXPECT_NE(toFile.out.find(line), std::string::npos) << line;
    }
}
