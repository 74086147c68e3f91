/*
 * Holds the fixed ID3v2 tables and the lookups over them: frames with their identifiers for each
 * version, the field layouts of the frame types, the APIC picture types, and image signatures.
 * Lookups go from a raw identifier, an ID3v2.4 name or a command-line alias to a frame row, and
 * from a frame type to its field kinds and accepted parameters. Each lookup is a linear scan of a
 * constant array. Every lookup falls back to a fixed row or value when nothing matches, so a
 * caller is never handed an out-of-range row. Two functions print the frame and picture-type
 * tables as help text.
 */
#include "tagging/mp4_tool/Id32Frames.h"

#include "tagging/mp4_tool/ListingHooks.h"

#include <cstdio>
#include <cstring>

namespace vorn::mp4_tool {

namespace {

// ID3v2.2, ID3v2.3 and ID3v2.4 identifiers, description, alias, enumerator, frame type.
constexpr Id3FrameRow kFrames[] = {
    {"", "", "", "Unknown frame", "", -1, kTypeUnknown},
    {"TAL", "TALB", "TALB", "Album/Movie/Show title", "album", 0, kTypeText},
    {"TBP", "TBPM", "TBPM", "BPM (beats per minute)", "bpm", 1, kTypeText},
    {"TCM", "TCOM", "TCOM", "Composer", "composer", 2, kTypeText},
    {"TCO", "TCON", "TCON", "Content Type/Genre", "genre", 3, kTypeText},
    {"TCP", "TCOP", "TCOP", "Copyright message", "copyright", 4, kTypeText},
    {"", "", "TDEN", "Encoding time", "", 5, kTypeText},
    {"TDY", "TDLY", "TDLY", "Playlist delay", "", 6, kTypeText},
    {"", "", "TDOR", "Original release time", "", 7, kTypeText},
    {"", "", "TDRC", "Recording time", "date", 8, kTypeText},
    {"", "", "TDRL", "Release time", "released", 9, kTypeText},
    {"", "", "TDTG", "Tagging time", "tagged", 10, kTypeText},
    {"TEN", "TENC", "TENC", "Encoded by", "encoder", 11, kTypeText},
    {"TXT", "TEXT", "TEXT", "Lyricist/Text writer", "writer", 12, kTypeText},
    {"TFT", "TFLT", "TFLT", "File type", "", 13, kTypeText},
    {"", "", "TIPL", "Involved people list", "", 14, kTypeText},
    {"TT1", "TIT1", "TIT1", "Content group description", "grouping", 15, kTypeText},
    {"TT2", "TIT2", "TIT2", "Title/songname/content description", "title", 16, kTypeText},
    {"TT3", "TIT3", "TIT3", "Subtitle/Description refinement", "subtitle", 17, kTypeText},
    {"TKE", "TKEY", "TKEY", "Initial key", "", 18, kTypeText},
    {"TLA", "TLAN", "TLAN", "Language(s)", "", 19, kTypeText},
    {"TLE", "TLEN", "TLEN", "Length", "", 20, kTypeText},
    {"", "", "TMCL", "Musician credits list", "credits", 21, kTypeText},
    {"TMT", "TMED", "TMED", "Media type", "media", 22, kTypeText},
    {"", "", "TMOO", "Mood", "mood", 23, kTypeText},
    {"TOT", "TOAL", "TOAL", "Original album/movie/show title", "", 24, kTypeText},
    {"TOF", "TOFN", "TOFN", "Original filename", "", 25, kTypeText},
    {"TOL", "TOLY", "TOLY", "Original lyricist(s)/text writer(s)", "", 26, kTypeText},
    {"TOA", "TOPE", "TOPE", "Original artist(s)/performer(s)", "", 27, kTypeText},
    {"", "TOWN", "TOWN", "File owner/licensee", "", 28, kTypeText},
    {"TP1", "TPE1", "TPE1", "Artist/Lead performer(s)/Soloist(s)", "artist", 29, kTypeText},
    {"TP2", "TPE2", "TPE2", "Album artist/Band/orchestra/accompaniment", "album artist", 30, kTypeText},
    {"TP3", "TPE3", "TPE3", "Conductor/performer refinement", "conductor", 31, kTypeText},
    {"TP4", "TPE4", "TPE4", "Interpreted or remixed by", "remixer", 32, kTypeText},
    {"TPA", "TPOS", "TPOS", "Part of a set", "", 33, kTypeText},
    {"", "", "TPRO", "Produced notice", "", 34, kTypeText},
    {"TPB", "TPUB", "TPUB", "Publisher", "publisher", 35, kTypeText},
    {"TRK", "TRCK", "TRCK", "Track number/Position in set", "trk#", 36, kTypeText},
    {"", "TRSN", "TRSN", "Internet radio station name", "", 37, kTypeText},
    {"", "TRSO", "TRSO", "Internet radio station owner", "", 38, kTypeText},
    {"", "", "TSOA", "Album sort order", "", 39, kTypeText},
    {"", "", "TSOP", "Performer sort order", "", 40, kTypeText},
    {"", "", "TSOT", "Title sort order", "", 41, kTypeText},
    {"TRC", "TSRC", "TSRC", "ISRC", "", 42, kTypeText},
    {"TSS", "TSSE", "TSSE", "Software/Hardware and settings used for encoding", "", 43, kTypeText},
    {"", "", "TSST", "Set subtitle", "", 44, kTypeText},
    {"TDA", "TDAT", "", "Date", "", 45, kTypeText},
    {"TIM", "TIME", "", "TIME", "", 46, kTypeText},
    {"TOR", "TORY", "", "Original Release Year", "", 47, kTypeText},
    {"TRD", "TRDA", "", "Recording dates", "", 48, kTypeText},
    {"TSI", "TSIZ", "", "Size", "", 49, kTypeText},
    {"TYE", "TYER", "", "YEAR", "", 50, kTypeText},
    {"TXX", "TXXX", "TXXX", "User defined text information frame", "", 51, kTypeUserText},
    {"WCM", "WCOM", "WCOM", "Commercial information", "", 52, kTypeUrl},
    {"WCP", "WCOP", "WCOP", "Copyright/Legal information", "", 53, kTypeUrl},
    {"WAF", "WOAF", "WOAF", "Official audio file webpage", "", 54, kTypeUrl},
    {"WAR", "WOAR", "WOAR", "Official artist/performer webpage", "", 55, kTypeUrl},
    {"WAS", "WOAS", "WOAS", "Official audio source webpage", "", 56, kTypeUrl},
    {"", "WORS", "WORS", "Official Internet radio station homepage", "", 57, kTypeUrl},
    {"", "WPAY", "WPAY", "Payment", "", 58, kTypeUrl},
    {"WPB", "WPUB", "WPUB", "Publishers official webpage", "", 59, kTypeUrl},
    {"WXX", "WXXX", "WXXX", "User defined URL link frame", "", 60, kTypeUserUrl},
    {"UFI", "UFID", "UFID", "Unique file identifier", "", 61, kTypeFileId},
    {"MCI", "MCDI", "MCDI", "Music CD Identifier", "", 62, kTypeCdId},
    {"COM", "COMM", "COMM", "Comment", "comment", 63, kTypeDescribedText},
    {"ULT", "USLT", "USLT", "Unsynchronised lyrics", "lyrics", 64, kTypeDescribedText},
    {"", "APIC", "APIC", "Attached picture", "", 65, kTypePicture},
    {"PIC", "", "", "Attached picture", "", 66, kTypeOldPicture},
    {"GEO", "GEOB", "GEOB", "Attached object", "", 67, kTypeObject},
    {"", "GRID", "GRID", "Group ID registration", "", 68, kTypeGroupId},
    {"", "", "SIGN", "Signature", "", 69, kTypeSignature},
    {"", "PRIV", "PRIV", "Private frame", "", 70, kTypePrivate},
    {"CNT", "PCNT", "PCNT", "Play counter", "", 71, kTypePlayCounter},
    {"POP", "POPM", "POPM", "Popularimeter", "", 72, kTypePopularimeter},
};
// Row 0 is the unknown frame and each later row sits at its enumerator + 1. The static_assert
// keeps the row count tied to frame_row's bounds check, so adding or removing a row must update
// it.
constexpr size_t kFrameRows = sizeof(kFrames) / sizeof(kFrames[0]);
static_assert(kFrameRows == 74);

// Each row lists the field kinds of one frame type in stored order. Only the first `fieldCount`
// entries count, and none has more than 5. Row 0, kTypeUnknown with one raw field, is what
// frame_type_index falls back to.
constexpr Id3FrameTypeRow kFrameTypes[] = {
    {kTypeUnknown, "", 1, {kFieldRaw}},
    {kTypeText, "text frame", 2, {kFieldEncoding, kFieldText}},
    {kTypeUserText, "user defined text frame", 3, {kFieldEncoding, kFieldDescription, kFieldText}},
    {kTypeUrl, "url frame", 1, {kFieldUrl}},
    {kTypeUserUrl, "user defined url frame", 3, {kFieldEncoding, kFieldDescription, kFieldUrl}},
    {kTypeFileId, "file ID", 2, {kFieldOwner, kFieldData}},
    {kTypeCdId, "AudioCD ID frame", 1, {kFieldData}},
    {kTypeDescribedText, "described text frame", 4, {kFieldEncoding, kFieldLanguage, kFieldDescription, kFieldText}},
    {kTypePicture, "picture frame", 5, {kFieldEncoding, kFieldMimeType, kFieldPictureType, kFieldDescription, kFieldData}},
    {kTypeObject, "encapuslated object frm", 5, {kFieldEncoding, kFieldMimeType, kFieldFileName, kFieldDescription, kFieldData}},
    {kTypeGroupId, "group ID frame", 3, {kFieldOwner, kFieldGroupSymbol, kFieldData}},
    {kTypeSignature, "signature frame", 2, {kFieldGroupSymbol, kFieldData}},
    {kTypePrivate, "private frame", 2, {kFieldOwner, kFieldData}},
    {kTypePlayCounter, "playcounter", 1, {kFieldCounter}},
    {kTypePopularimeter, "popularimeter", 3, {kFieldOwner, kFieldData, kFieldCounter}},
    {kTypeOldPicture, "", 5, {kFieldEncoding, kFieldImageFormat, kFieldPictureType, kFieldDescription, kFieldData}},
};

// The index of each row is the picture type byte, so rows must stay in numeric order; the "hex"
// text of a row matches its index.
constexpr PictureTypeRow kPictureTypes[] = {
    {"0x00", "Other"},
    {"0x01", "32x32 pixels 'file icon' (PNG only)"},
    {"0x02", "Other file icon"},
    {"0x03", "Cover (front)"},
    {"0x04", "Cover (back)"},
    {"0x05", "Leaflet page"},
    {"0x06", "Media (e.g. label side of CD)"},
    {"0x07", "Lead artist/lead performer/soloist"},
    {"0x08", "Artist/performer"},
    {"0x09", "Conductor"},
    {"0x0A", "Band/Orchestra"},
    {"0x0B", "Composer"},
    {"0x0C", "Lyricist/text writer"},
    {"0x0D", "Recording Location"},
    {"0x0E", "During recording"},
    {"0x0F", "During performance"},
    {"0x10", "Movie/video screen capture"},
    {"0x11", "A bright coloured fish"},
    {"0x12", "Illustration"},
    {"0x13", "Band/artist logotype"},
    {"0x14", "Publisher/Studio logotype"},
};

using namespace std::string_view_literals;
// Rows are tried in order and the first matching prefix wins. The final row has an empty
// signature, which image_kind_of treats as a match for anything, so it must stay last.
constexpr ImageKind kImageKinds[] = {
    {"image/jpeg", ".jpg", "\xFF\xD8\xFF\xE0"sv},
    {"image/jpeg", ".jpg", "\xFF\xD8\xFF\xE1"sv},
    {"image/png", ".png", "\x89\x50\x4E\x47\x0D\x0A\x1A\x0A"sv},
    {"image/pdf", ".pdf", "%PDF-1."sv},
    {"image/jp2", ".jp2", "\x00\x00\x00\x0C\x6A\x50\x20\x20\x0D\x0A\x87\x0A"sv},
    {"image/gif", ".gif", "GIF89a"sv},
    {"image/tiff", ".tiff", "\x4D\x4D\x00\x2A"sv},
    {"image/tiff", ".tiff", "\x49\x49\x2A\x00"sv},
    {"image/bmp", ".bmp", "BM"sv},
    {"image/bmp", ".bmp", "BA"sv},
    {"image/photoshop", ".psd", "8BPS"sv},
    {"image/other", ".img", ""sv},
};

// Printed after the frame list by print_id3_frame_list; the parameter names here are the
// command-line forms the tool accepts.
constexpr const char* kFrameListLegend =
    "--------------------------------------------------------------------------\n"
    "For each frame type, these parameters are available:\n"
    "  text frames:                 (str) [encoding]\n"
    "  user defined text frame :    (str) [desc=(str)] [encoding]\n"
    "  url frames:                  (str)\n"
    "  user defined url frame:      (str) [desc=(str)] [encoding]\n"
    "  file ID frame:               (owner) [uniqueID=(str)]\n"
    "  AudioCD ID frame:            (/dev/disk#)\n"
    "  described text frame:        (str) [desc=(str)] [encoding] [lang=(3char)]\n"
    "  picture frame:               (/path) [desc=(str)] [mimetype=(str)] [imagetype=(str)] [encoding]\n"
    "  encapsulated object frame:   (/path) [desc=(str)] [mimetype=(str)] [filename=(str)] [encoding]\n"
    "  group ID frame:              (owner) [groupsymbol=(num)] [data=(str)]\n"
    "  signature frame:             (str) [groupsymbol=(num)]\n"
    "  private frame:               (owner) [data=(str)]\n"
    "  playcounter:                 (num or \"+1\")\n"
    "  popularimeter:               (owner) [rating=(1...255)] [counter=(num or \"+1\")]\n"
    "\n"
    "   [brackets] are optional parameters; (parentheses) are required values\n"
    "   encoding is the default UTF8, or one of { LATIN1 UTF16BE UTF16LE }\n"
    "   uniqueID=randomUUIDstamp gives a random uuid; filename=FILENAMESTAMP takes the file's name\n"
    "\n"
    "  All frames take these parameters:\n"
    "   [{root,track=(num)}]   the ID32 atom at file level (root) or in a track (default: movie)\n"
    "   [compress]             marks the frame as compressed\n"
    "   [groupsymbol=(num)]    groups the frame (0x80 to 0xF0; a GRID frame must carry it)\n"
    "   [lang=(3char)] (default='eng')\n";

} // namespace

// Any enumerator outside 0 to 72 maps to row 0. Example: frame_row(16) is row 17, "TIT2";
// frame_row(-1) and frame_row(73) both give the unknown row.
const Id3FrameRow& frame_row(int32_t frameEnum)
{
    return frameEnum >= 0 && size_t(frameEnum) + 1 < kFrameRows ? kFrames[frameEnum + 1] : kFrames[0];
}

// An unknown type resolves to the kTypeUnknown row through frame_type_index's fallback.
const Id3FrameTypeRow& frame_type_row(int32_t frameType) { return kFrameTypes[frame_type_index(frameType)]; }

// The expected width is the identifier plus one terminating byte: 4 for 3-character v2.2 ids, 5
// for 4-character v2.3/2.4 ids. Rows with no identifier for that version are skipped, as is row 0.
// Example: the bytes "TIT2" followed by a zero, with version 4, give enumerator 16; "TIT2"
// followed by any other byte gives -1.
int32_t frame_enum_of_id(const uint8_t* id, uint8_t version)
{
    const size_t width = version == 2 ? 4 : 5;
    for (size_t r = 1; r < kFrameRows; ++r) {
        const std::string_view own = kFrames[r].id(version);
        // The width check drops identifiers of the wrong length before any bytes are compared.
        if (own.empty() || own.size() + 1 != width) continue;
        if (std::memcmp(id, own.data(), own.size()) == 0 && id[own.size()] == 0) return kFrames[r].frameEnum;
    }
    return -1;
}

// Only ID3v2.4 identifiers are searched, so v2.3-only ids such as TYER give 0.
int32_t frame_type_of_name(std::string_view id)
{
    for (const Id3FrameRow& row : kFrames)
        if (!row.id24.empty() && row.id24 == id) return row.frameType;
    return 0;
}

// The first row with this alias decides. Example: "date" gives "TDRC" and "trk#" gives "TRCK"; an
// unknown alias gives none.
std::optional<std::string_view> frame_id_of_alias(std::string_view alias)
{
    for (const Id3FrameRow& row : kFrames)
        if (!row.alias.empty() && row.alias == alias) {
            // An aliased row without a v2.4 identifier yields none rather than an empty
            // identifier.
            if (row.id24.empty()) return std::nullopt;
            return row.id24;
        }
    return std::nullopt;
}

// The type is matched against the table's `frameType` values, not used as an index, because the
// enumerators start at -1.
size_t frame_type_index(int32_t frameType)
{
    for (size_t i = 0; i < sizeof(kFrameTypes) / sizeof(kFrameTypes[0]); ++i)
        if (kFrameTypes[i].frameType == frameType) return i;
    return 0;
}

// Only the first `fieldCount` kinds of the row count; the unused slots of `kinds` are never read.
bool frame_type_has_kind(int32_t frameType, int32_t kind)
{
    const Id3FrameTypeRow& row = frame_type_row(frameType);
    for (uint8_t i = 0; i < row.fieldCount; ++i)
        if (row.kinds[i] == kind) return true;
    return false;
}

// Codes 0 to 3 follow from the field kinds, so any type with a description, MIME type or picture
// type field accepts them. Codes 4 to 8 belong to single frame types. Example: code 0 holds for
// kTypeUserText and kTypePicture, and code 1 holds only for types with a MIME type field,
// kTypePicture and kTypeObject.
bool frame_type_takes_parameter(int32_t frameType, int code)
{
    switch (code) {
    case 0: if (frameType == kTypeUserUrl || frame_type_has_kind(frameType, kFieldDescription)) return true; break;
    case 1: if (frame_type_has_kind(frameType, kFieldMimeType)) return true; break;
    case 2: if (frame_type_has_kind(frameType, kFieldPictureType)) return true; break;
    case 3: if (frameType == kTypeFileId || frame_type_has_kind(frameType, kFieldPictureType)) return true; break;
    case 4: return frameType == kTypeObject;
    case 5:
    case 6: return frameType == kTypePopularimeter;
    case 7: return frameType == kTypeGroupId;
    case 8: return frameType == kTypePrivate;
    default: break;
    }
    return false;
}

size_t picture_type_count() { return sizeof(kPictureTypes) / sizeof(kPictureTypes[0]); }
// An out-of-range index falls back to row 0, "Other".
const PictureTypeRow& picture_type(size_t index) { return kPictureTypes[index < picture_type_count() ? index : 0]; }

// A 4-character text is compared with the hex forms and anything else with the full names.
// Example: "0x03" gives 3, "Cover (front)" also gives 3, and "0x3" matches nothing.
std::optional<uint8_t> picture_type_of(std::string_view text)
{
    for (size_t i = 0; i < picture_type_count(); ++i) {
        const PictureTypeRow& row = kPictureTypes[i];
        if (text.size() == 4 ? row.hex == text : row.name == text) return uint8_t(i);
    }
    return std::nullopt;
}

// A row applies only when `length` covers its whole signature, so short data never reads past its
// end. Data matching no signature falls through to the final "image/other" row with ".img".
const ImageKind& image_kind_of(const uint8_t* bytes, size_t length)
{
    for (const ImageKind& kind : kImageKinds) {
        if (kind.signature.empty()) return kind;
        if (length >= kind.signature.size() && std::memcmp(bytes, kind.signature.data(), kind.signature.size()) == 0)
            return kind;
    }
    return kImageKinds[sizeof(kImageKinds) / sizeof(kImageKinds[0]) - 1];
}

void print_id3_frame_list()
{
    std::printf("ID3v2.4 Implemented Frames:\nframeID    type                   alias       Description\n"
                "--------------------------------------------------------------------------\n");
    for (const Id3FrameRow& row : kFrames) {
        // Only rows with a 4-character v2.4 identifier are listed, which leaves out the unknown
        // row and rows kept only for older versions.
        if (row.id24.size() != 4) continue;
        const std::string_view type = frame_type_row(row.frameType).name;
        // The alias is padded to 12 columns; an alias of 12 or more characters gets no padding.
        // Example: "title" gets 7 spaces, and "album artist" gets none.
        const size_t pad = row.alias.size() < 12 ? 12 - row.alias.size() : 0;
        std::printf("%.*s   %-23.*s    %.*s%*s | %.*s\n", int(row.id24.size()), row.id24.data(), int(type.size()),
            type.data(), int(row.alias.size()), row.alias.data(), int(pad), "", int(row.description.size()),
            row.description.data());
    }
    std::printf("%s", kFrameListLegend);
}

// Lists every picture type row in index order, each with its hex form and its full name.
void print_image_type_list()
{
    std::printf("These 'image types' are used to identify pictures embedded in 'APIC' ID3 tags:\n"
                "      usage is \"VornMP4 --ID3Tag APIC /path.jpg --imagetype=\"str\"\n"
                "      str can be either the hex listing *or* the full string\n"
                "      default is 0x00 - meaning 'Other'\n"
                "   Hex       Full String\n"
                "  ----------------------------\n");
    for (const PictureTypeRow& row : kPictureTypes)
        std::printf("  %.*s      \"%.*s\"\n", int(row.hex.size()), row.hex.data(), int(row.name.size()), row.name.data());
}

} // namespace vorn::mp4_tool
