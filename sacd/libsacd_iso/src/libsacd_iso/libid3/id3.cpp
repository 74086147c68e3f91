/*
 * Reads an ID3v2 tag from a memory block, a file descriptor or a stdio stream into a list of
 * frames. Callers can then read and edit text, number and comment frames and serialise the tag
 * back into a buffer. open_tag drives read_tag, which parses the header and calls read_frame until
 * padding or the end of the tag. Every byte passes through source_read and source_seek, which keep
 * pos within tag_size. Each frame owns its raw body plus two zero bytes, and edits through
 * set_data or list changes mark the tag altered for the writer.
 */
#include "libid3/id3.h"

#include "libid3/id3_tables.h"
#include "libsacd/byte_order.h"
#include "libsacd/charset.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <list>
#include <memory>
#include <vector>

namespace {

// The largest piece read at once into a frame body or into the tag's own buffer. Requests without
// a destination that are larger than this fail.
constexpr std::size_t READ_BUFFER_SIZE = 8192;
// A frame that declares more bytes than this stops the parse before any body is allocated.
constexpr std::size_t MAX_FRAME_SIZE = 1000000;
constexpr std::size_t HEADER_SIZE = 10;
constexpr const char* SOURCE_NAME = "libid3/id3";

// Format byte bits.
constexpr std::uint8_t FORMAT_COMPRESSED = 0x80;
constexpr std::uint8_t FORMAT_ENCRYPTED = 0x40;
constexpr std::uint8_t FORMAT_GROUPED = 0x20;

} // namespace

struct id3_frame {
    id3_tag* tag = nullptr;
    std::uint32_t id = 0;
    const id3_frame_desc* desc = nullptr;
    std::uint16_t flags = 0;
    bool altered = false;
    std::vector<std::uint8_t> raw;   // raw_size + 2 bytes, the last two zero
    std::size_t raw_size = 0;
    std::size_t data_offset = 0;     // data = raw + data_offset, unless compressed
    bool readable = true;            // false for a compressed body

    // Compressed bodies are kept but report no data and size 0, so every getter and id3_write_tag
    // treat them as empty.
    const std::uint8_t* data() const { return readable ? raw.data() + data_offset : nullptr; }
    std::size_t size() const { return readable ? raw_size - data_offset : 0; }
    char letter() const { return static_cast<char>(id >> 24); }

    // Replaces the body with count bytes plus the two zero bytes, so 5 bytes give raw.size() 7 and
    // raw_size 5. data_offset is reset because the new body has no encryption or group bytes.
    void set_data(const std::uint8_t* bytes, std::size_t count)
    {
        raw.assign(count + 2, 0);
        if (count > 0)
            std::memcpy(raw.data(), bytes, count);
        raw_size = count;
        data_offset = 0;
        readable = true;
        flags &= 0xFF00;   // the new body is neither compressed, encrypted nor grouped
        altered = true;
        tag_altered();
    }
    void tag_altered();
};

struct id3_tag {
    int kind = ID3_TYPE_NONE;
    int flags = 0;
    bool altered = false;
    std::uint8_t version = 3, revision = 0, header_flags = 0;
    std::size_t tag_size = 0;
    // Offset within the tag, reset to 0 after the header. Every read and seek checks it against
    // tag_size.
    std::size_t pos = 0;
    std::string error;

    const std::uint8_t* mem = nullptr;
    std::size_t mem_size = 0;
    std::size_t mem_at = 0;   // read address, counted from the start of the memory
    int fd = -1;
    std::FILE* stream = nullptr;
    std::vector<std::uint8_t> buffer;

    std::list<std::unique_ptr<id3_frame>> frames;
};

void id3_frame::tag_altered()
{
    if (tag)
        tag->altered = true;
}

