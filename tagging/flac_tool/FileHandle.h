#pragma once

#include <cstdio>
#include <memory>

namespace vorn::flac_tool {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
// A stream the tool opened itself and closes when done.
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

} // namespace vorn::flac_tool
