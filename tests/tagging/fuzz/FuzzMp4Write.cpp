// Fuzz target of the writer: scans arbitrary file contents, adds artwork and items, writes a new
// file (or updates a copy in place) and scans the result again. Whatever is written must scan,
// must carry the source's first mdat unchanged, and every chunk, fragment base and track run that
// addressed media data must address the same bytes.
#include "tagging/mp4_tool/Artwork.h"
#include "tagging/mp4_tool/AtomTable.h"
#include "tagging/mp4_tool/FileScan.h"
#include "tagging/mp4_tool/FileWriter.h"
#include "tagging/mp4_tool/Helpers.h"
#include "tests/support/Mp4MediaReferences.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

using namespace vorn::mp4_tool;

namespace {

struct Paths {
    std::string folder, source, out, image;
};

// A folder of its own in memory where there is one, so that flushing the outputs costs nothing.
const Paths& paths()
{
    static const Paths p = [] {
        std::string base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
        std::string folder = base + "/vorn-fuzz-mp4-write-XXXXXX";
        if (!mkdtemp(folder.data())) std::abort();
        Paths made{folder, folder + "/in.m4a", folder + "/out.m4a", folder + "/cover.png"};
        // Removed at exit through its own copy of the name: the statics are gone by then.
        static char made_folder[256];
        std::snprintf(made_folder, sizeof made_folder, "%s", folder.c_str());
        std::atexit([] { std::filesystem::remove_all(made_folder); });
        std::ofstream(made.image, std::ios::binary) << std::string("\x89PNG\r\n\x1a\n", 8) + "png";
        // Listings go nowhere; the tool's warnings are buffered (sanitizer reports bypass stdio).
        if (!std::freopen("/dev/null", "w", stdout) || std::setvbuf(stderr, nullptr, _IOFBF, 1 << 16) != 0) std::abort();
        return made;
    }();
    return p;
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The payload of the first file-level mdat, or none (its header says the size the file holds,
// which a write may correct).
std::optional<std::string> media_data(const ToolState& s, const std::string& bytes)
{
    for (int a : list_order(s)) {
        const AtomRecord& r = s.atoms[size_t(a)];
        if (r.level != 1 || !r.is("mdat")) continue;
        const uint64_t size = atom_size(s, r), header = r.length == 1 ? 16 : 8;
        if (r.start > bytes.size() || size > bytes.size() - r.start || size < header) std::abort();
        return bytes.substr(size_t(r.start + header), size_t(size - header));
    }
    return std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Paths& p = paths();
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::ofstream(p.source, std::ios::binary | std::ios::trunc) << input;
    std::filesystem::remove(p.out);
    const bool inPlace = size % 3 == 0;
    ToolState s;
    scan_file(s, p.source, size % 2 == 1);
    if (s.stopped() || s.atomCount() == 0) return 0;
    const std::optional<std::string> media = media_data(s, input);
    set_artwork(s, p.image);
    set_reverse_dns_item(s, "note", "value", 1, "org.example");
    set_genre(s, size % 5 == 0 ? "Reggae" : "Something");
    if (s.stopped() || !compute_atom_lengths(s)) return 0;
    const std::string written = inPlace ? p.source : p.out;
    if (!(inPlace ? write_file_in_place(s, p.source) : write_file(s, p.source, p.out))) return 0;
    const std::string result = read_file(written);
    ToolState again;
    scan_file(again, written, false);
    if (again.stopped() || again.atomCount() == 0) std::abort();
    if (media && media_data(again, result) != media) std::abort();
    if (const std::string moved = vorn::test::mp4::mediaReferencesDiffer(input, result); !moved.empty()) {
        std::fprintf(stderr, "%s\n", moved.c_str());
        std::fflush(stderr);
        std::abort();
    }
    return 0;
}