namespace {

// Keeps the message for id3_tag_last_error and also prints it to standard output.
void fail(id3_tag* tag, int line, const char* text)
{
    tag->error = text;
    std::printf("Error %s, line %d: %s\n", SOURCE_NAME, line, text);
}

// Seeks by offset within the tag. False on failure.
bool source_seek(id3_tag* tag, long offset)
{
    // Every source checks the target against the tag size; memory also checks the block itself.
    // With pos 100 and tag_size 120, an offset of 20 lands exactly at the end and an offset of 30
    // fails.
    const long target = static_cast<long>(tag->pos) + offset;
    const bool in_bounds = target >= 0 && static_cast<std::size_t>(target) <= tag->tag_size;
    switch (tag->kind) {
    case ID3_TYPE_MEM:
        if (!in_bounds || (offset < 0 && static_cast<std::size_t>(-offset) > tag->mem_at) ||
            (offset > 0 && tag->mem_at + static_cast<std::size_t>(offset) > tag->mem_size)) {
            fail(tag, __LINE__, "seeking beyond tag boundary");
            return false;
        }
        tag->mem_at = static_cast<std::size_t>(static_cast<long>(tag->mem_at) + offset);
        break;
    case ID3_TYPE_FD:
        if (!in_bounds)
            return false;
        if (::lseek(tag->fd, offset, SEEK_CUR) == -1) {
            fail(tag, __LINE__, "seeking beyond tag boundary");
            return false;
        }
        break;
    case ID3_TYPE_FP:
        if (!in_bounds)
            return false;
        // Backward and zero moves use fseek. Forward moves read and discard the bytes in pieces of
        // at most 64.
        if (offset <= 0) {
            if (std::fseek(tag->stream, offset, SEEK_CUR) == -1) {
                fail(tag, __LINE__, "seeking beyond tag boundary");
                return false;
            }
        } else {
            char discard[64];
            for (long left = offset; left > 0;) {
                const std::size_t piece = static_cast<std::size_t>(std::min<long>(left, sizeof discard));
                if (std::fread(discard, 1, piece, tag->stream) != piece) {
                    fail(tag, __LINE__, "fread() failed");
                    return false;
                }
                left -= static_cast<long>(piece);
            }
        }
        break;
    default:
        return false;
    }
    // pos advances only after the source has moved, so a seek that fails leaves pos unchanged.
    tag->pos = static_cast<std::size_t>(target);
    return true;
}

// Reads n bytes into dest, or (dest none) into the tag's buffer or, for memory, in place.
// Returns the bytes, none on failure.
const std::uint8_t* source_read(id3_tag* tag, std::size_t n, std::uint8_t* dest)
{
    switch (tag->kind) {
    case ID3_TYPE_MEM: {
        // Neither the tag size nor the memory block may be overrun; such a request returns nullptr
        // and moves nothing.
        if (tag->pos + n > tag->tag_size || tag->mem_at + n > tag->mem_size)
            return nullptr;
        const std::uint8_t* at = tag->mem + tag->mem_at;
        tag->pos += n;
        tag->mem_at += n;
        // Without a destination, memory reads return a pointer straight into the caller's block
        // and copy nothing.
        if (!dest)
            return at;
        if (n > READ_BUFFER_SIZE)
            return nullptr;
        std::memcpy(dest, at, n);
        return dest;
    }
    case ID3_TYPE_FD: {
        if (tag->pos + n > tag->tag_size)
            return nullptr;
        if (!dest) {
            if (n > READ_BUFFER_SIZE)
                return nullptr;
            dest = tag->buffer.data();
        }
        // read may return fewer bytes than asked, so it loops until all n have arrived. A return
        // of 0 (end of file) or an error fails the read.
        for (std::size_t got = 0; got < n;) {
            const ssize_t r = ::read(tag->fd, dest + got, n - got);
            if (r <= 0) {
                fail(tag, __LINE__, "read(2) failed");
                return nullptr;
            }
            got += static_cast<std::size_t>(r);
        }
        tag->pos += n;
        return dest;
    }
    case ID3_TYPE_FP: {
        // Like the other sources, never a part of what was asked for.
        if (tag->pos + n > tag->tag_size)
            return nullptr;
        if (!dest) {
            if (n > READ_BUFFER_SIZE)
                return nullptr;
            dest = tag->buffer.data();
        }
        if (std::fread(dest, 1, n, tag->stream) != n) {
            fail(tag, __LINE__, "fread() failed");
            return nullptr;
        }
        tag->pos += n;
        return dest;
    }
    default:
        return nullptr;
    }
}

} // namespace

