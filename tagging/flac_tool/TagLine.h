#pragma once

#include <FLAC/format.h>

#include <cstdio>

namespace vorn::flac_tool {

// Where tag lines go: a listing, whose control characters are escaped when it goes to a
// terminal (platform::terminalText), or an export, written byte for byte wherever it goes.
enum class TagOutput { Listing, Export };

// Writes one Vorbis comment entry and a line end: after "prefix:" when a prefix is given, as raw
// bytes when raw is set or the conversion fails, else converted from UTF-8 to the local charset.
void write_tag_line(std::FILE* out, const char* prefix, const FLAC__StreamMetadata_VorbisComment_Entry& entry, bool raw,
                    TagOutput output = TagOutput::Listing);
// Every comment whose field name is name (ignoring case), or all of them when name is null.
void write_tag_lines(std::FILE* out, const char* prefix, const FLAC__StreamMetadata_VorbisComment& comments,
                     const char* name, bool raw, TagOutput output = TagOutput::Listing);

} // namespace vorn::flac_tool
