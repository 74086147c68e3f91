/*
 * Two checks that a rewritten file kept the media of its source. One uses FFmpeg to count the
 * frames each audio stream declares and compares the two lists by position. The other asks the
 * MPEG-4 tag tool for a difference between the media maps of both files. Both log what differs and
 * return false.
 */
#include "tagging/editor/MediaSamples.h"

#include "core/StreamOpen.h"
#include "platform/foundation/Log.h"
#include "tagging/mp4_tool/HVMetaMpegAudio.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <optional>
#include <vector>

namespace metaedit {

namespace {

// The samples each audio track declares (0 when it declares none), in track order.
std::optional<std::vector<int64_t>> audioSamples(const std::string& path)
{
    AVFormatContext* raw = nullptr;
    if (openInput(&raw, path) < 0)
        return std::nullopt;
    const InputContext context(raw);
    std::vector<int64_t> samples;
    for (unsigned i = 0; i < context->nb_streams; ++i)
        if (context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            samples.push_back(context->streams[i]->nb_frames);
    return samples;
}

} // namespace

bool holdsEveryAudioSample(const std::string& source, const std::string& output)
{
    const std::optional<std::vector<int64_t>> from = audioSamples(source);
    const std::optional<std::vector<int64_t>> into = audioSamples(output);
    if (!from || !into) {
        platform::log("Could not count the samples of '" + source + "' and its rewrite '" + output + "'.");
        return false;
    }
    if (into->size() != from->size()) {
        platform::log("The rewrite of '" + source + "' holds " + std::to_string(into->size()) + " audio tracks where it held "
                      + std::to_string(from->size()) + ".");
        return false;
    }
    for (std::size_t i = 0; i < from->size(); ++i)
        if ((*into)[i] < (*from)[i]) {
            platform::log("The rewrite of '" + source + "' holds " + std::to_string((*into)[i]) + " samples of audio track "
                          + std::to_string(i + 1) + " where it held " + std::to_string((*from)[i]) + ".");
            return false;
        }
    return true;
}

bool holdsEveryMediaChunk(const std::string& source, const std::string& output, std::string& problem)
{
    const std::string differs = HVMetaMpegAudio().mediaDiffers(source, output);
    // An empty description means nothing differs; problem is set only on failure.
    if (differs.empty())
        return true;
    problem = "the written file does not hold the media of the file: " + differs;
    platform::log("The rewrite of '" + source + "' does not hold its media: " + differs + ".");
    return false;
}

} // namespace metaedit
