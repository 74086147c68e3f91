/*
 * Builds and merges Vorbis comment entry lists. vorbisCommentField matches an entry's name, in any
 * case, against the kCommentNames table; a row's index is the field, and each row holds a main
 * name and an optional alias. mergedVorbisComments uses that match to put the rewrite's entries of
 * each edited field where the source's first entry of that field stood. The picture helpers build
 * a FLAC PICTURE block, base64-encode it into a METADATA_BLOCK_PICTURE entry, and withPictureEntry
 * swaps that entry into a list.
 */
#include "tagging/editor/VorbisCommentMerge.h"

#include "platform/foundation/AsciiCase.h"

extern "C" {
#include <libavutil/base64.h>
}

#include <algorithm>

namespace metaedit {

namespace {

// The Vorbis comment names of each field as readers and the rewrite spell them (upper case).
constexpr std::array<std::array<const char*, 2>, kMetaFieldCount> kCommentNames{{
    {"TITLE", nullptr},        {"ARTIST", nullptr},      {"ALBUM", nullptr},         {"COMPOSER", nullptr},
    {"PERFORMER", nullptr},    {"GENRE", nullptr},       {"DISCNUMBER", "DISC"},     {"TRACKNUMBER", "TRACK"},
    {"DATE", nullptr},         {"DESCRIPTION", "COMMENT"}, {"COPYRIGHT", nullptr},   {"ALBUMARTIST", "ALBUM_ARTIST"},
    {"ENCODEDBY", "ENCODED_BY"},
}};

constexpr std::string_view kPictureName = "METADATA_BLOCK_PICTURE";

// The name must be followed by '=', so a bare "METADATA_BLOCK_PICTURE" is not a picture entry. The
// name check ignores case, so "metadata_block_picture=..." is one.
bool isPictureEntry(const std::string& entry)
{
    return entry.size() > kPictureName.size() && entry[kPictureName.size()] == '='
           && platform::asciiUpper(entry.substr(0, kPictureName.size())) == kPictureName;
}

// The picture type a picture entry declares; -1 when its value is no picture block.
int64_t pictureType(const std::string& entry)
{
    // Only the first 12 base64 characters are decoded, which gives 9 bytes; the first 4 are the
    // big-endian picture type. A decode error returns a negative number and a shorter value
    // returns fewer bytes, and both fail the "< 4" test.
    const std::string value = entry.substr(kPictureName.size() + 1, 12);
    uint8_t head[9] = {};
    if (av_base64_decode(head, value.c_str(), int(sizeof head)) < 4)
        return -1;
    return int64_t(head[0]) << 24 | int64_t(head[1]) << 16 | int64_t(head[2]) << 8 | head[3];
}

// Most significant byte first: 3 is written as 00 00 00 03.
void putBe32(std::string& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char((value >> shift) & 0xff);
}

} // namespace

std::string frontCoverBlockContent(const std::string& picture, const std::string& mime, uint32_t width, uint32_t height)
{
    std::string block;
    // The fields are written in this order: type 3, MIME length and MIME text, a description
    // length of 0 with no description bytes, width, height, depth 24, 0 colors, and the data
    // length and data. For "image/jpeg" and a 1000-byte picture the block is 4+4+10+4+20+1000 =
    // 1042 bytes.
    putBe32(block, 3);
    putBe32(block, uint32_t(mime.size()));
    block += mime;
    putBe32(block, 0);
    for (const uint32_t value : {width, height, 24u, 0u, uint32_t(picture.size())})
        putBe32(block, value);
    block += picture;
    return block;
}

std::string pictureCommentEntry(const std::string& picture, const std::string& mime, uint32_t width, uint32_t height)
{
    const std::string block = frontCoverBlockContent(picture, mime, width, height);
    // AV_BASE64_SIZE counts whole 4-character groups plus a terminating zero: 1042 bytes make 348
    // groups, so 1393 characters are allocated and 1392 are kept.
    std::string encoded(AV_BASE64_SIZE(block.size()), '\0');
    av_base64_encode(encoded.data(), int(encoded.size()), reinterpret_cast<const uint8_t*>(block.data()), int(block.size()));
    encoded.pop_back(); // its terminating zero
    std::string entry(kPictureName);
    entry += '=';
    entry += encoded;
    return entry;
}

std::vector<std::string> withPictureEntry(const std::vector<std::string>& entries, const std::optional<std::string>& cover)
{
    // The cover goes where the first picture was, so that it is the one readers show; the one it
    // replaces (the front cover, else that first picture) goes.
    std::size_t first = entries.size(), replaced = entries.size();
    // Trace with a cover and [TITLE, PIC type 0, PIC type 3, ARTIST]: first is 1 and replaced is
    // 2, so the result is [TITLE, cover, PIC type 0, ARTIST]. Without a cover the same list gives
    // [TITLE, ARTIST].
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!isPictureEntry(entries[i]))
            continue;
        first = std::min(first, i);
        if (replaced == entries.size() && pictureType(entries[i]) == 3)
            replaced = i;
    }
    // With no front cover, the first picture is the one replaced. With no pictures at all, both
    // indexes stay at entries.size() and so match no entry.
    if (replaced == entries.size())
        replaced = first;
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (cover && i == first)
            kept.push_back(*cover);
        if (isPictureEntry(entries[i]) && (!cover || i == replaced))
            continue;
        kept.push_back(entries[i]);
    }
    // A list with no picture entry gets the cover at its end.
    if (cover && first == entries.size())
        kept.push_back(*cover);
    return kept;
}

