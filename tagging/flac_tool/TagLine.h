#pragma once

#include <FLAC/format.h>

#include <cstdio>

namespace vorn::flac_tool {

// Writes one Vorbis comment entry and a line end: after "prefix:" when a prefix is given, as raw
// bytes when raw is set or the conversion fails, else converted from UTF-8 to the local charset.
void write_tag_line(std::FILE* out, const char* prefix, const FLAC__StreamMetadata_VorbisComment_Entry& entry, bool raw);
// Every comment whose field name is name (ignoring case), or all of them when name is null.
void write_tag_lines(std::FILE* out, const char* prefix, const FLAC__StreamMetadata_VorbisComment& comments,
                     const char* name, bool raw);

} // namespace vorn::flac_tool
