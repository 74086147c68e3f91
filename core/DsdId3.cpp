#include "core/DsdId3.h"

#include "core/DsdiffLayout.h"
#include "core/Id3Frames.h"

#include "platform/foundation/EmptyFile.h"
#include "platform/foundation/HeldNames.h"
#include "platform/foundation/Id3Genres.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/TextEncoding.h"
#include "platform/foundation/UndeclaredText.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr size_t kCopyBlock = 8192000;
constexpr int64_t kDsfHeaderSize = 28;
constexpr int64_t kDffHeaderSize = 12;
constexpr uint32_t kSynchsafeMax = (1u << 28) - 1;
constexpr size_t kPictureHeader = 14; // encoding, 11-byte MIME field, picture type, description

struct TextFrame {
    const char id[5];
    const char v22id[4]; // the same frame in ID3v2.2
    char* DsdId3Tags::*field;
};

// Written in this order; read by id.
constexpr TextFrame kTextFrames[] = {
    {"TALB", "TAL", &DsdId3Tags::album},     {"TIT2", "TT2", &DsdId3Tags::title},
    {"TPE1", "TP1", &DsdId3Tags::artist},    {"TPE2", "TP2", &DsdId3Tags::album_artist},
    {"TCOM", "TCM", &DsdId3Tags::composer},  {"TPE3", "TP3", &DsdId3Tags::conductor},
    {"TCON", "TCO", &DsdId3Tags::genre},     {"TPOS", "TPA", &DsdId3Tags::disc},
    {"TRCK", "TRK", &DsdId3Tags::track},     {"TYER", "TYE", &DsdId3Tags::year},
    {"TCOP", "TCR", &DsdId3Tags::copyright}, {"TPUB", "TPB", &DsdId3Tags::publisher},
    {"TSSE", "TSS", &DsdId3Tags::encoder},   {"COMM", "COM", &DsdId3Tags::comment},
};

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

bool isExt(const char* extension, const char* name)
{
    return extension && std::strcmp(extension, name) == 0;
}

// The stream's position stays; one without a descriptor (platform::openForReading) is asked.
int64_t fileLength(FILE* f)
{
    struct stat st {};
    if (fileno(f) >= 0)
        return fstat(fileno(f), &st) == 0 ? st.st_size : -1;
    const off_t at = ftello(f);
    const off_t end = at >= 0 && fseeko(f, 0, SEEK_END) == 0 ? ftello(f) : -1;
    return at >= 0 && fseeko(f, at, SEEK_SET) == 0 ? end : -1;
}

bool readAt(FILE* f, int64_t offset, unsigned char* out, size_t n)
{
    return fseeko(f, offset, SEEK_SET) == 0 && std::fread(out, 1, n, f) == n;
}

