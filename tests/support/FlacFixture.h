#pragma once

#include "tests/support/PcmSignal.h"

#include <FLAC/metadata.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vorn::test {

struct FlacBlockDeleter {
    void operator()(FLAC__StreamMetadata* block) const { FLAC__metadata_object_delete(block); }
};
using FlacBlock = std::unique_ptr<FLAC__StreamMetadata, FlacBlockDeleter>;

FlacBlock flacPadding(unsigned length);
FlacBlock flacApplication(const std::string& id4, const std::string& data);
// A seek table of placeholders, filled by the encoder.
FlacBlock flacSeektable(unsigned placeholders);
FlacBlock flacVorbisComment(const std::vector<std::string>& comments);
// A non-CD cue sheet: track 1 at 0 with index 1 at 0, and the lead-out (255) at totalSamples.
FlacBlock flacCuesheet(uint64_t totalSamples);
FlacBlock flacPicture(uint32_t type, const std::string& mime, const std::string& description, uint32_t width,
                      uint32_t height, uint32_t depth, uint32_t colors, const std::string& data);

struct FlacAudio {
    unsigned sampleRate = 44100;
    unsigned channels = 2;
    unsigned bitsPerSample = 16;
    uint64_t totalSamples = 4410;
    unsigned blocksize = 0; // 0: the encoder's default
    bool ogg = false;       // Ogg FLAC instead of native FLAC
    // Sample value of a channel at an index; silence when empty.
    std::function<int32_t(unsigned channel, uint64_t index)> sample;
};

// Encodes the audio with libFLAC's stream encoder, with the blocks (in order) after STREAMINFO.
// Throws std::runtime_error on failure.
void writeFlac(const std::string& path, const FlacAudio& audio, const std::vector<FlacBlock>& blocks = {});

struct FlacPicture {
    std::string mime = "image/jpeg";
    std::string data;
    unsigned type = 3; // front cover
};

// The spec's test signal (16 or 24 bits), with Vorbis comments ("NAME", "value") and an
// optional PICTURE block (16×16, depth 24).
void writeFlac(const std::string& path, const PcmSpec& spec,
               const std::vector<std::pair<std::string, std::string>>& comments = {},
               const FlacPicture* picture = nullptr);

// Rewrites the declared length of a metadata block (0: STREAMINFO) in place, leaving its content
// as it is: a chain whose headers disagree with what they hold. Throws when there is no such block.
void setFlacBlockLength(const std::string& path, unsigned blockNumber, uint32_t length);

// Calls f(block) for each metadata block of the file, in order, as libFLAC's chain reads them;
// false when the chain cannot be read.
bool forEachFlacBlock(const std::string& path, const std::function<void(const FLAC__StreamMetadata&)>& f);

// What libFLAC's stream decoder makes of a whole file, MD5 checked.
struct FlacDecoded {
    bool ok = false; // every frame decoded without error and the MD5 signature matched
    uint64_t samples = 0;
};
FlacDecoded decodeFlac(const std::string& path);

// A sine of the given peak (in full scale, 0..1) and frequency.
std::function<int32_t(unsigned, uint64_t)> flacSine(double peak, double frequency, const FlacAudio& audio);

// A FLAC file of three seconds whose frames fail to decode (their sync codes and headers are
// kept, the rest is scrambled): a run over it ends with too many decoding errors.
std::string writeUndecodableFlac(const std::string& path);

} // namespace vorn::test
