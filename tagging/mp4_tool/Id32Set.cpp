/*
 * Adds, replaces, extends or removes one frame in the ID3 tag already parsed for an ID32 atom,
 * using a frame id, a value and an options record. set_id3_frame looks the id up in the frame
 * tables to get its type and searches the tag for a matching frame. With no value it marks that
 * frame removed. Otherwise it builds a fresh frame from the type's field row, and fill_frame fills
 * it through FrameFiller. A text frame that already exists and is live gets one more string
 * instead. Every change sets the tool's modified flag and the tag's tagChanged flag, which the
 * renderer reads later, and values are only written into ID3v2.4 tags.
 */
#include "tagging/mp4_tool/Id32Tags.h"

#include "tagging/mp4_tool/ByteOrder.h"
#include "tagging/mp4_tool/CdToc.h"
#include "tagging/mp4_tool/Helpers.h"
#include "tagging/mp4_tool/Id32Frames.h"
#include "tagging/mp4_tool/Id3Text.h"
#include "tagging/mp4_tool/Tables.h"
#include "tagging/mp4_tool/Uuid.h"

#include <algorithm>
#include <string>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace vorn::mp4_tool {

namespace {

// Largest file accepted as picture or object data is 268369919 bytes, which is 64 KiB below the
// 28-bit syncsafe maximum of 0x0FFFFFFF.
constexpr uint64_t kMaxFrameData = 0x0FFFFFFF - 0x10000; // a syncsafe frame size, less room for the other fields
// Counts up to this value are stored as four syncsafe bytes; larger ones go through
// syncsafe_encode_long, which writes five to nine bytes.
constexpr uint64_t kMaxFourByteCounter = 268435454;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The checks of TPOS/TRCK, TCOP/TPRO and TSRC; false (with the warning) when the value is refused.
bool text_value_accepted(std::string_view id, std::string_view v)
{
    // Each character must be a digit or '/', or a letter A-F directly followed by a digit. So
    // "3/12" and "A1" pass, while "3b" is refused at 'b'.
    if (id == "TPOS" || id == "TRCK") {
        for (size_t i = 0; i < v.size(); ++i) {
            const char c = v[i];
            if (is_digit(c) || c == '/') continue;
            if (c >= 'A' && c <= 'F' && i + 1 < v.size() && is_digit(v[i + 1])) continue;
            std::fprintf(stderr, "VornMP4 warning: frame %.*s was skipped because it had an extraneous character: %c\n",
                int(id.size()), id.data(), c);
            return false;
        }
    } else if (id == "TCOP" || id == "TPRO") {
        // The value must open with four digits and a space, as in "2004 Records". A value shorter
        // than five characters fails before any index is read.
        if (v.size() < 5 || !std::all_of(v.begin(), v.begin() + 4, is_digit) || v[4] != ' ') {
            std::fprintf(stderr,
                "VornMP4 warning: frame %.*s was skipped because it did not start with a year followed by a space\n",
                int(id.size()), id.data());
            return false;
        }
    } else if (id == "TSRC") {
        // Must be exactly 12 characters, each an uppercase letter or a digit; the warning counts
        // the bad character from 1.
        if (v.size() != 12) {
            std::fprintf(stderr, "VornMP4 warning: setting ISRC frame was skipped because it was not 12 characters long\n");
            return false;
        }
        for (size_t i = 0; i < v.size(); ++i)
            if (!is_digit(v[i]) && !(v[i] >= 'A' && v[i] <= 'Z')) {
                std::fprintf(stderr, "VornMP4 warning: ISRC can only consist of A-Z & 0-9; letter %u was %c; skipping\n",
                    unsigned(i + 1), v[i]);
                return false;
            }
    }
    return true;
}

std::optional<std::vector<uint8_t>> read_whole_file(const std::string& path)
{
    // Unreadable files, and files too large for one frame, are refused before anything is read.
    if (!test_readable(path, false)) return std::nullopt;
    if (file_size(path) > kMaxFrameData) {
        std::fprintf(stderr, "VornMP4 warning: %s is too large for an ID3 frame. Skipping.\n", path.c_str());
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    // Reads the whole stream; only a bad stream, not reaching end-of-file, counts as a read
    // failure.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        std::fprintf(stderr, "VornMP4 warning: %s could not be read. Skipping.\n", path.c_str());
        return std::nullopt;
    }
    return bytes;
}

uint64_t counter_value(const Id3Field* f)
{
    // A missing or empty counter reads as 0, so "+1" on a frame without a counter gives 1.
    // Counters of up to four bytes decode as 28-bit syncsafe values, and longer ones at 7 bits per
    // byte.
    if (!f || f->bytes.empty()) return 0;
    return f->bytes.size() <= 4 ? syncsafe_decode(f->bytes.data(), f->bytes.size())
                                : syncsafe_decode_long(f->bytes.data(), f->bytes.size());
}

// A counter from "+1" (one more than `current`) or a decimal number; none when unreadable.
std::optional<std::vector<uint8_t>> counter_bytes(std::string_view text, const Id3Field* current)
{
    uint64_t value = 0;
    // With "+1" the new count is the existing frame's count plus one.
    if (text == "+1") {
        value = counter_value(current) + 1;
    } else {
        // Only plain decimal digits are accepted. At most 19 digits keeps the number below 10^19,
        // inside unsigned long long, so stoull cannot throw.
        if (text.empty() || !std::all_of(text.begin(), text.end(), is_digit) || text.size() > 19) return std::nullopt;
        value = std::stoull(std::string(text));
    }
    // For example, "5" gives 00 00 00 05, while 268435455 and above take the long form.
    if (value <= kMaxFourByteCounter) {
        std::vector<uint8_t> out(4);
        syncsafe_encode32(out.data(), uint32_t(value));
        return out;
    }
    std::vector<uint8_t> out = syncsafe_encode_long(value);
    // syncsafe_encode_long yields nothing for values of 2^63 or more, which a 19-digit number can
    // reach; such counts are refused.
    if (out.empty()) return std::nullopt;
    return out;
}

std::string last_path_component(std::string_view path)
{
    // For example, "covers/front.png" gives "front.png", and a path without '/' is returned whole.
    const size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool is_png_icon(const std::vector<uint8_t>& image)
{
    // A PNG stores width and height as big-endian words at offsets 16 and 20, so this accepts only
    // a 32x32 PNG.
    return image.size() >= 24 && image_kind_of(image.data(), image.size()).mimeType == "image/png"
        && read_be32(image.data() + 16) == 32 && read_be32(image.data() + 20) == 32;
}

// Builds the fields of a new frame; false (with a message) when the value cannot be stored.
class FrameFiller {
public:
    FrameFiller(Id3Frame& frame, uint8_t encoding) : f_(frame), encoding_(encoding) {}

    // Text in the frame's chosen encoding; a failed conversion refuses the whole frame.
    bool text(int32_t kind, std::string_view utf8)
    {
        std::optional<std::vector<uint8_t>> bytes = id3_text_from_utf8(utf8, encoding_);
        if (!bytes) return refuse();
        return put(kind, std::move(*bytes));
    }
    // Owner, URL, language and MIME type fields are always Latin-1, whatever the frame's encoding.
    bool latin1(int32_t kind, std::string_view utf8)
    {
        std::optional<std::vector<uint8_t>> bytes = id3_text_from_utf8(utf8, kLatin1);
        if (!bytes) return refuse();
        return put(kind, std::move(*bytes));
    }
    // Stores the bytes only when the frame's type has a field of that kind, and adds their length
    // to frameLength. A kind the type lacks is skipped without error.
    bool put(int32_t kind, std::vector<uint8_t> bytes)
    {
        if (Id3Field* field = f_.field(kind)) {
            f_.frameLength += uint32_t(bytes.size());
            field->bytes = std::move(bytes);
        }
        return true;
    }
    bool byte(int32_t kind, uint8_t value) { return put(kind, {value}); }
    // Writes the encoding byte given to the constructor.
    bool encoding() { return byte(kFieldEncoding, encoding_); }

private:
    bool refuse()
    {
        std::fprintf(stderr, "VornMP4 warning: frame %.4s was skipped because its text does not fit its encoding\n",
            f_.frameId.data());
        return false;
    }
    Id3Frame& f_;
    uint8_t encoding_;
};

Id3Frame* find_frame(Id3Tag& tag, int32_t frameEnum, int32_t type, std::string_view id, const Id3FrameOptions& o)
{
    for (Id3Frame& f : tag.frames) {
        // Ids the tables do not know are matched by their four characters alone.
        if (frameEnum < 0) {
            if (f.id() == id) return &f;
        } else if (f.frameEnum == frameEnum) {
            // Known frames match by enum. Types with a description field must also match
            // o.frameDescription, so frames of one id that differ in description stay apart.
            if (!frame_type_has_kind(type, kFieldDescription) || field_as_utf8(f, kFieldDescription) == o.frameDescription)
                return &f;
        }
    }
    return nullptr;
}

bool needs_group_symbol(const Id3Frame& f, const Id3FrameOptions& o)
{
    // A group symbol of 0 means none was given, and these frame types cannot be written without
    // one.
    if (o.groupSymbol != 0) return true;
    std::fprintf(stderr, "VornMP4 warning: frame %.4s was skipped because it needs a group symbol\n", f.frameId.data());
    return false;
}

// Fills a fresh frame of `type` from the value and options.
bool fill_frame(Id3Frame& f, std::string_view value, const Id3FrameOptions& o, uint8_t encoding,
    const std::vector<uint8_t>& file, const Id3Frame* existing)
{
    FrameFiller fill(f, encoding);
    switch (f.frameType) {
    case kTypeText: return fill.encoding() && fill.text(kFieldText, value);
    case kTypeUserText: return fill.encoding() && fill.text(kFieldDescription, o.frameDescription) && fill.text(kFieldText, value);
    case kTypeUrl: return fill.latin1(kFieldUrl, value);
    case kTypeUserUrl:
        return fill.encoding() && fill.text(kFieldDescription, o.frameDescription) && fill.latin1(kFieldUrl, value);
    case kTypeFileId: {
        // Owner data is the option text cut to 64 bytes. When the text is "randomUUIDstamp" it is
        // a freshly formatted random UUID instead, 36 characters plus a NUL.
        std::string id = o.dataText.substr(0, 64);
        if (o.dataText == "randomUUIDstamp") {
            uuid_host u;
            uuid_random(u);
            char text[37];
            uuid_format(u, text);
            id = text;
        }
        return fill.latin1(kFieldOwner, value) && fill.put(kFieldData, std::vector<uint8_t>(id.begin(), id.end()));
    }
    case kTypeCdId: {
        std::vector<uint8_t> toc = read_cd_toc(std::string(value));
        // A table of contents of 12 bytes or fewer is stored as empty data.
        return fill.put(kFieldData, toc.size() > 12 ? toc : std::vector<uint8_t>{});
    }
    case kTypeDescribedText:
        // Only the first three characters of the language option are stored.
        return fill.encoding() && fill.latin1(kFieldLanguage, std::string_view(o.language).substr(0, 3))
            && fill.text(kFieldDescription, o.frameDescription) && fill.text(kFieldText, value);
    case kTypePicture:
        return fill.encoding() && fill.latin1(kFieldMimeType, o.mimeType) && fill.byte(kFieldPictureType, o.pictureType)
            && fill.text(kFieldDescription, o.frameDescription) && fill.put(kFieldData, file);
    case kTypeObject: {
        // With "FILENAMESTAMP" the stored name is the last component of the file path given as the
        // value.
        const std::string name = o.fileName == "FILENAMESTAMP" ? last_path_component(value) : o.fileName;
        return fill.encoding() && fill.latin1(kFieldMimeType, o.mimeType) && fill.text(kFieldFileName, name)
            && fill.text(kFieldDescription, o.frameDescription) && fill.put(kFieldData, file);
    }
    case kTypeGroupId:
        return needs_group_symbol(f, o) && fill.latin1(kFieldOwner, value) && fill.byte(kFieldGroupSymbol, o.groupSymbol)
            && fill.put(kFieldData, std::vector<uint8_t>(o.dataText.begin(), o.dataText.end()));
    case kTypeSignature:
        return needs_group_symbol(f, o) && fill.byte(kFieldGroupSymbol, o.groupSymbol)
            && fill.put(kFieldData, std::vector<uint8_t>(value.begin(), value.end()));
    case kTypePrivate:
        if (o.dataText.empty()) {
            std::fprintf(stderr, "VornMP4 warning: frame PRIV was skipped because it had no data\n");
            return false;
        }
        return fill.latin1(kFieldOwner, value) && fill.put(kFieldData, std::vector<uint8_t>(o.dataText.begin(), o.dataText.end()));
    case kTypePlayCounter:
    case kTypePopularimeter: {
        const bool popm = f.frameType == kTypePopularimeter;
        // POPM takes its count from the data text and its owner from the value, while PCNT takes
        // its count from the value. An empty count leaves the counter field empty.
        const std::string_view countText = popm ? std::string_view(o.dataText) : value;
        std::optional<std::vector<uint8_t>> counter;
        if (!countText.empty()) {
            // The existing frame's counter is passed so that "+1" continues from it.
            counter = counter_bytes(countText, existing ? existing->field(kFieldCounter) : nullptr);
            if (!counter) {
                std::fprintf(stderr, "VornMP4 warning: frame %.4s was skipped because its count is not a number\n",
                    f.frameId.data());
                return false;
            }
        }
        if (popm) {
            const std::string& r = o.rating;
            const bool number = r.size() <= 3 && std::all_of(r.begin(), r.end(), is_digit);
            // A rating of up to three digits is parsed, and an empty rating means 0. Anything else
            // becomes 256, so it is refused below, as "300" is.
            const unsigned long rating = !number ? 256 : r.empty() ? 0 : std::stoul(r);
            if (rating > 255) {
                std::fprintf(stderr, "VornMP4 warning: frame POPM was skipped because its rating is not 0-255\n");
                return false;
            }
            // The rating byte goes into the data field that precedes the counter.
            if (!fill.latin1(kFieldOwner, value) || !fill.byte(kFieldData, uint8_t(rating))) return false;
        }
        return !counter || fill.put(kFieldCounter, std::move(*counter));
    }
    default: return false;
    }
}

} // namespace

void set_id3_frame(ToolState& s, int atom, std::string_view frameId, std::optional<std::string_view> value,
    Id3FrameOptions o, uint8_t encoding)
{
    // Atoms out of range, or without a parsed tag, are ignored silently.
    if (atom < 0 || atom >= s.atomCount() || !s.atoms[size_t(atom)].id3Tag) return;
    Id3Tag& tag = *s.atoms[size_t(atom)].id3Tag;
    const std::string id(frameId.substr(0, 4));
    // Zero-padded copy, so a shorter id is never read past its end. Only a full four-character id
    // is looked up; shorter ones get -1 and the unknown type.
    uint8_t idBytes[5] = {};
    std::memcpy(idBytes, id.data(), id.size());
    const int32_t frameEnum = id.size() == 4 ? frame_enum_of_id(idBytes, tag.majorVersion) : -1;
    const int32_t type = frameEnum < 0 ? kTypeUnknown : frame_row(frameEnum).frameType;
    const bool hasValue = value && !value->empty();

    // A named picture type overrides the number, and an unrecognised name gives 0.
    if (type == kTypePicture && !o.imageType.empty()) o.pictureType = picture_type_of(o.imageType).value_or(0);
    Id3Frame* found = find_frame(tag, frameEnum, type, id, o);
    // No value, absent or empty, means delete. The matching frame stays in the list, flagged
    // removed, and is skipped when the tag is rendered.
    if (!hasValue) {
        if (!found) {
            warn_unless(false, 9, id.c_str());
            return;
        }
        found->removed = true;
        s.modified = true;
        tag.tagChanged = true;
        return;
    }
    // Writing needs a frame id the tables know.
    if (frameEnum < 0) {
        warn_unless(false, 10, id.c_str());
        return;
    }
    if (tag.majorVersion != kId3Version) {
        std::fprintf(stderr, "VornMP4 warning: frame %s was skipped because the tag is ID3v2.%u, not ID3v2.4\n", id.c_str(),
            tag.majorVersion);
        return;
    }
    std::string text(*value);
    if (type == kTypeText) {
        // A live text frame of the same id gets this value as one more string instead of being
        // replaced.
        o.appendString = found && !found->removed && found->frameType == kTypeText;
        if (!text_value_accepted(id, text)) return;
        // A genre that id3_genre_number recognises is stored as its decimal number; a result of
        // 255 leaves the text as given.
        if (id == "TCON" && id3_genre_number(text) != 255) text = std::to_string(id3_genre_number(text));
        // TLAN ignores the value and stores the language option.
        if (id == "TLAN") text = o.language;
    }
    std::vector<uint8_t> file;
    if (type == kTypePicture || type == kTypeObject) {
        // For pictures and objects the value is a file path, and the file's contents become the
        // frame data.
        std::optional<std::vector<uint8_t>> bytes = read_whole_file(text);
        if (!bytes) return;
        file = std::move(*bytes);
        if (type == kTypePicture) {
            // An empty MIME type or "-->" takes the type that image_kind_of detects from the data.
            if (o.mimeType.empty() || o.mimeType == "-->") o.mimeType = image_kind_of(file.data(), file.size()).mimeType;
            // Picture type 1 is kept only for a 32x32 PNG; any other image becomes type 2.
            if (o.pictureType == 1 && !is_png_icon(file)) o.pictureType = 2;
        }
    }
    // Encodings above UTF-8 are treated as UTF-8.
    if (encoding > kUtf8) encoding = kUtf8;

    Id3Frame fresh;
    // id has four characters here, since a known frameEnum is only found for full ids.
    std::memcpy(fresh.frameId.data(), id.data(), 4);
    fresh.frameEnum = frameEnum;
    fresh.frameType = type;
    const Id3FrameTypeRow& row = frame_type_row(type);
    // One empty field per kind in the type's row; FrameFiller later fills them by kind.
    for (uint8_t k = 0; k < row.fieldCount; ++k) fresh.fields.push_back(Id3Field{row.kinds[k], {}, {}});
    Id3Frame* target = found;
    if (o.appendString) {
        // One more string of the existing text frame, in that frame's encoding.
        if (found->stringCount() >= 255) {
            // Refused at 255 further strings, because the first string plus 255 more is the most a
            // text field holds, the same bound the parser keeps.
            std::fprintf(stderr, "VornMP4 warning: frame %s was skipped because it holds 256 strings already\n", id.c_str());
            return;
        }
        // The new string is encoded in the existing frame's encoding, not the requested one. Only
        // its text field is taken from the scratch frame.
        FrameFiller fill(fresh, found->encoding());
        if (!fill.text(kFieldText, text)) return;
        Id3Field& field = *found->field(kFieldText);
        std::vector<uint8_t>& more = field.nextStrings.emplace_back(std::move(fresh.field(kFieldText)->bytes));
        // frameLength grows by the string and by the separator the renderer writes before it: 1
        // byte for single-byte encodings, 2 for UTF-16.
        found->frameLength += uint32_t(more.size() + terminator_width(found->encoding()));
    } else {
        if (!fill_frame(fresh, text, o, encoding, file, found)) return;
        // A replaced frame is overwritten in place and keeps its position in the tag; a new one is
        // appended.
        if (target) *target = std::move(fresh);
        else target = &tag.frames.emplace_back(std::move(fresh));
    }
    // Every written frame gets the option's symbol, 0 when none was given. prepare_id3_frames
    // later decides whether the frame stays grouped.
    target->groupSymbol = o.groupSymbol;
    if (o.compress) {
        // The current length is recorded as the expanded length, which the renderer writes into
        // the data-length indicator.
        target->frameFlags |= kFrameCompressed | kFrameDataLength;
        target->expandedLength = target->frameLength;
    }
    s.modified = true;
    tag.tagChanged = true;
    ++tag.frameCount;
}

} // namespace vorn::mp4_tool