uint64_t readLe64(const unsigned char* p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

void writeLe64(unsigned char* p, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

void writeBe64(unsigned char* p, uint64_t v)
{
    for (int i = 7; i >= 0; --i, v >>= 8)
        p[i] = static_cast<unsigned char>(v);
}

// An offset taken from the file, kept representable as a signed file offset.
int64_t clampOffset(uint64_t v)
{
    constexpr auto max = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    return static_cast<int64_t>(v > max ? max : v);
}

bool writeAt(FILE* f, int64_t offset, const unsigned char* bytes, size_t n)
{
    return fseeko(f, offset, SEEK_SET) == 0 && std::fwrite(bytes, 1, n, f) == n;
}

bool sameFile(const char* a, const char* b)
{
    struct stat sa {}, sb {};
    return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// UTF-16 text (encoding 1 with its byte-order mark, 2 big-endian) up to its first zero unit,
// as UTF-8; nullopt for other encodings or text that does not convert.
std::optional<std::string> utf16Text(const unsigned char* content, uint32_t size)
{
    if (size < 1 || (content[0] != 1 && content[0] != 2))
        return std::nullopt;
    std::size_t length = 0;
    while (length + 1 < size - 1 && (content[1 + length] != 0 || content[2 + length] != 0))
        length += 2;
    const std::string_view units(reinterpret_cast<const char*>(content + 1), length);
    return platform::text::convert(units, content[0] == 1 ? "UTF-16" : "UTF-16BE", "UTF-8");
}

// The frame's text as UTF-8. Other text than UTF-16 is read as undeclared text: UTF-8 when it
// is (this program writes encoding 0 that way), else by the undeclared-text rule.
std::string frameText(const unsigned char* content, uint32_t size)
{
    if (std::optional<std::string> utf8 = utf16Text(content, size))
        return *std::move(utf8);
    const auto* bytes = reinterpret_cast<const char*>(content + 1);
    return platform::text::decodeUndeclaredText(std::string_view(bytes, ::strnlen(bytes, size - 1)));
}

// A text frame's content: plain ASCII behind encoding 0; other text as UTF-16 with a
// byte-order mark (encoding 1), the only Unicode form ID3v2.3 knows, so that every reader shows
// it; bytes that are not UTF-8 stay as they are behind encoding 0. A comment carries the
// language "eng" and an empty description before its text.
std::string textFrameContent(std::string_view frameId, const char* text)
{
    const std::string_view bytes(text);
    const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; });
    std::optional<std::string> utf16;
    if (!ascii && platform::text::isValidUtf8(bytes))
        utf16 = platform::text::convert(bytes, "UTF-8", "UTF-16LE");
    const std::string bom("\xff\xfe", 2), z(1, '\0'), zz(2, '\0');
    const std::string comment = frameId == "COMM" ? "eng" + (utf16 ? bom + zz : z) : std::string();
    if (utf16)
        return "\x01" + comment + bom + *utf16 + zz;
    return z + comment + std::string(bytes) + z;
}

void setField(char*& field, const std::string& utf8)
{
    char* text = static_cast<char*>(std::calloc(utf8.size() + 1, 1));
    if (!text)
        return;
    std::memcpy(text, utf8.data(), utf8.size());
    std::free(field);
    field = text;
}

void replaceText(char*& field, const unsigned char* content, uint32_t size)
{
    setField(field, frameText(content, size));
}

// Where an APIC frame's picture starts: after the encoding byte, the MIME type and its NUL, the
// picture type and the description up to its terminator (a zero unit for UTF-16); 0 when the
// frame ends first. This program's own frames pad "image/png" to an 11-byte MIME field with one
// more zero byte, and their picture starts at offset 14.
size_t pictureStart(const unsigned char* content, uint32_t size)
{
    // MIME field, picture type 0, empty description.
    constexpr std::string_view kOwnPngHead("image/png\0\0\0\0", kPictureHeader - 1);
    if (size >= kPictureHeader && std::memcmp(content + 1, kOwnPngHead.data(), kOwnPngHead.size()) == 0)
        return kPictureHeader;
    const auto* mimeEnd = static_cast<const unsigned char*>(std::memchr(content + 1, 0, size - 1));
    if (!mimeEnd)
        return 0;
    size_t at = static_cast<size_t>(mimeEnd - content) + 2; // past the MIME's NUL and the picture type
    if (content[0] == 1 || content[0] == 2) {
        while (at + 1 < size && (content[at] != 0 || content[at + 1] != 0))
            at += 2;
        return at + 1 < size ? at + 2 : 0;
    }
    while (at < size && content[at] != 0)
        ++at;
    return at < size ? at + 1 : 0;
}

constexpr int kFrontCover = 3;

// The picture of an APIC frame into the record; a front cover stays against later pictures of
// other types. `front` tells whether the record's picture is one.
void readPicture(DsdId3Tags* tags, bool& front, const unsigned char* content, uint32_t size)
{
    const size_t start = size > 0 ? pictureStart(content, size) : 0;
    if (start == 0 || start >= size)
        return;
    const auto* mimeEnd = static_cast<const unsigned char*>(std::memchr(content + 1, 0, size - 1));
    const bool isFront = mimeEnd[1] == kFrontCover;
    if (front && !isFront)
        return;
    auto* picture = static_cast<unsigned char*>(std::malloc(size - start));
    if (!picture)
        return;
    std::memcpy(picture, content + start, size - start);
    std::free(tags->picture);
    tags->picture = picture;
    tags->picture_length = static_cast<uint32_t>(size - start);
    tags->picture_type = size >= 12 && std::memcmp(content + 1, "image/jpeg", 11) == 0 ? 1 : 2;
    front = isFront;
}

// An ID3v2.2 PIC frame (encoding, 3-letter image format, picture type, description, picture) in
// the APIC layout.
std::string apicFromPic(std::string_view content)
{
    if (content.size() < 4)
        return {};
    std::string format(content.substr(1, 3));
    std::transform(format.begin(), format.end(), format.begin(), [](unsigned char c) { return std::tolower(c); });
    const std::string mime = format == "jpg" ? "image/jpeg" : "image/" + format;
    return std::string(1, content[0]) + mime + std::string(1, '\0') + std::string(content.substr(4));
}

// A COMM frame's encoding byte and text, without the language and the description (with its
// terminator, a zero unit in UTF-16); empty when the description has no end.
std::string commentContent(std::string_view content)
{
    const std::optional<size_t> text = id3CommentTextStart(content);
    if (!text)
        return {};
    return std::string(1, content[0]) + std::string(content.substr(*text));
}

// A TDRC time stamp ("2024-05-01T10:00") kept as its year, the four digits it starts with.
void cutToYear(char* text)
{
    if (text && std::strlen(text) > 4 && std::all_of(text, text + 4, [](char c) { return c >= '0' && c <= '9'; }))
        text[4] = '\0';
}

// A genre as the text it stands for (references to the ID3v1 list give way to their names).
void showGenre(char*& genre)
{
    if (genre)
        setField(genre, platform::id3GenreText(genre));
}

// Frames of other programs' tags may be large (covers); one is never larger than the tag.
constexpr uint64_t kMaxFrame = kSynchsafeMax;

// What the frames read so far decide for those that follow.
struct ReadState {
    bool front = false; // the picture taken is a front cover
};

// One frame of the tag into the record.
void readFrame(DsdId3Tags* tags, ReadState& state, const Id3Frame& frame)
{
    const auto bytes = [](const std::string& content) { return reinterpret_cast<const unsigned char*>(content.data()); };
    const auto size = [](const std::string& content) { return static_cast<uint32_t>(content.size()); };
    // A version 2.2 id, also one padded in a later tag.
    const bool v22 = frame.id.size() == 3;
    if (frame.id == (v22 ? "PIC" : "APIC")) {
        const std::string content = v22 ? apicFromPic(frame.content) : frame.content;
        readPicture(tags, state.front, bytes(content), size(content));
        return;
    }
    for (const auto& text : kTextFrames) {
        if (frame.id != (v22 ? text.v22id : text.id))
            continue;
        const bool comment = text.field == &DsdId3Tags::comment;
        // The comment without a description is the file's; a described one ("iTunNORM") is data
        // of its own, which the savers keep as it is.
        if (comment && !id3IsPlainComment(frame.content))
            return;
        const std::string content = comment ? commentContent(frame.content) : frame.content;
        if (!content.empty())
            replaceText(tags->*text.field, bytes(content), size(content));
        if (text.field == &DsdId3Tags::genre)
            showGenre(tags->genre);
        return;
    }
    if (frame.id == "TDRC" && !frame.content.empty()) {
        replaceText(tags->year, bytes(frame.content), size(frame.content));
        cutToYear(tags->year);
    }
}

} // namespace

