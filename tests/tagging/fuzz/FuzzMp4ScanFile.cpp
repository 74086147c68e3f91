// libFuzzer target: the atom scan and the pre-write validation on arbitrary file contents.
#include "tagging/mp4_tool/FileScan.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string g_path;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char name[] = "/tmp/vorn-fuzz-mp4-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) std::abort();
    close(fd);
    g_path = name;
    std::freopen("/dev/null", "w", stdout);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::FILE* f = std::fopen(g_path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    vorn::mp4_tool::ToolState s;
    vorn::mp4_tool::scan_file(s, g_path, size % 2 == 1);
    if (!s.stopped()) vorn::mp4_tool::validate_atoms(s);
    return 0;
}
