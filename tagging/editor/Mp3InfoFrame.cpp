#include "tagging/editor/Mp3InfoFrame.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

namespace {

constexpr size_t kScan = 1 << 16; // where the first frame must start

bool isFrameHeader(const unsigned char* h)
{
    return h[0] == 0xFF && (h[1] & 0xE0) == 0xE0 && ((h[1] >> 3) & 3) != 1 && ((h[1] >> 1) & 3) != 0
           && (h[2] >> 4) != 15 && ((h[2] >> 2) & 3) != 3;
}

} // namespace

bool mp3HasInfoFrame(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    unsigned char id3[10] = {};
    uint64_t start = 0;
    if (in.read(reinterpret_cast<char*>(id3), 10) && std::memcmp(id3, "ID3", 3) == 0) {
        start = 10 + ((uint64_t(id3[6] & 0x7F) << 21) | (uint64_t(id3[7] & 0x7F) << 14) | (uint64_t(id3[8] & 0x7F) << 7)
                      | uint64_t(id3[9] & 0x7F));
        if (id3[5] & 0x10)
            start += 10; // footer
    }
    in.clear();
    in.seekg(std::streamoff(start));
    std::vector<unsigned char> bytes(kScan);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    bytes.resize(size_t(in.gcount()));
    for (size_t i = 0; i + 4 <= bytes.size(); ++i) {
        if (!isFrameHeader(&bytes[i]))
            continue;
        const bool mpeg1 = ((bytes[i + 1] >> 3) & 3) == 3;
        const bool mono = (bytes[i + 3] >> 6) == 3;
        const size_t sideInfo = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
        const auto tagAt = [&](size_t offset, const char* tag) {
            return i + offset + 4 <= bytes.size() && std::memcmp(&bytes[i + offset], tag, 4) == 0;
        };
        return tagAt(4 + sideInfo, "Xing") || tagAt(4 + sideInfo, "Info") || tagAt(4 + 32, "VBRI");
    }
    return false;
}