// field indexes the table without a bounds check, so it must be below kMetaFieldCount. The main
// name is always used, never the alias; field 9 gives "DESCRIPTION=value".
std::string vorbisCommentEntry(std::size_t field, const std::string& value)
{
    return std::string(kCommentNames[field][0]) + "=" + value;
}

std::size_t vorbisCommentField(std::string_view entry)
{
    // An entry with no '=' is treated as a name in full. Both names of a row match, so "comment=x"
    // is read as field 9; rows without an alias skip their null slot.
    const std::string name = platform::asciiUpper(std::string(entry.substr(0, entry.find('='))));
    for (std::size_t i = 0; i < kMetaFieldCount; ++i)
        for (const char* known : kCommentNames[i])
            if (known && name == known)
                return i;
    return kMetaFieldCount;
}

std::vector<std::string> vorbisValueEntries(const MetaValues& values, const std::array<bool, kMetaFieldCount>& edited)
{
    std::vector<std::string> entries;
    // An edited field whose value is empty gets no entry, so after the merge the field has no
    // entries at all.
    for (std::size_t field = 0; field < kMetaFieldCount; ++field)
        if (edited[field] && !values[field].empty())
            entries.push_back(std::string(kCommentNames[field][0]) + "=" + values[field]);
    return entries;
}

std::vector<std::string> mergedVorbisComments(const std::vector<std::string>& source,
                                              const std::vector<std::string>& rewritten,
                                              const std::array<bool, kMetaFieldCount>& edited)
{
    // An edited field's entries take the name as the file spells it in its first entry of the
    // field (the rewrite spells names its own way), else the usual upper-case name.
    std::array<std::string, kMetaFieldCount> names;
    for (std::size_t field = 0; field < kMetaFieldCount; ++field)
        names[field] = kCommentNames[field][0];
    std::array<bool, kMetaFieldCount> named{};
    for (const std::string& entry : source) {
        const std::size_t field = vorbisCommentField(entry);
        // An entry without '=' still counts as the field's entry in the merge, but it cannot lend
        // its spelling.
        if (field != kMetaFieldCount && !named[field] && entry.find('=') != std::string::npos) {
            named[field] = true;
            names[field] = entry.substr(0, entry.find('='));
        }
    }
    std::vector<std::string> entries;
    std::array<bool, kMetaFieldCount> placed{};
    // Every rewritten entry of the field is emitted under the source's spelling. For example,
    // source "Comment=old" with rewritten "DESCRIPTION=new" gives "Comment=new". A rewritten entry
    // without '=' gives the bare name.
    const auto placeRewritten = [&](std::size_t field) {
        placed[field] = true;
        for (const std::string& entry : rewritten)
            if (vorbisCommentField(entry) == field)
                entries.push_back(names[field] + entry.substr(std::min(entry.find('='), entry.size())));
    };
    // Source entries of an edited field after its first are dropped; entries of fields that are
    // not edited, and entries with unknown names, pass through unchanged.
    for (const std::string& entry : source) {
        const std::size_t field = vorbisCommentField(entry);
        if (field == kMetaFieldCount || !edited[field])
            entries.push_back(entry);
        else if (!placed[field])
            placeRewritten(field);
    }
    // Edited fields that the source never had are added at the end in field order, under their
    // upper-case main names.
    for (std::size_t field = 0; field < kMetaFieldCount; ++field)
        if (edited[field] && !placed[field])
            placeRewritten(field);
    return entries;
}

} // namespace metaedit
