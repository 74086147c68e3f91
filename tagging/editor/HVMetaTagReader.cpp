#include "tagging/editor/HVMetaTagReader.h"

#include "core/ApeTag.h"
#include "core/AsfHeader.h"
#include "core/DsdId3.h"
#include "core/FileTags.h"
#include "core/StreamOpen.h"
#include "core/TagTextOrigin.h"
#include "core/TagTextRepair.h"
#include "platform/foundation/AsciiCase.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/TextEncoding.h"
#include "tagging/editor/AsfFields.h"
#include "tagging/editor/OggComments.h"
#include "tagging/editor/TagRoutes.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <filesystem>
#include <memory>

namespace {

constexpr std::string_view kSeparators{"\b\n\v\f\r", 5};
constexpr std::string_view kSpaces{" \t\n\v\f\r", 6};

struct InputCloser {
    void operator()(AVFormatContext* context) const { closeInputContext(&context); }
};
struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

// The field a container key fills, or -1.
int fieldForKey(const std::string& upperKey)
{
    for (std::size_t i = 0; i < kMetaFieldCount; ++i)
        for (const char* key : kMetaFields[i].containerKeys)
            if (key && upperKey == key)
                return static_cast<int>(i);
    return -1;
}

// DSF and DSDIFF: the ID3 tag's texts and picture. True when at least one text was set.
bool readDsdTags(const std::string& path, const std::string& lowerExtension, MetaReadResult& read)
{
    DsdId3TagsPtr tags(dsd_id3_tags_new());
    if (!tags || dsd_id3_read(path.c_str(), tags.get(), lowerExtension.c_str()) != 0)
        return false;
    bool anyText = false;
    for (std::size_t i = 0; i < kMetaFieldCount; ++i) {
        const char* text = tags.get()->*kMetaFields[i].dsdField;
        if (!text)
            continue;
        anyText = true;
        // The text rule of every other tag: the last non-empty line.
        read.values[i] = platform::text::isValidUtf8(text) ? tagValueText(text, false) : std::string();
    }
    if (anyText && tags->picture && tags->picture_length > 0)
        read.artBytes = std::string(reinterpret_cast<const char*>(tags->picture), tags->picture_length);
    return anyText;
}

void readContainerArt(AVFormatContext* context, MetaReadResult& read)
{
    int videoStream = -1;
    for (unsigned i = 0; i < context->nb_streams; ++i)
        if (context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            videoStream = static_cast<int>(i);
            break;
        }
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    if (!packet) {
        read.result = AVERROR(ENOMEM);
        return;
    }
    read.result = av_read_frame(context, packet.get());
    if (videoStream < 0)
        return;
    const AVStream* stream = context->streams[videoStream];
    // The attached picture is kept by the demuxer whatever packet came first.
    const AVPacket* picture = (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) && stream->attached_pic.size > 0
                                  ? &stream->attached_pic
                                  : (read.result >= 0 && packet->stream_index == videoStream ? packet.get() : nullptr);
    if (picture && picture->data && picture->size > 0)
        read.artBytes = std::string(reinterpret_cast<const char*>(picture->data), picture->size);
}

// Ogg FLAC keeps its pictures as PICTURE blocks, which libavformat passes over.
bool isOggFlac(const AVFormatContext* context)
{
    return context->iformat && std::string_view(context->iformat->name) == "ogg" && context->nb_streams > 0
           && context->streams[0]->codecpar->codec_id == AV_CODEC_ID_FLAC;
}

// The field a tag fills, unless it is empty or, with onlyEmpty, the field already holds a value.
void readTag(const std::string& key, const char* value, const TagTextOrigin& origin, bool onlyEmpty, MetaReadResult& read)
{
    platform::log(key);
    if (key == "language" || value[0] == '\0')
        return;
    const int field = fieldForKey(platform::asciiUpper(key));
    if (field < 0 || (onlyEmpty && !read.values[static_cast<std::size_t>(field)].empty()))
        return;
    // Raw bytes (ID3v1, RIFF INFO) as undeclared text, as tagValueText reads them, then whether
    // that text came as Latin-1 bytes.
    const bool latin1 = origin.storedAsLatin1(repairTagText(value, false));
    read.values[static_cast<std::size_t>(field)] = tagValueText(value, latin1, latin1 ? origin.latin1Page() : std::nullopt);
}

// The fields a tag dictionary fills; with onlyEmpty, fields already read keep their values.
void readTagDictionary(const AVDictionary* dictionary, const TagTextOrigin& origin, bool onlyEmpty, MetaReadResult& read)
{
    if (!dictionary)
        return;
    if (av_dict_count(dictionary) == 1 && av_dict_get(dictionary, "language", nullptr, 0))
        return;
    const AVDictionaryEntry* entry = nullptr;
    while ((entry = av_dict_get(dictionary, "", entry, AV_DICT_IGNORE_SUFFIX)))
        readTag(entry->key, entry->value, origin, onlyEmpty, read);
}

// The container's tags and the texts of the file's tag that libavformat passed over
// (passedOverTags), then those of the first audio stream for what the container lacks: Ogg keeps
// its comments on the stream.
void readContainerTags(const AVFormatContext* context, const std::string& path, MetaReadResult& read)
{
    const TagTextOrigin origin(path, context->iformat ? context->iformat->name : "");
    readTagDictionary(context->metadata, origin, false, read);
    for (const auto& [key, text] : passedOverTags(context, path))
        readTag(key, text.c_str(), origin, true, read);
    for (unsigned i = 0; i < context->nb_streams; ++i)
        if (context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            readTagDictionary(context->streams[i]->metadata, origin, true, read);
            break;
        }
}

// The fields and cover of the file's APE tag, as its saves write them; false when it has none.
bool readApeTag(const std::string& path, MetaReadResult& read)
{
    const std::optional<std::string> tag = apetag::fileApeTag(path);
    std::string problem;
    const std::optional<apetag::ApeTagContent> content = tag && !tag->empty() ? apetag::apeTagContent(*tag, problem)
                                                                                 : std::nullopt;
    if (!content) {
        if (!problem.empty())
            platform::log("The APE tag of '" + path + "' cannot be read: " + problem + ".");
        return false;
    }
    for (std::size_t i = 0; i < kMetaFieldCount; ++i)
        read.values[i] = tagValueText(content->values[i], false);
    read.artBytes = content->cover;
    return true;
}

// WMA: the fields and the first picture from the attributes of its header, wherever it keeps
// them (libavformat passes over a Metadata Library that holds a value of 64 KB or more, and all
// that follows it). False, logged, when the header cannot be taken apart.
bool readAsfTags(const std::string& path, MetaReadResult& read)
{
    namespace asf = asfheader;
    std::string problem;
    const std::optional<asf::Header> header = asf::readHeader(path, problem);
    const std::optional<std::vector<asf::Attribute>> attributes = header ? asf::headerAttributes(*header, problem) : std::nullopt;
    if (!attributes) {
        platform::log("The tags of '" + path + "' cannot be read from its header: " + problem + ".");
        return false;
    }
    read.values = {};
    read.artBytes.reset();
    for (const asf::Attribute& attribute : *attributes) {
        if (!read.artBytes)
            read.artBytes = asf::pictureData(attribute);
        const std::size_t field = metaedit::asfFieldOf(attribute.name);
        if (field < kMetaFieldCount && read.values[field].empty())
            read.values[field] = tagValueText(asf::attributeText(attribute), false);
    }
    return true;
}

} // namespace

