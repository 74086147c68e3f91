/*
 * Reads the tags of audio files that libavformat has opened, filling gaps where its own reading
 * falls short. fileTagDictionary chooses between the container's dictionary and the first audio
 * stream's. forEachContainerTag takes its texts from one source, tried in order: the APE tag of
 * APE-tagged formats, then the attributes of an ASF header, then the chosen dictionary plus the
 * WAV ID3 texts that passedOverTags returns. Each value is repaired and cut into line pieces
 * before it reaches the visitor. id3TagTexts hands a byte string to libavformat through a custom
 * read callback, and readDsdTagTexts reads DSF and DSDIFF tags through the dsd_id3 reader.
 */
#include "core/FileTags.h"

#include "core/ApeTag.h"
#include "core/AsfHeader.h"
#include "core/DsdId3.h"
#include "core/FileBytes.h"
#include "core/StreamOpen.h"
#include "core/TagTextOrigin.h"
#include "core/TagTextRepair.h"
#include "platform/foundation/AsciiCase.h"
#include "platform/foundation/HeldNames.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/TextEncoding.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

namespace {

// Deleter for the unique_ptr in passedOverTags, so the file is closed on each of its returns.
struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

// Whether the dictionary holds a tag: "language" and the writer's "encoder" (the only entry a
// Matroska muxer puts on a container whose tags are on its tracks) do not count.
bool holdsTags(const AVDictionary* dictionary)
{
    // An empty key with AV_DICT_IGNORE_SUFFIX walks every entry in turn; a null dictionary yields
    // none, so it holds no tags.
    const AVDictionaryEntry* entry = nullptr;
    while ((entry = av_dict_get(dictionary, "", entry, AV_DICT_IGNORE_SUFFIX))) {
        // Lowered so that "Language" or "ENCODER" are excluded as well.
        const std::string key = platform::asciiLower(entry->key);
        if (entry->value[0] != '\0' && key != "language" && key != "encoder")
            return true;
    }
    return false;
}

const AVDictionary* audioStreamTags(const AVFormatContext* context)
{
    // A negative index means no audio stream; the nullptr then makes holdsTags false.
    const int audio = firstAudioStream(context);
    return audio < 0 ? nullptr : context->streams[audio]->metadata;
}

// The contents of the APE tag at the end of a file of a format whose tag that is (WavPack, APE,
// MPC, TTA), where it has one: libavformat reads an ID3v1 tag behind it in its place. nullopt for
// other files and for a tag whose items cannot be taken apart (logged).
template <class Content>
std::optional<Content> readFileApeTag(const AVFormatContext* context, const std::string& path,
                                      std::optional<Content> (*read)(const std::string& tag, std::string& problem))
{
    static constexpr std::string_view kApeTagged[] = {"ape", "wv", "mpc", "mpc8", "tta"};
    // The format's name is compared whole against the list; any other format, or no format, reads
    // no APE tag.
    if (!context->iformat || std::find(std::begin(kApeTagged), std::end(kApeTagged), context->iformat->name) == std::end(kApeTagged))
        return std::nullopt;
    const std::optional<std::string> tag = apetag::fileApeTag(path);
    if (!tag || tag->empty())
        return std::nullopt;
    std::string problem;
    // On failure the reader leaves its reason in problem for the log line.
    std::optional<Content> content = read(*tag, problem);
    if (!content)
        platform::log("The APE tag of '" + path + "' cannot be read: " + problem + ".");
    return content;
}

// The attributes of an ASF (WMA) file's header, where libavformat reads that file: it passes over
// a Metadata Library holding a value of 64 KB or more and all behind it. nullopt for other files
// and for a header that cannot be walked (logged).
std::optional<std::vector<asfheader::Attribute>> readFileAsfAttributes(const AVFormatContext* context, const std::string& path)
{
    if (!context->iformat || std::string_view(context->iformat->name) != "asf")
        return std::nullopt;
    std::string problem;
    const std::optional<asfheader::Header> header = asfheader::readHeader(path, problem);
    // Walked only when the header could be read; whichever step fails leaves the reason in
    // problem.
    std::optional<std::vector<asfheader::Attribute>> attributes = header ? asfheader::headerAttributes(*header, problem) : std::nullopt;
    if (!attributes)
        platform::log("The header of '" + path + "' cannot be walked: " + problem + "; its tags are libavformat's.");
    return attributes;
}

// The name libavformat gives an ASF attribute (its own names for the common ones, else the name
// as stored), so that the readers take both alike.
std::string asfTagName(const std::string& name)
{
    // A match ignores ASCII case, so "wm/genre" gives "genre"; an unknown name such as "WM/Mood"
    // is returned as stored. Both "WM/Tool" and "WM/EncodingSettings" map to "encoder".
    static constexpr std::pair<std::string_view, const char*> kNames[] = {
        {"Title", "title"},           {"Author", "artist"},         {"Copyright", "copyright"},
        {"Description", "comment"},   {"Rating", "rating"},         {"WM/AlbumArtist", "album_artist"},
        {"WM/AlbumTitle", "album"},   {"WM/Composer", "composer"},  {"WM/EncodedBy", "encoded_by"},
        {"WM/EncodingSettings", "encoder"}, {"WM/Genre", "genre"},  {"WM/Language", "language"},
        {"WM/OriginalFilename", "filename"}, {"WM/PartOfSet", "disc"}, {"WM/Publisher", "publisher"},
        {"WM/Tool", "encoder"},       {"WM/TrackNumber", "track"},
    };
    for (const auto& [stored, shown] : kNames)
        if (platform::asciiLower(name) == platform::asciiLower(std::string(stored)))
            return shown;
    return name;
}

} // namespace

