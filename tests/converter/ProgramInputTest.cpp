// The inputs of the built vorn-convert and vorn-meta-convert: a file that is no media file is
// refused by both before any output is made, and real files are read as before.
#include "tests/support/Fixtures.h"
#include "tests/support/ProgramLaunch.h"
#include "tests/support/TempDir.h"
#include "tests/support/WavFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace vorn::test;

namespace {

std::vector<std::string> namesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(ProgramInput, AFileThatIsNoMediaFileIsRefusedByBothProgramsAndNoOutputIsMade)
{
    const struct Input {
        const char* name;
        std::string bytes;
        const char* says; // after "<input>: "
    } inputs[] = {
        {"notes.flac", "hello\n", "not a media file"}, // the FLAC reader takes any bytes
        {"empty.flac", "", "not a media file"},
        // Readers chosen by the name alone that refuse the content themselves, with a reason of
        // their own (the MP3 reader's is "Invalid argument"); and a name no reader claims.
        {"notes.mp3", "hello\n", "not a media file"},
        {"empty.mp3", "", "not a media file"},
        {"notes.m4a", "a text file under an audio name\n", "not a media file"},
        {"notes.xyz", "a text file under no audio name\n", "not a media file"},
    };
    const struct Program {
        const char* path;
        std::vector<std::string> output; // the options before the output's name
        const char* outputName;
    } programs[] = {
        {VORN_META_CONVERT, {"-f", "ffmetadata"}, "tags.txt"},
        {VORN_CONVERT, {}, "out.wav"},
    };
    for (const Program& program : programs) {
        for (const Input& input : inputs) {
            SCOPED_TRACE(std::string(program.path) + " " + input.name);
            TempDir dir;
            const std::string path = dir.file(input.name);
            writeFile(path, input.bytes);
            std::vector<std::string> args = {"-y", "-i", path};
            args.insert(args.end(), program.output.begin(), program.output.end());
            args.push_back(dir.file(program.outputName));
            const ProgramRun run = runProgram(program.path, args, dir.path().string());
            EXPECT_GT(run.status, 0) << run.err;
            EXPECT_NE(run.err.find(path + ": " + input.says), std::string::npos) << run.err;
            EXPECT_EQ(run.err.find("Invalid argument"), std::string::npos) << run.err;
            EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{input.name});
        }
    }
}

TEST(ProgramInput, TheTagsOfRealFilesAreWrittenOut)
{
    TempDir dir;
    const std::string made = dir.file("made.wav");
    writeWav(made, 44100, 2, 0.5);
    std::vector<std::string> inputs = {made};
    for (const char* name : {"silence-44-s.flac", "no-tags.flac", "silence-44-s.mp3", "id3v22-test.mp3", "no-tags.mp3",
                             "has-tags.m4a", "alac.m4a", "multipagecomment.ogg"})
        if (const auto real = realFixtureIfPresent(name))
            inputs.push_back(*real);
    for (const std::string& input : inputs) {
        SCOPED_TRACE(input);
        const std::string tags = dir.file("tags.txt");
        const ProgramRun run = runProgram(VORN_META_CONVERT, {"-y", "-i", input, "-f", "ffmetadata", tags},
                                          dir.path().string());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(readFile(tags).rfind(";FFMETADATA1\n", 0), 0u);
    }
}