namespace {

// Frame ids start with a digit or an uppercase letter. Anything else, such as a zero byte, is
// taken as the start of padding.
bool starts_frame(std::uint8_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
}

// Reads the frame body of size bytes into a new frame appended to the tag.
bool read_body(id3_tag* tag, std::uint32_t id, std::size_t size, std::uint16_t flags)
{
    // The body is read in full even when compressed, with up to READ_BUFFER_SIZE bytes per
    // source_read.
    auto frame = std::make_unique<id3_frame>();
    frame->tag = tag;
    frame->id = id;
    frame->desc = id3_find_frame_desc(id);
    frame->flags = flags;
    frame->raw.assign(size + 2, 0);
    frame->raw_size = size;
    if (size > 0) {
        // Large bodies are read in buffer-sized pieces.
        for (std::size_t got = 0; got < size;) {
            const std::size_t piece = std::min(size - got, READ_BUFFER_SIZE);
            if (!source_read(tag, piece, frame->raw.data() + got))
                return false;
            got += piece;
        }
    }
    const std::uint8_t format = static_cast<std::uint8_t>(flags & 0xFF);
    if (format & FORMAT_COMPRESSED) {
        frame->readable = false;
    } else {
        // One byte is skipped for each of the encryption and group flags, so both set give 2. The
        // offset is capped at the body size so size() cannot wrap.
        frame->data_offset = (format & FORMAT_ENCRYPTED ? 1 : 0) + (format & FORMAT_GROUPED ? 1 : 0);
        frame->data_offset = std::min(frame->data_offset, size);
    }
    tag->frames.push_back(std::move(frame));
    return true;
}

// One frame; sets done when padding begins. False on failure.
bool read_frame(id3_tag* tag, bool& done)
{
    // Version 2.2 headers are 6 bytes with a 24-bit big-endian size at offset 3. Frames without a
    // mapped name are skipped by seeking over their body. Mapped frames are stored under the
    // 4-byte name with flags 0.
    if (tag->version == 2) {
        std::uint8_t h[6];
        if (!source_read(tag, 6, h))
            return false;
        const std::size_t size = sacd::read_be24(h + 3);
        if (!starts_frame(h[0])) {
            done = true;   // padding: nothing after it is read
            return true;
        }
        const id3_v22_row* mapped = id3_find_v22(reinterpret_cast<const char*>(h));
        if (!mapped || !mapped->v23)
            return source_seek(tag, static_cast<long>(size));
        if (size > MAX_FRAME_SIZE)
            return false;
        return read_body(tag, sacd::read_be32(reinterpret_cast<const std::uint8_t*>(mapped->v23)), size, 0);
    }
    std::uint8_t h[10];
    if (!source_read(tag, 10, h))
        return false;
    if (!starts_frame(h[0])) {
        done = true;   // padding: nothing after it is read
        return true;
    }
    // Size is read as a plain big-endian 32-bit value. Frames with no descriptor are skipped by
    // seeking past their body and are not kept in the tag.
    const std::uint32_t id = sacd::read_be32(h);
    const std::size_t size = sacd::read_be32(h + 4);
    if (size > MAX_FRAME_SIZE)
        return false;
    if (!id3_find_frame_desc(id))
        return source_seek(tag, static_cast<long>(size));
    return read_body(tag, id, size, sacd::read_be16(h + 8));
}

bool read_tag(id3_tag* tag)
{
    // tag_size starts at 10 so the header reads pass the bounds check. It is then replaced by the
    // body size.
    tag->tag_size = HEADER_SIZE;
    tag->pos = 0;
    // With ID3_OPENF_NOCHK the three marker bytes are neither read nor checked, so the source must
    // already be positioned just after them.
    if (!(tag->flags & ID3_OPENF_NOCHK)) {
        std::uint8_t marker[3];
        if (!source_read(tag, 3, marker))
            return false;
        if (std::memcmp(marker, "ID3", 3) != 0) {
            // Moves the source back by the three bytes just read.
            source_seek(tag, -3);
            return false;
        }
    }
    std::uint8_t h[7];
    if (!source_read(tag, 7, h))
        return false;
    // Only major versions 2, 3 and 4 are accepted.
    if (h[0] < 2 || h[0] > 4)
        return false;
    tag->version = h[0];
    tag->revision = h[1];
    tag->header_flags = h[2];
    // Four 7-bit bytes form a 28-bit size, so the bytes 00 00 02 01 give 2 * 128 + 1 = 257.
    tag->tag_size = static_cast<std::size_t>(h[3] & 127) << 21 | static_cast<std::size_t>(h[4] & 127) << 14 |
                    static_cast<std::size_t>(h[5] & 127) << 7 | (h[6] & 127);
    tag->pos = 0;
    // Flag 0x40 marks an extended header. Ten bytes of it are read and ignored, and they count
    // against tag_size.
    if (tag->header_flags & 0x40) {
        std::uint8_t ext[10];
        if (!source_read(tag, 10, ext))
            return false;
    }
    bool done = false;
    // Stops at padding or at the declared size. The first frame that fails makes the whole read
    // fail.
    while (!done && tag->pos < tag->tag_size)
        if (!read_frame(tag, done))
            return false;
    return true;
}

// Takes ownership of the tag. A successful read returns it marked unaltered. If the source is
// missing or the read fails, ID3_OPENF_CREATE gives an empty version 3 tag marked altered, and any
// frames already read are discarded. Without that flag the tag is freed and nullptr is returned.
id3_tag* open_tag(std::unique_ptr<id3_tag> tag)
{
    // Memory reads without a destination point into the block itself, so only file sources need
    // the 8192-byte buffer.
    if (tag->kind != ID3_TYPE_MEM)
        tag->buffer.resize(READ_BUFFER_SIZE);
    const bool have_source = tag->kind == ID3_TYPE_MEM ? tag->mem != nullptr
                             : tag->kind == ID3_TYPE_FP ? tag->stream != nullptr
                                                        : tag->fd >= 0;
    if (have_source && read_tag(tag.get())) {
        tag->altered = false;
        return tag.release();
    }
    if (!(tag->flags & ID3_OPENF_CREATE))
        return nullptr;
    id3_tag_reset(tag.get());
    return tag.release();
}

std::unique_ptr<id3_tag> new_tag(int kind, int flags)
{
    auto tag = std::make_unique<id3_tag>();
    tag->kind = kind;
    tag->flags = flags;
    return tag;
}

bool is_text(const id3_frame* frame)
{
    return frame->letter() == 'T';
}

} // namespace

