// The cost of putting cover art into an M4A file, and of a tag change that fits the file's
// padding, against copying the same file.
#include "tagging/mp4_tool/Artwork.h"
#include "tagging/mp4_tool/FileScan.h"
#include "tagging/mp4_tool/FileWriter.h"
#include "tagging/mp4_tool/Mp4TagTool.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int kRounds = 5;

std::string be32(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }
std::string box(const std::string& type, const std::string& payload) { return be32(uint32_t(8 + payload.size())) + type + payload; }
std::string full(const std::string& type, const std::string& payload) { return box(type, be32(0) + payload); }

// ftyp, mdat (mediaBytes), moov with one track whose chunks cover the media data.
std::string m4a(size_t mediaBytes)
{
    const size_t chunk = 65536, chunks = mediaBytes / chunk;
    std::string ftyp = box("ftyp", "M4A " + be32(0) + "M4A mp42isom");
    const size_t mdatStart = ftyp.size() + 8;
    std::string offsets = be32(uint32_t(chunks));
    for (size_t i = 0; i < chunks; ++i) offsets += be32(uint32_t(mdatStart + i * chunk));
    std::string stbl = box("stbl", full("stsd", be32(0)) + full("stts", be32(0)) + full("stsc", be32(0))
            + full("stsz", be32(0) + be32(0)) + full("stco", offsets));
    std::string minf = box("minf", full("smhd", be32(0)) + box("dinf", full("dref", be32(1) + box("url ", be32(1)))) + stbl);
    std::string trak = box("trak", full("tkhd", std::string(80, '\0')) + box("mdia", full("mdhd", std::string(20, '\0')) + minf));
    std::string moov = box("moov", full("mvhd", std::string(96, '\0')) + trak);
    std::string media(chunks * chunk, '\0');
    for (size_t i = 0; i < media.size(); i += 4096) media[i] = char(i >> 12);
    return ftyp + box("mdat", media) + moov;
}

template <typename F>
double seconds(F&& f)
{
    auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Where the first file-level mdat starts; 0 when there is none.
uint64_t mdatStart(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    for (uint64_t at = 0;;) {
        unsigned char h[8];
        if (!f.seekg(std::streamoff(at)) || !f.read(reinterpret_cast<char*>(h), 8)) return 0;
        if (std::string(reinterpret_cast<char*>(h) + 4, 4) == "mdat") return at;
        const uint64_t size = uint64_t(h[0]) << 24 | uint64_t(h[1]) << 16 | uint64_t(h[2]) << 8 | h[3];
        if (size < 8) return 0;
        at += size;
    }
}

// A copy whose bytes land `shift` bytes further on, as the media data does in a rewrite.
void shiftedCopy(const std::string& from, const std::string& to, uint64_t shift)
{
    const int in = ::open(from.c_str(), O_RDONLY), out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    loff_t at = 0, put = loff_t(shift);
    while (::copy_file_range(in, &at, out, &put, size_t(1) << 30, 0) > 0) {
    }
    ::close(in);
    ::close(out);
}

// The least a safe replacement by a copy costs: a flushed temporary renamed over the file.
void replacingCopy(const std::string& from, const std::string& to)
{
    const std::string temporary = to + ".new";
    fs::copy_file(from, temporary);
    const int fd = ::open(temporary.c_str(), O_RDONLY);
    ::fsync(fd);
    ::close(fd);
    fs::rename(temporary, to);
}

} // namespace

int main()
{
    const fs::path dir = fs::temp_directory_path() / "vorn-bench-mp4";
    fs::create_directories(dir);
    const std::string in = (dir / "in.m4a").string(), out = (dir / "out.m4a").string(),
                      copy = (dir / "copy.m4a").string(), image = (dir / "cover.jpg").string();
    std::ofstream(in, std::ios::binary) << m4a(size_t(256) << 20);
    std::ofstream(image, std::ios::binary) << std::string("\xFF\xD8\xFF\xE0", 4) + std::string(200000, 'j');
    const char* argv[] = {"halvoran", in.c_str(), "--artwork", image.c_str(), nullptr};
    // The tool reports on standard output; keep the figures apart from that.
    std::fflush(stdout);
    const int saved = dup(1), devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
    // A new output is left to the system's write-back, as a plain copy is; a file that is there
    // is replaced with flushed bytes, as a safe replacement by a copy is.
    double bestNew = 1e9, bestReplace = 1e9, bestCopy = 1e9, bestShifted = 1e9, bestReplacingCopy = 1e9;
    int status = 0;
    const auto addArtwork = [&] { status |= vorn::mp4_tool::mp4_tag_tool_main(4, argv, out.c_str()); };
    for (int round = 0; round < kRounds; ++round) {
        fs::remove(out);
        fs::remove(copy);
        // Each timing starts with nothing left to write back from the step before.
        ::sync();
        bestNew = std::min(bestNew, seconds(addArtwork));
        ::sync();
        bestReplace = std::min(bestReplace, seconds(addArtwork));
        ::sync();
        bestCopy = std::min(bestCopy, seconds([&] { fs::copy_file(in, copy); }));
        ::sync();
        bestReplacingCopy = std::min(bestReplacingCopy, seconds([&] { replacingCopy(in, copy); }));
        fs::remove(copy);
        ::sync();
        const uint64_t shift = mdatStart(out) - mdatStart(in);
        bestShifted = std::min(bestShifted, seconds([&] { shiftedCopy(in, copy, shift); }));
    }
    // The rewritten file has padding: changing its title is an update in place.
    double bestInPlace = 1e9;
    const auto rewrittenSize = fs::file_size(out);
    for (int round = 0; round < kRounds && status == 0; ++round) {
        ::sync();
        bestInPlace = std::min(bestInPlace, seconds([&] {
            vorn::mp4_tool::ToolState s;
            vorn::mp4_tool::scan_file(s, out, false);
            const int data = vorn::mp4_tool::set_itunes_item(s, "\xA9nam", "Title", 1);
            if (data < 0) status = 1;
            else vorn::mp4_tool::append_text(s, data, "Title " + std::to_string(round), 0);
            if (!vorn::mp4_tool::compute_atom_lengths(s) || !vorn::mp4_tool::write_file_in_place(s, out)) status = 1;
        }));
        if (fs::file_size(out) != rewrittenSize) status = 1; // not updated in place
    }
    std::fflush(stdout);
    dup2(saved, 1);
    close(devnull);
    close(saved);
    std::printf("mp4 artwork into 256 MiB, new output: %.1f ms (%.2fx a plain copy of %.1f ms, %.2fx a copy shifted as "
                "the media data of %.1f ms)\n",
        bestNew * 1000, bestNew / bestCopy, bestCopy * 1000, bestNew / bestShifted, bestShifted * 1000);
    std::printf("mp4 artwork into 256 MiB, replacing the output: %.1f ms (%.2fx a flushed copy renamed over a file of "
                "%.1f ms)\n",
        bestReplace * 1000, bestReplace / bestReplacingCopy, bestReplacingCopy * 1000);
    std::printf("mp4 tag change in place on 256 MiB: %.2f ms (%.2f%% of a plain copy)\n", bestInPlace * 1000,
        bestInPlace / bestCopy * 100);
    fs::remove_all(dir);
    return status == 0 ? 0 : 1;
}
