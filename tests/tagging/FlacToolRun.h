#pragma once

#include "tagging/flac_tool/ToolIo.h"

#include <cstdio>
#include <string>
#include <vector>

namespace vorn::test {

// Captures what one run writes to its two streams.
class CapturedIo {
public:
    CapturedIo();
    ~CapturedIo();
    CapturedIo(const CapturedIo&) = delete;
    CapturedIo& operator=(const CapturedIo&) = delete;

    const flac_tool::ToolIo& io() const { return io_; }
    std::string out();
    std::string err();

private:
    char* outBuf_ = nullptr;
    char* errBuf_ = nullptr;
    size_t outLen_ = 0;
    size_t errLen_ = 0;
    flac_tool::ToolIo io_;
};

// An argument vector of owned strings, with "halvoran" in front.
class Argv {
public:
    explicit Argv(std::vector<std::string> args);
    int argc() const { return int(args_.size()); }
    char** argv() { return ptrs_.data(); }

private:
    std::vector<std::string> args_;
    std::vector<char*> ptrs_;
};

struct ToolResult {
    int rc = -1;
    std::string out;
    std::string err;
};

// Runs the tool on the arguments (without the program name).
ToolResult runTool(std::vector<std::string> args);

} // namespace vorn::test
