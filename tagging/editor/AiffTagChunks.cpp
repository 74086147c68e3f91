/*
 * Reads and rewrites the ID3 chunk of AIFF files laid out as FORM chunks, using the shared RIFF
 * chunk reader and writer and the ID3 frame helpers. writeAiffTags decides for each edited field
 * whether it goes into the ID3 frames or stays in a text chunk and builds the new tag. It then
 * rebuilds the chunk list in order, replacing the tag chunk and the edited text chunks, and reads
 * the output back to check it.
 */
#include "tagging/editor/AiffTagChunks.h"

#include "tagging/editor/Id3FrameList.h"
#include "tagging/editor/RiffChunks.h"

#include <optional>

namespace metaedit {

namespace {

// The AIFF text chunks that hold a field as readers take them.
struct TextChunk {
    const char* id;
    MetaField field;
};
constexpr TextChunk kTextChunks[] = {
    {"NAME", MetaField::Title}, {"(c) ", MetaField::Copyright}, {"ANNO", MetaField::Comment}};

// Matches chunk ids exactly, case included; -1 for a chunk that holds no field.
int textChunkField(const std::string& id)
{
    for (const TextChunk& text : kTextChunks)
        if (id == text.id)
            return int(text.field);
    return -1;
}

} // namespace

int aiffId3Version(const std::string& path)
{
    std::string problem;
    const std::optional<RiffLayout> layout = readRiffLayout(path, "FORM", problem);
    // Version 0 when the layout cannot be read or no tag is found.
    const std::optional<Id3FrameList> tag = layout ? id3ChunkFrames(path, firstId3Chunk(*layout)) : std::nullopt;
    return tag ? tag->major : 0;
}

bool writeAiffTags(const std::string& source, const std::string& output, const std::array<bool, kMetaFieldCount>& edited,
                   const MetaValues& values, Id3Pictures pictures, const std::optional<std::string>& cover,
                   std::string& problem)
{
    const std::optional<RiffLayout> from = readRiffLayout(source, "FORM", problem);
    if (!from)
        return false;
    const RiffChunk* ownTag = firstId3Chunk(*from);
    const std::optional<Id3FrameList> own = id3ChunkFrames(source, ownTag);
    if (!own) {
        problem = "its ID3 chunk cannot be read";
        return false;
    }
    // The chunk was found but its frames could not be taken apart; its own reason is passed on.
    if (!own->framesRead) {
        problem = own->problem;
        return false;
    }
    // Without an ID3 chunk of its own, the file's text chunks keep holding the fields they hold.
    std::array<bool, kMetaFieldCount> inTag = edited;
    // A field leaves the tag only when the file has no ID3 chunk and has a text chunk of that
    // field; with an ID3 chunk every edited field goes into the tag as well.
    for (const RiffChunk& chunk : from->chunks)
        if (const int field = textChunkField(chunk.id); !ownTag && field >= 0)
            inTag[std::size_t(field)] = false;
    const std::optional<Id3FrameList> made =
        id3ValueFrames(own->major == 4 ? 4 : 3, inTag, values, *own, pictures == Id3Pictures::NewFrontCover ? cover : std::nullopt);
    if (!made) {
        problem = "an edited field has no frame in its ID3 chunk's version";
        return false;
    }
    const Id3FrameList carried = carriedId3Frames(*own, *made, inTag, pictures);
    // The chunk keeps its size where the frames fit in it.
    const std::optional<std::string> tag = id3TagBytes(carried.major, carried.frames, ownTag ? ownTag->size : 0);
    if (!tag) {
        problem = "its ID3 chunk would be too large";
        return false;
    }
    // An existing chunk is always rewritten, even with no frames left; a new one is added only
    // when there are frames.
    const bool withTag = ownTag || !carried.frames.empty();

    std::vector<RiffPart> parts;
    std::array<bool, kMetaFieldCount> placed{};
    for (const RiffChunk& chunk : from->chunks) {
        const int field = textChunkField(chunk.id);
        // The pointer picks out the first ID3 chunk only; any later one has no text field and is
        // copied unchanged by the next branch.
        if (&chunk == ownTag) {
            parts.push_back({std::nullopt, chunkBytes(true, chunk.id, *tag)});
        } else if (field < 0 || !edited[std::size_t(field)]) {
            parts.push_back({chunk, {}});
        } else if (!placed[std::size_t(field)]) {
            placed[std::size_t(field)] = true;
            if (!values[std::size_t(field)].empty())
                parts.push_back({std::nullopt, chunkBytes(true, chunk.id, values[std::size_t(field)])});
        }
    }
    if (!ownTag && withTag)
        parts.push_back({std::nullopt, chunkBytes(true, "ID3 ", *tag)});
    // The frames are read back only when a tag was written.
    if (!writeRiffFile(source, *from, parts, output) || (withTag && !holdsId3Frames(output, "FORM", carried))) {
        problem = "the chunks written do not read back as written";
        return false;
    }
    return true;
}

} // namespace metaedit