id3_tag* id3_tag_from_memory(const void* data, std::size_t size, int flags)
{
    auto tag = new_tag(ID3_TYPE_MEM, flags);
    tag->mem = static_cast<const std::uint8_t*>(data);
    // A null pointer counts as a block of zero bytes.
    tag->mem_size = data ? size : 0;
    return open_tag(std::move(tag));
}

id3_tag* id3_tag_from_fd(int fd, int flags)
{
    auto tag = new_tag(ID3_TYPE_FD, flags);
    tag->fd = fd;
    return open_tag(std::move(tag));
}

id3_tag* id3_tag_from_stream(std::FILE* stream, int flags)
{
    auto tag = new_tag(ID3_TYPE_FP, flags);
    tag->stream = stream;
    return open_tag(std::move(tag));
}

// Only the tag is freed here; the descriptor or stream it read from is left open.
int id3_tag_close(id3_tag* tag)
{
    if (!tag)
        return -1;
    const bool known = tag->kind != ID3_TYPE_NONE;
    if (!known)
        fail(tag, __LINE__, "unknown ID3 type");
    delete tag;
    return known ? 0 : -1;
}

// The source and the last error text are kept. The tag is marked altered because it no longer
// matches its source.
void id3_tag_reset(id3_tag* tag)
{
    tag->frames.clear();
    tag->version = 3;
    tag->revision = 0;
    tag->header_flags = 0;
    tag->tag_size = 0;
    tag->pos = 0;
    tag->altered = true;
}

int id3_tag_source_kind(const id3_tag* tag)
{
    return tag->kind;
}

bool id3_tag_altered(const id3_tag* tag)
{
    return tag->altered;
}

int id3_tag_version(const id3_tag* tag)
{
    return tag->version;
}

int id3_tag_revision(const id3_tag* tag)
{
    return tag->revision;
}

const std::string& id3_tag_last_error(const id3_tag* tag)
{
    return tag->error;
}

std::size_t id3_tag_frame_count(const id3_tag* tag)
{
    return tag->frames.size();
}

// n counts matches from 1, so n = 2 returns the second frame with that id. An n of 0 or less never
// matches.
id3_frame* id3_find_frame(id3_tag* tag, std::uint32_t id, int n)
{
    for (const auto& frame : tag->frames)
        if (frame->id == id && --n == 0)
            return frame.get();
    return nullptr;
}

