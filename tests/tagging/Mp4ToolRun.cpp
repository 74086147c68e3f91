#include "tests/tagging/Mp4ToolRun.h"

#include "tagging/mp4_tool/Mp4TagTool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace vorn::test {

Mp4RunResult runMp4Tool(const std::vector<std::string>& args, const std::string& outPath)
{
    std::vector<const char*> argv{"halvoran"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    const int argc = int(argv.size());
    argv.resize(100, nullptr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Mp4RunResult r;
    r.status = mp4_tool::mp4_tag_tool_main(argc, argv.data(), outPath.c_str());
    std::fflush(stdout);
    std::fflush(stderr);
    r.err = testing::internal::GetCapturedStderr();
    r.out = testing::internal::GetCapturedStdout();
    return r;
}

int lineCount(const std::string& text) { return int(std::count(text.begin(), text.end(), '\n')); }

} // namespace vorn::test
