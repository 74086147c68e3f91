/*
 * Builds RIFF/WAVE test files as byte strings or straight on disk, and reads back the data chunk
 * of a mono 16-bit file. le writes every little-endian field. riffChunk and wavBytes assemble
 * whole files in memory. writeCounterWav writes the same header layout by hand and then streams
 * its samples. readWavSpan walks chunk headers and needs a 16-bit mono PCM fmt chunk before the
 * data chunk.
 */
#include "tests/support/WavFixture.h"

#include "tests/support/TempDir.h"

#include <cstring>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace vorn::test {

namespace {
// Appends the low `bytes` bytes of v, least significant first, and drops the rest: v = 0x12345
// with bytes = 2 gives 0x45, 0x23.
void le(std::string& out, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>(v >> (8 * i)));
}
} // namespace

std::string riffChunk(const std::string& id, const std::string& data)
{
    std::string out = id.substr(0, 4);
    le(out, data.size(), 4);
    out += data;
    // The size field keeps the unpadded length and the pad byte keeps the next chunk at an even
    // offset: 3 data bytes give size 3 and 12 bytes in all.
    if (data.size() % 2)
        out.push_back('\0');
    return out;
}

std::string wavBytes(const PcmSpec& spec, const std::string& extraChunks)
{
    const unsigned bytesPerSample = spec.bits / 8;
    std::string fmt;
    le(fmt, spec.isFloat ? 3 : 1, 2);
    le(fmt, spec.channels, 2);
    le(fmt, spec.sampleRate, 4);
    // The byte rate is computed in 64 bits before le keeps its low four bytes: 44100 Hz, 2
    // channels and 2 bytes per sample give 176400.
    le(fmt, uint64_t{spec.sampleRate} * spec.channels * bytesPerSample, 4);
    le(fmt, spec.channels * bytesPerSample, 2);
    le(fmt, spec.bits, 2);

    std::string data;
    if (spec.isFloat) {
        for (float f : pcmFloats(spec)) {
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            le(data, bits, 4);
        }
    } else {
        // Casting to uint32_t keeps the two's complement bits, so the low bytesPerSample bytes are
        // the sample itself: -1 at 16 bits gives 0xFF, 0xFF.
        for (int32_t s : pcmIntegers(spec))
            le(data, static_cast<uint32_t>(s), static_cast<int>(bytesPerSample));
    }
    const std::string body = "WAVE" + riffChunk("fmt ", fmt) + riffChunk("data", data) + extraChunks;
    std::string out = "RIFF";
    le(out, body.size(), 4);
    return out + body;
}

void writeWav(const std::string& path, int sampleRate, int channels, double seconds)
{
    PcmSpec spec;
    spec.channels = static_cast<unsigned>(channels);
    spec.sampleRate = static_cast<unsigned>(sampleRate);
    spec.frames = static_cast<std::size_t>(seconds * sampleRate);
    writeFile(path, wavBytes(spec));
}

void writeCounterWav(const std::string& path, int sampleRate, uint64_t frames)
{
    std::string fmt;
    le(fmt, 1, 2);
    le(fmt, 1, 2);
    le(fmt, static_cast<uint64_t>(sampleRate), 4);
    le(fmt, static_cast<uint64_t>(sampleRate) * 2, 4);
    le(fmt, 2, 2);
    le(fmt, 16, 2);
    std::string head = "RIFF";
    // The samples are never held whole, so the RIFF size is summed from its parts: 4 for "WAVE", 8
    // + 16 for the fmt chunk, 8 for the data header and 2 per frame; 1000 frames give 2036.
    le(head, 4 + (8 + fmt.size()) + 8 + frames * 2, 4);
    head += "WAVE" + riffChunk("fmt ", fmt) + "data";
    le(head, frames * 2, 4);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(head.data(), static_cast<std::streamsize>(head.size()));
    std::vector<char> piece;
    // Frames go out in pieces of up to 65536; the loop stops once a write fails.
    for (uint64_t n = 0; n < frames && file;) {
        piece.clear();
        for (uint64_t end = std::min<uint64_t>(frames, n + 65536); n < end; ++n) {
            const auto v = static_cast<uint16_t>(counterSample(n));
            piece.push_back(static_cast<char>(v & 0xFF));
            piece.push_back(static_cast<char>(v >> 8));
        }
        file.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    }
    // A failed write leaves the stream failed, so this one check covers the header and every
    // piece.
    if (!file.flush())
        throw std::runtime_error("cannot write " + path);
}

std::optional<WavSpan> readWavSpan(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    char riff[12];
    if (!file.read(riff, 12) || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
        return std::nullopt;
    const auto u32 = [](const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; };
    bool pcm16Mono = false;
    for (unsigned char chunk[8]; file.read(reinterpret_cast<char*>(chunk), 8);) {
        const uint32_t size = u32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            unsigned char f[16] = {};
            if (size < 16 || !file.read(reinterpret_cast<char*>(f), 16))
                return std::nullopt;
            // Format tag 1, one channel, and 16 bits at offset 14 of the fmt payload; a data chunk
            // met before any such fmt chunk is refused.
            pcm16Mono = (f[0] | f[1] << 8) == 1 && (f[2] | f[3] << 8) == 1 && (f[14] | f[15] << 8) == 16;
            // Skips the rest of the fmt payload and its pad byte: size 17 skips 2.
            file.seekg(size - 16 + (size & 1), std::ios::cur);
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!pcm16Mono)
                return std::nullopt;
            WavSpan span;
            span.frames = size / 2;
            if (span.frames == 0)
                return span;
            unsigned char s[2];
            const auto start = file.tellg();
            file.read(reinterpret_cast<char*>(s), 2);
            span.first = static_cast<int16_t>(s[0] | s[1] << 8);
            file.seekg(start + static_cast<std::streamoff>(size - 2));
            file.read(reinterpret_cast<char*>(s), 2);
            span.last = static_cast<int16_t>(s[0] | s[1] << 8);
            // A file shorter than its size field claims fails the read and gives nullopt.
            return file ? std::optional<WavSpan>(span) : std::nullopt;
        } else {
            file.seekg(size + (size & 1), std::ios::cur);
        }
    }
    return std::nullopt;
}

} // namespace vorn::test