const AVDictionary* fileTagDictionary(const AVFormatContext* context)
{
    // Example: an Ogg file whose container holds only "encoder" and whose stream holds "TITLE"
    // gives the stream's dictionary. When neither holds tags, the container's is returned.
    return tagsOnAudioStream(context) ? audioStreamTags(context) : context->metadata;
}

bool tagsOnAudioStream(const AVFormatContext* context)
{
    // The container is preferred whenever it holds even one counted tag.
    return !holdsTags(context->metadata) && holdsTags(audioStreamTags(context));
}

TagList id3TagTexts(const std::string& tagBytes)
{
    // Read position over tagBytes; the callback copies up to size bytes and returns AVERROR_EOF
    // once every byte has been handed out.
    struct Source {
        const std::string& bytes;
        size_t at = 0;
    } source{tagBytes};
    // The buffer comes from av_malloc because the AVIOContext takes it over and may replace it.
    constexpr int kBufferSize = 4096;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
    AVIOContext* pb = buffer ? avio_alloc_context(buffer, kBufferSize, 0, &source,
                                                  [](void* opaque, uint8_t* to, int size) {
                                                      auto& s = *static_cast<Source*>(opaque);
                                                      const size_t n = std::min(s.bytes.size() - s.at, size_t(size));
                                                      if (n == 0)
                                                          return AVERROR_EOF;
                                                      std::memcpy(to, s.bytes.data() + s.at, n);
                                                      s.at += n;
                                                      return static_cast<int>(n);
                                                  },
                                                  nullptr, nullptr)
                             : nullptr;
    if (!pb) {
        // av_free accepts a null buffer, so this covers a failure of either allocation.
        av_free(buffer);
        return {};
    }
    TagList texts;
    AVFormatContext* ic = avformat_alloc_context();
    if (ic) {
        ic->pb = pb;
        // Custom I/O keeps avformat_close_input from closing pb, which is freed below.
        ic->flags |= AVFMT_FLAG_CUSTOM_IO;
        // The raw PCM format is named so that no probing takes place; avformat_open_input itself
        // reads an ID3v2 tag at the start of the input into ic->metadata. If the open fails, it
        // frees ic.
        if (avformat_open_input(&ic, "", av_find_input_format("s16le"), nullptr) >= 0) {
            const AVDictionaryEntry* e = nullptr;
            while ((e = av_dict_get(ic->metadata, "", e, AV_DICT_IGNORE_SUFFIX)))
                if (e->value[0] != '\0')
                    texts.emplace_back(e->key, e->value);
            avformat_close_input(&ic);
        }
    }
    // The buffer is freed through pb->buffer, not the local pointer, since the context may have
    // swapped it.
    av_freep(&pb->buffer);
    avio_context_free(&pb);
    return texts;
}

std::optional<std::string> fileTagCover(const AVFormatContext* context, const std::string& path)
{
    // An ASF file decides here even when it has no WM/Picture: the APE step is not tried.
    if (const std::optional<std::vector<asfheader::Attribute>> attributes = readFileAsfAttributes(context, path)) {
        for (const asfheader::Attribute& attribute : *attributes)
            if (std::optional<std::string> picture = asfheader::pictureData(attribute))
                return picture;
        return std::nullopt;
    }
    const std::optional<apetag::ApeTagContent> content = readFileApeTag(context, path, apetag::apeTagContent);
    return content ? content->cover : std::nullopt;
}

