#pragma once

#include "tests/support/PcmSignal.h"

#include <string>
#include <utility>
#include <vector>

namespace vorn::test {

// An encoded file of the spec's signal written through libavformat/libavcodec.
struct AvSpec {
    std::string format; // muxer: "mp3", "ipod", "mp4", "wv", "asf", "matroska", "flac", …
    std::string codec;  // encoder: "libmp3lame", "aac", "alac", "wavpack", "wmav2", "flac", …
    PcmSpec pcm;
    std::vector<std::pair<std::string, std::string>> tags;
    std::string picture;              // JPEG or PNG bytes; empty = none
    std::string pictureCodec = "mjpeg"; // "mjpeg" or "png"
    bool videoFirst = false;          // the picture becomes stream 0, a one-frame video stream
    long bitRate = 0;                 // encoder bit rate; 0: 128 kbit/s for lossy codecs
    bool silence = false;             // zero samples instead of the test signal
    int framesPerPacket = 1;          // encoded frames joined into one audio packet
    std::vector<std::string> subtitles = {}; // one SubRip cue per second of audio (a subtitle stream)
    int silentStreamChannels = 0; // a PCM audio stream of that many channels without a packet, first
    int dataPackets = 0; // a data stream (bin_data) of that many 8-byte packets, 100 ms apart, after
                         // the audio; "avi" reads it back as a stream of unknown type
    bool twinProgram = false; // the audio packets also in a second stream; each stream in a program
                              // of its own, whose id is the stream index + 1 (muxers that write
                              // programs: "mpegts")
    std::vector<std::pair<std::string, std::string>> streamTags = {}; // on the audio stream (a Matroska track's tags)
    bool experimental = false; // the muxer takes what it marks experimental (FLAC and Opus in MPEG-4)
};

// Throws std::runtime_error naming the failed step.
void writeAvFile(const std::string& path, const AvSpec& spec);

// The duration libavformat reads from the file's container, in seconds; 0 when it gives none,
// -1 when the file does not open.
double durationOf(const std::string& path);

} // namespace vorn::test
