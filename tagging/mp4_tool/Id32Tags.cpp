/*
 * Reads ID3v2.4 tags from ID32 atom payloads into frames and fields, and writes them back.
 * parse_id32_tag takes the atom's payload, skips its two-byte packed language and hands the rest
 * to parse_id3_tag. That function checks the header and flags and skips an extended header;
 * parse_frames then cuts out frames, and split_fields splits each into the fields of its type. The
 * tag is cached on the atom record, so later edits work on that copy. render_id3_tag first runs
 * prepare_id3_frames to drop group-dependent frames that lost their partner, then writes the
 * language, tag header and every live frame, patching the tag size last.
 */
#include "tagging/mp4_tool/Id32Tags.h"

#include "tagging/mp4_tool/AtomTable.h"
#include "tagging/mp4_tool/Helpers.h"
#include "tagging/mp4_tool/ByteOrder.h"
#include "tagging/mp4_tool/Id32Frames.h"
#include "tagging/mp4_tool/Id3Text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vorn::mp4_tool {

namespace {

// Size of both the tag header and a frame header.
constexpr size_t kTagHeader = 10;
// A text field keeps its first string plus at most this many further strings; any remaining text
// is folded into the last one.
constexpr size_t kMaxFurtherStrings = 255;

// Bytes up to the terminator of `width` zero bytes (aligned to `width` from `from`); `at` moves
// past the terminator, or to `end` when there is none.
std::vector<uint8_t> take_terminated(const std::vector<uint8_t>& body, size_t& at, size_t width)
{
    const size_t from = at;
    // Steps by `width`, so a UTF-16 terminator is only found on a character boundary. For example,
    // width 2 over 41 00 00 00 stops at index 2, returns 41 00 and leaves `at` at 4.
    for (size_t i = from; i + width <= body.size(); i += width) {
        if (body[i] == 0 && (width == 1 || body[i + 1] == 0)) {
            at = i + width;
            return {body.begin() + long(from), body.begin() + long(i)};
        }
    }
    // Without a terminator, the rest of the body is the value.
    at = body.size();
    return {body.begin() + long(from), body.end()};
}

std::vector<uint8_t> take(const std::vector<uint8_t>& body, size_t& at, size_t n)
{
    // Clamps to the bytes left, so a short body yields a short field instead of reading past the
    // end.
    n = std::min(n, body.size() - at);
    std::vector<uint8_t> out(body.begin() + long(at), body.begin() + long(at + n));
    at += n;
    return out;
}

// Splits the frame's data into the fields of its type.
void split_fields(Id3Frame& f, const std::vector<uint8_t>& body)
{
    const Id3FrameTypeRow& row = frame_type_row(f.frameType);
    size_t at = 0;
    // Strings before any encoding field are read as Latin-1. Once read, the encoding byte sets the
    // terminator width for later description, file name and text fields.
    uint8_t encoding = kLatin1;
    for (uint8_t k = 0; k < row.fieldCount; ++k) {
        Id3Field field;
        field.fieldKind = row.kinds[k];
        switch (field.fieldKind) {
        case kFieldEncoding:
            field.bytes = take(body, at, 1);
            if (!field.bytes.empty()) encoding = field.bytes[0];
            break;
        case kFieldPictureType:
        case kFieldGroupSymbol: field.bytes = take(body, at, 1); break;
        case kFieldLanguage:
        case kFieldImageFormat: field.bytes = take(body, at, 3); break;
        case kFieldOwner:
        case kFieldMimeType: field.bytes = take_terminated(body, at, 1); break;
        case kFieldDescription:
        case kFieldFileName: field.bytes = take_terminated(body, at, terminator_width(encoding)); break;
        case kFieldText: {
            const size_t width = terminator_width(encoding);
            field.bytes = take_terminated(body, at, width);
            // Text takes all remaining data, with each further terminated string going into
            // nextStrings.
            while (at < body.size() && field.nextStrings.size() < kMaxFurtherStrings)
                field.nextStrings.push_back(take_terminated(body, at, width));
            // The loop only stops early after 255 further strings, so back() exists here. The
            // leftover bytes, terminators included, join the last string.
            if (at < body.size()) field.nextStrings.back().insert(field.nextStrings.back().end(), body.begin() + long(at), body.end());
            at = body.size();
            break;
        }
        case kFieldData:
            // The rest of the frame, but only the rating byte where a counter follows.
            field.bytes = take(body, at, k + 1 < row.fieldCount ? 1 : body.size() - at);
            break;
        // Other kinds take the rest of the body.
        default: field.bytes = take(body, at, body.size() - at); break;
        }
        f.fields.push_back(std::move(field));
    }
}

void parse_frames(Id3Tag& tag, const uint8_t* p, size_t pos, size_t end)
{
    // Stops when fewer bytes than a frame header remain.
    while (end - pos >= kTagHeader) {
        if (id_has_bad_character(p + pos)) break; // padding
        Id3Frame f;
        std::memcpy(f.frameId.data(), p + pos, 4);
        f.frameEnum = frame_enum_of_id(p + pos, tag.majorVersion);
        f.frameType = f.frameEnum < 0 ? kTypeUnknown : frame_row(f.frameEnum).frameType;
        // v2.4 frame sizes are syncsafe, and a size with any high bit set decodes to 0.
        const uint32_t size = syncsafe_decode(p + pos + 4, 4);
        f.frameFlags = read_be16(p + pos + 8);
        const size_t data = pos + kTagHeader;
        // The stored size includes the 4-byte data-length indicator but not the group byte, so the
        // frame ends at data + group + size.
        const size_t group = f.frameFlags & kFrameGrouped ? 1 : 0;
        const bool indicator = has_length_indicator(f.frameFlags);
        // Every size comes from the file: a frame must end inside the tag.
        if (group > end - data || size > end - data - group || (indicator && size < 4)) break;
        if (group) f.groupSymbol = p[data];
        const size_t fields = data + group + (indicator ? 4 : 0);
        if (indicator) f.expandedLength = syncsafe_decode(p + data + group, 4);
        std::vector<uint8_t> body(p + fields, p + data + group + size);
        if (f.frameFlags & kFrameUnsynchronised) {
            // Unsynchronisation is undone in place and its flag cleared, since the kept body is
            // plain data; frameLength is measured afterwards.
            body.resize(remove_unsync(body.data(), body.size()));
            f.frameFlags &= uint16_t(~kFrameUnsynchronised);
        }
        f.frameLength = uint32_t(body.size());
        // A frame with a data-length indicator is kept as stored.
        if (indicator) f.frameType = kTypeUnknown;
        split_fields(f, body);
        tag.frames.push_back(std::move(f));
        ++tag.frameCount;
        pos = data + group + size;
    }
}

// The payload of an ID32 atom after its full-box header: the record's own, or read from the source.
std::optional<std::vector<uint8_t>> id32_payload(const ToolState& s, const AtomRecord& r)
{
    // A record already holding data is used as is; otherwise the atom is read from the source past
    // its first 12 bytes.
    if (r.data) return *r.data;
    if (atom_size(s, r) < 20) return std::nullopt;
    std::vector<uint8_t> bytes = atom_bytes(s, r, 12);
    if (bytes.empty()) return std::nullopt;
    return bytes;
}

} // namespace

