#include "Converter/encoder/MediaCheck.h"

#include "core/FileTags.h"
#include "core/StreamOpen.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <iterator>
#include <memory>
#include <utility>

namespace converter {

namespace {

// The opened file and its first audio stream (-1 when it has none or cannot be read).
std::pair<InputContext, int> openAudio(const std::string& path)
{
    AVFormatContext* raw = nullptr;
    if (openInput(&raw, path) < 0)
        return {InputContext(), -1};
    InputContext context(raw);
    const int audio = avformat_find_stream_info(raw, nullptr) < 0 ? -1 : firstAudioStream(raw);
    return {std::move(context), audio};
}

// Hands each packet of the file's first audio stream to `visit` (with the stream) until it
// answers false; nothing when the file has no audio stream.
template <class Visit>
void walkAudioPackets(const std::string& path, Visit visit)
{
    const auto [context, audio] = openAudio(path);
    if (audio < 0)
        return;
    AVFormatContext* raw = context.get();
    const std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
    bool more = true;
    while (more && packet && av_read_frame(raw, packet.get()) >= 0) {
        if (packet->stream_index == audio)
            more = visit(*packet, *raw->streams[audio]);
        av_packet_unref(packet.get());
    }
}

} // namespace

bool holdsAudio(const std::string& path)
{
    bool found = false;
    walkAudioPackets(path, [&](const AVPacket& packet, const AVStream&) {
        found = packet.size > 0;
        return !found;
    });
    return found;
}

double audioSeconds(const std::string& path)
{
    double seconds = 0;
    walkAudioPackets(path, [&](const AVPacket& packet, const AVStream& stream) {
        if (packet.duration > 0)
            seconds += static_cast<double>(packet.duration) * av_q2d(stream.time_base);
        return true;
    });
    return seconds;
}

bool tagsOnAudioStreamOnly(const std::string& path)
{
    const auto [context, audio] = openAudio(path);
    if (audio < 0)
        return false;
    return tagsOnAudioStream(context.get());
}

int audioSampleRate(const std::string& path)
{
    const auto [context, audio] = openAudio(path);
    return audio < 0 ? 0 : context->streams[audio]->codecpar->sample_rate;
}

std::vector<std::uint8_t> attachedPicture(const std::string& path)
{
    AVFormatContext* raw = nullptr;
    if (openInput(&raw, path) < 0)
        return {};
    const InputContext context(raw);
    for (unsigned i = 0; i < raw->nb_streams; ++i) {
        const AVPacket& picture = raw->streams[i]->attached_pic;
        if ((raw->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC) && picture.data && picture.size > 0)
            return {picture.data, picture.data + picture.size};
    }
    return {};
}

const char* keptPictureExtension(const std::vector<std::uint8_t>& picture)
{
    static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (picture.size() >= sizeof kPng && std::equal(std::begin(kPng), std::end(kPng), picture.begin()))
        return "png";
    if (picture.size() >= 3 && picture[0] == 0xFF && picture[1] == 0xD8 && picture[2] == 0xFF)
        return "jpg";
    return nullptr;
}

std::vector<std::string> coverCopyArguments(const std::string& path)
{
    if (keptPictureExtension(attachedPicture(path)))
        return {"-c:v", "copy"};
    return {};
}

} // namespace converter
