/*
 * Helpers shared by the MPEG-4 tool tests. runMp4Tool calls the tool's main with captured standard
 * output and error. expectChunksKept compares media bytes through the chunk offset tables of two
 * files. lineCount and boxTypes make captured text and box lists easy to compare.
 */
#include "tests/tagging/Mp4ToolRun.h"

#include "tagging/mp4_tool/Mp4TagTool.h"
#include "tests/support/Mp4Fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace vorn::test {

Mp4RunResult runMp4Tool(const std::vector<std::string>& args, const std::string& outPath)
{
    // argv[0] is the program name, so the caller's arguments start at index 1.
    std::vector<const char*> argv{"halvoran"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    const int argc = int(argv.size());
    // argc is taken before the padding, so the tool sees only the real arguments; the slots behind
    // them, up to 100, hold null pointers.
    argv.resize(100, nullptr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Mp4RunResult r;
    r.status = mp4_tool::mp4_tag_tool_main(argc, argv.data(), outPath.c_str());
    // Flushing before collecting the captures keeps output still sitting in the stdio buffers from
    // being lost or landing in a later test.
    std::fflush(stdout);
    std::fflush(stderr);
    r.err = testing::internal::GetCapturedStderr();
    r.out = testing::internal::GetCapturedStdout();
    return r;
}

void expectChunksKept(const std::string& before, const std::string& after)
{
    // Chunk i of the source is paired with chunk i of the output, so both tables must have the
    // same length and at least one entry.
    std::vector<uint64_t> a = mp4::chunkOffsets(before), b = mp4::chunkOffsets(after);
    ASSERT_EQ(a.size(), b.size());
    ASSERT_FALSE(a.empty());
    for (size_t i = 0; i < a.size(); ++i) {
        // Keeps substr within the output, so a chunk offset past its end fails cleanly instead of
        // yielding a short string.
        ASSERT_LE(b[i] + 100, after.size());
        // Only the first 100 bytes at each chunk offset are compared.
        EXPECT_EQ(after.substr(size_t(b[i]), 100), before.substr(size_t(a[i]), 100)) << "chunk " << i;
    }
}

int lineCount(const std::string& text) { return int(std::count(text.begin(), text.end(), '\n')); }

std::vector<std::string> boxTypes(const std::vector<std::pair<std::string, uint64_t>>& boxes)
{
    std::vector<std::string> t;
    for (const auto& b : boxes) t.push_back(b.first);
    return t;
}

} // namespace vorn::test
