/*
 * Runs the FLAC metadata tool inside the test process. Argv holds an owned argument vector with a
 * program name in front, CapturedIo sends the tool's two streams to memory buffers, and runTool
 * returns the exit code and both captured texts of one run.
 */
#include "tests/tagging/FlacToolRun.h"

#include "tagging/flac_tool/MetadataTool.h"

#include <cstdlib>
#include <stdexcept>

namespace vorn::test {

CapturedIo::CapturedIo()
{
    io_.out = open_memstream(&outBuf_, &outLen_);
    io_.err = open_memstream(&errBuf_, &errLen_);
    if (!io_.out || !io_.err)
        throw std::runtime_error("open_memstream");
}

CapturedIo::~CapturedIo()
{
    std::fclose(io_.out);
    std::fclose(io_.err);
    std::free(outBuf_);
    std::free(errBuf_);
}

std::string CapturedIo::out()
{
    // open_memstream sets the buffer pointer and length only at a flush or close, so the flush has
    // to come before they are read.
    std::fflush(io_.out);
    return std::string(outBuf_, outLen_);
}

std::string CapturedIo::err()
{
    std::fflush(io_.err);
    return std::string(errBuf_, errLen_);
}

Argv::Argv(std::vector<std::string> args) : args_(std::move(args))
{
    args_.insert(args_.begin(), "halvoran");
    for (std::string& a : args_)
        ptrs_.push_back(a.data());
    ptrs_.push_back(nullptr);
}

ToolResult runTool(std::vector<std::string> args)
{
    Argv argv(std::move(args));
    CapturedIo captured;
    ToolResult r;
    r.rc = flac_tool::metadata_tool_run(argv.argc(), argv.argv(), captured.io());
    r.out = captured.out();
    r.err = captured.err();
    return r;
}

} // namespace vorn::test
