#include "tagging/mp4_tool/Mp4TagTool.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// vornmp4 FILE --artwork IMAGE [-o OUTPUT]: the tool's command line. Without -o the result is
// written beside FILE under a "-temp-" name.
int main(int argc, char** argv)
{
    std::string out;
    std::vector<const char*> args;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
            out = argv[++i];
            continue;
        }
        args.push_back(argv[i]);
    }
    if (out.size() >= size_t(vorn::mp4_tool::kOutPathCapacity)) {
        std::fprintf(stderr, "VornMP4 error: the output path is too long.\n");
        return 1;
    }
    const int count = int(args.size());
    args.push_back(nullptr);
    return vorn::mp4_tool::mp4_tag_tool_main(count, args.data(), out.c_str()) == 0 ? 0 : 1;
}
