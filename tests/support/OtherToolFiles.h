#pragma once

#include "tests/support/PcmSignal.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Audio files as other programs write them, byte by byte: their chunk order, the chunks they add,
// their placeholder sizes and padding, not the defaults of our own fixture writers. PCM files
// carry the 16-bit signal of a PcmSpec (pcmIntegers), DSD files the bytes given.
namespace vorn::test {

// `v`'s low `bytes` bytes as a little- or a big-endian field of a hand-built header.
std::string le(uint64_t v, int bytes);
std::string be(uint64_t v, int bytes);

// The signal's 16-bit samples, interleaved, as bytes.
std::string pcm16Bytes(const PcmSpec& spec, bool bigEndian);

// RIFF/WAVE as a recorder writes it: a 16-byte fmt chunk, a LIST/INFO chunk naming its software,
// then the data chunk. `dataSize` is what its header says (a streaming recorder leaves a
// placeholder there and in the RIFF size, 0xFFFFFFFF); by default the true size.
std::string recorderWav(const PcmSpec& spec, std::optional<uint32_t> dataSize = std::nullopt);
// RF64 (or BW64), as broadcast recorders write files that may pass 4 GiB: RIFF and data sizes
// 0xFFFFFFFF, the true sizes in the ds64 chunk that follows the form type, a JUNK-free layout.
std::string rf64Wav(const PcmSpec& spec, const char* formId = "RF64");

// AIFF as an editor writes it: COMM (18 bytes) counting `commFrames`, an ANNO chunk, and SSND
// with offset and block size 0.
std::string editorAiff(const PcmSpec& spec, uint32_t commFrames);
// AIFF-C of little-endian samples ('sowt'), with FVER and a COMM counting `commFrames`.
std::string sowtAifc(const PcmSpec& spec, uint32_t commFrames);

// Sony Wave64: GUID chunk ids, 64-bit sizes that count the 24-byte chunk header, chunks 8-aligned.
std::string w64File(const PcmSpec& spec);
// CAF: desc (little-endian 16-bit PCM), a free chunk, data (edit count, samples).
std::string cafFile(const PcmSpec& spec);
// Sun AU with an 8-byte annotation (data offset 32), big-endian 16-bit samples.
std::string auFile(const PcmSpec& spec);

// An Ogg FLAC file whose STREAMINFO counts its samples, as an encoder that seeks back once done
// writes it (a muxer that cannot leaves 0): the count set in the first page, its CRC made anew.
std::string withStreamInfoSamples(std::string ogg, uint64_t samples);

// DSD bytes interleaved by channel byte by byte, the oldest bit the most significant.
struct DsdAudio {
    int channels = 2;
    std::vector<uint8_t> bytes;
    size_t bytesPerChannel() const { return bytes.size() / static_cast<size_t>(channels); }
};
// `frames` DST frames' time (1/75 s each) of a test signal, less `shortBy` bytes per channel.
DsdAudio dsdSignal(int channels, int frames, size_t shortBy = 0);
// The audio coded as DST, one frame of the encoder's fitted design per 1/75 s.
std::vector<std::vector<uint8_t>> dstFrames(const DsdAudio& dsd);

// DSF as writers leave it: 4096-byte blocks per channel, the last one part-filled and padded with
// zero bytes, the fmt chunk counting only the samples given; no metadata (pointer 0).
std::string dsfFile(const DsdAudio& dsd);
// DSDIFF, uncompressed: FVER, PROP (FS, CHNL, CMPR, ABSS, LSCO), then the DSD chunk.
std::string dffFile(const DsdAudio& dsd);
// DSDIFF, DST-coded: the DST chunk holds FRTE, then per frame a DSTF chunk (padded when its size
// is odd) and a DSTC chunk with its CRC; a DSTI index of the frames follows it, as mastering tools
// write them.
std::string dstDffFile(const DsdAudio& dsd, const std::vector<std::vector<uint8_t>>& frames);

} // namespace vorn::test
