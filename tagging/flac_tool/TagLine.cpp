/*
 * Prints Vorbis comment entries one per line, each optionally after a "prefix:" label. An entry's
 * bytes are converted from UTF-8 to the local charset unless raw is set, and the raw bytes are
 * used when that conversion fails. Listings go through the terminal writer, while exports are
 * written byte for byte.
 */
#include "tagging/flac_tool/TagLine.h"

#include "platform/foundation/TerminalText.h"
#include "tagging/flac_tool/Charset.h"

#include <FLAC/metadata.h>

#include <cstring>
#include <string_view>

namespace vorn::flac_tool {

void write_tag_line(std::FILE* out, const char* prefix, const FLAC__StreamMetadata_VorbisComment_Entry& entry, bool raw,
                    TagOutput output)
{
    const auto write = [&](std::string_view text) {
        if (output == TagOutput::Listing)
            platform::writeForTerminal(out, text);
        else
            std::fwrite(text.data(), 1, text.size(), out);
    };
    if (prefix)
        std::fprintf(out, "%s:", prefix);
    // A null or empty entry still yields the prefix and a line end, so the output has one line per
    // entry.
    if (entry.entry && entry.length > 0) {
        const std::string_view bytes(reinterpret_cast<const char*>(entry.entry), entry.length);
        Conversion local;
        if (!raw)
            local = utf8_decode_text(bytes);
        write(raw || local.result == ConversionResult::Failed ? bytes : std::string_view(local.text));
    }
    std::fputc('\n', out);
}

void write_tag_lines(std::FILE* out, const char* prefix, const FLAC__StreamMetadata_VorbisComment& comments,
                     const char* name, bool raw, TagOutput output)
{
    for (FLAC__uint32 i = 0; i < comments.num_comments; ++i)
        if (!name || FLAC__metadata_object_vorbiscomment_entry_matches(comments.comments[i], name, unsigned(std::strlen(name))))
            write_tag_line(out, prefix, comments.comments[i], raw, output);
}

} // namespace vorn::flac_tool
