/*
 * Prints a readable listing of one FLAC metadata block: a header with its number, type, last flag
 * and length, then detail that depends on its type. Every line starts with the caller's prefix.
 * Text taken from the file (catalog number, ISRC, MIME type, description, application data and
 * comments) goes through writeForTerminal or write_tag_line rather than straight into printf.
 */
#include "tagging/flac_tool/FlacNames.h"
#include "tagging/flac_tool/Operations.h"
#include "tagging/flac_tool/TagLine.h"

#include "platform/foundation/TerminalText.h"

#include <cinttypes>
#include <cstring>
#include <string_view>

namespace vorn::flac_tool {
namespace {

// "<p>  <label>: <text>" and a line end, the file's text escaped for a terminal.
void listText(std::FILE* out, const char* p, const char* label, std::string_view text)
{
    // The prefix and label come from this code and go through printf; only the text from the file
    // is escaped.
    std::fprintf(out, "%s  %s: ", p, label);
    platform::writeForTerminal(out, text);
    std::fputc('\n', out);
}

// A fixed-size text field: up to its first NUL.
std::string_view fieldText(const char* field, std::size_t size)
{
    // strnlen stops the scan at the field's size, so a field that fills all its bytes with no NUL
    // still ends. For example, a 12-character ISRC prints all 12 characters.
    return std::string_view(field, strnlen(field, size));
}

void listStreaminfo(std::FILE* out, const char* p, const FLAC__StreamMetadata_StreamInfo& si)
{
    std::fprintf(out, "%s  minimum blocksize: %u samples\n", p, si.min_blocksize);
    std::fprintf(out, "%s  maximum blocksize: %u samples\n", p, si.max_blocksize);
    std::fprintf(out, "%s  minimum framesize: %u bytes\n", p, si.min_framesize);
    std::fprintf(out, "%s  maximum framesize: %u bytes\n", p, si.max_framesize);
    std::fprintf(out, "%s  sample_rate: %u Hz\n", p, si.sample_rate);
    std::fprintf(out, "%s  channels: %u\n", p, si.channels);
    std::fprintf(out, "%s  bits-per-sample: %u\n", p, si.bits_per_sample);
    std::fprintf(out, "%s  total samples: %" PRIu64 "\n", p, si.total_samples);
    std::fprintf(out, "%s  MD5 signature: ", p);
    // Each byte is printed as two lower-case hex digits with no separators.
    for (FLAC__byte b : si.md5sum)
        std::fprintf(out, "%02x", b);
    std::fputc('\n', out);
}

void listCuesheet(std::FILE* out, const char* p, const FLAC__StreamMetadata_CueSheet& cs)
{
    // At most 128 bytes of the catalog number are read, stopping earlier at a NUL.
    listText(out, p, "media catalog number", fieldText(cs.media_catalog_number, 128));
    std::fprintf(out, "%s  lead-in: %" PRIu64 "\n", p, cs.lead_in);
    std::fprintf(out, "%s  is CD: %s\n", p, cs.is_cd ? "true" : "false");
    std::fprintf(out, "%s  number of tracks: %u\n", p, cs.num_tracks);
    for (unsigned i = 0; i < cs.num_tracks; ++i) {
        const FLAC__StreamMetadata_CueSheet_Track& t = cs.tracks[i];
        const bool last = i + 1 == cs.num_tracks;
        // Only the last track can be the lead-out, and only when it has no index points. A last
        // track that has index points is marked INVALID but still listed in full.
        const bool leadOut = last && t.num_indices == 0;
        std::fprintf(out, "%s    track[%u]\n", p, i);
        std::fprintf(out, "%s      offset: %" PRIu64 "\n", p, t.offset);
        if (last)
            std::fprintf(out, "%s      number: %u (%s)\n", p, unsigned(t.number), leadOut ? "LEAD-OUT" : "INVALID");
        else
            std::fprintf(out, "%s      number: %u\n", p, unsigned(t.number));
        // A lead-out track prints only its offset and number.
        if (leadOut)
            continue;
        // The spaces in the label indent the ISRC under its track, since listText itself adds only
        // two.
        listText(out, p, "    ISRC", fieldText(t.isrc, 12));
        // A type of 0 prints as AUDIO; any other value prints as DATA.
        std::fprintf(out, "%s      type: %s\n", p, t.type == 0 ? "AUDIO" : "DATA");
        std::fprintf(out, "%s      pre-emphasis: %s\n", p, t.pre_emphasis ? "true" : "false");
        std::fprintf(out, "%s      number of index points: %u\n", p, unsigned(t.num_indices));
        for (unsigned j = 0; j < t.num_indices; ++j) {
            std::fprintf(out, "%s        index[%u]\n", p, j);
            std::fprintf(out, "%s          offset: %" PRIu64 "\n", p, t.indices[j].offset);
            std::fprintf(out, "%s          number: %u\n", p, unsigned(t.indices[j].number));
        }
    }
}

void listPicture(std::FILE* out, const std::string& prefix, const FLAC__StreamMetadata_Picture& pic)
{
    // The prefix is kept as a std::string because flac_tool_hexdump takes it in that form.
    const char* p = prefix.c_str();
    const uint32_t type = picture_type_of(pic);
    std::fprintf(out, "%s  type: %u (%s)\n", p, unsigned(type), picture_type_name(type));
    // A null MIME type or description prints as an empty value rather than being passed on.
    listText(out, p, "MIME type", pic.mime_type ? pic.mime_type : "");
    listText(out, p, "description", pic.description ? reinterpret_cast<const char*>(pic.description) : "");
    std::fprintf(out, "%s  width: %u\n", p, pic.width);
    std::fprintf(out, "%s  height: %u\n", p, pic.height);
    std::fprintf(out, "%s  depth: %u\n", p, pic.depth);
    // A color count of 0 gets the "(unindexed)" note.
    std::fprintf(out, "%s  colors: %u%s\n", p, pic.colors, pic.colors ? "" : " (unindexed)");
    std::fprintf(out, "%s  data length: %u\n", p, pic.data_length);
    std::fprintf(out, "%s  data:\n", p);
    // The picture's bytes are hex-dumped under the prefix with four more spaces of indent.
    flac_tool_hexdump(out, prefix, pic.data, pic.data_length, "    ");
}

} // namespace

void flac_tool_list_block(const FlacToolOptions& options, const ToolIo& io, const std::string& prefix,
                          const FLAC__StreamMetadata* block, unsigned number)
{
    std::FILE* out = io.out;
    const char* p = prefix.c_str();
    std::fprintf(out, "%sMETADATA block #%u\n", p, number);
    // The numeric type is printed next to its name, so unknown types still show their number.
    std::fprintf(out, "%s  type: %u (%s)\n", p, unsigned(block->type), metadata_type_name(unsigned(block->type)));
    std::fprintf(out, "%s  is last: %s\n", p, block->is_last ? "true" : "false");
    std::fprintf(out, "%s  length: %u\n", p, block->length);

    switch (block->type) {
    case FLAC__METADATA_TYPE_STREAMINFO:
        listStreaminfo(out, p, block->data.stream_info);
        break;
    case FLAC__METADATA_TYPE_PADDING:
        break;
    case FLAC__METADATA_TYPE_APPLICATION: {
        const FLAC__StreamMetadata_Application& app = block->data.application;
        std::fprintf(out, "%s  application ID: ", p);
        for (FLAC__byte b : app.id)
            std::fprintf(out, "%02x", b);
        std::fputc('\n', out);
        std::fprintf(out, "%s  data contents:\n", p);
        // The block length includes the 4-byte application id, so the data is length minus 4. A
        // length of 4 or less prints only the "data contents:" heading.
        const size_t length = block->length > 4 ? block->length - 4 : 0;
        if (app.data && length > 0) {
            // The data is either hex-dumped or written as escaped raw text, chosen by the
            // applicationDataHexdump option.
            if (options.applicationDataHexdump)
                flac_tool_hexdump(out, prefix, app.data, length, "    ");
            else
                platform::writeForTerminal(out, std::string_view(reinterpret_cast<const char*>(app.data), length));
        }
        break;
    }
    case FLAC__METADATA_TYPE_SEEKTABLE: {
        const FLAC__StreamMetadata_SeekTable& st = block->data.seek_table;
        std::fprintf(out, "%s  seek points: %u\n", p, st.num_points);
        for (unsigned i = 0; i < st.num_points; ++i) {
            const FLAC__StreamMetadata_SeekPoint& sp = st.points[i];
            // A placeholder seek point prints no sample number, offset or frame size.
            if (sp.sample_number == FLAC__STREAM_METADATA_SEEKPOINT_PLACEHOLDER)
                std::fprintf(out, "%s    point %u: PLACEHOLDER\n", p, i);
            else
                std::fprintf(out, "%s    point %u: sample_number=%" PRIu64 ", stream_offset=%" PRIu64 ", frame_samples=%u\n",
                             p, i, sp.sample_number, sp.stream_offset, sp.frame_samples);
        }
        break;
    }
    case FLAC__METADATA_TYPE_VORBIS_COMMENT: {
        const FLAC__StreamMetadata_VorbisComment& vc = block->data.vorbis_comment;
        // Comments are written raw unless UTF-8 conversion was asked for; the vendor string goes
        // through the same writer.
        const bool raw = !options.utf8Convert;
        std::fprintf(out, "%s  vendor string: ", p);
        write_tag_line(out, nullptr, vc.vendor_string, raw);
        std::fprintf(out, "%s  comments: %u\n", p, vc.num_comments);
        for (unsigned i = 0; i < vc.num_comments; ++i) {
            std::fprintf(out, "%s    comment[%u]: ", p, i);
            write_tag_line(out, nullptr, vc.comments[i], raw);
        }
        break;
    }
    case FLAC__METADATA_TYPE_CUESHEET:
        listCuesheet(out, p, block->data.cue_sheet);
        break;
    case FLAC__METADATA_TYPE_PICTURE:
        listPicture(out, prefix, block->data.picture);
        break;
    default:
        std::fprintf(out, "%s  data contents:\n", p);
        // A block of unknown type is dumped as all block->length bytes, and only when it has data.
        if (block->data.unknown.data)
            flac_tool_hexdump(out, prefix, block->data.unknown.data, block->length, "    ");
        break;
    }
}

} // namespace vorn::flac_tool
