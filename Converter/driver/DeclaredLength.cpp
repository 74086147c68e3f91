#include "Converter/driver/DeclaredLength.h"

#include "core/FileBytes.h"
#include "platform/foundation/HeldNames.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

namespace driver {

namespace {

// Most an MP3 info frame names as encoder delay and padding (12 bits each), and the decoder's
// own delay.
constexpr int64_t kMp3Padding = 2 * 4095 + 529;
constexpr uint64_t kStreamingDataSize = 0xFFFFFFFFu;

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

// The length a PCM WAV file's data chunk declares, in sample frames of its rate; none for no
// such chunk, a size left open by a streaming writer, another coding.
DeclaredLength wavDataLength(const char* path)
{
    if (!path || !*path)
        return {};
    // A source this process holds open is read from the file it holds, as the demuxer reads it.
    std::unique_ptr<FILE, FileCloser> file(platform::openForReading(path));
    if (!file)
        return {};
    const std::string riff = filebytes::readAt(file.get(), 0, 12);
    if (riff.size() < 12 || riff.compare(0, 4, "RIFF") != 0 || riff.compare(8, 4, "WAVE") != 0)
        return {};
    uint64_t blockAlign = 0, rate = 0;
    for (const filebytes::Chunk& chunk : filebytes::chunksBetween(file.get(), 12, INT64_MAX, 4, false)) {
        if (chunk.id == "fmt " && chunk.size >= 16) {
            const std::string fmt = filebytes::readAt(file.get(), chunk.data, 16);
            if (fmt.size() == 16) {
                rate = filebytes::littleEndian(std::string_view(fmt).substr(4, 4));
                blockAlign = filebytes::littleEndian(std::string_view(fmt).substr(12, 2));
            }
        } else if (chunk.id == "data") {
            if (blockAlign == 0 || rate == 0 || rate > INT_MAX || chunk.size == 0 || chunk.size == kStreamingDataSize)
                return {};
            return {static_cast<int64_t>(chunk.size / blockAlign), AVRational{1, static_cast<int>(rate)}};
        }
    }
    return {};
}

// The stream's duration as its header names it; none when it names none.
DeclaredLength headerLength(const AVStream* st, int64_t slack = 0)
{
    if (st->duration == AV_NOPTS_VALUE || st->duration <= 0)
        return {};
    return {st->duration, st->time_base, slack};
}

DeclaredLength declaredLength(const AVFormatContext* ic, const AVStream* st, const char* path)
{
    const std::string_view format = ic->iformat->name;
    const AVCodecParameters* par = st->codecpar;
    if (par->codec_type != AVMEDIA_TYPE_AUDIO || (st->disposition & AV_DISPOSITION_ATTACHED_PIC))
        return {};
    // libavformat takes a WAV's length from the file's size where its data chunk claims more.
    if (format == "wav")
        return av_get_exact_bits_per_sample(par->codec_id) > 0 ? wavDataLength(path) : DeclaredLength{};
    if (format == "flac" || format == "aiff" || format == "ape" || format == "wv")
        return headerLength(st);
    if (format == "mp3")
        return headerLength(st, kMp3Padding);
    if (format.find("mp4") != std::string_view::npos && par->codec_id == AV_CODEC_ID_ALAC)
        return headerLength(st);
    return {};
}

} // namespace

int64_t DeclaredLength::samples(int sampleRate) const
{
    if (length < 0 || unit.num <= 0 || unit.den <= 0 || sampleRate <= 0)
        return -1;
    return av_rescale_q(length, unit, AVRational{1, sampleRate});
}

std::vector<DeclaredLength> declared_lengths(const AVFormatContext* ic, const char* path)
{
    std::vector<DeclaredLength> lengths;
    for (unsigned i = 0; i < ic->nb_streams; i++)
        lengths.push_back(declaredLength(ic, ic->streams[i], path));
    return lengths;
}

} // namespace driver
