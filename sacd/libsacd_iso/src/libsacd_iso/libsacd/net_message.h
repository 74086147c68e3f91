#pragma once

// Messages in the Protocol Buffers wire format, driven by tables of field descriptors that say
// where each field lies in a plain message record.

#include <cstddef>
#include <cstdint>
#include <span>

namespace sacd {

// Kind (high 4 bits of msg_field::type).
inline constexpr std::uint8_t MSG_REQUIRED = 0x00;
inline constexpr std::uint8_t MSG_OPTIONAL = 0x10;
inline constexpr std::uint8_t MSG_REPEATED = 0x20;
inline constexpr std::uint8_t MSG_CALLBACK = 0x30;   // the record holds a msg_callback
// Value type (low 4 bits).
inline constexpr std::uint8_t MSG_VARINT = 0;
inline constexpr std::uint8_t MSG_SVARINT = 1;
inline constexpr std::uint8_t MSG_FIXED32 = 2;
inline constexpr std::uint8_t MSG_FIXED64 = 3;
inline constexpr std::uint8_t MSG_BYTES = 4;
inline constexpr std::uint8_t MSG_STRING = 5;
inline constexpr std::uint8_t MSG_SUBMESSAGE = 6;

// One field of a message record; a table of them ends with a field number of 0.
struct msg_field {
    std::uint8_t tag = 0;          // field number
    std::uint8_t type = 0;         // kind | value type
    std::uint16_t data_offset = 0; // of the field's data in the record
    std::int16_t size_offset = 0;  // from the data to the presence flag (bool) or count (std::uint32_t)
    std::uint32_t data_size = 0;   // width; maximum length of bytes/string; size of one element
    std::uint8_t array_size = 0;   // maximum element count of a repeated field
    const void* ptr = nullptr;     // default value (data_size bytes), or the sub-message table
};

// Record of a bytes field: the data lives in a buffer the caller provides. A decoded length
// never exceeds capacity nor the field's data_size.
struct msg_bytes {
    std::uint32_t size = 0;
    std::uint32_t capacity = 0;
    std::uint8_t* bytes = nullptr;
};

struct msg_ostream;
struct msg_istream;
struct msg_field;

// Record of a callback field: its value is written and read by the caller's functions. encode
// writes the whole field (tag and value, or nothing); decode gets a stream bounded to the
// field's value (for a length-delimited field its contents). Either may be none: the field is
// then not written, or skipped when read.
struct msg_callback {
    bool (*encode)(msg_ostream& stream, const msg_field& field, void* arg) = nullptr;
    bool (*decode)(msg_istream& stream, const msg_field& field, void* arg) = nullptr;
    void* arg = nullptr;
};

// Output stream. Writing fails when it would pass max_size; without a write operation the
// stream only counts.
struct msg_ostream {
    bool (*write)(msg_ostream& stream, const std::uint8_t* data, std::size_t count) = nullptr;
    void* state = nullptr;
    std::size_t max_size = SIZE_MAX;
    std::size_t bytes_written = 0;
};

// Input stream. Reading fails when it would pass bytes_left; a read without a destination skips.
// A failed read leaves no bytes.
struct msg_istream {
    bool (*read)(msg_istream& stream, std::uint8_t* data, std::size_t count) = nullptr;
    void* state = nullptr;
    std::size_t bytes_left = 0;
};

msg_ostream msg_ostream_from_buffer(std::span<std::uint8_t> buffer);
msg_ostream msg_ostream_counting();
msg_istream msg_istream_from_buffer(std::span<const std::uint8_t> buffer);

bool msg_write(msg_ostream& stream, const std::uint8_t* data, std::size_t count);
bool msg_read(msg_istream& stream, std::uint8_t* data, std::size_t count);

// Writes every field in table order: required ones always, optional ones when present,
// repeated ones with their count, callback ones through their callback. A message is not
// terminated here.
bool msg_encode(msg_ostream& stream, const msg_field* fields, const void* record);
// Fills the record with defaults (callback records are left alone), then reads fields up to a zero tag or the end of the stream.
// Fails on a malformed value, a wire type that does not match the field, a value longer than
// its field allows, or a required field that did not arrive. Unknown fields are skipped.
bool msg_decode(msg_istream& stream, const msg_field* fields, void* record);

bool msg_encode_varint(msg_ostream& stream, std::uint64_t value);
// The tag of field with its value type's wire type, for encode callbacks.
bool msg_encode_tag_for(msg_ostream& stream, const msg_field& field);
bool msg_decode_varint(msg_istream& stream, std::uint64_t& value);

} // namespace sacd
