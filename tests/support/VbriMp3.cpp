#include "tests/support/VbriMp3.h"

#include "tests/support/AvFixture.h"
#include "tests/support/TempDir.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <stdexcept>

namespace vorn::test {

namespace {

void putBe(std::string& bytes, std::size_t at, uint32_t value, int width)
{
    for (int i = 0; i < width; ++i)
        bytes[at + std::size_t(i)] = char(value >> (8 * (width - 1 - i)));
}

// The audio packets libavformat demuxes from the file: its audio frames without the info frame.
uint32_t audioFrames(const std::string& path)
{
    AVFormatContext* ic = nullptr;
    if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0)
        throw std::runtime_error("cannot open " + path);
    uint32_t count = 0;
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(ic, packet) >= 0) {
        count += ic->streams[packet->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&ic);
    return count;
}

// An encoded MP3 of the test signal and where its first frame, the encoder's info frame, lies;
// that frame's bytes after its header are zeroed.
struct InfoFrame {
    std::string bytes;
    std::size_t start = 0, length = 0;
    uint32_t audio = 0; // audio frames after it
};

InfoFrame blankInfoFrame(const std::string& path, std::size_t frames)
{
    AvSpec spec;
    spec.format = "mp3";
    spec.codec = "libmp3lame";
    spec.pcm.frames = frames;
    writeAvFile(path, spec);
    InfoFrame f;
    f.audio = audioFrames(path);
    f.bytes = readFile(path);
    std::string& bytes = f.bytes;
    if (bytes.compare(0, 3, "ID3") == 0)
        f.start = 10 + (std::size_t(bytes[6] & 0x7F) << 21 | std::size_t(bytes[7] & 0x7F) << 14
                        | std::size_t(bytes[8] & 0x7F) << 7 | std::size_t(bytes[9] & 0x7F));
    // An MPEG-1 Layer III frame at 44.1 kHz: 144 × bit rate / 44100 bytes, one more with the
    // padding bit.
    static constexpr unsigned kKbits[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    const auto header = [&](std::size_t i) { return uint8_t(bytes.at(f.start + i)); };
    const unsigned kbits = kKbits[header(2) >> 4];
    if (header(0) != 0xFF || (header(1) & 0xFE) != 0xFA || (header(2) & 0x0C) != 0 || kbits == 0
        || (bytes.compare(f.start + 36, 4, "Info") != 0 && bytes.compare(f.start + 36, 4, "Xing") != 0))
        throw std::runtime_error("the encoder's first frame is not a 44.1 kHz stereo info frame");
    f.length = 144 * kbits * 1000 / 44100 + ((header(2) >> 1) & 1);
    std::fill(bytes.begin() + std::ptrdiff_t(f.start + 4), bytes.begin() + std::ptrdiff_t(f.start + f.length), '\0');
    return f;
}

} // namespace

void writeVbriMp3(const std::string& path, std::size_t frames)
{
    InfoFrame f = blankInfoFrame(path, frames);
    std::string& bytes = f.bytes;
    const std::size_t vbri = f.start + 36;
    const uint32_t audio = f.audio;
    bytes.replace(vbri, 4, "VBRI");
    putBe(bytes, vbri + 4, 1, 2);                         // version
    putBe(bytes, vbri + 6, 1105, 2);                      // delay
    putBe(bytes, vbri + 8, 75, 2);                        // quality
    putBe(bytes, vbri + 10, uint32_t(bytes.size() - f.start), 4); // bytes of the stream
    putBe(bytes, vbri + 14, audio, 4);                    // frames
    putBe(bytes, vbri + 18, 1, 2);                        // table entries
    putBe(bytes, vbri + 20, 1, 2);                        // entry scale
    putBe(bytes, vbri + 22, 4, 2);                        // bytes per entry
    putBe(bytes, vbri + 24, audio, 2);                    // frames per entry
    putBe(bytes, vbri + 26, uint32_t(bytes.size() - f.start - f.length), 4);
    writeFile(path, bytes);
}

void writeXingMp3(const std::string& path, std::size_t frames)
{
    InfoFrame f = blankInfoFrame(path, frames);
    std::string& bytes = f.bytes;
    const std::size_t xing = f.start + 36;
    bytes.replace(xing, 4, "Xing");
    putBe(bytes, xing + 4, 0x3, 4);                                     // frames and bytes follow
    putBe(bytes, xing + 8, f.audio, 4);                                 // frames
    putBe(bytes, xing + 12, uint32_t(bytes.size() - f.start), 4);       // bytes of the stream
    writeFile(path, bytes);
}

} // namespace vorn::test