Id3Field* Id3Frame::field(int32_t kind)
{
    // The first field of the kind, or null when the frame's type has none.
    for (Id3Field& f : fields)
        if (f.fieldKind == kind) return &f;
    return nullptr;
}

const Id3Field* Id3Frame::field(int32_t kind) const { return const_cast<Id3Frame*>(this)->field(kind); }

uint8_t Id3Frame::encoding() const
{
    const Id3Field* f = field(kFieldEncoding);
    // Frames without an encoding field, or with an empty one, count as Latin-1.
    return f && !f->bytes.empty() ? f->bytes[0] : uint8_t(kLatin1);
}

size_t Id3Frame::stringCount() const
{
    const Id3Field* f = field(kFieldText);
    // Only further strings are counted, so a single-string frame gives 0.
    return f ? f->nextStrings.size() : 0;
}

bool id_has_bad_character(const uint8_t* id)
{
    // A frame id is four characters from 0-9 and A-Z, so a zero padding byte fails this check.
    return !std::all_of(id, id + 4, [](uint8_t c) { return in_range(c, '0', '9') || in_range(c, 'A', 'Z'); });
}

const std::vector<uint8_t>* last_string_of(const Id3Frame& frame)
{
    const Id3Field* text = frame.field(kFieldText);
    // Null when the frame has no text field or holds a single string.
    return text && !text->nextStrings.empty() ? &text->nextStrings.back() : nullptr;
}

uint32_t syncsafe_decode(const uint8_t* p, size_t bytes)
{
    // At most 4 bytes, 28 bits; for example, 00 00 02 01 gives 2*128+1 = 257.
    return uint32_t(syncsafe_decode_long(p, std::min<size_t>(bytes, 4)));
}

