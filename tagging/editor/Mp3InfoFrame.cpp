/*
 * Finds the first MPEG audio frame of an MP3 after any ID3v2 tag and tells whether it is a
 * Xing/Info frame, a VBRI frame or audio. It also copies a source's VBRI frame into a rewrite, in
 * front of the rewrite's first audio frame. firstFrame does the scanning for both: it skips the
 * tag by its size, reads at most 64 KiB, and takes the first four bytes that pass the header
 * check.
 */
#include "tagging/editor/Mp3InfoFrame.h"

#include "tagging/editor/MetaFileReplace.h"
#include "platform/foundation/Log.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <vector>

namespace {

constexpr size_t kScan = 1 << 16; // where the first frame must start

// Accepts frame sync, a non-reserved version, a non-reserved layer, a bit-rate index other than 15
// and a sample-rate index other than 3.
bool isFrameHeader(const unsigned char* h)
{
    return h[0] == 0xFF && (h[1] & 0xE0) == 0xE0 && ((h[1] >> 3) & 3) != 1 && ((h[1] >> 1) & 3) != 0
           && (h[2] >> 4) != 15 && ((h[2] >> 2) & 3) != 3;
}

// The byte length of a Layer III frame from its header; 0 for other layers and free format.
size_t layer3FrameLength(const unsigned char* h)
{
    static constexpr int kBitRates[2][16] = {
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}, // MPEG-1
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},    // MPEG-2 and 2.5
    };
    static constexpr int kSampleRates[3] = {44100, 48000, 32000};
    const int version = (h[1] >> 3) & 3; // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    if (((h[1] >> 1) & 3) != 1)
        return 0;
    const bool mpeg1 = version == 3;
    const int bitRate = kBitRates[mpeg1 ? 0 : 1][h[2] >> 4] * 1000;
    // MPEG-2 halves the sample rate and MPEG-2.5 quarters it, so index 0 gives 22050 or 11025.
    const int sampleRate = kSampleRates[(h[2] >> 2) & 3] / (mpeg1 ? 1 : version == 2 ? 2 : 4);
    const int padding = (h[2] >> 1) & 1;
    // For example, MPEG-1 at 128 kbit/s and 44100 Hz without padding gives 144 * 128000 / 44100 =
    // 417 bytes. Bit-rate index 0 is free format and gives 0.
    return bitRate ? size_t((mpeg1 ? 144 : 72) * bitRate / sampleRate + padding) : 0;
}

struct FirstFrame {
    Mp3InfoFrameKind kind = Mp3InfoFrameKind::None;
    uint64_t offset = 0; // in the file
    std::string bytes;   // the whole frame for a VBRI frame
};

std::optional<FirstFrame> firstFrame(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    unsigned char id3[10] = {};
    uint64_t start = 0;
    if (in.read(reinterpret_cast<char*>(id3), 10) && std::memcmp(id3, "ID3", 3) == 0) {
        // The tag size is syncsafe, seven bits per byte, and excludes the 10-byte header. For
        // example, size bytes 00 00 02 01 give 257, and the frame search starts at byte 267.
        start = 10 + ((uint64_t(id3[6] & 0x7F) << 21) | (uint64_t(id3[7] & 0x7F) << 14) | (uint64_t(id3[8] & 0x7F) << 7)
                      | uint64_t(id3[9] & 0x7F));
        if (id3[5] & 0x10)
            start += 10; // footer
    }
    // A file shorter than 10 bytes leaves the stream failed; clearing it lets the seek and the
    // read go ahead.
    in.clear();
    in.seekg(std::streamoff(start));
    std::vector<unsigned char> bytes(kScan);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    bytes.resize(size_t(in.gcount()));
    for (size_t i = 0; i + 4 <= bytes.size(); ++i) {
        if (!isFrameHeader(&bytes[i]))
            continue;
        FirstFrame frame;
        frame.offset = start + i;
        const bool mpeg1 = ((bytes[i + 1] >> 3) & 3) == 3;
        const bool mono = (bytes[i + 3] >> 6) == 3;
        // Side information lies between the header and the info tag: 32 or 17 bytes for MPEG-1
        // stereo or mono, and 17 or 9 bytes for MPEG-2 and 2.5.
        const size_t sideInfo = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
        const auto tagAt = [&](size_t offset, const char* tag) {
            return i + offset + 4 <= bytes.size() && std::memcmp(&bytes[i + offset], tag, 4) == 0;
        };
        if (tagAt(4 + sideInfo, "Xing") || tagAt(4 + sideInfo, "Info")) {
            frame.kind = Mp3InfoFrameKind::XingOrInfo;
        } else if (tagAt(4 + 32, "VBRI")) {
            const size_t length = layer3FrameLength(&bytes[i]);
            if (length == 0 || i + length > bytes.size())
                return frame; // not a frame that can be carried: read as audio
            frame.kind = Mp3InfoFrameKind::Vbri;
            frame.bytes.assign(reinterpret_cast<const char*>(&bytes[i]), length);
        }
        return frame;
    }
    return FirstFrame{};
}

} // namespace

Mp3InfoFrameKind mp3InfoFrame(const std::string& path)
{
    const std::optional<FirstFrame> frame = firstFrame(path);
    return frame ? frame->kind : Mp3InfoFrameKind::None;
}

namespace metaedit {

bool carryVbriFrame(const std::string& source, const std::string& output)
{
    const std::optional<FirstFrame> vbri = firstFrame(source);
    if (!vbri || vbri->kind != Mp3InfoFrameKind::Vbri)
        return true;
    const std::optional<FirstFrame> audio = firstFrame(output);
    // The output's first frame must be audio. An unreadable output, or one that starts with an
    // info frame, cannot take the VBRI frame.
    if (!audio || audio->kind != Mp3InfoFrameKind::None) {
        platform::log("No audio frame to put the VBRI frame of '" + source + "' in front of in '" + output + "'.");
        return false;
    }
    // In front of the first audio frame, in place.
    return replaceFileRange(output, audio->offset, 0, vbri->bytes);
}

} // namespace metaedit
