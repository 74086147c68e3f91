#include "tagging/editor/WavTagChunks.h"

#include "tagging/editor/Id3FrameList.h"
#include "tagging/editor/Mp3TagFrames.h"
#include "tagging/editor/RiffChunks.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace metaedit {

namespace {

// The INFO entries readers take a field from.
struct InfoEntryField {
    const char* id;
    MetaField field;
};
constexpr InfoEntryField kInfoFields[] = {
    {"INAM", MetaField::Title},  {"IART", MetaField::Artist},    {"IPRD", MetaField::Album},
    {"IGNR", MetaField::Genre},  {"IPRT", MetaField::Track},     {"ITRK", MetaField::Track},
    {"ICRD", MetaField::Year},   {"ICMT", MetaField::Comment},   {"ICOP", MetaField::Copyright},
    {"ITCH", MetaField::Publisher},
};

int infoField(const std::string& id)
{
    for (const InfoEntryField& entry : kInfoFields)
        if (id == entry.id)
            return int(entry.field);
    return -1;
}

// An INFO list entry: its id and its bytes as stored (header, data, pad byte).
struct InfoEntry {
    std::string id;
    std::string bytes;
};

bool isInfoList(const std::string& path, const RiffChunk& chunk)
{
    if (chunk.id != "LIST" || chunk.size < 4)
        return false;
    RiffChunk type = chunk;
    type.size = 4;
    const std::optional<std::string> data = readChunkData(path, type);
    return data && *data == "INFO";
}

const RiffChunk* firstInfoList(const std::string& path, const RiffLayout& layout)
{
    for (const RiffChunk& chunk : layout.chunks)
        if (isInfoList(path, chunk))
            return &chunk;
    return nullptr;
}

// The entries of an INFO list (none for a null one); nullopt when it cannot be read or taken
// apart. A last entry's missing pad byte is added.
std::optional<std::vector<InfoEntry>> infoEntries(const std::string& path, const RiffChunk* chunk)
{
    std::vector<InfoEntry> entries;
    if (!chunk)
        return entries;
    const std::optional<std::string> data = readChunkData(path, *chunk);
    if (!data)
        return std::nullopt;
    for (std::size_t at = 4; at < data->size();) {
        if (data->size() - at < 8)
            return std::nullopt;
        const auto* p = reinterpret_cast<const unsigned char*>(data->data() + at + 4);
        const std::size_t size = std::size_t(p[0]) | std::size_t(p[1]) << 8 | std::size_t(p[2]) << 16 | std::size_t(p[3]) << 24;
        if (size > data->size() - at - 8)
            return std::nullopt;
        std::string bytes = data->substr(at, 8 + size + (size & 1));
        bytes.resize(8 + size + (size & 1), '\0');
        entries.push_back({data->substr(at, 4), std::move(bytes)});
        at += 8 + size + (size & 1);
    }
    return entries;
}

// The entry of a value: NUL-terminated, as writers store them.
InfoEntry infoEntry(const std::string& id, const std::string& value)
{
    const std::string data = value + std::string(1, '\0');
    return {id, chunkBytes(false, id, data)};
}

// The source's entries with each edited field's giving way to one entry of its value (none for
// an empty one; under the id of its first entry) in the place of the first; those of edited
// fields the source lacks follow.
std::vector<InfoEntry> mergedInfo(const std::vector<InfoEntry>& own, const std::array<bool, kMetaFieldCount>& edited,
                                  const MetaValues& values)
{
    std::vector<InfoEntry> merged;
    std::array<bool, kMetaFieldCount> placed{};
    const auto place = [&](std::size_t field, const std::string& id) {
        placed[field] = true;
        if (!values[field].empty())
            merged.push_back(infoEntry(id, values[field]));
    };
    for (const InfoEntry& entry : own) {
        const int field = infoField(entry.id);
        if (field < 0 || !edited[std::size_t(field)])
            merged.push_back(entry);
        else if (!placed[std::size_t(field)])
            place(std::size_t(field), entry.id);
    }
    for (const InfoEntryField& entry : kInfoFields)
        if (edited[std::size_t(entry.field)] && !placed[std::size_t(entry.field)])
            place(std::size_t(entry.field), entry.id);
    return merged;
}

std::string infoListBytes(const std::vector<InfoEntry>& entries)
{
    std::string data = "INFO";
    for (const InfoEntry& entry : entries)
        data += entry.bytes;
    return chunkBytes(false, "LIST", data);
}

} // namespace