uint64_t syncsafe_decode_long(const uint8_t* p, size_t bytes)
{
    uint64_t v = 0;
    // At most nine bytes of seven bits each, 63 bits.
    for (size_t i = 0; i < std::min<size_t>(bytes, 9); ++i) {
        // A byte with its top bit set is not syncsafe, and the whole value becomes 0.
        if (p[i] & 0x80) return 0;
        v = v << 7 | p[i];
    }
    return v;
}

void syncsafe_encode32(uint8_t* p, uint32_t value)
{
    // Each byte holds seven bits, high first: 257 gives 00 00 02 01, and bits above the 28th are
    // dropped.
    for (int i = 0; i < 4; ++i) p[i] = uint8_t((value >> (21 - 7 * i)) & 0x7F);
}

std::vector<uint8_t> syncsafe_encode_long(uint64_t value)
{
    // Only 63 bits fit in nine bytes, so larger values yield an empty vector.
    if (value >> 63) return {};
    // At least five bytes, growing while bits remain; for example, 2^28 gives 01 00 00 00 00.
    size_t n = 5;
    while (n < 9 && (value >> (7 * n)) != 0) ++n;
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = uint8_t((value >> (7 * (n - 1 - i))) & 0x7F);
    return out;
}

size_t remove_unsync(uint8_t* bytes, size_t length)
{
    size_t o = 0;
    for (size_t i = 0; i < length; ++i) {
        bytes[o++] = bytes[i];
        // Drops the 00 that follows each FF, so FF 00 E0 becomes FF E0. Works in place because the
        // write position never passes the read position.
        if (bytes[i] == 0xFF && i + 1 < length && bytes[i + 1] == 0x00) ++i;
    }
    return o;
}

std::optional<Id3Tag> parse_id3_tag(const uint8_t* p, size_t length)
{
    // Only too few bytes or a missing "ID3" signature give no tag. The refusals below return the
    // tag with its header fields and no frames.
    if (length < kTagHeader || std::memcmp(p, "ID3", 3) != 0) return std::nullopt;
    Id3Tag tag;
    tag.majorVersion = p[3];
    tag.revision = p[4];
    tag.tagFlags = p[5];
    tag.tagSize = syncsafe_decode(p + 6, 4);
    if (tag.majorVersion != kId3Version) {
        std::printf("VornMP4 warning: an ID32 atom was encountered using an unsupported ID3v2 tag version: %u. Skipping\n",
            tag.majorVersion);
        return tag;
    }
    if (tag.revision != 0) {
        std::printf("VornMP4 warning: an ID32 atom was encountered using an unsupported ID3v2.4 tag revision: %u. Skipping\n",
            tag.revision);
        return tag;
    }
    // A tag with any of the lower four flag bits set is kept without frames and without a warning.
    if (tag.tagFlags & 0x0F) return tag;
    if (tag.tagFlags & 0x10) {
        std::printf("VornMP4 error: an ID32 atom was encountered with a forbidden footer flag. Exiting.\n");
        return tag;
    }
    if (tag.tagFlags & 0x80) {
        std::printf("VornMP4 error: an ID3 tag with the unsynchronized flag set which is not supported. Skipping.\n");
        return tag;
    }
    // The header's tag size is clamped to the bytes actually present.
    const size_t end = kTagHeader + std::min<size_t>(tag.tagSize, length - kTagHeader);
    size_t pos = kTagHeader;
    if (tag.tagFlags & 0x40) {
        if (end - pos < 4) return tag;
        // The extended header size counts its own bytes, so skipping that many reaches the first
        // frame.
        tag.extendedHeaderSize = syncsafe_decode(p + pos, 4);
        if (tag.extendedHeaderSize > end - pos) return tag;
        pos += tag.extendedHeaderSize;
    }
    parse_frames(tag, p, pos, end);
    return tag;
}

bool parse_id32_tag(ToolState& s, int atom)
{
    if (atom < 0 || atom >= s.atomCount()) return false;
    AtomRecord& r = s.atoms[size_t(atom)];
    // Already parsed: the cached tag, with any edits, is kept.
    if (r.id3Tag) return true;
    const std::optional<std::vector<uint8_t>> bytes = id32_payload(s, r);
    if (!bytes || bytes->size() < 2) return false;
    // The payload opens with the 2-byte packed language before the ID3 header.
    std::optional<Id3Tag> tag = parse_id3_tag(bytes->data() + 2, bytes->size() - 2);
    if (!tag) return false;
    r.id3Tag = std::make_shared<Id3Tag>(std::move(*tag));
    return true;
}

