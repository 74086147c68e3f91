// libFuzzer target: the atom scan, the pre-write validation and the readers of the scanned table
// (listings, padding figures, movie and track details) on arbitrary file contents.
#include "tagging/mp4_tool/FileScan.h"
#include "tagging/mp4_tool/Listing.h"
#include "tagging/mp4_tool/MovieDetails.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// The file each input is written to, made on first use (the replay driver calls no initializer).
const std::string& input_path()
{
    static const std::string path = [] {
        char name[] = "/tmp/vorn-fuzz-mp4-XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0) std::abort();
        close(fd);
        // Removed at exit through its own copy of the name: the statics are gone by then.
        static char made_name[sizeof name];
        std::snprintf(made_name, sizeof made_name, "%s", name);
        std::atexit([] { std::remove(made_name); });
        // Listings go nowhere; the tool's warnings are buffered (sanitizer reports bypass stdio).
        if (!std::freopen("/dev/null", "w", stdout) || std::setvbuf(stderr, nullptr, _IOFBF, 1 << 16) != 0) std::abort();
        return std::string(name);
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = input_path();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    vorn::mp4_tool::ToolState s;
    vorn::mp4_tool::scan_file(s, path, size % 2 == 1);
    if (s.stopped() || s.atomCount() == 0) return 0;
    vorn::mp4_tool::print_atom_tree(s);
    vorn::mp4_tool::print_movie_details(s, vorn::mp4_tool::kDetailsTracks | vorn::mp4_tool::kDetailsDates);
    vorn::mp4_tool::list_itunes_items(s, "", true, 1);
    vorn::mp4_tool::list_all_user_data(s);
    vorn::mp4_tool::validate_atoms(s);
    return 0;
}