// The new frame has an empty body (only the two zero bytes) and no flags. It is appended last, so
// a write places it after every frame that was read.
id3_frame* id3_add_frame(id3_tag* tag, std::uint32_t id)
{
    auto frame = std::make_unique<id3_frame>();
    frame->tag = tag;
    frame->id = id;
    frame->desc = id3_find_frame_desc(id);
    frame->raw.assign(2, 0);
    frame->altered = true;
    tag->altered = true;
    tag->frames.push_back(std::move(frame));
    return tag->frames.back().get();
}

int id3_delete_frame(id3_frame* frame)
{
    id3_tag* tag = frame->tag;
    if (tag) {
        auto it = std::find_if(tag->frames.begin(), tag->frames.end(),
                               [frame](const auto& f) { return f.get() == frame; });
        if (it != tag->frames.end()) {
            tag->frames.erase(it);   // frees the frame
            tag->altered = true;
            return 0;
        }
    }
    delete frame;
    return -1;
}

// Returns 0 whether or not anything was removed, and marks the tag altered only when the frame
// count changed.
int id3_remove_audio_dependent_frames(id3_tag* tag)
{
    const auto before = tag->frames.size();
    tag->frames.remove_if([](const auto& f) { return id3_is_audio_dependent(f->id); });
    if (tag->frames.size() != before)
        tag->altered = true;
    return 0;
}

std::uint32_t id3_frame_get_id(const id3_frame* frame)
{
    return frame->id;
}

const char* id3_frame_table_description(const id3_frame* frame)
{
    return frame->desc ? frame->desc->description : nullptr;
}

std::size_t id3_frame_data_size(const id3_frame* frame)
{
    return frame->size();
}

const std::uint8_t* id3_frame_data(const id3_frame* frame)
{
    return frame->data();
}

int id3_frame_is_text_or_url(const id3_frame* frame)
{
    return frame->letter() == 'T' || frame->letter() == 'W' ? 1 : 0;
}

// The first body byte is the encoding for text frames, URL frames and the listed frames. An empty
// or unreadable body, another frame kind, or a value above UTF-8 gives -1.
int id3_frame_encoding(const id3_frame* frame)
{
    static constexpr std::uint32_t with_encoding[] = {
        id3_frame_id("APIC"), id3_frame_id("COMM"), id3_frame_id("COMR"), id3_frame_id("GEOB"),
        id3_frame_id("IPLS"), id3_frame_id("OWNE"), id3_frame_id("SYLT"), id3_frame_id("USER"),
        id3_frame_id("USLT"), id3_frame_id("WXXX")};
    const bool has = id3_frame_is_text_or_url(frame) ||
                     std::find(std::begin(with_encoding), std::end(with_encoding), frame->id) != std::end(with_encoding);
    if (!has || !frame->data() || frame->size() == 0 || frame->data()[0] > ID3_ENCODING_UTF8)
        return -1;
    return frame->data()[0];
}

// Changes nothing. It succeeds only when the frame already has the requested encoding.
int id3_frame_set_encoding(id3_frame* frame, int encoding)
{
    return id3_frame_encoding(frame) == encoding ? 0 : -1;
}

// Skips the encoding byte. For TXXX it also skips the description through its terminator, so the
// ISO-8859-1 body 00 61 00 78 yields "x". For other text frames, a body holding only the encoding
// byte yields an empty string.
std::optional<std::string> id3_frame_get_text(const id3_frame* frame)
{
    if (!is_text(frame) || !frame->data() || frame->size() == 0)
        return std::nullopt;
    const int encoding = frame->data()[0];
    const std::uint8_t* text = frame->data() + 1;
    std::size_t left = frame->size() - 1;
    if (frame->id == id3_frame_id("TXXX")) {
        const std::size_t skip = id3_text_length(encoding, text, left);
        if (skip == 0)
            return std::nullopt;
        text += std::min(skip, left);
        left -= std::min(skip, left);
    }
    return id3_decode_text(encoding, text, left);
}