// Replaces any tag on the atom with an empty default tag.
void new_id32_tag(ToolState& s, int atom) { s.atoms[size_t(atom)].id3Tag = std::make_shared<Id3Tag>(); }

std::optional<std::string> field_as_utf8(const Id3Frame& frame, int32_t kind)
{
    const Id3Field* f = frame.field(kind);
    if (!f) return std::nullopt;
    // Frames without an encoding field are decoded as Latin-1.
    return id3_text_to_utf8(f->bytes, frame.field(kFieldEncoding) ? frame.encoding() : uint8_t(kLatin1));
}

void free_id3_frames(Id3Tag& tag) { tag.frames.clear(); }

void prepare_id3_frames(Id3Tag& tag)
{
    // The helpers below visit only frames not yet flagged removed.
    auto live = [&](auto&& visit) {
        for (Id3Frame& f : tag.frames)
            if (!f.removed) visit(f);
    };
    // The symbol a GRID frame registers, read from its group symbol field; -1 when absent, so it
    // matches no frame.
    auto gridSymbol = [](const Id3Frame& f) -> int {
        const Id3Field* g = f.field(kFieldGroupSymbol);
        return g && !g->bytes.empty() ? g->bytes[0] : -1;
    };
    auto gridCarries = [&](int symbol) {
        bool found = false;
        live([&](Id3Frame& g) { found = found || (g.frameType == kTypeGroupId && gridSymbol(g) == symbol); });
        return found;
    };
    bool hasTrack = false;
    live([&](Id3Frame& f) { hasTrack = hasTrack || f.id() == "TRCK"; });
    // Decided on the frames as they are, then applied.
    std::vector<bool> remove(tag.frames.size(), false);
    std::vector<bool> group(tag.frames.size(), false);
    for (size_t i = 0; i < tag.frames.size(); ++i) {
        Id3Frame& f = tag.frames[i];
        if (f.removed) continue;
        // A signature frame stays only if a live GRID registers its symbol, and it is never
        // flagged grouped itself.
        if (f.frameType == kTypeSignature) {
            remove[i] = !gridCarries(f.groupSymbol);
        } else if (f.frameType == kTypeGroupId) {
            // A GRID frame stays only if another live frame carries its symbol, and then it is
            // grouped too.
            bool used = false;
            for (size_t j = 0; j < tag.frames.size(); ++j)
                used = used || (j != i && !tag.frames[j].removed && tag.frames[j].groupSymbol == gridSymbol(f));
            remove[i] = !used;
            group[i] = used;
        } else if (f.groupSymbol != 0) {
            remove[i] = !gridCarries(f.groupSymbol);
            group[i] = !remove[i];
        }
        // The MCDI frame is dropped unless the tag has a live TRCK frame.
        if (f.frameType == kTypeCdId && !hasTrack) {
            std::fprintf(stderr, "VM warning: the MCDI frame was skipped due to a missing TRCK frame\n");
            remove[i] = true;
        }
    }
    for (size_t i = 0; i < tag.frames.size(); ++i) {
        Id3Frame& f = tag.frames[i];
        // Removal only sets the flag; the frame stays in the vector.
        if (remove[i]) f.removed = true;
        if (!group[i]) continue;
        f.frameFlags |= kFrameGrouped;
        // A GRID frame is grouped under the symbol it registers, also when read from a file.
        if (f.frameType == kTypeGroupId) f.groupSymbol = uint8_t(gridSymbol(f));
    }
}

uint32_t rendered_tag_estimate(const Id3Tag& tag)
{
    // Returns 0 for an unchanged tag, a non-v2.4 tag, or one without frames.
    if (!tag.tagChanged || tag.majorVersion != kId3Version || tag.frames.empty()) return 0;
    // Per frame: its data as written (unexpanded, so never less than the stored length), up to
    // four bytes of terminator per field and the frame header with group and indicator bytes.
    uint64_t sum = 0;
    // For example, a live 20-byte frame with two fields adds 20 + 8 + 15 = 43.
    for (const Id3Frame& f : tag.frames)
        if (!f.removed)
            sum += std::max(f.frameLength, f.frameFlags & kFrameCompressed ? f.expandedLength : 0u) + 4u * f.fieldCount() + 15;
    return uint32_t(std::min<uint64_t>(sum, UINT32_MAX));
}

