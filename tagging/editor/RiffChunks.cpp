/*
 * Reads the chunk layout of a RIFF, RF64/BW64 or IFF ("FORM") file, and writes a new file from a
 * list of parts, which are either source chunks copied as they are or new chunk bytes.
 * readRiffLayout walks the chunk headers from offset 12 to the container's end. It takes 64-bit
 * sizes from the ds64 chunk and clips a chunk that claims more than the file holds. writeRiffFile
 * sums the parts into the container size, writes the header, the parts and the bytes past the
 * container, then reads the output back with readRiffLayout and compares chunk ids, sizes and
 * bytes with the source. The ID3 helpers parse the first ID3 chunk's data through readChunkData.
 */
#include "tagging/editor/RiffChunks.h"

#include "core/FileBytes.h"
#include "platform/foundation/EmptyFile.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/ReadStream.h"
#include "tagging/editor/MetaFileReplace.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <sstream>
#include <unistd.h>

namespace metaedit {

namespace {

// A 32-bit size in the container's byte order.
uint64_t number(const char* p, bool bigEndian)
{
    const std::string_view bytes(p, 4);
    return bigEndian ? filebytes::bigEndian(bytes) : filebytes::littleEndian(bytes);
}

// The value as `width` bytes in the byte order.
std::string numberBytes(uint64_t value, bool bigEndian, std::size_t width = 4)
{
    // Byte i, least significant first, goes to index i for little-endian or width-1-i for
    // big-endian; for example, 0x0102 at width 4 gives 02 01 00 00 or 00 00 01 02.
    std::string bytes(width, '\0');
    for (std::size_t i = 0; i < width; ++i)
        bytes[bigEndian ? width - 1 - i : i] = char((value >> (8 * i)) & 0xff);
    return bytes;
}

// The bytes a chunk takes in the file: an 8-byte header, the data and a pad byte when the size is
// odd, so a chunk of size 5 takes 14 bytes.
uint64_t stored(const RiffChunk& chunk)
{
    return 8 + chunk.size + (chunk.size & 1);
}

// Appends `size` bytes to `out`.
bool put(std::FILE* out, const char* bytes, std::size_t size)
{
    return std::fwrite(bytes, 1, size, out) == size;
}

// Copies `length` bytes of `in` from `offset` to `out`.
bool copyRange(std::istream& in, uint64_t offset, uint64_t length, std::FILE* out)
{
    if (!in.seekg(std::streamoff(offset)))
        return false;
    // One 1 MiB buffer is reused for each step; a source that ends before `length` bytes makes
    // this false.
    std::string buffer(std::size_t(1) << 20, '\0');
    while (length > 0) {
        const auto step = std::streamsize(std::min<uint64_t>(length, buffer.size()));
        if (!in.read(buffer.data(), step) || !put(out, buffer.data(), std::size_t(step)))
            return false;
        length -= uint64_t(step);
    }
    return true;
}

// A 32-bit size field holding this value means the real size is in the ds64 chunk.
constexpr uint32_t kSizeInDs64 = 0xFFFFFFFF;
// ds64: the container's size, the data chunk's, the sample count, then a table of other sizes.
constexpr std::size_t kDs64Least = 28;

bool isSixtyFourBit(const std::string& container)
{
    return container == "RF64" || container == "BW64";
}

} // namespace

std::optional<RiffLayout> readRiffLayout(const std::string& path, const std::string& container, std::string& problem)
{
    platform::ReadStream in(path);
    if (!in || in.size() < 0) {
        problem = "it cannot be read";
        return std::nullopt;
    }
    RiffLayout layout;
    layout.bigEndian = container == "FORM";
    layout.fileSize = uint64_t(in.size());
    char header[12] = {};
    if (!in.seekg(0) || !in.read(header, 12)
        || (std::string(header, 4) != container && !(container == "RIFF" && isSixtyFourBit(std::string(header, 4))))) {
        problem = "it is not a " + container + " file";
        return std::nullopt;
    }
    layout.container.assign(header, 4);
    layout.form.assign(header + 8, 4);
    uint64_t containerSize = number(header + 4, layout.bigEndian);
    uint64_t dataSize = 0;
    if (isSixtyFourBit(layout.container)) {
        // The ds64 chunk must follow the 12-byte header directly. Its bytes 8–15 hold the
        // container size and 16–23 the data size, always little-endian and 64-bit.
        char ds64[8 + kDs64Least] = {};
        if (!in.seekg(12) || !in.read(ds64, sizeof ds64) || std::string(ds64, 4) != "ds64"
            || number(ds64 + 4, false) < kDs64Least) {
            problem = "its ds64 chunk cannot be read";
            return std::nullopt;
        }
        if (containerSize == kSizeInDs64)
            containerSize = filebytes::littleEndian(std::string_view(ds64 + 8, 8));
        dataSize = filebytes::littleEndian(std::string_view(ds64 + 16, 8));
    }
    // Taking the smaller of the two makes a container that claims more than the file holds end
    // with the file.
    layout.end = std::min<uint64_t>(layout.fileSize, 8 + containerSize);
    // The loop runs only while a whole 8-byte header fits, so fewer than 8 trailing bytes form no
    // chunk.
    for (uint64_t at = 12; at + 8 <= layout.end;) {
        char chunk[8];
        if (!in.seekg(std::streamoff(at)) || !in.read(chunk, 8)) {
            problem = "it cannot be read";
            return std::nullopt;
        }
        RiffChunk c{std::string(chunk, 4), at, number(chunk + 4, layout.bigEndian)};
        if (isSixtyFourBit(layout.container) && c.id == "data" && c.size == kSizeInDs64) {
            c.size = dataSize;
            c.sizeInDs64 = true;
        }
        // Because at + 8 <= end, this subtraction cannot underflow, and it avoids overflowing at +
        // 8 + size for a huge claimed size.
        if (c.size > layout.end - at - 8) {
            // A streaming writer's unknown size, or a file cut short: the chunk ends with the file.
            c.size = layout.end - at - 8;
            c.cut = true;
        }
        layout.chunks.push_back(c);
        // This skips the pad byte: a chunk at 12 with size 5 puts the next header at 26.
        at += stored(c);
    }
    if (!layout.chunks.empty()) {
        const RiffChunk& last = layout.chunks.back();
        // With the last chunk's pad byte when the file holds one.
        layout.end = std::min(layout.fileSize, last.offset + stored(last));
    } else {
        // With no chunk, the container is at most its 12-byte header, or less when its size field
        // claims less.
        layout.end = std::min<uint64_t>(layout.end, 12);
    }
    return layout;
}

bool isRifxFile(const std::string& path)
{
    platform::ReadStream in(path);
    char head[4] = {};
    return in.read(head, 4) && std::string(head, 4) == "RIFX";
}

std::optional<std::string> readChunkData(const std::string& path, const RiffChunk& chunk)
{
    platform::ReadStream in(path);
    std::string data(std::size_t(chunk.size), '\0');
    // Reads exactly chunk.size bytes past the header, without the pad byte; a short read gives
    // nullopt.
    if (!in || !in.seekg(std::streamoff(chunk.offset + 8)) || !in.read(data.data(), std::streamsize(data.size())))
        return std::nullopt;
    return data;
}

const RiffChunk* firstId3Chunk(const RiffLayout& layout)
{
    for (const RiffChunk& chunk : layout.chunks)
        if (chunk.id == "ID3 " || chunk.id == "id3 ")
            return &chunk;
    return nullptr;
}

std::optional<Id3FrameList> id3ChunkFrames(const std::string& path, const RiffChunk* chunk)
{
    if (!chunk) {
        // Having no chunk counts as a read tag with no frames, so callers need no separate case.
        Id3FrameList none;
        none.framesRead = true;
        return none;
    }
    const std::optional<std::string> data = readChunkData(path, *chunk);
    if (!data)
        return std::nullopt;
    std::istringstream in(*data);
    return readId3FrameList(in, 0);
}

bool holdsId3Frames(const std::string& path, const std::string& container, const Id3FrameList& tag)
{
    std::string problem;
    const std::optional<RiffLayout> layout = readRiffLayout(path, container, problem);
    const RiffChunk* chunk = layout ? firstId3Chunk(*layout) : nullptr;
    const std::optional<Id3FrameList> held = chunk ? id3ChunkFrames(path, chunk) : std::nullopt;
    // The frames must be equal. When the tag has no frames, the major version must match too, so
    // an empty chunk of another version does not pass.
    if (held && held->framesRead && held->frames == tag.frames && (!tag.frames.empty() || held->major == tag.major))
        return true;
    platform::log("The ID3 chunk written to '" + path + "' does not hold the frames it was given.");
    return false;
}

std::string chunkBytes(bool bigEndian, const std::string& id, const std::string& data)
{
    // The size field leaves out the pad byte: 3 data bytes give a 12-byte chunk whose size reads
    // 3.
    return id + numberBytes(data.size(), bigEndian) + data + std::string(data.size() & 1, '\0');
}

bool writeRiffFile(const std::string& source, const RiffLayout& layout, const std::vector<RiffPart>& parts,
                   const std::string& output)
{
    // Starts at 4 for the form type; the container size counts the form type and the parts, but
    // not the 8-byte header in front of them.
    uint64_t body = 4;
    std::vector<std::pair<std::string, uint64_t>> expected; // each chunk's id and size
    for (const RiffPart& part : parts) {
        if (part.kept) {
            body += stored(*part.kept);
            expected.emplace_back(part.kept->id, part.kept->size);
        } else {
            body += part.bytes.size();
            // The id and size come from the new part's own header bytes, so such a part must hold
            // at least 8 bytes.
            expected.emplace_back(part.bytes.substr(0, 4), number(part.bytes.data() + 4, layout.bigEndian));
        }
    }
    const std::string container = layout.container.empty() ? (layout.bigEndian ? "FORM" : "RIFF") : layout.container;
    const bool sixtyFour = isSixtyFourBit(container);
    // The kept ds64 chunk must come first, because the new container size is written into its
    // data.
    if (sixtyFour && (parts.empty() || !parts.front().kept || parts.front().kept->id != "ds64")) {
        platform::log("'" + output + "' would have no ds64 chunk first.");
        return false;
    }
    // A 32-bit size field cannot hold a larger body; only the 64-bit forms can carry one.
    if (body > UINT32_MAX && !sixtyFour) {
        platform::log("'" + output + "' would be too large for its format.");
        return false;
    }
    {
        platform::ReadStream in(source);
        // The output's own descriptor (a replacement's temporary is written through the one it
        // was made with), never a link or another file put at its name.
        const int fd = platform::openEmptyFileForWriting(output);
        const std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(fd >= 0 ? ::fdopen(fd, "wb") : nullptr, std::fclose);
        // If fdopen fails, the descriptor is closed here; otherwise fclose on the unique_ptr
        // closes it.
        if (!out && fd >= 0)
            ::close(fd);
        // The 64-bit forms put the marker in the header and the real size in ds64.
        const uint64_t headerSize = sixtyFour ? kSizeInDs64 : body;
        bool written = in && out && put(out.get(), (container + numberBytes(headerSize, layout.bigEndian) + layout.form).data(), 12);
        for (const RiffPart& part : parts) {
            if (!written)
                break;
            if (!part.kept) {
                written = put(out.get(), part.bytes.data(), part.bytes.size());
                continue;
            }
            const RiffChunk& chunk = *part.kept;
            const uint64_t pad = chunk.size & 1;
            if (sixtyFour && chunk.id == "ds64") {
                // The container's new size in place of the old; the rest as it is.
                std::optional<std::string> data = readChunkData(source, chunk);
                // The ds64 header keeps its size, the first 8 data bytes become the new body size,
                // and the data size, sample count and table from byte 8 on are copied unchanged.
                written = data && data->size() >= kDs64Least
                          && put(out.get(),
                                 (chunk.id + numberBytes(chunk.size, false) + numberBytes(body, false, 8)
                                  + data->substr(8) + std::string(pad, '\0')).data(),
                                 std::size_t(8 + chunk.size + pad));
                continue;
            }
            // A cut chunk gets the size it has; the pad byte a file's last chunk lacks is written.
            written = put(out.get(), (chunk.id + numberBytes(chunk.sizeInDs64 ? kSizeInDs64 : chunk.size, layout.bigEndian)).data(), 8)
                      && copyRange(in, chunk.offset + 8, std::min(chunk.size + pad, layout.end - chunk.offset - 8), out.get())
                      && (chunk.offset + 8 + chunk.size + pad <= layout.end || put(out.get(), "", 1));
        }
        // Bytes after the container are appended as they are, and the flush makes write errors
        // show before the read-back.
        written = written && copyRange(in, layout.end, layout.fileSize - layout.end, out.get()) && std::fflush(out.get()) == 0;
        if (!written) {
            platform::log("Could not write the chunks of '" + source + "' into '" + output + "'.");
            return false;
        }
    }
    // Read back: the container holds exactly those chunks.
    std::string problem;
    const std::optional<RiffLayout> written = readRiffLayout(output, container, problem);
    std::vector<std::pair<std::string, uint64_t>> held;
    for (const RiffChunk& chunk : written ? written->chunks : std::vector<RiffChunk>())
        held.emplace_back(chunk.id, chunk.cut ? UINT64_MAX : chunk.size);
    // The length of the bytes past the container must also equal the source's.
    if (!written || held != expected || written->fileSize - written->end != layout.fileSize - layout.end) {
        platform::log("The chunks written to '" + output + "' are not those of '" + source + "' it was given.");
        return false;
    }
    // The kept chunks (the audio among them) and the bytes past the container, byte for byte.
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::optional<RiffChunk>& kept = parts[i].kept;
        // The ds64 data was rewritten, so it is not compared. Index i lines up with the output's
        // chunks because `held` already matched `expected` in count and order.
        if (kept && !(sixtyFour && kept->id == "ds64")
            && !sameFileBytes(source, kept->offset + 8, output, written->chunks[i].offset + 8, kept->size)) {
            platform::log("The chunk '" + kept->id + "' written to '" + output + "' is not that of '" + source + "'.");
            return false;
        }
    }
    // The bytes past the container are compared byte for byte, starting at each file's own end.
    if (!sameFileBytes(source, layout.end, output, written->end, layout.fileSize - layout.end)) {
        platform::log("The bytes past the chunks written to '" + output + "' are not those of '" + source + "'.");
        return false;
    }
    return true;
}

} // namespace metaedit
