#pragma once

#include "tagging/editor/Id3FrameList.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The chunks of a RIFF file (WAV: "RIFF", little-endian sizes; its 64-bit forms "RF64" and "BW64",
// whose sizes past 32 bits a "ds64" chunk holds) or an IFF one (AIFF: "FORM", big-endian sizes),
// and a file made again of them with some chunks replaced.
namespace metaedit {

struct RiffChunk {
    std::string id;
    uint64_t offset = 0; // of its header
    uint64_t size = 0;   // of its data: as stored, or what the file holds of a last chunk that claims more
    bool cut = false;    // the last chunk claims more than the file holds
    bool sizeInDs64 = false; // its header says 0xFFFFFFFF: the ds64 chunk holds its size
};

struct RiffLayout {
    bool bigEndian = false;
    std::string container; // "RIFF", "RF64", "BW64" or "FORM"

    std::string form; // "WAVE", "AIFF", "AIFC"
    std::vector<RiffChunk> chunks;
    uint64_t end = 0;      // where the container ends (past its last chunk)
    uint64_t fileSize = 0; // bytes from `end` on are not the container's and stay as they are
};

// The layout of a WAV (`container` "RIFF", which takes its 64-bit forms too) or AIFF ("FORM")
// file; nullopt, with the reason in `problem`, when the file cannot be read or is not one. A container whose size claims more
// than the file holds ends with the file.
std::optional<RiffLayout> readRiffLayout(const std::string& path, const std::string& container, std::string& problem);

// Whether the file is a WAV file in the big-endian RIFX form, which has no writer here.
bool isRifxFile(const std::string& path);

// The data of a chunk; nullopt when it cannot be read.
std::optional<std::string> readChunkData(const std::string& path, const RiffChunk& chunk);

// The first "ID3 " or "id3 " chunk; null when there is none.
const RiffChunk* firstId3Chunk(const RiffLayout& layout);
// The frames of an ID3 chunk (none for a null one); nullopt when it cannot be read.
std::optional<Id3FrameList> id3ChunkFrames(const std::string& path, const RiffChunk* chunk);
// The first ID3 chunk of the file at `path` holds exactly the frames of `tag` (of its version when
// it has none); logs when not.
bool holdsId3Frames(const std::string& path, const std::string& container, const Id3FrameList& tag);

// The bytes of a chunk: id, size, data and a pad byte when the size is odd.
std::string chunkBytes(bool bigEndian, const std::string& id, const std::string& data);

// A chunk of a file to write: one of the source's, copied as it is (a cut one with the size it
// has), or new bytes (a whole chunk, header included).
struct RiffPart {
    std::optional<RiffChunk> kept;
    std::string bytes;
};

// Writes `output` (a temporary of the caller's own, replaced in place) as the container of
// `layout` holding `parts` in order, then the bytes the source holds past its container; the
// container's size is that of the parts (in a 64-bit form: in its ds64 chunk, which the parts
// keep first, the data's size staying as it is there). False, logged, when it cannot be written or read
// back as that list of chunks.
bool writeRiffFile(const std::string& source, const RiffLayout& layout, const std::vector<RiffPart>& parts,
                   const std::string& output);

} // namespace metaedit
