#pragma once

extern "C" {
#include <libavutil/rational.h>
}

#include <cstdint>
#include <vector>

struct AVFormatContext;

namespace driver {

// Where a stream's file says its audio ends, each format by its own rule: the bytes of its audio
// chunk (a WAV, W64, CAF or AU data chunk, an RF64 file's ds64 size, an AIFF SSND chunk, a DSF
// data chunk less its last blocks' padding, a DSDIFF "DSD " chunk, an ASF data object, the bytes
// an MP3 info frame counts) or the samples its header counts (a FLAC STREAMINFO, also in Ogg, an
// APE, WavPack or TTA header, a DSDIFF FRTE chunk of DST frames, an MPEG-4 track's sample table,
// the segment info of a Matroska file of one audio stream, an MP3 info frame without a byte
// count). A streaming writer's placeholder sizes declare nothing; a plausible size past the
// file's end is kept, and such a file is cut.
struct DeclaredLength {
    int64_t length = -1; // samples, in `unit`; -1: the header counts none
    AVRational unit{0, 1};
    int64_t slack = 0;   // samples a whole read may stop short by (the codec's padding)
    int64_t audio_end = -1; // the byte where the audio chunk ends; -1: the header declares none
    int64_t end_slack = 0;  // bytes a whole read may stop short by (a partial last frame)
    const char* source = ""; // what declares it, for the verdict's message ("its data chunk")

    bool declaresBytes() const { return audio_end >= 0; }
    // The length in samples of the rate; -1 when the header counts none.
    int64_t samples(int sampleRate) const;
};

// For each stream of a demuxer whose header has just been read (before probing adds its
// estimates); `path` the local file it reads, empty for another protocol.
std::vector<DeclaredLength> declared_lengths(const AVFormatContext* ic, const char* path);

// Whether a 32-bit chunk size is a streaming writer's placeholder: 0, 0x7FFFFFFF, or within
// 64 KiB of 4 GiB (0xFFFFFFFF less a header).
bool is_placeholder_size(uint64_t size);

} // namespace driver
