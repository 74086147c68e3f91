// Fuzz target for the DSF/DSDIFF tag reader and the save path over what it read.
// The first input byte picks the extension; the rest is the file.

#include "core/DsdId3.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Paths {
    std::string in, out;
    Paths()
    {
        // A memory file system where there is one: the save path syncs every file it writes.
        std::string pattern = access("/dev/shm", W_OK) == 0 ? "/dev/shm/vorn-fuzz-XXXXXX" : "/tmp/vorn-fuzz-XXXXXX";
        char* dir = mkdtemp(pattern.data());
        if (!dir)
            std::abort();
        in = std::string(dir) + "/in";
        out = std::string(dir) + "/out";
    }
    ~Paths()
    {
        std::remove(in.c_str());
        std::remove(out.c_str());
        rmdir(in.substr(0, in.size() - 3).c_str());
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Paths paths;
    if (size < 1)
        return 0;
    const char* ext = (data[0] & 1) ? "dff" : "dsf";
    FILE* f = std::fopen(paths.in.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);

    DsdId3TagsPtr tags(dsd_id3_tags_new());
    if (dsd_id3_read(paths.in.c_str(), tags.get(), ext) == 0 && (data[0] & 2)) {
        // Write what was read back out and read it again.
        std::remove(paths.out.c_str());
        if (dsd_id3_save_file(paths.in.c_str(), paths.out.c_str(), tags.get(), ext) > 0) {
            DsdId3TagsPtr again(dsd_id3_tags_new());
            if (dsd_id3_read(paths.out.c_str(), again.get(), ext) != 0)
                std::abort();
        }
    }
    return 0;
}
