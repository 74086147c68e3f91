#include "core/FileTags.h"

#include "core/DsdId3.h"
#include "core/StreamOpen.h"
#include "core/TagTextOrigin.h"
#include "core/TagTextRepair.h"
#include "platform/foundation/AsciiCase.h"
#include "platform/foundation/TextEncoding.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>

namespace {

// Whether the dictionary holds a tag: "language" and the writer's "encoder" (the only entry a
// Matroska muxer puts on a container whose tags are on its tracks) do not count.
bool holdsTags(const AVDictionary* dictionary)
{
    const AVDictionaryEntry* entry = nullptr;
    while ((entry = av_dict_get(dictionary, "", entry, AV_DICT_IGNORE_SUFFIX))) {
        const std::string key = platform::asciiLower(entry->key);
        if (entry->value[0] != '\0' && key != "language" && key != "encoder")
            return true;
    }
    return false;
}

const AVDictionary* audioStreamTags(const AVFormatContext* context)
{
    const int audio = firstAudioStream(context);
    return audio < 0 ? nullptr : context->streams[audio]->metadata;
}

} // namespace

const AVDictionary* fileTagDictionary(const AVFormatContext* context)
{
    return tagsOnAudioStream(context) ? audioStreamTags(context) : context->metadata;
}

bool tagsOnAudioStream(const AVFormatContext* context)
{
    return !holdsTags(context->metadata) && holdsTags(audioStreamTags(context));
}

void forEachContainerTag(const AVFormatContext* context, const std::string& path,
                         const std::function<void(const ContainerTagPiece&)>& visit)
{
    const TagTextOrigin origin(path, context->iformat->name);
    const AVDictionaryEntry* entry = nullptr;
    const AVDictionary* tags = fileTagDictionary(context);
    while ((entry = av_dict_get(tags, "", entry, AV_DICT_IGNORE_SUFFIX))) {
        const std::string name = entry->key;
        // Raw bytes (ID3v1, RIFF INFO) are read as undeclared text.
        const std::string value = repairTagText(entry->value, false);
        if (platform::asciiLower(name) == "language" || value.empty() || !platform::text::isValidUtf8(name))
            continue;
        for (std::size_t start = 0;;) {
            const std::size_t end = value.find_first_of("\b\n\v\f\r", start);
            const std::string piece = value.substr(start, std::min<std::size_t>(end - start, 255));
            ContainerTagPiece tag{name, value, platform::text::isLatin1Encodable(piece)};
            if (tag.latin1)
                tag.text = origin.repair(piece, value);
            visit(tag);
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
    }
}

std::vector<std::pair<std::string, std::string>> repairedTagValues(const AVFormatContext* context, const std::string& path)
{
    const TagTextOrigin origin(path, context->iformat->name);
    std::vector<std::pair<std::string, std::string>> repaired;
    const AVDictionaryEntry* entry = nullptr;
    const AVDictionary* tags = fileTagDictionary(context);
    while ((entry = av_dict_get(tags, "", entry, AV_DICT_IGNORE_SUFFIX))) {
        const std::string_view value = entry->value;
        if (!platform::text::isValidUtf8(entry->key))
            continue;
        if (std::string text = origin.repair(value, value); text != value)
            repaired.emplace_back(entry->key, std::move(text));
    }
    return repaired;
}

std::optional<DsdTagTexts> readDsdTagTexts(const std::string& path, const std::string& ext)
{
    DsdId3TagsPtr tags(dsd_id3_tags_new());
    if (!tags || dsd_id3_read(path.c_str(), tags.get(), ext.c_str()) != 0)
        return std::nullopt;
    static const std::pair<const char*, char* DsdId3Tags::*> kFields[] = {
        {"title", &DsdId3Tags::title},         {"artist", &DsdId3Tags::artist},
        {"album", &DsdId3Tags::album},         {"composer", &DsdId3Tags::composer},
        {"conductor", &DsdId3Tags::conductor}, {"disc", &DsdId3Tags::disc},
        {"track", &DsdId3Tags::track},         {"genre", &DsdId3Tags::genre},
        {"publisher", &DsdId3Tags::publisher}, {"year", &DsdId3Tags::year},
        {"comment", &DsdId3Tags::comment},     {"copyright", &DsdId3Tags::copyright},
    };
    DsdTagTexts out;
    for (const auto& [key, field] : kFields)
        if (const char* text = tags.get()->*field; text && platform::text::isValidUtf8(text))
            out.texts.emplace_back(key, text);
    if (tags->picture && tags->picture_length > 0)
        out.picture.assign(tags->picture, tags->picture + tags->picture_length);
    return out;
}