// For TXXX the decode stops at the first terminator, so only the description is returned. Other
// text frames return the description from their table.
std::optional<std::string> id3_frame_get_description(const id3_frame* frame)
{
    if (!is_text(frame))
        return std::nullopt;
    if (frame->id == id3_frame_id("TXXX")) {
        if (!frame->data() || frame->size() == 0)
            return std::nullopt;
        return id3_decode_text(frame->data()[0], frame->data() + 1, frame->size() - 1);
    }
    if (!frame->desc)
        return std::nullopt;
    return std::string(frame->desc->description);
}

// A text frame with an unknown encoding gives -1. Text that is missing, empty or does not begin
// with a number gives 0, and "7/12" gives 7.
int id3_frame_get_number(const id3_frame* frame)
{
    if (!frame->data() || (is_text(frame) && frame->size() > 0 && frame->data()[0] > ID3_ENCODING_UTF8))
        return -1;
    const auto text = id3_frame_get_text(frame);
    if (!text || text->empty())
        return 0;
    int value = 0;
    return std::sscanf(text->c_str(), "%d", &value) == 1 ? value : 0;
}

// Stores the string's bytes unchanged behind an ISO-8859-1 encoding byte, with no terminator, so
// "Abc" becomes the body 00 41 62 63.
int id3_frame_set_text(id3_frame* frame, const std::string& text)
{
    if (!is_text(frame))
        return -1;
    std::vector<std::uint8_t> data(text.size() + 1);
    data[0] = ID3_ENCODING_ISO_8859_1;
    std::memcpy(data.data() + 1, text.data(), text.size());
    frame->set_data(data.data(), data.size());
    return 0;
}

// The body is the UTF-16 encoding byte followed by the converted text, byte-order mark included.
int id3_frame_set_text_utf16(id3_frame* frame, const std::string& utf8)
{
    if (!is_text(frame))
        return -1;
    const std::string text = sacd::utf8_to_utf16_with_bom(utf8);
    std::vector<std::uint8_t> data(text.size() + 1);
    data[0] = ID3_ENCODING_UTF16;
    std::memcpy(data.data() + 1, text.data(), text.size());
    frame->set_data(data.data(), data.size());
    return 0;
}

int id3_frame_set_number(id3_frame* frame, int value)
{
    if (!is_text(frame))
        return -1;
    // Negative values are stored as 0, so -5 is written as "0".
    return id3_frame_set_text(frame, std::to_string(value > 0 ? value : 0));
}

// Skips the encoding byte and three language bytes, then the description through its terminator.
// Bodies of 4 bytes or less yield nothing.
std::optional<std::string> id3_frame_get_comment(const id3_frame* frame)
{
    if (frame->id != id3_frame_id("COMM") || !frame->data() || frame->size() <= 4)
        return std::nullopt;
    const int encoding = frame->data()[0];
    const std::uint8_t* text = frame->data() + 4;
    std::size_t left = frame->size() - 4;
    const std::size_t skip = id3_text_length(encoding, text, left);
    if (skip == 0)
        return std::nullopt;
    text += std::min(skip, left);
    left -= std::min(skip, left);
    return id3_decode_text(encoding, text, left);
}

int id3_frame_set_comment(id3_frame* frame, const std::string& description, const std::string& text)
{
    // Accepts any frame whose id starts with 'C'.
    if (frame->letter() != 'C')
        return -1;
    // Encoding, language "eng" (the reader expects three language bytes), description, text.
    std::vector<std::uint8_t> data;
    data.push_back(ID3_ENCODING_ISO_8859_1);
    data.insert(data.end(), {'e', 'n', 'g'});
    data.insert(data.end(), description.begin(), description.end());
    data.push_back(0);
    data.insert(data.end(), text.begin(), text.end());
    frame->set_data(data.data(), data.size());
    return 0;
}

// Counts 10 header bytes plus 10 bytes and the visible data for each frame. Two frames of 5 and 20
// bytes give 10 + 15 + 30 = 55.
std::size_t id3_tag_write_size(const id3_tag* tag)
{
    std::size_t size = HEADER_SIZE;
    for (const auto& frame : tag->frames)
        size += 10 + frame->size();
    return size;
}