bool writeWavTags(const std::string& source, const std::string& output, const std::array<bool, kMetaFieldCount>& edited,
                  const MetaValues& values, Id3Pictures pictures, const std::optional<std::string>& cover, std::string& problem)
{
    const std::optional<RiffLayout> from = readRiffLayout(source, "RIFF", problem);
    if (!from)
        return false;
    if (from->form != "WAVE") {
        problem = "it is no WAVE file";
        return false;
    }
    const RiffChunk* ownInfo = firstInfoList(source, *from);
    const std::optional<std::vector<InfoEntry>> own = infoEntries(source, ownInfo);
    if (!own) {
        problem = "its INFO list cannot be taken apart";
        return false;
    }
    const std::vector<InfoEntry> info = mergedInfo(*own, edited, values);

    const RiffChunk* ownTag = firstId3Chunk(*from);
    const std::optional<Id3FrameList> frames = id3ChunkFrames(source, ownTag);
    if (!frames || !frames->framesRead) {
        problem = frames ? frames->problem : "its ID3 chunk cannot be read";
        return false;
    }
    // Without an ID3 chunk of its own, the fields INFO has no entry for go into a new one.
    std::array<bool, kMetaFieldCount> inTag = edited;
    if (!ownTag)
        for (std::size_t field = 0; field < kMetaFieldCount; ++field)
            inTag[field] = edited[field] && std::none_of(std::begin(kInfoFields), std::end(kInfoFields),
                                                         [&](const InfoEntryField& e) { return std::size_t(e.field) == field; });
    const std::optional<Id3FrameList> made = id3ValueFrames(frames->major == 4 ? 4 : 3, inTag, values, *frames,
                                                            pictures == Id3Pictures::NewFrontCover ? cover : std::nullopt);
    if (!made) {
        problem = "an edited field has no frame in its ID3 chunk's version";
        return false;
    }
    const Id3FrameList carried = carriedId3Frames(*frames, *made, inTag, pictures);
    const bool withTag = ownTag || !carried.frames.empty();
    const std::optional<std::string> tag = withTag ? id3TagBytes(carried.major, carried.frames, ownTag ? ownTag->size : 0)
                                                   : std::string();
    if (!tag) {
        problem = "its ID3 chunk would be too large";
        return false;
    }

    // A file with neither tag gets an INFO list before its audio, where every reader looks; one
    // with an ID3 chunk alone gets none, since readers that find INFO entries pass over the chunk.
    const auto data = std::find_if(from->chunks.begin(), from->chunks.end(), [](const RiffChunk& c) { return c.id == "data"; });
    const bool withInfo = ownInfo || !ownTag;
    const RiffChunk* infoPlace = ownInfo ? ownInfo : data != from->chunks.end() ? &*data : nullptr;
    std::vector<RiffPart> parts;
    const auto putInfo = [&] {
        if (withInfo && !info.empty())
            parts.push_back({std::nullopt, infoListBytes(info)});
    };
    for (const RiffChunk& chunk : from->chunks) {
        if (&chunk == infoPlace)
            putInfo();
        if (&chunk == ownTag)
            parts.push_back({std::nullopt, chunkBytes(false, chunk.id, *tag)});
        else if (&chunk != ownInfo)
            parts.push_back({chunk, {}});
    }
    if (!infoPlace)
        putInfo();
    if (!ownTag && withTag)
        parts.push_back({std::nullopt, chunkBytes(false, "id3 ", *tag)});
    if (!writeRiffFile(source, *from, parts, output) || (withTag && !holdsId3Frames(output, "RIFF", carried))) {
        problem = "the chunks written do not read back as written";
        return false;
    }
    return true;
}

} // namespace metaedit
