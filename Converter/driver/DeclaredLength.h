#pragma once

extern "C" {
#include <libavutil/rational.h>
}

#include <cstdint>
#include <vector>

struct AVFormatContext;

namespace driver {

// The samples a stream's file declares exactly in its header: a FLAC STREAMINFO, a WAV data
// chunk (by its size, also when the file holds less), an AIFF COMM chunk, an APE or WavPack
// header, an ALAC track's sample table, an MP3 info frame (LAME/Xing, VBRI). A decode of the
// whole file gives that many, less the codec's padding (`slack`).
struct DeclaredLength {
    int64_t length = -1; // in `unit`; -1: the file declares none exactly
    AVRational unit{0, 1};
    int64_t slack = 0;   // in samples

    // The length in samples of the rate; -1 when the file declares none.
    int64_t samples(int sampleRate) const;
};

// For each stream of a demuxer whose header has just been read (before probing adds its
// estimates); `path` the local file it reads, empty for another protocol.
std::vector<DeclaredLength> declared_lengths(const AVFormatContext* ic, const char* path);

} // namespace driver
