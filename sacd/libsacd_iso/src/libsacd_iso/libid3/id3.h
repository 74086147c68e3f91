#pragma once

// ID3v2 tags: read versions 2.2 to 2.4 from memory, a file descriptor or a stdio stream, edit
// text frames, write a tag (always without padding) into a buffer.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

struct id3_tag;
struct id3_frame;

// Open flags.
inline constexpr int ID3_OPENF_NOCHK = 1;   // the source is positioned after the "ID3" marker
inline constexpr int ID3_OPENF_CREATE = 2;  // an unreadable source gives an empty new tag

enum id3_source_kind { ID3_TYPE_NONE = 0, ID3_TYPE_MEM = 1, ID3_TYPE_FD = 2, ID3_TYPE_FP = 3 };

// Text encodings (the first data byte of text and comment frames).
inline constexpr int ID3_ENCODING_ISO_8859_1 = 0;
inline constexpr int ID3_ENCODING_UTF16 = 1;
inline constexpr int ID3_ENCODING_UTF16BE = 2;
inline constexpr int ID3_ENCODING_UTF8 = 3;

// Four letters as a big-endian 32-bit identifier.
constexpr std::uint32_t id3_frame_id(const char (&id)[5])
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(id[0])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(id[1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(id[2])) << 8 |
           static_cast<unsigned char>(id[3]);
}

// Opening and closing. No source is read past the tag's size: a frame cut by it fails the
// read. The memory source is read in place and never past size bytes; a null
// address (or size 0) reads nothing, so with ID3_OPENF_CREATE it gives an empty new tag.
id3_tag* id3_tag_from_memory(const void* data, std::size_t size, int flags);
id3_tag* id3_tag_from_fd(int fd, int flags);
id3_tag* id3_tag_from_stream(std::FILE* stream, int flags);
int id3_tag_close(id3_tag* tag);        // 0, or -1 for a tag of no source kind ("unknown ID3 type")
void id3_tag_reset(id3_tag* tag);       // empty version 2.3.0 tag, marked altered

// State of a tag.
int id3_tag_source_kind(const id3_tag* tag);
bool id3_tag_altered(const id3_tag* tag);
int id3_tag_version(const id3_tag* tag);
int id3_tag_revision(const id3_tag* tag);
const std::string& id3_tag_last_error(const id3_tag* tag);
std::size_t id3_tag_frame_count(const id3_tag* tag);

// Frames.
id3_frame* id3_find_frame(id3_tag* tag, std::uint32_t id, int n = 1);   // the n-th (from 1)
id3_frame* id3_add_frame(id3_tag* tag, std::uint32_t id);
int id3_delete_frame(id3_frame* frame);   // frees the frame; -1 when it was not in its tag
int id3_remove_audio_dependent_frames(id3_tag* tag);
std::uint32_t id3_frame_get_id(const id3_frame* frame);
// The frame's table description, none for an identifier outside the table.
const char* id3_frame_table_description(const id3_frame* frame);
std::size_t id3_frame_data_size(const id3_frame* frame);
const std::uint8_t* id3_frame_data(const id3_frame* frame);   // none for an unreadable frame
int id3_frame_is_text_or_url(const id3_frame* frame);
// The text-encoding byte; -1 for frames without one, unreadable frames and encodings above 3.
int id3_frame_encoding(const id3_frame* frame);
int id3_frame_set_encoding(id3_frame* frame, int encoding);

// Text.
std::optional<std::string> id3_frame_get_text(const id3_frame* frame);
std::optional<std::string> id3_frame_get_description(const id3_frame* frame);
// The text as a decimal number: 0 without text, -1 for an unreadable frame or an unknown encoding.
int id3_frame_get_number(const id3_frame* frame);
int id3_frame_set_text(id3_frame* frame, const std::string& text);
// A T frame's text as UTF-16 with byte-order mark (encoding 1), from UTF-8; -1 unless a T frame.
int id3_frame_set_text_utf16(id3_frame* frame, const std::string& utf8);
int id3_frame_set_number(id3_frame* frame, int value);
std::optional<std::string> id3_frame_get_comment(const id3_frame* frame);
int id3_frame_set_comment(id3_frame* frame, const std::string& description, const std::string& text);

// Writing: the bytes the tag needs, and the tag written into buffer (no padding, no extended
// header). The byte count written, or -1 when capacity is too small (nothing written).
std::size_t id3_tag_write_size(const id3_tag* tag);
long id3_write_tag(const id3_tag* tag, std::uint8_t* buffer, std::size_t capacity);

// Text helpers. Lengths include the terminator; 0 for unknown encodings. The length is bounded
// by size; a text without its terminator within size counts as ending at size.
std::size_t id3_text_length(int encoding, const std::uint8_t* text, std::size_t size);
std::optional<std::string> id3_decode_text(int encoding, const std::uint8_t* data, std::size_t size);
std::string id3_utf16_to_8bit(const std::uint8_t* data, std::size_t size, bool little_endian);

// A name of the ID3v1 genre list (platform::id3GenreName); none outside 0 to 147.
const char* id3_genre_name(int index);
