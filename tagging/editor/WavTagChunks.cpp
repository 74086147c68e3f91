#include "tagging/editor/WavPictures.h"

#include <algorithm>
#include <cstdint>
#include <fstream>

namespace metaedit {

namespace {

uint32_t le32(const std::string& b, size_t at)
{
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16
        | uint32_t(uint8_t(b[at + 3])) << 24;
}

uint32_t be32(const std::string& b, size_t at, bool synchsafe)
{
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i)
        v = synchsafe ? (v << 7) | (uint8_t(b[at + i]) & 0x7F) : (v << 8) | uint8_t(b[at + i]);
    return v;
}

std::string le32Bytes(uint32_t v)
{
    return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

// The RIFF chunks of a WAV file, read header by header; only the ID3 chunk's bytes are loaded.
struct WaveChunks {
    bool wave = false;
    uint64_t fileSize = 0;
    uint32_t riffSize = 0;
    std::string id3; // the tag of its "id3 " (or "ID3 ") chunk; empty when there is none
};

WaveChunks readChunks(const std::string& path)
{
    WaveChunks w;
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return w;
    w.fileSize = uint64_t(in.tellg());
    std::string header(12, '\0');
    if (!in.seekg(0) || !in.read(header.data(), 12) || header.compare(0, 4, "RIFF") != 0 || header.compare(8, 4, "WAVE") != 0)
        return w;
    w.wave = true;
    w.riffSize = le32(header, 4);
    for (uint64_t at = 12; at + 8 <= w.fileSize;) {
        std::string chunk(8, '\0');
        if (!in.seekg(std::streamoff(at)) || !in.read(chunk.data(), 8))
            break;
        const uint64_t size = le32(chunk, 4);
        if (size > w.fileSize - at - 8)
            break;
        if (chunk.compare(0, 4, "id3 ") == 0 || chunk.compare(0, 4, "ID3 ") == 0) {
            w.id3.assign(size_t(size), '\0');
            if (!in.read(w.id3.data(), std::streamsize(size)))
                w.id3.clear();
            break;
        }
        at += 8 + size + (size & 1);
    }
    return w;
}

// The tag's APIC frames with their headers, in a new tag of the same version; empty when it has
// none or cannot be read frame by frame (unsynchronised or with an extended header).
std::string pictureTag(const std::string& tag)
{
    if (tag.size() < 10 || tag.compare(0, 3, "ID3") != 0 || (tag[3] != 3 && tag[3] != 4) || (uint8_t(tag[5]) & 0xC0))
        return {};
    const bool v4 = tag[3] == 4;
    const size_t end = std::min<size_t>(tag.size(), 10 + size_t(be32(tag, 6, true)));
    std::string frames;
    for (size_t at = 10; at + 10 <= end && tag[at] != '\0';) {
        const size_t size = be32(tag, at + 4, v4);
        if (size > end - at - 10)
            break;
        if (tag.compare(at, 4, "APIC") == 0)
            frames += tag.substr(at, 10 + size);
        at += 10 + size;
    }
    if (frames.empty())
        return {};
    const uint32_t n = uint32_t(frames.size());
    const std::string size = {char((n >> 21) & 0x7F), char((n >> 14) & 0x7F), char((n >> 7) & 0x7F), char(n & 0x7F)};
    return std::string("ID3") + tag[3] + std::string(2, '\0') + size + frames;
}

} // namespace

bool carryWavPictures(const std::string& source, const std::string& output)
{
    const WaveChunks in = readChunks(source);
    const std::string tag = in.wave ? pictureTag(in.id3) : std::string();
    if (tag.empty())
        return true;
    const WaveChunks out = readChunks(output);
    if (!out.wave || uint64_t(out.riffSize) + 8 != out.fileSize)
        return false;
    if (!out.id3.empty())
        return true;
    const std::string chunk = "id3 " + le32Bytes(uint32_t(tag.size())) + tag + std::string(tag.size() & 1, '\0');
    if (out.fileSize + chunk.size() - 8 > UINT32_MAX)
        return false;
    std::fstream file(output, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(0, std::ios::end);
    file.write(chunk.data(), std::streamsize(chunk.size()));
    file.seekp(4);
    file.write(le32Bytes(uint32_t(out.fileSize + chunk.size() - 8)).data(), 4);
    file.flush();
    return bool(file);
}

} // namespace metaedit