DsdId3Tags* dsd_id3_tags_new()
{
    return static_cast<DsdId3Tags*>(std::calloc(1, sizeof(DsdId3Tags)));
}

void dsd_id3_tags_free(DsdId3Tags* tags)
{
    if (!tags)
        return;
    for (const auto& frame : kTextFrames)
        std::free(tags->*frame.field);
    std::free(tags->picture);
    std::free(tags);
}

uint64_t dsd_read_be64(const unsigned char* p)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | p[i];
    return v;
}

uint32_t dsd_read_be32(const unsigned char* p)
{
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

void dsd_write_be32(unsigned char* p, uint32_t value)
{
    p[0] = static_cast<unsigned char>(value >> 24);
    p[1] = static_cast<unsigned char>(value >> 16);
    p[2] = static_cast<unsigned char>(value >> 8);
    p[3] = static_cast<unsigned char>(value);
}

void dsd_synchsafe_encode(uint32_t value, unsigned char* out)
{
    out[0] = (value >> 21) & 0x7f;
    out[1] = (value >> 14) & 0x7f;
    out[2] = (value >> 7) & 0x7f;
    out[3] = value & 0x7f;
}

uint32_t dsd_id3_tag_size(const unsigned char* header)
{
    const uint32_t size = (uint32_t{header[6] & 0x7fu} << 21) | (uint32_t{header[7] & 0x7fu} << 14) |
                          (uint32_t{header[8] & 0x7fu} << 7) | (header[9] & 0x7fu);
    return size + 10 + ((header[5] & 0x10) ? 10 : 0);
}

int64_t dsd_find_id3_offset(FILE* file, const char* extension)
{
    if (!file || !extension)
        return 0;
    unsigned char header[kDsfHeaderSize];
    if (isExt(extension, "dsf")) {
        if (!readAt(file, 0, header, kDsfHeaderSize))
            return 0;
        return clampOffset(readLe64(header + 20));
    }
    if (isExt(extension, "dff")) {
        if (!readAt(file, 0, header, kDffHeaderSize))
            return 0;
        const uint64_t size = dsd_read_be64(header + 4);
        return clampOffset(size > std::numeric_limits<uint64_t>::max() - kDffHeaderSize ? size : size + kDffHeaderSize);
    }
    return 0;
}

namespace {

bool id3HeaderAt(FILE* file, int64_t offset, int64_t length, unsigned char* header)
{
    return offset > 0 && length >= 10 && offset <= length - 10 && readAt(file, offset, header, 10)
        && std::memcmp(header, "ID3", 3) == 0;
}

// The data of the first "ID3 " chunk of the container, among its own chunks or PROP's (where
// the SACD extraction and other writers keep a track's tag); 0 when there is none.
int64_t dffInnerId3Offset(FILE* file)
{
    const std::optional<dsdiff::Layout> layout = dsdiff::readLayout(file);
    const dsdiff::Chunk* chunk = layout ? layout->tagChunk() : nullptr;
    return chunk ? chunk->at + dsdiff::kChunkHeader : 0;
}

} // namespace

namespace {

// Where the tag's header is in an open file (see dsd_id3_tag_position); `declared` gets the
// offset the file's layout names.
int64_t tagPosition(FILE* file, const char* extension, int64_t& declared)
{
    declared = dsd_find_id3_offset(file, extension);
    const int64_t length = fileLength(file);
    unsigned char header[10];
    if (declared == 0 || length < 0)
        return 0;
    // A tag after the container wins (a save puts a file's first tag there), else one inside it.
    if (id3HeaderAt(file, declared, length, header))
        return declared;
    const int64_t inner = isExt(extension, "dff") ? dffInnerId3Offset(file) : 0;
    return id3HeaderAt(file, inner, length, header) ? inner : 0;
}

} // namespace

int64_t dsd_id3_tag_position(const char* path, const char* extension)
{
    File file(path ? platform::openForReading(path) : nullptr);
    return dsd_id3_tag_position(file.get(), extension);
}

int64_t dsd_id3_tag_position(FILE* file, const char* extension)
{
    int64_t declared = 0;
    return file ? tagPosition(file, extension, declared) : 0;
}

int dsd_id3_read(const char* path, DsdId3Tags* tags, const char* extension)
{
    if (!path || !tags)
        return -1;
    File file(platform::openForReading(path));
    if (!file)
        return -1;
    int64_t declared = 0;
    const int64_t offset = tagPosition(file.get(), extension, declared);
    if (declared == 0)
        return -1;
    tags->offset = declared;
    if (offset == 0)
        return -1;
    ReadState state;
    std::string problem;
    walkId3v2Frames(file.get(), offset, kMaxFrame, problem, [&](const Id3Frame& frame) { readFrame(tags, state, frame); });
    if (!problem.empty())
        platform::log("The ID3 tag of '" + std::string(path) + "' is read up to where " + problem + ".");
    return 0;
}

size_t dsd_id3_text_frame_length(const char* frameId, const char* text)
{
    return 10 + textFrameContent(frameId, text).size();
}

size_t dsd_id3_text_frame(unsigned char* destination, const char* frameId, const char* text)
{
    const std::string content = textFrameContent(frameId, text);
    std::memcpy(destination, frameId, 4);
    dsd_write_be32(destination + 4, static_cast<uint32_t>(content.size()));
    destination[8] = destination[9] = 0;
    std::memcpy(destination + 10, content.data(), content.size());
    return content.size() + 10;
}

size_t dsd_id3_picture_frame(unsigned char* destination, int32_t pictureType, uint32_t pictureLength,
                             const unsigned char* picture)
{
    std::memcpy(destination, "APIC", 4);
    dsd_write_be32(destination + 4, pictureLength + static_cast<uint32_t>(kPictureHeader));
    destination[8] = destination[9] = 0;
    unsigned char* content = destination + 10;
    std::memset(content, 0, kPictureHeader);
    const char* mime = pictureType == 1 ? "image/jpeg" : "image/png";
    std::memcpy(content + 1, mime, std::strlen(mime)); // the MIME field is zero-filled to 11 bytes
    std::memcpy(content + kPictureHeader, picture, pictureLength);
    return size_t{pictureLength} + 24;
}

namespace {

// The record's tag; empty when it cannot be encoded.
std::string recordTag(const DsdId3Tags& tags)
{
    size_t total = 10;
    for (const auto& frame : kTextFrames)
        if (const char* text = tags.*frame.field)
            total += dsd_id3_text_frame_length(frame.id, text);
    if (tags.picture)
        total += size_t{tags.picture_length} + 24;
    if (total - 10 > kSynchsafeMax)
        return {};

    std::string tag(total, '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(tag.data());
    std::memcpy(bytes, "ID3\x03\x00\x00", 6);
    size_t at = 10;
    for (const auto& frame : kTextFrames)
        if (const char* text = tags.*frame.field)
            at += dsd_id3_text_frame(bytes + at, frame.id, text);
    if (tags.picture)
        at += dsd_id3_picture_frame(bytes + at, tags.picture_type, tags.picture_length, tags.picture);
    dsd_synchsafe_encode(static_cast<uint32_t>(total - 10), bytes + 6);
    return tag;
}

} // namespace

int64_t dsd_id3_write(FILE* destination, const DsdId3Tags* tags)
{
    if (!destination || !tags)
        return 0;
    const std::string tag = recordTag(*tags);
    if (tag.empty())
        return 0;
    return std::fwrite(tag.data(), 1, tag.size(), destination) == tag.size() ? static_cast<int64_t>(tag.size()) : 0;
}

namespace {

// The end of a DSF file's "data" chunk, found by walking its chunks from the DSD chunk on and
// clamped to the file (`cut`, when given, tells whether it was): the audio ends there whatever the
// metadata pointer says. 0 when the file has no DSD chunk or no complete chunk list up to the
// data chunk.
int64_t dsfDataEnd(FILE* file, int64_t length, bool* cut = nullptr)
{
    constexpr int64_t kChunkHeader = 12;
    unsigned char chunk[kChunkHeader];
    if (!readAt(file, 0, chunk, kChunkHeader) || std::memcmp(chunk, "DSD ", 4) != 0)
        return 0;
    int64_t at = clampOffset(readLe64(chunk + 4));
    while (at >= kChunkHeader && at <= length - kChunkHeader) {
        if (!readAt(file, at, chunk, kChunkHeader))
            return 0;
        const uint64_t size = readLe64(chunk + 4);
        if (size < static_cast<uint64_t>(kChunkHeader))
            return 0;
        const bool data = std::memcmp(chunk, "data", 4) == 0;
        if (size > static_cast<uint64_t>(length - at)) {
            if (cut)
                *cut = data;
            return data ? length : 0;
        }
        if (data)
            return at + static_cast<int64_t>(size);
        at += static_cast<int64_t>(size);
    }
    return 0;
}

// Where the audio part of the source ends: a DSF file's data chunk end, a DSDIFF file's container
// end (clamped to the file); 0 when there is none.
int64_t audioPartEnd(FILE* source, const char* extension)
{
    const int64_t length = fileLength(source);
    if (length < 0)
        return 0;
    if (isExt(extension, "dsf"))
        return dsfDataEnd(source, length);
    const int64_t declared = dsd_find_id3_offset(source, extension);
    return declared >= kDffHeaderSize ? std::min(declared, length) : 0;
}

// Why the source cannot be saved: its sound runs past the end of the file (a copy cut short: a
// DSF file's data chunk, a DSDIFF file's "DSD " or "DST " chunk); nullopt when it does not. A
// container that only claims more than the file holds is no cut.
std::optional<std::string> cutShortSource(FILE* source, const char* extension)
{
    bool cut = false;
    std::string what = "its data chunk";
    if (isExt(extension, "dsf")) {
        dsfDataEnd(source, fileLength(source), &cut);
    } else if (const std::optional<dsdiff::Layout> layout = dsdiff::readLayout(source)) {
        for (const dsdiff::Chunk& chunk : layout->chunks)
            if (chunk.cut && (chunk.id == "DSD " || chunk.id == "DST ")) {
                cut = true;
                what = "its \"" + chunk.id + "\" chunk";
            }
    }
    if (!cut)
        return std::nullopt;
    return what + " is cut short: the file ends before it does";
}

// A 64-bit size field of the new file that differs from the source's.
struct SizeField {
    int64_t at;
    unsigned char bytes[8];
};

SizeField sizeField(int64_t at, uint64_t value, bool littleEndian)
{
    SizeField field{at, {}};
    if (littleEndian)
        writeLe64(field.bytes, value);
    else
        writeBe64(field.bytes, value);
    return field;
}

// Copies the source's bytes from `from` up to `to` to the destination's position in blocks,
// with the size fields among them set; false when a read or a write fails.
bool copyBytes(FILE* source, FILE* destination, int64_t from, int64_t to, const std::vector<SizeField>& fields)
{
    if (fseeko(source, from, SEEK_SET) != 0)
        return false;
    std::vector<unsigned char> block(static_cast<size_t>(std::clamp<int64_t>(to - from, 0, kCopyBlock)));
    for (int64_t at = from; at < to;) {
        const size_t want = static_cast<size_t>(std::min<int64_t>(to - at, kCopyBlock));
        if (std::fread(block.data(), 1, want, source) != want)
            return false;
        const int64_t blockEnd = at + static_cast<int64_t>(want);
        for (const SizeField& field : fields)
            for (int64_t i = std::max(field.at, at); i < std::min(field.at + 8, blockEnd); ++i)
                block[static_cast<size_t>(i - at)] = field.bytes[i - field.at];
        if (std::fwrite(block.data(), 1, want, destination) != want)
            return false;
        at = blockEnd;
    }
    return true;
}

// Where a save puts the tag: behind the audio part, or, in a DSDIFF file whose tag is the data of
// one of its chunks, into that chunk.
struct Placement {
    int64_t tagAt = 0;
    int64_t length = 0;                   // of the new file
    std::optional<dsdiff::Layout> source; // in a chunk: the source's chunks, the tag's the first "ID3 "
    int64_t growth = 0;                   // in a chunk: how much longer that chunk, stored, has become
};

// The saved file holds the source's chunks in order, each of its size but for the tag's chunk
// (the tag's size) and the container and what holds the chunk (grown with it).
bool savedChunksAreSound(FILE* file, const Placement& placed, int64_t tagLength)
{
    const dsdiff::Layout& source = *placed.source;
    const dsdiff::Chunk& tagChunk = *source.tagChunk();
    dsdiff::Layout expected = source;
    expected.containerEnd += placed.growth;
    expected.declared = static_cast<uint64_t>(expected.containerEnd - kDffHeaderSize);
    for (dsdiff::Chunk& chunk : expected.chunks) {
        if (chunk.at == tagChunk.at)
            chunk.size = static_cast<uint64_t>(tagLength);
        else if (chunk.at == tagChunk.holder)
            chunk.size = static_cast<uint64_t>(static_cast<int64_t>(chunk.size) + placed.growth);
        else if (chunk.at > tagChunk.at)
            chunk.at += placed.growth;
    }
    const std::optional<dsdiff::Layout> saved = dsdiff::readLayout(file);
    return saved && saved->declared == expected.declared && saved->containerEnd == expected.containerEnd
        && saved->chunks == expected.chunks;
}

// The saved file reads as what was written and the tag the reader takes is the one written.
// Behind the audio: the audio part ends where the tag begins, the header names the tag (DSF) or
// the container ends before it (DSDIFF), and the file ends with the tag. In a chunk: the chunks
// are those of the source with the sizes the tag gives them.
bool savedFileIsSound(const char* path, const char* extension, const Placement& placed, int64_t tagLength)
{
    File file(platform::openForReading(path));
    if (!file || fileLength(file.get()) != placed.length)
        return false;
    const bool layoutSound = placed.source ? savedChunksAreSound(file.get(), placed, tagLength)
                                           : audioPartEnd(file.get(), extension) == placed.tagAt
                                                 && dsd_find_id3_offset(file.get(), extension) == placed.tagAt;
    unsigned char header[10];
    int64_t declared = 0;
    return layoutSound && tagPosition(file.get(), extension, declared) == placed.tagAt
        && id3HeaderAt(file.get(), placed.tagAt, placed.length, header)
        && dsd_id3_tag_size(header) == static_cast<uint64_t>(tagLength);
}

} // namespace

int64_t dsd_copy_audio_part(FILE* source, FILE* destination, DsdId3Tags* tags, const char* extension)
{
    if (!source || !destination || !tags)
        return -1;
    const bool dsf = isExt(extension, "dsf");
    const int64_t end = audioPartEnd(source, extension);
    if (end < (dsf ? kDsfHeaderSize : kDffHeaderSize)) {
        platform::log(dsf ? "The DSF file has no complete data chunk; its tag is not saved."
                          : "The DSDIFF file has no readable FRM8 container; its tag is not saved.");
        return -1;
    }
    // The header names where the tag goes.
    std::vector<SizeField> fields;
    if (dsf)
        fields.push_back(sizeField(20, static_cast<uint64_t>(end), true));
    else if (dsd_find_id3_offset(source, extension) != end)
        fields.push_back(sizeField(4, static_cast<uint64_t>(end - kDffHeaderSize), false));
    if (!copyBytes(source, destination, 0, end, fields))
        return -1;
    tags->offset = end;
    return end;
}

namespace {

std::string errnoText()
{
    return std::strerror(errno);
}

bool writeAll(FILE* destination, const std::string& bytes)
{
    return std::fwrite(bytes.data(), 1, bytes.size(), destination) == bytes.size();
}

// The source's layout when it is a DSDIFF file whose tag is the data of one of its chunks, with
// no tag after the container.
std::optional<dsdiff::Layout> layoutWithInnerTag(FILE* source, const char* extension)
{
    int64_t declared = 0;
    const int64_t at = isExt(extension, "dff") ? tagPosition(source, extension, declared) : 0;
    return at != 0 && at != declared ? dsdiff::readLayout(source) : std::nullopt;
}

// Writes the source with the tag as the data of its tag chunk: the bytes before the chunk, the
// chunk anew (a pad byte after an odd tag), then every byte after it; the sizes of the container
// and of PROP, when it holds the chunk, grow with it. False, with `why` for a chunk that runs past
// what holds it, when the chunk cannot take the tag or a read or write fails.
bool copyWithTagChunk(FILE* source, FILE* destination, dsdiff::Layout layout, const std::string& tag, Placement& placed,
                      std::string& why)
{
    const dsdiff::Chunk chunk = *layout.tagChunk();
    if (chunk.cut) {
        why = "its ID3 chunk runs past the end of what holds it";
        return false;
    }
    const int64_t length = fileLength(source);
    const auto size = static_cast<int64_t>(chunk.size);
    // An odd last chunk may lack its pad byte.
    const int64_t end = std::min(chunk.at + dsdiff::kChunkHeader + size + (size & 1), layout.holderEnd(chunk));
    std::string head = "ID3 " + std::string(8, '\0');
    writeBe64(reinterpret_cast<unsigned char*>(head.data() + 4), tag.size());
    const std::string pad(tag.size() & 1, '\0');
    const int64_t growth = static_cast<int64_t>(head.size() + tag.size() + pad.size()) - (end - chunk.at);
    std::vector<SizeField> fields = {
        sizeField(4, static_cast<uint64_t>(layout.containerEnd - kDffHeaderSize + growth), false)};
    if (const dsdiff::Chunk* holder = layout.holderOf(chunk))
        fields.push_back(sizeField(holder->at + 4, static_cast<uint64_t>(static_cast<int64_t>(holder->size) + growth), false));
    if (length < 0 || !copyBytes(source, destination, 0, chunk.at, fields) || !writeAll(destination, head)
        || !writeAll(destination, tag) || !writeAll(destination, pad) || !copyBytes(source, destination, end, length, {}))
        return false;
    placed = {chunk.at + dsdiff::kChunkHeader, length + growth, std::move(layout), growth};
    return true;
}

// Writes the source's audio part and the tag behind it.
bool copyWithTagBehind(FILE* source, FILE* destination, const std::string& tag, const char* extension, Placement& placed)
{
    DsdId3Tags at{};
    const int64_t copied = dsd_copy_audio_part(source, destination, &at, extension);
    if (copied <= 0 || copied != at.offset || !writeAll(destination, tag))
        return false;
    placed = {copied, copied + static_cast<int64_t>(tag.size()), std::nullopt, 0};
    return true;
}

// dsd_save_file_with_tag; `tagOffset` gets where the tag was put.
int64_t saveWithTag(const char* sourcePath, const char* destinationPath, const std::string& tag, const char* extension,
                    int64_t& tagOffset, std::string& reason)
{
    std::string why;
    const auto fail = [&](std::string text) {
        reason = std::move(text);
        return int64_t{0};
    };
    if (!sourcePath || !destinationPath || sameFile(sourcePath, destinationPath))
        return fail("the new file would be the file itself");
    if (tag.size() < 10)
        return fail("the tag cannot be encoded");
    File source(platform::openForReading(sourcePath));
    if (!source)
        return fail("it cannot be opened: " + errnoText());
    if (std::optional<std::string> cut = cutShortSource(source.get(), extension))
        return fail(*std::move(cut));
    // New, or the empty file reserved for it: whatever else has the name, a planted link
    // included, is left alone.
    const int fd = platform::openEmptyFileForWriting(destinationPath);
    if (fd < 0)
        return fail(std::string("the new file ") + destinationPath + " cannot be made: " + errnoText());
    FILE* destination = ::fdopen(fd, "wb");
    if (!destination) {
        why = errnoText();
        ::close(fd);
        std::remove(destinationPath);
        return fail("the new file cannot be written: " + why);
    }

    Placement placed;
    std::optional<dsdiff::Layout> inner = layoutWithInnerTag(source.get(), extension);
    bool ok = inner ? copyWithTagChunk(source.get(), destination, std::move(*inner), tag, placed, why)
                    : copyWithTagBehind(source.get(), destination, tag, extension, placed);
    if (!ok && why.empty())
        why = std::ferror(source.get()) ? "its audio cannot be read: " + errnoText()
              : std::ferror(destination) ? "the new file cannot be written: " + errnoText()
                                         : "its audio part is cut short or has no layout a tag can follow";
    if (ok && isExt(extension, "dsf")) {
        unsigned char total[8];
        writeLe64(total, static_cast<uint64_t>(placed.length));
        ok = writeAt(destination, 12, total, 8);
        if (!ok)
            why = "the new file cannot be written: " + errnoText();
    }
    if (ok && (std::fflush(destination) != 0 || fsync(fileno(destination)) != 0)) {
        why = "the new file cannot be written: " + errnoText();
        ok = false;
    }
    if (std::fclose(destination) != 0 && ok) {
        why = "the new file cannot be written: " + errnoText();
        ok = false;
    }
    if (ok && !savedFileIsSound(destinationPath, extension, placed, static_cast<int64_t>(tag.size()))) {
        why = "the new file does not read back as written";
        ok = false;
    }
    if (!ok) {
        std::remove(destinationPath);
        return fail(why);
    }
    tagOffset = placed.tagAt;
    return static_cast<int64_t>(tag.size());
}

} // namespace

int64_t dsd_save_file_with_tag(const char* sourcePath, const char* destinationPath, const std::string& tag,
                               const char* extension, std::string* reason)
{
    int64_t offset = 0;
    std::string why;
    const int64_t written = saveWithTag(sourcePath, destinationPath, tag, extension, offset, why);
    if (reason)
        *reason = why;
    return written;
}

int64_t dsd_id3_save_file(const char* sourcePath, const char* destinationPath, DsdId3Tags* tags,
                          const char* extension)
{
    if (!tags)
        return 0;
    std::string reason;
    const int64_t written = saveWithTag(sourcePath, destinationPath, recordTag(*tags), extension, tags->offset, reason);
    if (written == 0)
        platform::log("The tagged file " + std::string(destinationPath ? destinationPath : "") + " is not written: " + reason);
    return written;
}
