#pragma once

#include "tagging/mp4_tool/ToolState.h"

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::mp4_tool {

class SourceFile;

// Whether the text is one of the names.
inline bool one_of(std::string_view text, std::initializer_list<std::string_view> names)
{
    for (std::string_view n : names)
        if (text == n) return true;
    return false;
}

// File access.
uint64_t file_size(const std::string& path);
// The open file, or null after "VM error trying to fopen <path>: <error>".
std::FILE* open_file(const std::string& path, const char* mode);
// Creates a new file for writing ("wb"); a name already taken, by a symbolic link too, is
// refused with the same message as open_file.
std::FILE* create_file(const std::string& path);
// Writes all of `bytes` to `f`; an empty block writes nothing and succeeds.
bool write_bytes(std::FILE* f, const std::vector<uint8_t>& bytes);
// A new file (create_file) holding the bytes; a file that could not be written whole is removed.
bool write_new_file(const std::string& path, const std::vector<uint8_t>& bytes);
// Opens the run's shared source file (when none is open), or closes it.
void source_open_close(ToolState& s, const std::string& path, bool open);
// The run's source file, opened on first use.
const SourceFile& shared_source(const ToolState& s);
// The bytes of a scanned atom from `offset` to its end, read from the source; empty when the
// atom does not lie within the file.
std::vector<uint8_t> atom_bytes(const ToolState& s, const AtomRecord& r, uint64_t offset);
// Reads `size` bytes from the start of the file into `buffer` and adds the count read to the
// size the output will have; the count.
size_t read_whole_file(ToolState& s, std::vector<uint8_t>& buffer, const SourceFile& file, uint64_t size);
// Opens and closes; prints the fatal or the continuing message on failure.
bool test_readable(const std::string& path, bool fatal);

// Packed ISO 639-2 language: three 5-bit letters, first letter in bits 10-14.
uint16_t pack_language(std::string_view text, size_t offset = 0);
std::string unpack_language(uint16_t packed);

// Text converters: bytes written, -1 for a missing buffer or size, -2 for malformed input.
int latin1_to_utf8(uint8_t* out, size_t outSize, const uint8_t* in, size_t inSize);
int utf8_to_latin1(uint8_t* out, size_t outSize, const uint8_t* in, size_t inSize);
int utf16be_to_utf8(uint8_t* out, size_t outSize, const uint8_t* in, size_t inSize);
int utf8_to_utf16be(uint8_t* out, size_t outSize, const uint8_t* in, size_t inSize);
int utf16le_to_utf8(uint8_t* out, size_t outSize, const uint8_t* in, size_t inSize);
int utf8_to_utf16le(uint8_t* out, size_t outSize, const uint8_t* in, size_t inSize);
// Without n (n < 0): the character count; with n: the byte length of the first n characters.
size_t utf8_char_count(std::string_view text, long n = -1);
// -1 for no text, 1 when every byte is below 128, 8 when a byte above 128 or a lead byte of a
// multi-byte sequence occurs, 0 when a lone 0x80 comes first.
int utf8_kind(const char* text);

// Texts by ID3 encoding number (0 Latin-1, 1 UTF-16 with mark, 2 UTF-16 big-endian, 3 UTF-8).
// Bytes before the first terminator (a zero byte, or a zero 16-bit unit counted in steps of 2),
// at most `limit`; 0 for other encodings.
size_t text_length_by_encoding(const uint8_t* text, size_t limit, int encoding);
// The width of the terminator found within `limit` (1 or 2), else 0.
int terminated_by_encoding(const uint8_t* text, size_t limit, int encoding);
// n big-endian 16-bit units as integers.
std::vector<uint16_t> utf16_units(const uint8_t* text, size_t n);
// Units before the first zero unit within `byteLimit` bytes (all of them when there is none).
size_t utf16_length(const uint8_t* text, size_t byteLimit);
// A UTF-16 big-endian text after its two-byte mark as UTF-8, at most outSize - 1 bytes.
std::string utf16_text_to_utf8(const uint8_t* text, size_t textBytes, size_t outSize);
// UTF-8 text as UTF-16 units (surrogate pairs above 0xFFFF); none when malformed.
std::optional<std::vector<uint16_t>> utf8_text_to_utf16_units(std::string_view utf8);

// The text before the first of the delimiters; the cursor moves past that delimiter, or is left
// empty when there is none.
std::string_view next_token(std::optional<std::string_view>& cursor, std::string_view delimiters);
// The source offset of the first big-endian occurrence of `value` (16 bits when below 65536,
// else 32) from `from` to the end of the atom; 0 when there is none.
uint64_t find_value_in_atom(const ToolState& s, const AtomRecord& atom, uint64_t from, uint32_t value);
// 1 when every byte is 32 to 126 (an empty text counts).
bool is_printable(std::string_view text);
// Length of the leading run of 0-9, A-Z, a-z and "_".
size_t name_char_run(std::string_view text);

// 16.16 fixed point: the integer part in the high 16 bits (two's complement).
uint32_t fixed_from_double(double value);
double fixed_to_double(uint32_t fixed);
// The current UTC time as "%Y-%m-%dT%H:%M:%SZ".
std::string utc_now_text();

// Mac time: seconds since 1904-01-01 00:00 UTC.
inline constexpr uint64_t kMacEpochOffset = 2082844800;
uint32_t mac_time_now();
std::string mac_time_text(uint64_t macTime);

// The creator code of files the tool writes, and the HFS type code by content: "M4V " with a
// video track, else "M4B " for audio with pictures or text and "M4A " for names ending in
// ".mp4", "M4B " in the audiobook mode; empty when none applies. The sample entry types come
// from the scan (the stsd's first entry). Linux file systems keep no such codes; the choice is
// what a copy to a system that does would carry.
inline constexpr std::string_view kHfsCreatorCode = "hook";
std::string hfs_type_code(const ToolState& s, const std::string& source, const std::string& output, bool audiobook);

// Image type by signature: 14 PNG, 13 JPEG (a start of image followed by any marker), 0 other.
int image_signature_type(const uint8_t* bytes, size_t n);

// Numbered warnings: prints the message of `code` unless the condition holds.
bool warn_unless(bool condition, int code, const char* text);
// An error that ends the run: "VornMP4 error: <text>" on standard error; the run's first one is
// kept as its problem, for a caller that shows no standard error (the tag editor's alert).
void report_error(ToolState& s, const std::string& text);

// 64-bit xorgens generator (r = 64, s = 53), process-wide, thread-safe.
uint64_t random_u64();

} // namespace vorn::mp4_tool
