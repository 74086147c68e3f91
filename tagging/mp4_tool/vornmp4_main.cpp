#include "platform/foundation/FileReplace.h"
#include "platform/foundation/StopSignals.h"
#include "tagging/mp4_tool/Mp4TagTool.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

// Whether both paths name one file, through any link.
bool sameFile(const char* a, const char* b)
{
    struct stat first {}, second {};
    return ::stat(a, &first) == 0 && ::stat(b, &second) == 0 && first.st_dev == second.st_dev
        && first.st_ino == second.st_ino;
}

} // namespace

// vornmp4 FILE --artwork IMAGE [-o OUTPUT]: the tool's command line. Without -o the result is
// written beside FILE under a "-temp-" name; OUTPUT is another file than FILE.
int main(int argc, char** argv)
{
    const platform::StopSignals stopSignals;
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
    if (!out.empty() && args.size() > 1 && sameFile(args[1], out.c_str())) {
        std::fprintf(stderr, "VornMP4 error: the output %s is the input file itself; name another output.\n", out.c_str());
        return 1;
    }
    // Another rewrite of the file waits until this run is done.
    std::optional<platform::RewriteLock> lock;
    if (args.size() > 1)
        lock.emplace(args[1]);
    if (lock && lock->refused()) {
        std::fprintf(stderr, "VornMP4 error: %s; the file was left unchanged.\n", lock->error().c_str());
        return 1;
    }
    const int count = int(args.size());
    args.push_back(nullptr);
    return vorn::mp4_tool::mp4_tag_tool_main(count, args.data(), out.c_str()) == 0 ? 0 : 1;
}