TagList passedOverTags(const AVFormatContext* context, const std::string& path)
{
    // Only libavformat's "wav" format qualifies.
    if (!context->iformat || std::string_view(context->iformat->name) != "wav")
        return {};
    const std::unique_ptr<FILE, FileCloser> file(platform::openForReading(path));
    if (!file)
        return {};
    const std::vector<filebytes::Chunk> chunks =
        filebytes::chunksWithId(file.get(), 12, filebytes::fileLength(file.get()), "ID3 ", 4, false);
    if (chunks.empty())
        return {};
    // Only the first ID3 chunk is read, and never past the size that chunk states.
    TagList tags = id3TagTexts(filebytes::id3TagAt(file.get(), chunks.front().data, chunks.front().size));
    const AVDictionary* held = fileTagDictionary(context);
    // av_dict_get with flags 0 ignores case, so "Album" in the tag is dropped when the dictionary
    // holds a non-empty "album".
    std::erase_if(tags, [held](const auto& tag) {
        const AVDictionaryEntry* entry = av_dict_get(held, tag.first.c_str(), nullptr, 0);
        return entry && entry->value[0] != '\0';
    });
    return tags;
}

void forEachContainerTag(const AVFormatContext* context, const std::string& path,
                         const std::function<void(const ContainerTagPiece&)>& visit)
{
    const TagTextOrigin origin(path, context->iformat->name);
    const auto visitPieces = [&](const std::string& name, std::string_view stored) {
        // Raw bytes (ID3v1, RIFF INFO) are read as undeclared text.
        const std::string value = repairTagText(stored, false);
        if (platform::asciiLower(name) == "language" || value.empty() || !platform::text::isValidUtf8(name))
            return;
        // Example: "A\nB" gives "A", then "B" with end at npos; a line longer than 255 bytes keeps
        // only its first 255 bytes.
        for (std::size_t start = 0;;) {
            const std::size_t end = value.find_first_of("\b\n\v\f\r", start);
            const std::string piece = value.substr(start, std::min<std::size_t>(end - start, 255));
            // The text starts as the whole value; only a Latin-1 piece replaces it with its
            // repair, which is given the whole value for context.
            ContainerTagPiece tag{name, value, platform::text::isLatin1Encodable(piece)};
            if (tag.latin1)
                tag.text = origin.repair(piece, value);
            visit(tag);
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
    };
    // An APE tag stands in for both the dictionary and passedOverTags.
    if (const std::optional<TagList> ape = readFileApeTag(context, path, apetag::apeTagTexts)) {
        for (const auto& [name, text] : *ape)
            visitPieces(name, text);
        return;
    }
    if (const std::optional<std::vector<asfheader::Attribute>> attributes = readFileAsfAttributes(context, path)) {
        // The first value of each name, as the tag editor shows it.
        std::vector<std::string> met;
        // Names are lowered into met, so "Genre" and "WM/Genre" collapse to one; the first
        // attribute with a non-empty text keeps the name.
        for (const asfheader::Attribute& attribute : *attributes) {
            const std::string name = asfTagName(attribute.name), text = asfheader::attributeText(attribute);
            if (text.empty() || std::find(met.begin(), met.end(), platform::asciiLower(name)) != met.end())
                continue;
            met.push_back(platform::asciiLower(name));
            visitPieces(name, text);
        }
        return;
    }
    // The fallback path: the chosen dictionary, then the WAV texts it lacks.
    const AVDictionaryEntry* entry = nullptr;
    const AVDictionary* tags = fileTagDictionary(context);
    while ((entry = av_dict_get(tags, "", entry, AV_DICT_IGNORE_SUFFIX)))
        visitPieces(entry->key, entry->value);
    for (const auto& [name, text] : passedOverTags(context, path))
        visitPieces(name, text);
}

std::vector<std::pair<std::string, std::string>> repairedTagValues(const AVFormatContext* context, const std::string& path)
{
    const TagTextOrigin origin(path, context->iformat->name);
    std::vector<std::pair<std::string, std::string>> repaired;
    const AVDictionaryEntry* entry = nullptr;
    const AVDictionary* tags = fileTagDictionary(context);
    // Only values that repair changes are listed, under their stored keys; keys that are not UTF-8
    // are skipped.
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
    // dsd_id3_read returns 0 on success; tags are released by DsdId3TagsPtr on each return.
    DsdId3TagsPtr tags(dsd_id3_tags_new());
    if (!tags || dsd_id3_read(path.c_str(), tags.get(), ext.c_str()) != 0)
        return std::nullopt;
    // Member pointers into DsdId3Tags; the table's order sets the order of the output.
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
    // Copied only when the picture pointer is set and its length is positive.
    if (tags->picture && tags->picture_length > 0)
        out.picture.assign(tags->picture, tags->picture + tags->picture_length);
    return out;
}
