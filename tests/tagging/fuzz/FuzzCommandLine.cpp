// libFuzzer target: the option scanner and the command-line checks. The input is split at
// NUL bytes into arguments; nothing is run, so no file is touched.
#include "tagging/flac_tool/CommandLine.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> args{"halvoran"};
    std::string current;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current += char(data[i]);
        }
    }
    args.push_back(current);
    if (args.size() > 100)
        return 0;
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    static std::FILE* sink = std::fopen("/dev/null", "w");
    vorn::flac_tool::ToolIo io{sink, sink};
    vorn::flac_tool::FlacToolOptions options;
    vorn::flac_tool::flac_tool_read_command_line(int(args.size()), argv.data(), options, io);
    return 0;
}
