#include "Converter/encoder/SourceRecord.h"

#include "Converter/encoder/DsdiffTags.h"
#include "core/FileTags.h"
#include "core/StreamOpen.h"
#include "core/TagTextOrigin.h"
#include "core/TagTextRepair.h"
#include "platform/foundation/AsciiCase.h"
#include "platform/foundation/HeldNames.h"
#include "platform/foundation/Log.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cstring>

namespace converter {

namespace {

// A tag value's segment as the name rule stores it: its first 255 bytes (whole characters),
// repaired as the tag editor repairs it.
std::string tagCandidate(const std::string& segment, const std::string& value, const TagTextOrigin& origin)
{
    size_t keep = std::min<size_t>(segment.size(), 255);
    while (keep > 0 && keep < segment.size() && (static_cast<unsigned char>(segment[keep]) & 0xC0) == 0x80)
        --keep;
    return origin.repair(segment.substr(0, keep), value);
}

// The title, artist and album of one tag dictionary: every entry in order, a value's segments
// one after the other, the last non-empty one deciding.
SourceRecord::Names readNames(const AVDictionary* dict, const TagTextOrigin& origin)
{
    SourceRecord::Names names;
    const AVDictionaryEntry* only = av_dict_get(dict, "", nullptr, AV_DICT_IGNORE_SUFFIX);
    if (av_dict_count(dict) == 1 && only && std::strcmp(only->key, "language") == 0)
        return names;
    const AVDictionaryEntry* e = nullptr;
    while ((e = av_dict_get(dict, "", e, AV_DICT_IGNORE_SUFFIX))) {
        if (std::strcmp(e->key, "language") == 0 || e->value[0] == '\0')
            continue;
        const std::string key = platform::asciiUpper(e->key);
        std::string* target = key == "ARTIST" ? &names.artist : key == "TITLE" ? &names.title
                            : key == "ALBUM" ? &names.album : nullptr;
        if (!target)
            continue;
        // Raw bytes (ID3v1, RIFF INFO, text a frame calls UTF-8 that is not) as undeclared text.
        const std::string value = repairTagText(e->value, false);
        size_t start = 0;
        for (;;) {
            const size_t end = value.find_first_of("\b\n\v\f\r", start);
            const std::string segment = value.substr(start, end == std::string::npos ? end : end - start);
            if (!segment.empty())
                *target = tagCandidate(segment, value, origin);
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
    }
    return names;
}

constexpr std::string SourceRecord::Names::* kNameFields[] = {&SourceRecord::Names::title, &SourceRecord::Names::artist,
                                                               &SourceRecord::Names::album};

} // namespace

SourceRecord::SourceRecord(const std::string& path, int folderFd)
    : path_(path), held_(std::make_unique<platform::HeldSource>(path, folderFd))
{
    if (!held_->isHeld())
        platform::log(held_->error());
    AVFormatContext* raw = nullptr;
    if (!held_->isHeld() || openInput(&raw, path) < 0) {
        platform::log("Could not load audio info file. " + path);
        return;
    }
    const InputContext context(raw);
    // Read before probing, which may add to the streams what the file does not hold.
    carried_ = repairedTagValues(raw, path);
    const TagTexts passedOver = passedOverTags(raw, path);
    carried_.insert(carried_.end(), passedOver.begin(), passedOver.end());
    const TagTexts dsdiffTexts = dsdiffTagTexts(path);
    carried_.insert(carried_.end(), dsdiffTexts.begin(), dsdiffTexts.end());
    cover_.bytes = dsdiffTagPicture(path);
    if (cover_.bytes.empty())
        cover_ = fileCover(raw);
    if (avformat_find_stream_info(raw, nullptr) < 0) {
        platform::log("The file format was not supported. (avformat_find_stream_info)");
        status_ = -2;
        return;
    }
    status_ = 0;
    const TagTextOrigin origin(path, raw->iformat ? raw->iformat->name : "");
    names_ = readNames(raw->metadata, origin);
    const int audio = firstAudioStream(raw);
    // Ogg keeps its comments on the stream: the first audio stream's tags fill what the
    // container left empty.
    if (audio >= 0) {
        const Names stream = readNames(raw->streams[audio]->metadata, origin);
        for (auto field : kNameFields)
            if ((names_.*field).empty())
                names_.*field = stream.*field;
    }
    // A DSDIFF file's ID3 tag, unread by libavformat, is the file's own.
    AVDictionary* dsdiffTag = nullptr;
    for (const auto& [key, text] : dsdiffTexts)
        av_dict_set(&dsdiffTag, key.c_str(), text.c_str(), 0);
    const Names dsdiff = readNames(dsdiffTag, origin);
    av_dict_free(&dsdiffTag);
    for (auto field : kNameFields)
        if (!(dsdiff.*field).empty())
            names_.*field = dsdiff.*field;
    if (audio >= 0) {
        tagsOnAudioStream_ = ::tagsOnAudioStream(raw);
        mpeg4Lyrics_ = mpeg4LyricsArguments(raw, dsdiffTexts);
    }
}

SourceRecord::~SourceRecord() = default;

bool SourceRecord::isHeld() const { return held_->isHeld(); }

} // namespace converter
