/*
 * Overwrites the edited fields of a 128-byte ID3v1 tag and returns it with every other byte kept.
 * Text fields sit at fixed offsets and widths and get their bytes from fieldBytes. The zero marker
 * at byte 125 is read before the comment is written, because it decides both the comment's width
 * and whether the track byte exists.
 */
#include "tagging/editor/Id3v1Tag.h"

#include "core/LeadingInteger.h"
#include "platform/foundation/Id3Genres.h"
#include "platform/foundation/TextEncoding.h"

namespace metaedit {

namespace {

// Where a text field's bytes start in the tag and how many bytes it spans, counted from the "TAG"
// marker at byte 0.
struct TextField {
    MetaField field;
    std::size_t at;
    std::size_t width;
};
constexpr TextField kTextFields[] = {
    {MetaField::Title, 3, 30}, {MetaField::Artist, 33, 30}, {MetaField::Album, 63, 30}, {MetaField::Year, 93, 4}};
constexpr std::size_t kCommentAt = 97;
constexpr std::size_t kTrackMarkAt = 125; // zero where the comment's last two bytes hold the track (version 1.1)
constexpr std::size_t kTrackAt = 126;
constexpr std::size_t kGenreAt = 127;
constexpr uint8_t kNoGenre = 255;

// A text in a field of `width` bytes, padded with zeros.
std::string fieldBytes(const std::string& utf8, std::size_t width)
{
    std::string bytes;
    if (const std::optional<std::string> latin1 = platform::text::toLatin1(utf8)) {
        bytes = latin1->substr(0, std::min(width, latin1->size()));
    } else {
        // The UTF-8 fallback keeps whole sequences while they fit. For example, width 4 and two
        // 3-byte characters keep 3 bytes, then one zero byte of padding.
        std::size_t end = 0;
        for (std::size_t at = 0; at < utf8.size();) {
            char32_t c = 0;
            // Each step is at least one byte, so the scan always advances.
            const std::size_t length = std::max<std::size_t>(platform::text::utf8SequenceAt(utf8, at, c), 1);
            if (at + length > width)
                break;
            at += length;
            end = at;
        }
        bytes = utf8.substr(0, end);
    }
    bytes.resize(width, '\0');
    return bytes;
}

} // namespace

// Indexes reach 127, so tag must hold at least 128 bytes.
std::string editedId3v1Tag(std::string tag, const std::array<bool, kMetaFieldCount>& edited, const MetaValues& values)
{
    const auto isEdited = [&](MetaField field) { return edited[index(field)]; };
    const auto value = [&](MetaField field) -> const std::string& { return values[index(field)]; };
    for (const TextField& text : kTextFields)
        if (isEdited(text.field))
            tag.replace(text.at, text.width, fieldBytes(value(text.field), text.width));
    // With the marker zero, the comment takes 28 bytes (97 to 124) and byte 125 keeps its zero;
    // otherwise the comment takes 30 bytes and the track is not written.
    const bool holdsTrack = tag[kTrackMarkAt] == '\0';
    if (isEdited(MetaField::Comment)) {
        const std::size_t width = (holdsTrack ? kTrackMarkAt : kGenreAt) - kCommentAt;
        tag.replace(kCommentAt, width, fieldBytes(value(MetaField::Comment), width));
    }
    if (holdsTrack && isEdited(MetaField::Track)) {
        const int64_t track = leadingInteger(value(MetaField::Track));
        // A track outside 1 to 255, such as 300, is written as 0.
        tag[kTrackAt] = char(track >= 1 && track <= 255 ? track : 0);
    }
    if (isEdited(MetaField::Genre)) {
        const int genre = platform::id3GenreIndex(platform::id3GenreText(value(MetaField::Genre)), platform::GenreSpelling::Id3,
                                                  platform::kId3GenreCount, true);
        tag[kGenreAt] = char(genre < 0 ? kNoGenre : uint8_t(genre));
    }
    return tag;
}

} // namespace metaedit
