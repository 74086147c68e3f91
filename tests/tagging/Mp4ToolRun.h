#pragma once

#include "tests/support/ImageFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vorn::test {

struct Mp4RunResult {
    int status = 0;
    std::string out;
    std::string err;
};

// One run of the MPEG-4 tag tool on {"halvoran", args...}, with its standard output and error.
Mp4RunResult runMp4Tool(const std::vector<std::string>& args, const std::string& outPath = {});
// A value of T after f has set some of its fields.
template <typename T, typename F>
T with(F f)
{
    T t;
    f(t);
    return t;
}

// Every chunk the output's table points at holds the bytes the source's table pointed at.
void expectChunksKept(const std::string& before, const std::string& after);

// Lines of a text.
int lineCount(const std::string& text);

// The types of boxes, in their order (the sizes left out).
std::vector<std::string> boxTypes(const std::vector<std::pair<std::string, uint64_t>>& boxes);

// The files of an artwork write in a fresh folder: the source, the output and a small cover.
class Mp4ArtworkWrite : public testing::Test {
protected:
    TempDir dir;
    std::string media = dir.file("in.m4a");
    std::string out = dir.file("out.m4a");
    std::string image = dir.file("cover.jpg");
    std::string jpeg = makeJpeg(16, 16);
};

} // namespace vorn::test
