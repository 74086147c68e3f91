/*
 * Writes a 16-bit PCM WAV file holding a 440 Hz sine at half scale, building it whole in memory
 * and writing it in one call.
 */
#include "tests/support/WavWriter.h"

#include <cmath>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace vorn::test {

namespace {

void put16(std::string& out, uint16_t v)
{
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>(v >> 8));
}

// Little-endian, low half first.
void put32(std::string& out, uint32_t v)
{
    put16(out, static_cast<uint16_t>(v & 0xffff));
    put16(out, static_cast<uint16_t>(v >> 16));
}

} // namespace

void writeWav(const std::string& path, int sampleRate, int channels, double seconds)
{
    const uint32_t frames = static_cast<uint32_t>(sampleRate * seconds);
    const uint32_t dataSize = frames * static_cast<uint32_t>(channels) * 2;
    std::string out = "RIFF";
    // 36 counts "WAVE" (4), the fmt chunk (8 + 16) and the data header (8); the samples add
    // dataSize.
    put32(out, 36 + dataSize);
    out += "WAVEfmt ";
    put32(out, 16);
    put16(out, 1);
    put16(out, static_cast<uint16_t>(channels));
    put32(out, static_cast<uint32_t>(sampleRate));
    put32(out, static_cast<uint32_t>(sampleRate * channels * 2));
    put16(out, static_cast<uint16_t>(channels * 2));
    put16(out, 16);
    out += "data";
    put32(out, dataSize);
    for (uint32_t i = 0; i < frames; i++) {
        // Half amplitude keeps samples within ±16383, and every channel of a frame gets the same
        // value.
        const double v = std::sin(2 * M_PI * 440.0 * i / sampleRate) * 0.5;
        for (int c = 0; c < channels; c++)
            put16(out, static_cast<uint16_t>(static_cast<int16_t>(v * 32767)));
    }
    std::ofstream f(path, std::ios::binary);
    // Throws when the file cannot be opened or the write fails.
    if (!f || !f.write(out.data(), static_cast<std::streamsize>(out.size())))
        throw std::runtime_error("cannot write " + path);
}

} // namespace vorn::test
