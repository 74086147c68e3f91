#pragma once

#include "tests/support/PcmSignal.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vorn::test {

// A RIFF/WAVE file of the spec's signal: PCM (format 1) or IEEE float (format 3), then `extra`
// chunks (for example an "id3 " chunk) after the data.
std::string wavBytes(const PcmSpec& spec, const std::string& extraChunks = {});

// Writes a 16-bit PCM WAV file of the test signal; throws when it cannot be written.
void writeWav(const std::string& path, int sampleRate, int channels, double seconds);

// A RIFF chunk: id, little-endian size, data, pad byte when the size is odd.
std::string riffChunk(const std::string& id, const std::string& data);

// A mono 16-bit PCM WAV file whose sample n holds n mod 65536 (as a signed value), so that
// every cut shows where it starts and ends; written in pieces, so that long files need little
// memory. Throws when it cannot be written.
void writeCounterWav(const std::string& path, int sampleRate, uint64_t frames);
inline int16_t counterSample(uint64_t n) { return static_cast<int16_t>(static_cast<uint16_t>(n & 0xFFFF)); }

// The data chunk of a mono 16-bit PCM WAV file: its number of samples and its first and last
// sample; nullopt for a file that is not one.
struct WavSpan {
    uint64_t frames = 0;
    int16_t first = 0, last = 0;
};
std::optional<WavSpan> readWavSpan(const std::string& path);

} // namespace vorn::test
