// The built vornmp4 as a user runs it, on the real files of the shared fixtures: an MPEG-4 file
// gets the cover with its audio untouched; a file of another kind is refused and nothing is
// written.
#include "tests/support/Fixtures.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/Mp4Fixtures.h"
#include "tests/support/Mp4MediaReferences.h"
#include "tests/support/ProgramLaunch.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <chrono>
#include <set>
#include <thread>

namespace fs = std::filesystem;
using namespace vorn::test;

namespace {

// A fixture file's name and whether the tool must accept it as MPEG-4; the flag picks which half
// of the test body runs.
struct RealFile {
    const char* name;
    bool mpeg4;
};

// GoogleTest calls this to print a parameter, so failure messages show the fixture name instead of
// the struct's raw bytes.
void PrintTo(const RealFile& f, std::ostream* os) { *os << f.name; }

class Mp4ToolProgram : public testing::TestWithParam<RealFile> {};

TEST_P(Mp4ToolProgram, AddsTheCoverOrRefusesTheFile)
{
    const RealFile& f = GetParam();
    // The program only ever sees a copy inside the temporary folder, so a run that touched its
    // input could not spoil the shared fixture.
    const std::string real = realFixture(f.name);
    TempDir dir;
    // The copy keeps the fixture's own file name, e.g. "alac.m4a", so the program sees the real
    // name and extension.
    const std::string source = dir.file(fs::path(real).filename().string()), out = dir.file("out.m4a");
    const std::string image = dir.file("cover.png"), png = makePng(24, 24);
    const std::string before = readFile(real);
    writeFile(source, before);
    writeFile(image, png);
    const ProgramRun run = runProgram(VORNMP4, {source, "--artwork", image, "-o", out}, dir.path().string());
    // Checked for both kinds of file: the source must be byte for byte what it was, even when the
    // run refuses it.
    EXPECT_EQ(readFile(source), before);
    // A non-MPEG-4 file must give exit status 1, the "bad mpeg4 file" message, and no output file
    // at all.
    if (!f.mpeg4) {
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("VornMP4 error: bad mpeg4 file"), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(out));
        return;
    }
    // ASSERT rather than EXPECT, so the reads of the output below never run on a file that was not
    // written.
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("Finished writing to " + out), std::string::npos) << run.out;
    // Packets and decoded samples are both compared: the first checks the stored bytes, the second
    // what a player would hear.
    EXPECT_EQ(mp4::audioPackets(out), mp4::audioPackets(source));
    EXPECT_TRUE(mp4::decodedAudio(out) == mp4::decodedAudio(source)) << "the decoded samples differ";
    // An empty string means no media reference differs between the fixture's original bytes and
    // the output.
    EXPECT_EQ(mp4::mediaReferencesDiffer(before, readFile(out)), "");
    // The expected list is the source's existing covers in their order, with the new PNG appended
    // last; a source with one cover must end with two, the PNG second.
    std::vector<std::string> covers = mp4::coverImages(source);
    covers.push_back(png);
    EXPECT_EQ(mp4::coverImages(out), covers);
}