long id3_write_tag(const id3_tag* tag, std::uint8_t* buffer, std::size_t capacity)
{
    const std::size_t total = id3_tag_write_size(tag);
    const std::size_t s = total - HEADER_SIZE;
    // The size field holds only 28 bits, so a body of 2^28 bytes or more is refused, as is a
    // buffer that is too small. Nothing is written in either case.
    if (total > capacity || s >= (std::size_t{1} << 28))
        return -1;
    std::uint8_t* out = buffer;
    *out++ = 'I';
    *out++ = 'D';
    *out++ = '3';
    *out++ = tag->version;
    *out++ = tag->revision;
    *out++ = tag->header_flags;
    // Written as four 7-bit bytes, the reverse of read_tag, so s = 257 becomes 00 00 02 01.
    for (int shift : {21, 14, 7, 0})
        *out++ = static_cast<std::uint8_t>((s >> shift) & 127);
    for (const auto& frame : tag->frames) {
        const std::size_t n = frame->size();
        // The frame id and size are written as plain big-endian 32-bit values, then the flags with
        // the high byte first.
        for (int shift : {24, 16, 8, 0})
            *out++ = static_cast<std::uint8_t>(frame->id >> shift);
        for (int shift : {24, 16, 8, 0})
            *out++ = static_cast<std::uint8_t>(n >> shift);
        *out++ = static_cast<std::uint8_t>(frame->flags >> 8);
        *out++ = static_cast<std::uint8_t>(frame->flags);
        if (n > 0)
            std::memcpy(out, frame->data(), n);
        out += n;
    }
    return static_cast<long>(total);
}

// Gives a string's length including its terminator. The terminator is a single zero byte for
// single-byte encodings and an aligned zero pair for UTF-16, so 41 00 00 00 gives 4. With no
// terminator the whole size is returned, and an unknown encoding gives 0, which callers treat as
// failure.
std::size_t id3_text_length(int encoding, const std::uint8_t* text, std::size_t size)
{
    switch (encoding) {
    case ID3_ENCODING_ISO_8859_1:
    case ID3_ENCODING_UTF8: {
        const void* nul = std::memchr(text, 0, size);
        return nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - text) + 1 : size;
    }
    case ID3_ENCODING_UTF16:
    case ID3_ENCODING_UTF16BE:
        for (std::size_t i = 0; i + 1 < size; i += 2)
            if (text[i] == 0 && text[i + 1] == 0)
                return i + 2;
        return size;
    default:
        return 0;
    }
}

std::optional<std::string> id3_decode_text(int encoding, const std::uint8_t* data, std::size_t size)
{
    switch (encoding) {
    case ID3_ENCODING_ISO_8859_1: {
        const std::size_t n = std::min(size, id3_text_length(encoding, data, size));
        std::string text(reinterpret_cast<const char*>(data), n);
        if (auto nul = text.find('\0'); nul != std::string::npos)
            text.resize(nul);
        return text;
    }
    case ID3_ENCODING_UTF8: {
        std::string text(reinterpret_cast<const char*>(data), size);
        if (auto nul = text.find('\0'); nul != std::string::npos)
            text.resize(nul);
        return sacd::convert_charset(text, "UTF-8", nullptr);
    }
    case ID3_ENCODING_UTF16: {
        // UTF-16 text without a byte-order mark, or shorter than one, decodes to an empty string.
        if (size < 2)
            return std::string();
        if (data[0] == 0xFE && data[1] == 0xFF)
            return id3_utf16_to_8bit(data, size, false);
        if (data[0] == 0xFF && data[1] == 0xFE)
            return id3_utf16_to_8bit(data, size, true);
        return std::string();
    }
    case ID3_ENCODING_UTF16BE:
        return id3_utf16_to_8bit(data, size, false);
    default:
        return std::nullopt;
    }
}

// Keeps only ASCII. The byte-order mark and surrogate halves are skipped, other units above 127
// become '?', and a zero unit ends the text. Big-endian 00 41 00 E9 gives "A?", and a trailing odd
// byte is ignored.
std::string id3_utf16_to_8bit(const std::uint8_t* data, std::size_t size, bool little_endian)
{
    std::string out;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        const unsigned unit = little_endian ? data[i] | data[i + 1] << 8 : data[i] << 8 | data[i + 1];
        if (unit == 0)
            break;
        if (unit == 0xFEFF || (unit >= 0xD800 && unit <= 0xDFFF))
            continue;
        out += unit < 128 ? static_cast<char>(unit) : '?';
    }
    return out;
}
