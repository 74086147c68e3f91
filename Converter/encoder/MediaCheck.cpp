/*
 * Reads facts about media files through libavformat: whether the first audio stream has data, its
 * length and sample rate, an MPEG-4 run's lyrics arguments, and the cover picture. Helpers open a
 * file with openInput and wrap it in InputContext so it closes on return. Covers come from
 * attached-picture streams or from attachments holding APEv2 cover items, and coverArguments turns
 * the chosen Cover into a run's options.
 */
#include "Converter/encoder/MediaCheck.h"

#include "core/FileTags.h"
#include "core/StreamOpen.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <string_view>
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
    // Stream info must be probed before the first audio stream is looked up; a failed probe still
    // returns the opened context, with -1.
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
    // The deleter frees the packet whichever way the loop ends; a failed allocation means the loop
    // never runs.
    const std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
    bool more = true;
    // Ends at the first read that fails, end of file included, or once visit answers false.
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
    // Stops at the first audio packet with data; empty audio packets keep the walk going.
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
        // A packet without a known duration adds nothing. Example: 1152 ticks at time base 1/44100
        // add about 0.0261 seconds.
        if (packet.duration > 0)
            seconds += static_cast<double>(packet.duration) * av_q2d(stream.time_base);
        return true;
    });
    return seconds;
}

std::vector<std::string> mpeg4LyricsArguments(const AVFormatContext* context, const TagTexts& dsdiffTexts)
{
    // Texts are taken in order and the first lyrics key decides: an exact "lyrics" means the
    // output gets one already, while a key like "lyrics-eng" yields its text.
    for (const auto& [key, text] : dsdiffTexts) {
        if (key == "lyrics")
            return {};
        if (key.rfind("lyrics-", 0) == 0)
            return {"-metadata", "lyrics=" + text};
    }
    // Only file-level tags are asked: "lyrics" is matched exactly, then the first key starting
    // "lyrics-" is taken, and an empty value gives nothing.
    const AVDictionary* tags = fileTagDictionary(context);
    if (av_dict_get(tags, "lyrics", nullptr, 0))
        return {};
    const AVDictionaryEntry* lyrics = av_dict_get(tags, "lyrics-", nullptr, AV_DICT_IGNORE_SUFFIX);
    if (!lyrics || lyrics->value[0] == '\0')
        return {};
    return {"-metadata", std::string("lyrics=") + lyrics->value};
}

int audioSampleRate(const std::string& path)
{
    const auto [context, audio] = openAudio(path);
    return audio < 0 ? 0 : context->streams[audio]->codecpar->sample_rate;
}

namespace {

// The picture types by the names libavformat gives them in a picture stream's "comment".
constexpr const char* kPictureTypeNames[] = {
    "Other", "32x32 pixels 'file icon'", "Other file icon", "Cover (front)", "Cover (back)", "Leaflet page",
    "Media (e.g. label side of CD)", "Lead artist/lead performer/soloist", "Artist/performer", "Conductor",
    "Band/Orchestra", "Composer", "Lyricist/text writer", "Recording Location", "During recording",
    "During performance", "Movie/video screen capture", "A bright coloured fish", "Illustration",
    "Band/artist logotype", "Publisher/Studio logotype",
};
constexpr int kFrontCover = 3;

int pictureType(const AVStream* stream)
{
    const AVDictionaryEntry* comment = av_dict_get(stream->metadata, "comment", nullptr, 0);
    // A missing comment skips the loop, and a comment matching no name falls through too, so both
    // count as a front cover.
    for (int type = 0; comment && type < int(std::size(kPictureTypeNames)); ++type)
        if (std::strcmp(comment->value, kPictureTypeNames[type]) == 0)
            return type;
    return kFrontCover;
}

// An APEv2 cover item libavformat kept as an attachment (its name has no image extension): its
// picture type by the item's key ("Cover Art (Front)"), -1 when the stream is none such.
int apeCoverType(const AVStream* stream)
{
    if (stream->codecpar->codec_type != AVMEDIA_TYPE_ATTACHMENT || stream->codecpar->extradata_size <= 0)
        return -1;
    const AVDictionaryEntry* item = av_dict_get(stream->metadata, "Cover Art", nullptr, AV_DICT_IGNORE_SUFFIX);
    if (!item)
        return -1;
    const std::string_view key = item->key;
    return key == "Cover Art (Front)" ? kFrontCover : key == "Cover Art (Back)" ? 4 : 0;
}

} // namespace

Cover fileCover(const std::string& path)
{
    AVFormatContext* raw = nullptr;
    if (openInput(&raw, path) < 0)
        return {};
    const InputContext context(raw);
    // Stream info is not probed here, so only the streams the open itself found are searched;
    // context closes the file after fileCover returns.
    return fileCover(raw);
}

Cover fileCover(const AVFormatContext* raw)
{
    Cover cover;
    for (unsigned i = 0; i < raw->nb_streams; ++i) {
        const AVStream* stream = raw->streams[i];
        const AVPacket& picture = stream->attached_pic;
        const AVCodecParameters* par = stream->codecpar;
        Cover found;
        // An attached picture is mappable only when its parameters give a width and height above
        // 0.
        if ((stream->disposition & AV_DISPOSITION_ATTACHED_PIC) && picture.data && picture.size > 0) {
            found = {int(i), pictureType(stream), {picture.data, picture.data + picture.size},
                     par->width > 0 && par->height > 0};
        } else if (const int type = apeCoverType(stream); type >= 0) {
            found = {int(i), type, {par->extradata, par->extradata + par->extradata_size}, false};
            // An APE item whose bytes keptPictureExtension does not recognise is skipped; the ones
            // kept are never mappable.
            if (!keptPictureExtension(found.bytes))
                continue;
        } else {
            continue;
        }
        // The first picture found stays unless a later front cover replaces a non-front one: a
        // back cover at stream 1 and a front at stream 2 give stream 2.
        if (cover.stream < 0 || (found.type == kFrontCover && cover.type != kFrontCover))
            cover = std::move(found);
    }
    return cover;
}

const char* pictureTypeName(int type)
{
    // Type 4 gives "Cover (back)"; -1 or 21 fall back to "Other".
    return type >= 0 && type < int(std::size(kPictureTypeNames)) ? kPictureTypeNames[type] : kPictureTypeNames[0];
}

bool pictureHasSize(const std::string& path)
{
    AVFormatContext* raw = nullptr;
    if (openInput(&raw, path) < 0)
        return false;
    const InputContext context(raw);
    if (avformat_find_stream_info(raw, nullptr) < 0)
        return false;
    for (unsigned i = 0; i < raw->nb_streams; ++i)
        if (raw->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && raw->streams[i]->codecpar->width > 0
            && raw->streams[i]->codecpar->height > 0)
            return true;
    return false;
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

std::vector<std::string> coverArguments(const Cover& cover, bool mapAudio)
{
    std::vector<std::string> args;
    if (mapAudio)
        args = {"-map", "0:a:0"};
    if (!cover.mappable)
        return args;
    // Example: a mappable JPEG cover at stream 2, with mapAudio, gives -map 0:a:0 -map 0:2 -c:v
    // copy; an unrecognised format omits -c:v copy.
    args.insert(args.end(), {"-map", "0:" + std::to_string(cover.stream)});
    if (keptPictureExtension(cover.bytes))
        args.insert(args.end(), {"-c:v", "copy"});
    return args;
}

} // namespace converter
