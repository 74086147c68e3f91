#pragma once

#include <string>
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

} // namespace vorn::test
