// The built vornflac as a user runs it, on real FLAC files: every rewrite keeps the audio frames
// byte for byte and the file still decodes.
#include "tests/support/Fixtures.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/TempDir.h"
#include "tests/tagging/MetaEditorFixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

using vorn::test::readFile;
using vorn::test::TempDir;
using vorn::test::writeFile;
namespace me = vorn::test::metaedit;

namespace {

// status stays -1 unless the child was spawned and exited normally; out and err hold what it wrote
// to its stdout and stderr.
struct ProgramRun {
    int status = -1;
    std::string out, err;
};

// Spawns the VORNFLAC binary with args, sends its stdout and stderr into the files "stdout" and
// "stderr" in dir, waits for it, then reads both files back. O_TRUNC empties them on each run, so
// a run never sees an earlier run's output.
ProgramRun vornflac(const std::vector<std::string>& args, const TempDir& dir)
{
    const std::string outPath = dir.file("stdout"), errPath = dir.file("stderr");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // argv[0] is the program path itself. posix_spawn takes non-const char*, hence the casts; the
    // pointers stay valid because args outlives the spawn.
    std::vector<char*> argv{const_cast<char*>(VORNFLAC)};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    // posix_spawn needs the argument list to end with a null pointer.
    argv.push_back(nullptr);
    ProgramRun run;
    pid_t pid = 0;
    if (posix_spawn(&pid, VORNFLAC, &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        // A child killed by a signal leaves status at -1, so any test expecting 0 or 1 fails.
        if (waitpid(pid, &status, 0) == pid && WIFEXITED(status))
            run.status = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = readFile(outPath);
    run.err = readFile(errPath);
    return run;
}

// The bytes after the last metadata block: the audio frames.
std::string audioFrames(const std::string& path)
{
    const std::string bytes = readFile(path);
    // Without the fLaC marker the result is empty, which the test's ASSERT_FALSE turns into a
    // failure.
    if (bytes.compare(0, 4, "fLaC") != 0)
        return {};
    std::size_t at = 4;
    // Each block header is 4 bytes: the top bit of the first byte marks the last block, and the
    // next three bytes are its big-endian length. For example, header bytes 0x81 00 00 22 mean
    // last block, length 34, so at moves on by 38 and the loop stops.
    for (bool last = false; !last && at + 4 <= bytes.size();) {
        const auto byte = [&](std::size_t i) { return unsigned(static_cast<unsigned char>(bytes[at + i])); };
        last = byte(0) & 0x80;
        at += 4 + (byte(1) << 16 | byte(2) << 8 | byte(3));
    }
    // A declared length that runs past the end gives an empty string instead of letting substr
    // throw.
    return at <= bytes.size() ? bytes.substr(at) : std::string();
}

} // namespace

TEST(FlacToolProgram, RewritesOfRealFilesKeepTheAudioFrames)
{
    TempDir dir;
    writeFile(dir.file("cover.png"), vorn::test::makePng(20, 10));
    // The values mix non-ASCII text, and the final line has no newline, so the import must still
    // read the last tag.
    writeFile(dir.file("tags.txt"), "ARTIST=Ärtist\nALBUM=アルバム\nCOMMENT=last line without an end");
    struct Case {
        std::vector<std::string> args;
        bool decodes; // needs the audio decoded: fails on a file whose frames are cut off
        std::string tag, value; // a tag libavformat then reads
    };
    const std::vector<Case> cases = {
        {{"--remove-tag=TITLE", "--set-tag=TITLE=Café 東京"}, false, "title", "Café 東京"},
        {{"--remove-all-tags", "--import-tags-from=" + dir.file("tags.txt")}, false, "comment", "last line without an end"},
        {{"--import-picture-from=3||||" + dir.file("cover.png")}, false, "", ""},
        {{"--add-padding=70000"}, false, "", ""},
        {{"--dont-use-padding", "--remove", "--block-type=PADDING"}, false, "", ""},
        {{"--add-seekpoint=10x", "--add-seekpoint=0.5s"}, true, "", ""},
        {{"--add-replay-gain"}, true, "replaygain_track_gain", "+64.82 dB"},
    };
    // flac_application.flac is the fixture treated as cut, so operations that must decode its
    // audio are expected to fail on it.
    for (const char* real : {"silence-44-s.flac", "no-tags.flac", "flac_application.flac"}) {
        const std::string source = vorn::test::realFixture(real);
        const std::string frames = audioFrames(source);
        ASSERT_FALSE(frames.empty());
        const long long samples = me::decodedSamples(source);
        const bool cut = std::string(real) == "flac_application.flac";
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(real) + " " + c.args[0]);
            const std::string file = dir.file("song.flac");
            // Each case starts from a fresh copy of the source, so the effects of cases never pile
            // up.
            writeFile(file, readFile(source));
            std::vector<std::string> args = c.args;
            args.push_back(file);
            const ProgramRun run = vornflac(args, dir);
            // On the cut file, a decoding operation must exit 1 and leave every byte as it was.
            if (c.decodes && cut) {
                EXPECT_EQ(run.status, 1);
                EXPECT_EQ(readFile(file), readFile(source));
                continue;
            }
            EXPECT_EQ(run.status, 0) << run.err;
            // A rewrite may change only metadata: the frames stay byte for byte and the decoded
            // sample count stays the same.
            EXPECT_EQ(audioFrames(file), frames);
            EXPECT_EQ(me::decodedSamples(file), samples);
            // Tags are checked through the probe only on files other than the cut one.
            if (!c.tag.empty() && !cut) {
                EXPECT_EQ(me::probe(file).tags[c.tag], c.value);
            }
        }
    }
}

TEST(FlacToolProgram, AnExportOntoTheFileBeingEditedIsRefused)
{
    TempDir dir;
    const std::string file = dir.file("s.flac");
    // The file gets both a title and an 8x8 picture, so both the tag export and the picture export
    // would have something to write.
    me::writeTagged(file, {{"title", "T"}}, vorn::test::makePng(8, 8));
    const std::string before = readFile(file);
    const std::vector<std::vector<std::string>> cases = {
        {"--export-tags-to=" + file, file},
        {"--set-tag=A=b", "--export-picture-to=" + file, file},
    };
    for (const std::vector<std::string>& args : cases) {
        SCOPED_TRACE(args.front());
        const ProgramRun run = vornflac(args, dir);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, file + ": ERROR: the export file " + file + " is this FLAC file; nothing was written\n");
        EXPECT_TRUE(readFile(file) == before);
    }
}