std::string trimString(std::string_view text)
{
    const auto first = text.find_first_not_of(kSpaces);
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(kSpaces);
    return std::string(text.substr(first, last - first + 1));
}

std::string upperExtension(const std::string& path)
{
    const std::string name = std::filesystem::path(path).filename().string();
    const auto dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? std::string() : platform::asciiUpper(name.substr(dot + 1));
}

std::string tagValueText(std::string_view value, bool storedAsLatin1, std::optional<platform::text::CodePage> tagPage)
{
    // Raw bytes (ID3v1, RIFF INFO) are read as undeclared text first.
    const std::string decoded = repairTagText(value, false);
    const std::string_view text = decoded;
    std::string_view chosen;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find_first_of(kSeparators, start);
        const std::string_view segment = text.substr(start, end == std::string_view::npos ? end : end - start);
        if (!trimString(segment).empty())
            chosen = segment;
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return trimString(repairTagText(chosen, storedAsLatin1, tagPage));
}

MetaReadResult readMetaTags(const std::string& path)
{
    return readMetaTags(path, upperExtension(path));
}

MetaReadResult readMetaTags(const std::string& path, const std::string& codecFormat)
{
    MetaReadResult read;
    read.codecFormat = codecFormat;

    AVFormatContext* raw = nullptr;
    if (openInput(&raw, path) < 0) {
        platform::log("Could not load audio info file. " + path);
        read.result = -1;
        return read;
    }
    std::unique_ptr<AVFormatContext, InputCloser> context(raw);
    if (avformat_find_stream_info(context.get(), nullptr) < 0) {
        platform::log("The file format was not supported. (avformat_find_stream_info)");
        read.result = -2;
        return read;
    }
    const std::string lower = platform::asciiLower(read.codecFormat);
    if ((lower == "dsf" || lower == "dff") && readDsdTags(path, lower, read)) {
        read.result = 0;
        return read;
    }
    read.values = {};
    read.artBytes.reset();
    readContainerArt(context.get(), read);
    if (tagRoute(codecFormat) == TagRoute::Asf && readAsfTags(path, read))
        return read;
    if (!read.artBytes && isOggFlac(context.get()))
        read.artBytes = metaedit::oggFlacPicture(path);
    // The APE tag is the file's tag where it has one, also when an ID3v1 tag behind it is what
    // libavformat finds, and its cover whatever the cover's file name says.
    if (tagRoute(codecFormat) == TagRoute::ApeBehind && readApeTag(path, read))
        return read;
    readContainerTags(context.get(), path, read);
    return read;
}
