// The isodsd command-line program, run with an argument vector.
#include "tests/sacd/ExtractSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <unistd.h>

extern char** environ;

using namespace vorn::test;
namespace si = vorn::test::sacdimage;

namespace {

// Runs the program; its exit status and what it wrote to standard output.
std::pair<int, std::string> runIsodsd(const std::vector<std::string>& args, const TempDir& dir)
{
    std::vector<std::string> copies = {ISODSD_PATH};
    copies.insert(copies.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string out = dir.file("stdout.txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, ISODSD_PATH, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return {-1, {}};
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(out)};
}

} // namespace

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
