#pragma once

#include <cstdint>
#include <string>

namespace vorn::test {

// Writes a 16-bit PCM WAV file of a 440 Hz tone; throws when it cannot be written.
void writeWav(const std::string& path, int sampleRate, int channels, double seconds);

} // namespace vorn::test