std::optional<uint32_t> render_id3_tag(Id3Tag& tag, uint16_t packedLanguage, uint32_t capacity, std::vector<uint8_t>& out)
{
    constexpr uint32_t kMaxSyncsafe = 0x0FFFFFFF;
    prepare_id3_frames(tag);
    // Starts with the 2-byte packed language, then the 10-byte header, whose size bytes stay 0
    // until patched at the end.
    out.assign(2, 0);
    write_be16(out.data(), packedLanguage);
    out.insert(out.end(), {'I', 'D', '3', kId3Version, 0, tag.tagFlags, 0, 0, 0, 0});
    // The extended header carries no data; its size field counts its own 10 bytes so that
    // readers find the first frame after it.
    if (tag.tagFlags & 0x40) out.insert(out.end(), {0, 0, 0, 10, 1, 0, 0, 0, 0, 0});
    unsigned written = 0;
    for (const Id3Frame& f : tag.frames) {
        if (f.removed) continue;
        // Terminators follow the frame's own encoding.
        const uint8_t encoding = f.encoding();
        auto terminate = [&](std::vector<uint8_t>& text) {
            if (terminator_width(encoding) == 2) terminate_utf16(text, encoding);
            else terminate_single(text);
        };
        std::vector<uint8_t> body;
        bool empty = false;
        for (const Id3Field& field : f.fields) {
            // Copied, so terminators are added without changing the stored field.
            std::vector<uint8_t> bytes = field.bytes;
            switch (field.fieldKind) {
            // A text frame with neither a first string nor further strings is left out. Text and
            // data fields get no terminator of their own.
            case kFieldText: empty = empty || (bytes.empty() && field.nextStrings.empty()); break;
            case kFieldDescription:
            case kFieldFileName: terminate(bytes); break;
            case kFieldOwner:
            case kFieldMimeType: terminate_single(bytes); break;
            default: break;
            }
            body.insert(body.end(), bytes.begin(), bytes.end());
            for (const std::vector<uint8_t>& more : field.nextStrings) {
                // A separator of the encoding's width precedes each further string.
                body.insert(body.end(), terminator_width(encoding), 0);
                body.insert(body.end(), more.begin(), more.end());
            }
        }
        if (empty || body.empty()) continue;
        const size_t group = f.frameFlags & kFrameGrouped ? 1 : 0;
        const size_t indicator = has_length_indicator(f.frameFlags) ? 4 : 0;
        const size_t header = kTagHeader + group + indicator;
        // out.size() includes the two language bytes, so the capacity bounds the whole payload.
        const uint64_t needed = uint64_t(out.size()) + header + body.size();
        if (needed > capacity || body.size() + indicator > kMaxSyncsafe) {
            std::fprintf(stderr, "VornMP4 error: insufficient memory to process ID3 tags (%u>%u). Exiting.\n",
                unsigned(std::min<uint64_t>(needed, UINT32_MAX)), capacity);
            return std::nullopt;
        }
        const size_t at = out.size();
        out.resize(at + header);
        std::memcpy(out.data() + at, f.frameId.data(), 4);
        // The size counts the data-length indicator but not the group symbol byte.
        syncsafe_encode32(out.data() + at + 4, uint32_t(body.size() + indicator));
        write_be16(out.data() + at + 8, f.frameFlags);
        if (group) out[at + kTagHeader] = f.groupSymbol;
        // The indicator holds the recorded expanded length, cut to 28 bits.
        if (indicator) syncsafe_encode32(out.data() + at + kTagHeader + group, f.expandedLength & 0x0FFFFFFF);
        out.insert(out.end(), body.begin(), body.end());
        ++written;
    }
    // Tag bytes without the language prefix. For example, one frame with a 5-byte body gives 10 +
    // 10 + 5 = 25, and a size field of 15.
    const size_t tagBytes = out.size() - 2;
    if (tagBytes - kTagHeader > kMaxSyncsafe) {
        std::fprintf(stderr, "VornMP4 error: insufficient memory to process ID3 tags (%u>%u). Exiting.\n",
            unsigned(std::min<size_t>(tagBytes, UINT32_MAX)), capacity);
        return std::nullopt;
    }
    syncsafe_encode32(out.data() + 2 + 6, uint32_t(tagBytes - kTagHeader));
    // With no frame written the result is 0 and tagSize is left alone, which makes
    // render_id32_atoms remove the atom.
    if (written == 0) return 0u;
    tag.tagSize = uint32_t(tagBytes - kTagHeader);
    // The returned count covers the header and frames, not the language prefix.
    return uint32_t(tagBytes);
}

} // namespace vorn::mp4_tool