INSTANTIATE_TEST_SUITE_P(RealFiles, Mp4ToolProgram,
    testing::Values(RealFile{"has-tags.m4a", true}, RealFile{"no-tags.m4a", true}, RealFile{"alac.m4a", true},
        RealFile{"48k-2ch-s16-silence.aif", false}, RealFile{"with-id3.aif", false},
        RealFile{"5644800-2ch-s01-silence.dff", false}, RealFile{"5644800-2ch-s01-silence.dsf", false},
        RealFile{"with-id3.dsf", false}, RealFile{"without-id3.dsf", false}, RealFile{"silence-44-s.flac", false},
        RealFile{"no-tags.flac", false}, RealFile{"flac_application.flac", false}, RealFile{"id3v22-test.mp3", false},
        RealFile{"no-tags.mp3", false}, RealFile{"silence-44-s.mp3", false}, RealFile{"mac-399.ape", false},
        RealFile{"multipagecomment.ogg", false}, RealFile{"silence-1.wma", false}, RealFile{"silence-2.wma", false},
        RealFile{"silence-2s-PCM-44100-16-ID3v23.wav", false}, RealFile{"silence-44-s.wv", false}),
    [](const auto& info) {
        std::string name = info.param.name;
        // Test names may hold only letters, digits and underscores, so "48k-2ch-s16-silence.aif"
        // becomes "48k_2ch_s16_silence_aif"; the cast to unsigned char keeps isalnum defined for
        // bytes above 127.
        for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

// The files of a command-line run: a muxed source, a cover, and the names in the folder.
class Mp4ToolCommandLine : public testing::Test {
protected:
    // Declared before the paths because members are built in declaration order, and the
    // initializers on the next line call dir.file.
    TempDir dir;
    std::string source = dir.file("in.m4a"), image = dir.file("cover.png"), out = dir.file("out.m4a");
    std::string before;

    // Each test starts from a muxed file titled "Line" and an 8x8 PNG, with the source's bytes
    // kept for the later unchanged-source checks.
    void SetUp() override
    {
        mp4::M4aOptions o;
        o.title = "Line";
        mp4::writeM4a(source, o);
        writeFile(image, makePng(8, 8));
        before = readFile(source);
    }

    // Only the bare file names of the folder's top level are collected, so comparing two listings
    // shows any file a run created or removed, temporary leftovers included.
    std::set<std::string> names() const
    {
        std::set<std::string> found;
        for (const auto& e : fs::directory_iterator(dir.path())) found.insert(e.path().filename().string());
        return found;
    }

    ProgramRun run(const std::vector<std::string>& args)
    {
        // The run gets a fresh folder of its own rather than dir, so whatever lands there stays
        // outside the listing names() compares.
        TempDir logs;
        return runProgram(VORNMP4, args, logs.path().string());
    }
};

struct RefusedLine {
    const char* name;
    // A plain function pointer, which the captureless lambdas of the instantiation convert to; it
    // builds the argument list from paths that exist only once the fixture is set up.
    std::vector<std::string> (*args)(const std::string& source, const std::string& image, const std::string& out);
    const char* message;
};

void PrintTo(const RefusedLine& c, std::ostream* os) { *os << c.name; }

class RefusedCommandLine : public Mp4ToolCommandLine, public testing::WithParamInterface<RefusedLine> {};

TEST_P(RefusedCommandLine, WritesNothing)
{
    const RefusedLine& c = GetParam();
    // The listing is taken before the run, so the folder must end up with exactly the same names.
    const std::set<std::string> files = names();
    const ProgramRun r = run(c.args(source, image, out));
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // Every refused line must also print the usage text, not only its own reason.
    EXPECT_NE(r.err.find("Usage: vornmp4 FILE --artwork IMAGE [-o OUTPUT]"), std::string::npos) << r.err;
    EXPECT_EQ(names(), files);
    EXPECT_EQ(readFile(source), before);
}

INSTANTIATE_TEST_SUITE_P(Lines, RefusedCommandLine,
    testing::Values(
        RefusedLine{"OutputWithoutDashO",
            [](const std::string& s, const std::string& i, const std::string& o) { return std::vector<std::string>{s, "--artwork", i, o}; },
            "unexpected argument '"},
        RefusedLine{"DashOWithoutValue",
            [](const std::string& s, const std::string& i, const std::string&) { return std::vector<std::string>{s, "--artwork", i, "-o"}; },
            "-o needs the path of the output file."},
        RefusedLine{"DashOTwice",
            [](const std::string& s, const std::string& i, const std::string& o) {
                // The second -o names a different path, o + "2", so the refusal comes from the
                // repetition alone and not from a repeated value.
                return std::vector<std::string>{s, "--artwork", i, "-o", o, "-o", o + "2"};
            },
            "-o is given twice."},
        RefusedLine{"ImageWithoutArtwork",
            [](const std::string& s, const std::string& i, const std::string&) { return std::vector<std::string>{s, i}; },
            "unexpected argument '"},
        RefusedLine{"UnknownOption",
            [](const std::string& s, const std::string& i, const std::string& o) {
                // The misspelled option must be quoted back exactly in the message.
                return std::vector<std::string>{s, "--artwrk", i, "-o", o};
            },
            "unexpected argument '--artwrk'."}),
    [](const auto& info) { return std::string(info.param.name); });

// What the program cannot do it says on standard error, where a user's script or the editor
// looks, and it writes nothing.
TEST_F(Mp4ToolCommandLine, FailuresSayWhyOnStandardError)
{
    const std::string twoFtyp = dir.file("two-ftyp.m4a");
    const auto ftyp = mp4::findBox(before, "ftyp");
    ASSERT_TRUE(ftyp);
    // The first ftyp->size bytes of the file are put in front of the whole file, so it opens with
    // that stretch twice; the program must abort with its looping-atoms message.
    writeFile(twoFtyp, before.substr(0, size_t(ftyp->size)) + before);
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string said;
    } cases[] = {
        {"missing image", {source, "--artwork", dir.file("gone.png"), "-o", out},
         "VornMP4 error: can't open " + dir.file("gone.png") + " for reading: No such file or directory"},
        {"two ftyp", {twoFtyp, "--artwork", image, "-o", out}, "VornMP4 error: unresolved looping of atoms. Aborting."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun r = run(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        // No "error" may appear on standard output, so each failure is reported on standard error
        // only.
        EXPECT_EQ(r.out.find("error"), std::string::npos) << r.out;
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST_F(Mp4ToolCommandLine, ResultBesideTheSourceIsNamedAndStalePartialsGo)
{
    // What a run stopped by SIGKILL left, and hidden files that are not this tool's.
    const std::string stale = ".in-temp-4242.m4a.vorn-partial-Ab12Cd", other = ".in.m4a.vorn-partial-Zz99Yy";
    writeFile(dir.file(stale), "partial");
    writeFile(dir.file(".in.m4a.backup"), "mine");
    writeFile(dir.file(other), "another writer's");
    const ProgramRun r = run({source, "--artwork", image});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string marker = "Finished writing to temp file ";
    const size_t at = r.out.find(marker);
    ASSERT_NE(at, std::string::npos) << r.out;
    const size_t from = at + marker.size();
    // The path runs from the end of the marker to the next newline; if no newline follows, find
    // gives npos and substr simply takes the rest.
    const std::string written = r.out.substr(from, r.out.find('\n', from) - from);
    // rfind with position 0 succeeds only at index 0, so this is a starts-with test on "in-temp-"
    // inside the folder.
    EXPECT_EQ(written.rfind(dir.file("in-temp-"), 0), 0u) << written;
    EXPECT_TRUE(fs::exists(written)) << written;
    EXPECT_EQ(mp4::audioPackets(written), mp4::audioPackets(source));
    EXPECT_FALSE(fs::exists(dir.file(stale)));
    EXPECT_TRUE(fs::exists(dir.file(".in.m4a.backup")));
    EXPECT_TRUE(fs::exists(dir.file(other)));
    EXPECT_EQ(readFile(source), before);
}

TEST_F(Mp4ToolCommandLine, NameTooLongForTheResultIsRefusedBeforeWriting)
{
    // The file name is 248 characters: 244 'n' plus ".m4a".
    const std::string longName = dir.file(std::string(248 - 4, 'n') + ".m4a");
    fs::rename(source, longName);
    const std::set<std::string> files = names();
    const ProgramRun r = run({longName, "--artwork", image});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("is too long for the result to be written beside it"), std::string::npos) << r.err;
    // No "Started writing" shows the refusal comes before any output is begun.
    EXPECT_EQ(r.out.find("Started writing"), std::string::npos) << r.out;
    EXPECT_EQ(names(), files);
    // With an output named, the same source takes the cover.
    EXPECT_EQ(run({longName, "--artwork", image, "-o", out}).status, 0);
}

TEST_F(Mp4ToolCommandLine, WriteProtectedOutputIsLeftAlone)
{
    writeFile(out, "the user's");
    // The output is made read-only for owner, group and others; the run must refuse and leave its
    // content as it was.
    fs::permissions(out, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const ProgramRun r = run({source, "--artwork", image, "-o", out});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("the output " + out + " is write-protected"), std::string::npos) << r.err;
    EXPECT_EQ(readFile(out), "the user's");
}

// Another program's rewrite lock on the output: an open-file-description write lock, as
// rewrites take it.
class HeldRewriteLock {
public:
    // Opening write-only fails if the file is missing, and the constructor then throws instead of
    // holding nothing.
    explicit HeldRewriteLock(const std::string& path) : fd_(::open(path.c_str(), O_WRONLY | O_CLOEXEC))
    {
        // A zeroed flock has l_start and l_len 0, which locks the whole file; F_OFD_SETLK does not
        // wait and fails if another lock conflicts.
        struct flock range {};
        range.l_type = F_WRLCK;
        range.l_whence = SEEK_SET;
        if (fd_ < 0 || ::fcntl(fd_, F_OFD_SETLK, &range) != 0) throw std::runtime_error("no lock on " + path);
    }
    ~HeldRewriteLock() { release(); }
    // Closing the descriptor drops the open-file-description lock; setting -1 lets release run
    // early and keeps the destructor from closing twice.
    void release()
    {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

TEST_F(Mp4ToolCommandLine, LockedOutputIsWaitedForAndSaidSo)
{
    writeFile(out, "being rewritten");
    {
        // Held for the whole wait: the run gives up with the reason and leaves the output.
        const HeldRewriteLock held(out);
        const ProgramRun r = run({source, "--artwork", image, "-o", out});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("waiting while another program is rewriting " + out), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("another program is rewriting " + out + "; the file was left unchanged."), std::string::npos) << r.err;
        EXPECT_EQ(readFile(out), "being rewritten");
    }
    // Released while the run waits: the run goes on once the other rewrite is done.
    HeldRewriteLock held(out);
    TempDir logs;
    ProgramLaunch launch;
    launch.argv = {VORNMP4, source, "--artwork", image, "-o", out};
    launch.stderrPath = logs.file("err");
    // launchProgram returns without waiting, which lets the test release the lock while the run is
    // still going.
    const pid_t pid = launchProgram(launch);
    ASSERT_GT(pid, 0);
    const auto said = [&] { return fs::exists(launch.stderrPath) && readFile(launch.stderrPath).find("waiting while") != std::string::npos; };
    // Polls every 10 ms for up to 60 seconds; if the message never comes, the lock is released
    // anyway and the final checks decide.
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60); !said() && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Releasing only after "waiting while" appears makes sure the run was really waiting before
    // the lock went away.
    held.release();
    EXPECT_EQ(waitProgram(pid).status, 0) << readFile(launch.stderrPath);
    // Equal packets in the output show the run went on and wrote the cover once the lock was gone.
    EXPECT_EQ(mp4::audioPackets(out), mp4::audioPackets(source));
}

} // namespace
