#include "core/TagTextOrigin.h"

#include "core/DsdId3.h"
#include "core/FileBytes.h"
#include "core/Id3Frames.h"
#include "core/TagTextRepair.h"
#include "platform/foundation/HeldNames.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/TextEncoding.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Frames larger than this are passed over (a picture frame is never text).
constexpr uint64_t kMaxTextFrame = 1 << 20;

using filebytes::readAt;

// The strings of a text field in the frame's encoding, each as UTF-8 (nullopt when it does not
// convert), in order.
std::vector<std::optional<std::string>> fieldStrings(int encoding, std::string_view field)
{
    std::vector<std::optional<std::string>> strings;
    const bool wide = encoding == 1 || encoding == 2;
    const size_t unit = wide ? 2 : 1;
    size_t start = 0;
    while (start < field.size()) {
        size_t end = start;
        while (end + unit <= field.size() && field.substr(end, unit) != std::string(unit, '\0'))
            end += unit;
        const std::string_view text = field.substr(start, std::min(end, field.size()) - start);
        if (encoding == 0)
            strings.emplace_back(platform::text::fromLatin1(text));
        else if (encoding == 3)
            strings.emplace_back(std::string(text));
        else
            strings.push_back(platform::text::convert(text, encoding == 1 ? "UTF-16" : "UTF-16BE", "UTF-8"));
        start = end + unit;
    }
    return strings;
}

// The texts of one text, comment or lyrics frame, by kind.
void collectFrame(const Id3Frame& frame, std::set<std::string>& latin1, std::set<std::string>& unicode)
{
    if (frame.content.empty() || frame.id.empty())
        return;
    const int encoding = static_cast<unsigned char>(frame.content[0]);
    if (encoding > 3)
        return;
    std::string_view field = std::string_view(frame.content).substr(1);
    const bool language = frame.id == "COMM" || frame.id == "COM" || frame.id == "USLT" || frame.id == "ULT";
    if (language)
        field = field.substr(std::min<size_t>(3, field.size()));
    else if (frame.id[0] != 'T')
        return;
    std::vector<std::optional<std::string>> strings = fieldStrings(encoding, field);
    // A description comes first in user texts, comments and lyrics.
    const bool described = language || frame.id == "TXXX" || frame.id == "TXX";
    for (size_t i = described ? 1 : 0; i < strings.size(); ++i)
        if (strings[i])
            (encoding == 0 ? latin1 : unicode).insert(*std::move(strings[i]));
}

// Reads the ID3v2 tag at the offset; the offset just after it, or -1 when there is none.
int64_t readId3v2(FILE* file, int64_t offset, std::set<std::string>& latin1, std::set<std::string>& unicode)
{
    std::string problem;
    const int64_t end = walkId3v2Frames(file, offset, kMaxTextFrame, problem, [&](const Id3Frame& frame) { collectFrame(frame, latin1, unicode); });
    if (!problem.empty())
        platform::log("The ID3 texts of a tag are read up to where " + problem + ".");
    return end;
}

// The ID3v1 tag at the end of the file: title, artist, album, year and comment, Latin-1 text
// padded with spaces or zeros.
void readId3v1(FILE* file, std::set<std::string>& latin1)
{
    if (fseeko(file, 0, SEEK_END) != 0)
        return;
    const int64_t length = ftello(file);
    const std::string tag = readAt(file, length - 128, 128);
    if (length < 128 || tag.size() < 128 || tag.compare(0, 3, "TAG") != 0)
        return;
    for (const auto& [start, size] : {std::pair{3, 30}, {33, 30}, {63, 30}, {93, 4}, {97, 30}}) {
        std::string text = tag.substr(start, size);
        text.resize(std::strlen(text.c_str()));
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        if (!text.empty())
            latin1.insert(platform::text::fromLatin1(text));
    }
}

// The data offset of each chunk with the id among a container's chunks between the offsets.
std::vector<int64_t> chunkData(FILE* file, int64_t at, int64_t end, const char* id, size_t sizeBytes, bool big)
{
    std::vector<int64_t> found;
    for (const filebytes::Chunk& chunk : filebytes::chunksWithId(file, at, end, id, sizeBytes, big))
        found.push_back(chunk.data);
    return found;
}

// Every ID3 tag that libavformat reads with the demuxer (see the header).
void readTexts(FILE* file, std::string_view demuxer, std::set<std::string>& latin1, std::set<std::string>& unicode)
{
    if (fseeko(file, 0, SEEK_END) != 0)
        return;
    const int64_t length = ftello(file);
    std::vector<int64_t> tags;
    if (demuxer == "mp3") {
        for (int64_t at = 0; at >= 0;)
            at = readId3v2(file, at, latin1, unicode);
        if (latin1.empty() && unicode.empty())
            readId3v1(file, latin1);
    } else if (demuxer == "wav") {
        tags = chunkData(file, 12, length, "ID3 ", 4, false);
    } else if (demuxer == "aiff") {
        tags = chunkData(file, 12, length, "ID3 ", 4, true);
    } else if (demuxer == "dsf") {
        tags.push_back(dsd_find_id3_offset(file, "dsf"));
    } else if (demuxer == "iff") {
        tags = chunkData(file, 16, length, "ID3 ", 8, true);
        tags.push_back(dsd_find_id3_offset(file, "dff"));
    }
    for (const int64_t at : tags)
        readId3v2(file, at, latin1, unicode);
}

} // namespace

TagTextOrigin::TagTextOrigin(std::string path, std::string_view demuxerName)
    : path_(std::move(path)), demuxer_(demuxerName)
{
}

bool TagTextOrigin::storedAsLatin1(std::string_view value) const
{
    const bool ascii = std::all_of(value.begin(), value.end(), [](char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; });
    if (ascii || !tagsMayBeLatin1(demuxer_) || !platform::text::isLatin1Encodable(value))
        return false;
    const std::string key(value);
    return texts().latin1.count(key) && !texts().unicode.count(key);
}

const TagTextOrigin::Texts& TagTextOrigin::texts() const
{
    if (!texts_) {
        texts_.emplace();
        if (const File file{platform::openForReading(path_)})
            readTexts(file.get(), demuxer_, texts_->latin1, texts_->unicode);
        std::string together;
        for (const std::string& text : texts_->latin1)
            if (const std::optional<std::string> bytes = platform::text::toLatin1(text))
                together += *bytes + "\n";
        texts_->page = platform::text::readUndeclaredText(together).codePage;
    }
    return *texts_;
}

std::string TagTextOrigin::repair(std::string_view piece, std::string_view value) const
{
    const bool latin1 = storedAsLatin1(value);
    return repairTagText(piece, latin1, latin1 ? texts().page : std::nullopt);
}
