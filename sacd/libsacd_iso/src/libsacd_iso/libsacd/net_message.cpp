/*
 * Encodes and decodes records in the protocol buffers wire format, driven by field tables. Each
 * msg_field gives a tag, a kind in the high nibble and a value type in the low nibble. It also
 * gives the value's offset and size in the record, a size_offset for its presence flag or count,
 * an array_size, and ptr, which holds a default value or a nested table. A table ends with a field
 * whose tag is 0. Encoding writes fields in table order and measures submessages with a counting
 * stream first. Decoding resets defaults, then matches each incoming tag to a field, skipping
 * unknown ones.
 */
#include "libsacd/net_message.h"

#include <bit>
#include <bitset>
#include <cstring>

namespace sacd {

// Fixed-width values go on the wire as they lie in the record.
static_assert(std::endian::native == std::endian::little);

namespace {

constexpr std::uint8_t WIRE_VARINT = 0;
constexpr std::uint8_t WIRE_FIXED64 = 1;
constexpr std::uint8_t WIRE_LENGTH = 2;
constexpr std::uint8_t WIRE_FIXED32 = 5;
constexpr std::size_t MAX_VARINT_BYTES = 10;

// Kind: required, optional, repeated or callback.
std::uint8_t kind_of(const msg_field& f) { return f.type & 0xF0; }
std::uint8_t value_of(const msg_field& f) { return f.type & 0x0F; }

// Maps a value type to its wire type. MSG_VARINT, MSG_SVARINT and any unlisted type go out as
// varints.
std::uint8_t wire_type_of(std::uint8_t value)
{
    switch (value) {
    case MSG_FIXED32: return WIRE_FIXED32;
    case MSG_FIXED64: return WIRE_FIXED64;
    case MSG_BYTES:
    case MSG_STRING:
    case MSG_SUBMESSAGE: return WIRE_LENGTH;
    default: return WIRE_VARINT;
    }
}

// Counts the entries before the tag-0 terminator, which every table must have.
std::size_t table_length(const msg_field* fields)
{
    std::size_t n = 0;
    while (fields[n].tag != 0)
        ++n;
    return n;
}

std::uint8_t* data_of(void* record, const msg_field& f)
{
    return static_cast<std::uint8_t*>(record) + f.data_offset;
}
const std::uint8_t* data_of(const void* record, const msg_field& f)
{
    return static_cast<const std::uint8_t*>(record) + f.data_offset;
}

// Presence flags are bool, counts std::uint32_t, both at data + size_offset.
bool present(const std::uint8_t* data, const msg_field& f)
{
    bool flag = false;
    std::memcpy(&flag, data + f.size_offset, sizeof flag);
    return flag;
}
void set_present(std::uint8_t* data, const msg_field& f, bool flag)
{
    std::memcpy(data + f.size_offset, &flag, sizeof flag);
}
std::uint32_t count_of(const std::uint8_t* data, const msg_field& f)
{
    std::uint32_t count = 0;
    std::memcpy(&count, data + f.size_offset, sizeof count);
    return count;
}
void set_count(std::uint8_t* data, const msg_field& f, std::uint32_t count)
{
    std::memcpy(data + f.size_offset, &count, sizeof count);
}

// Integers of width 1, 2, 4 or 8 as they lie in the record (host order).
std::uint64_t load_unsigned(const std::uint8_t* data, std::uint32_t width)
{
    switch (width) {
    case 1: { std::uint8_t v; std::memcpy(&v, data, 1); return v; }
    case 2: { std::uint16_t v; std::memcpy(&v, data, 2); return v; }
    case 4: { std::uint32_t v; std::memcpy(&v, data, 4); return v; }
    default: { std::uint64_t v; std::memcpy(&v, data, 8); return v; }
    }
}
std::int64_t load_signed(const std::uint8_t* data, std::uint32_t width)
{
    switch (width) {
    case 1: { std::int8_t v; std::memcpy(&v, data, 1); return v; }
    case 2: { std::int16_t v; std::memcpy(&v, data, 2); return v; }
    case 4: { std::int32_t v; std::memcpy(&v, data, 4); return v; }
    default: { std::int64_t v; std::memcpy(&v, data, 8); return v; }
    }
}
// Keeps only the low bytes of value: 300 stored at width 1 becomes 44. Widths other than 1, 2, 4
// and 8 fail, so a decode into such a field fails too.
bool store(std::uint8_t* data, std::uint32_t width, std::uint64_t value)
{
    switch (width) {
    case 1: { auto v = static_cast<std::uint8_t>(value); std::memcpy(data, &v, 1); return true; }
    case 2: { auto v = static_cast<std::uint16_t>(value); std::memcpy(data, &v, 2); return true; }
    case 4: { auto v = static_cast<std::uint32_t>(value); std::memcpy(data, &v, 4); return true; }
    case 8: std::memcpy(data, &value, 8); return true;
    default: return false;
    }
}

// Writes at the buffer start plus bytes_written. state itself never moves, and msg_write has
// already checked the bound.
bool memory_write(msg_ostream& stream, const std::uint8_t* data, std::size_t count)
{
    std::memcpy(static_cast<std::uint8_t*>(stream.state) + stream.bytes_written, data, count);
    return true;
}

// state is the read position and advances past each read. A null data pointer only skips bytes.
// msg_read has already checked the bound.
bool memory_read(msg_istream& stream, std::uint8_t* data, std::size_t count)
{
    const auto* source = static_cast<const std::uint8_t*>(stream.state);
    if (data)
        std::memcpy(data, source, count);
    stream.state = const_cast<std::uint8_t*>(source + count);
    return true;
}

// ---- encoding ----

bool encode_tag(msg_ostream& stream, std::uint8_t wire_type, std::uint32_t field_number)
{
    // Example: field 3 with the length wire type gives 3 << 3 | 2 = 0x1A.
    return msg_encode_varint(stream, (static_cast<std::uint64_t>(field_number) << 3) | wire_type);
}

bool encode_length_delimited(msg_ostream& stream, const std::uint8_t* data, std::size_t size)
{
    return msg_encode_varint(stream, size) && msg_write(stream, data, size);
}

bool encode_value(msg_ostream& stream, const msg_field& f, const std::uint8_t* data)
{
    switch (value_of(f)) {
    case MSG_VARINT:
        return msg_encode_varint(stream, load_unsigned(data, f.data_size));
    case MSG_SVARINT: {
        const std::int64_t v = load_signed(data, f.data_size);
        // Zigzag maps 0, -1, 1, -2 to 0, 1, 2, 3, so small negative numbers stay short.
        const std::uint64_t zigzag = v >= 0 ? static_cast<std::uint64_t>(v) << 1
                                            : ~(static_cast<std::uint64_t>(v) << 1);
        return msg_encode_varint(stream, zigzag);
    }
    case MSG_FIXED32:
        // Fixed values are written raw in host order, which the static_assert pins to
        // little-endian.
        return f.data_size == 4 && msg_write(stream, data, 4);
    case MSG_FIXED64:
        return f.data_size == 8 && msg_write(stream, data, 8);
    case MSG_BYTES: {
        msg_bytes b;
        std::memcpy(&b, data, sizeof b);
        // data_size bounds the byte length here. The buffer must hold size bytes and may be null
        // only when empty.
        if (b.size > f.data_size || b.size > b.capacity || (b.size > 0 && !b.bytes))
            return false;
        return encode_length_delimited(stream, b.bytes, b.size);
    }
    case MSG_STRING: {
        const auto* text = reinterpret_cast<const char*>(data);
        // A string field is a char array of data_size bytes and needs a NUL inside it.
        const std::size_t length = ::strnlen(text, f.data_size);
        if (length == f.data_size)
            return false; // not terminated within its field
        return encode_length_delimited(stream, data, length);
    }
    case MSG_SUBMESSAGE: {
        const auto* sub = static_cast<const msg_field*>(f.ptr);
        // The first pass only measures, so the length prefix can be written before the contents.
        msg_ostream counter = msg_ostream_counting();
        if (!msg_encode(counter, sub, data))
            return false;
        const std::size_t size = counter.bytes_written;
        // Checking the room left after the prefix means the narrowed max_size below never exceeds
        // the original.
        if (!msg_encode_varint(stream, size) || size > stream.max_size - stream.bytes_written)
            return false;
        // The second pass must write exactly what the first one measured.
        const std::size_t limit = stream.max_size;
        const std::size_t end = stream.bytes_written + size;
        // Narrowing max_size to end makes a second pass that writes more fail, and the comparison
        // catches one that writes less.
        stream.max_size = end;
        const bool ok = msg_encode(stream, sub, data) && stream.bytes_written == end;
        stream.max_size = limit;
        return ok;
    }
    default:
        return false;
    }
}

// Writes one length-delimited run: a tag, the byte total measured by a dry pass, then each value.
// Example: varints 1, 2 and 300 give a length of 1 + 1 + 2 = 4.
bool encode_packed(msg_ostream& stream, const msg_field& f, const std::uint8_t* data, std::uint32_t count)
{
    msg_ostream counter = msg_ostream_counting();
    for (std::uint32_t i = 0; i < count; ++i)
        if (!encode_value(counter, f, data + static_cast<std::size_t>(i) * f.data_size))
            return false;
    if (!encode_tag(stream, WIRE_LENGTH, f.tag) || !msg_encode_varint(stream, counter.bytes_written))
        return false;
    for (std::uint32_t i = 0; i < count; ++i)
        if (!encode_value(stream, f, data + static_cast<std::size_t>(i) * f.data_size))
            return false;
    return true;
}

bool encode_field(msg_ostream& stream, const msg_field& f, const void* record)
{
    const std::uint8_t* data = data_of(record, f);
    const std::uint8_t wire = wire_type_of(value_of(f));
    switch (kind_of(f)) {
    case MSG_REQUIRED:
        return encode_tag(stream, wire, f.tag) && encode_value(stream, f, data);
    case MSG_OPTIONAL:
        // An optional field is written only when its presence flag is set.
        return !present(data, f) || (encode_tag(stream, wire, f.tag) && encode_value(stream, f, data));
    case MSG_REPEATED: {
        const std::uint32_t count = count_of(data, f);
        if (count > f.array_size)
            return false;
        if (count == 0)
            return true;
        // Varint and fixed values are packed, while bytes, strings and submessages each get their
        // own tag.
        if (wire != WIRE_LENGTH)
            return encode_packed(stream, f, data, count);
        for (std::uint32_t i = 0; i < count; ++i)
            if (!encode_tag(stream, wire, f.tag) ||
                !encode_value(stream, f, data + static_cast<std::size_t>(i) * f.data_size))
                return false;
        return true;
    }
    case MSG_CALLBACK: {
        msg_callback callback;
        std::memcpy(&callback, data, sizeof callback);
        // A callback without an encode function writes nothing and succeeds.
        return !callback.encode || callback.encode(stream, f, callback.arg);
    }
    default:
        return false;
    }
}

// ---- decoding ----

void set_defaults(const msg_field* fields, void* record)
{
    for (const msg_field* f = fields; f->tag != 0; ++f) {
        std::uint8_t* data = data_of(record, *f);
        switch (kind_of(*f)) {
        case MSG_CALLBACK:
            continue;
        case MSG_REPEATED:
            set_count(data, *f, 0);
            continue;
        case MSG_OPTIONAL:
            set_present(data, *f, false);
            break;
        default:
            break;
        }
        switch (value_of(*f)) {
        case MSG_BYTES: {
            // The buffer and its capacity belong to the caller; only the length is reset.
            msg_bytes b;
            std::memcpy(&b, data, sizeof b);
            b.size = 0;
            std::memcpy(data, &b, sizeof b);
            break;
        }
        case MSG_SUBMESSAGE:
            set_defaults(static_cast<const msg_field*>(f->ptr), data);
            break;
        default:
            if (f->ptr)
                std::memcpy(data, f->ptr, f->data_size);
            else
                std::memset(data, 0, f->data_size);
            break;
        }
    }
}

bool decode_length(msg_istream& stream, std::size_t& length)
{
    std::uint64_t value = 0;
    // A length larger than the bytes left fails before anything is read.
    if (!msg_decode_varint(stream, value) || value > stream.bytes_left)
        return false;
    length = static_cast<std::size_t>(value);
    return true;
}

// A stream over the next length bytes of parent; close_substream gives the parent back its
// position and skips what the reader left.
bool open_substream(msg_istream& parent, msg_istream& sub)
{
    std::size_t length = 0;
    if (!decode_length(parent, length))
        return false;
    sub = parent;
    sub.bytes_left = length;
    parent.bytes_left -= length;
    return true;
}
bool close_substream(msg_istream& parent, msg_istream& sub)
{
    // Unread bytes of the value are skipped so the parent resumes right after it.
    if (sub.bytes_left > 0 && !msg_read(sub, nullptr, sub.bytes_left))
        return false;
    parent.state = sub.state;
    return true;
}

bool decode_value(msg_istream& stream, const msg_field& f, std::uint8_t* data)
{
    switch (value_of(f)) {
    case MSG_VARINT: {
        std::uint64_t v = 0;
        return msg_decode_varint(stream, v) && store(data, f.data_size, v);
    }
    case MSG_SVARINT: {
        std::uint64_t u = 0;
        if (!msg_decode_varint(stream, u))
            return false;
        // Zigzag undone: u = 3 gives 1 ^ ~0 = -2.
        const std::uint64_t v = (u >> 1) ^ (0 - (u & 1));
        return store(data, f.data_size, v);
    }
    case MSG_FIXED32:
        return f.data_size == 4 && msg_read(stream, data, 4);
    case MSG_FIXED64:
        return f.data_size == 8 && msg_read(stream, data, 8);
    case MSG_BYTES: {
        std::size_t length = 0;
        msg_bytes b;
        std::memcpy(&b, data, sizeof b);
        // Length must fit both data_size and the caller's capacity; a null buffer is accepted only
        // for an empty value.
        if (!decode_length(stream, length) || length > f.data_size || length > b.capacity)
            return false;
        if (length > 0 && (!b.bytes || !msg_read(stream, b.bytes, length)))
            return false;
        b.size = static_cast<std::uint32_t>(length);
        std::memcpy(data, &b, sizeof b);
        return true;
    }
    case MSG_STRING: {
        std::size_t length = 0;
        // Room is kept for the NUL: a 16-byte field takes at most 15 characters.
        if (!decode_length(stream, length) || f.data_size == 0 || length > f.data_size - 1)
            return false;
        if (!msg_read(stream, data, length))
            return false;
        data[length] = 0;
        return true;
    }
    case MSG_SUBMESSAGE: {
        msg_istream sub;
        if (!open_substream(stream, sub))
            return false;
        const bool ok = msg_decode(sub, static_cast<const msg_field*>(f.ptr), data);
        // The substream is closed even after a failed decode, so the parent's position stays
        // consistent.
        return close_substream(stream, sub) && ok;
    }
    default:
        return false;
    }
}

// Wire types other than 0, 1, 2 and 5, group markers included, cannot be skipped and fail.
bool skip_field(msg_istream& stream, std::uint8_t wire)
{
    switch (wire) {
    case WIRE_VARINT: {
        std::uint64_t ignored = 0;
        return msg_decode_varint(stream, ignored);
    }
    case WIRE_FIXED64:
        return msg_read(stream, nullptr, 8);
    case WIRE_FIXED32:
        return msg_read(stream, nullptr, 4);
    case WIRE_LENGTH: {
        std::size_t length = 0;
        return decode_length(stream, length) && msg_read(stream, nullptr, length);
    }
    default:
        return false;
    }
}

// Each value is appended at the current count and fails once array_size is reached. A
// length-delimited wire for a varint or fixed field is read as a packed run until its bytes are
// used up. Otherwise the wire type must match exactly.
bool decode_repeated(msg_istream& stream, const msg_field& f, std::uint8_t* data, std::uint8_t wire)
{
    const std::uint8_t expected = wire_type_of(value_of(f));
    auto append = [&](msg_istream& from) {
        const std::uint32_t count = count_of(data, f);
        if (count >= f.array_size)
            return false;
        if (!decode_value(from, f, data + static_cast<std::size_t>(count) * f.data_size))
            return false;
        set_count(data, f, count + 1);
        return true;
    };
    if (wire == WIRE_LENGTH && expected != WIRE_LENGTH) {
        // A packed run of varints or fixed values.
        msg_istream sub;
        if (!open_substream(stream, sub))
            return false;
        bool ok = true;
        while (ok && sub.bytes_left > 0)
            ok = append(sub);
        return close_substream(stream, sub) && ok;
    }
    return wire == expected && append(stream);
}

// Hands the callback a stream bounded to the field's value: the contents of a length-delimited
// field, else the value's own bytes.
bool decode_callback(msg_istream& stream, const msg_field& f, const std::uint8_t* data, std::uint8_t wire)
{
    msg_callback callback;
    std::memcpy(&callback, data, sizeof callback);
    if (!callback.decode)
        return skip_field(stream, wire);
    if (wire == WIRE_LENGTH) {
        msg_istream sub;
        if (!open_substream(stream, sub))
            return false;
        const bool ok = callback.decode(sub, f, callback.arg);
        return close_substream(stream, sub) && ok;
    }
    // The varint's bytes, at most ten, are copied into a local buffer, so the callback gets a
    // stream bounded to this one value. That stream is only valid until this function returns.
    std::uint8_t value[MAX_VARINT_BYTES];
    std::size_t length = 0;
    switch (wire) {
    case WIRE_VARINT:
        do {
            if (length == MAX_VARINT_BYTES || !msg_read(stream, value + length, 1))
                return false;
        } while (value[length++] & 0x80);
        break;
    case WIRE_FIXED32:
    case WIRE_FIXED64:
        length = wire == WIRE_FIXED32 ? 4 : 8;
        if (!msg_read(stream, value, length))
            return false;
        break;
    default:
        return false;
    }
    msg_istream sub = msg_istream_from_buffer(std::span<const std::uint8_t>(value, length));
    return callback.decode(sub, f, callback.arg);
}

bool decode_field(msg_istream& stream, const msg_field& f, void* record, std::uint8_t wire)
{
    std::uint8_t* data = data_of(record, f);
    if (kind_of(f) == MSG_CALLBACK)
        return decode_callback(stream, f, data, wire);
    if (kind_of(f) == MSG_REPEATED)
        return decode_repeated(stream, f, data, wire);
    // A wire type that does not match the field fails instead of being skipped.
    if (wire != wire_type_of(value_of(f)) || !decode_value(stream, f, data))
        return false;
    // Presence is set only after a successful decode.
    if (kind_of(f) == MSG_OPTIONAL)
        set_present(data, f, true);
    return true;
}

} // namespace

msg_ostream msg_ostream_from_buffer(std::span<std::uint8_t> buffer)
{
    msg_ostream stream;
    stream.write = &memory_write;
    stream.state = buffer.data();
    stream.max_size = buffer.size();
    return stream;
}

// Without a write callback, msg_write only adds to bytes_written, which is how sizes are measured.
msg_ostream msg_ostream_counting()
{
    return msg_ostream{};
}

msg_istream msg_istream_from_buffer(std::span<const std::uint8_t> buffer)
{
    msg_istream stream;
    stream.read = &memory_read;
    // The cast only fits the shared state type; memory_read never writes through it.
    stream.state = const_cast<std::uint8_t*>(buffer.data());
    stream.bytes_left = buffer.size();
    return stream;
}

bool msg_write(msg_ostream& stream, const std::uint8_t* data, std::size_t count)
{
    // Comparing against the room left avoids overflow in bytes_written + count. A count of 0 never
    // reaches the callback.
    if (count > stream.max_size - stream.bytes_written)
        return false;
    if (stream.write && count > 0 && !stream.write(stream, data, count))
        return false;
    stream.bytes_written += count;
    return true;
}

bool msg_read(msg_istream& stream, std::uint8_t* data, std::size_t count)
{
    // Every failure sets bytes_left to 0, so callers that loop while bytes remain stop.
    if (count > stream.bytes_left || !stream.read) {
        stream.bytes_left = 0;
        return false;
    }
    if (count > 0 && !stream.read(stream, data, count)) {
        stream.bytes_left = 0;
        return false;
    }
    stream.bytes_left -= count;
    return true;
}

bool msg_encode_varint(msg_ostream& stream, std::uint64_t value)
{
    std::uint8_t bytes[MAX_VARINT_BYTES];
    std::size_t n = 0;
    // Seven bits per byte, lowest first, with the high bit marking that more follow. 300 gives AC
    // 02, 0 gives a single 00, and a full 64-bit value gives 10 bytes.
    do {
        bytes[n] = static_cast<std::uint8_t>(value & 0x7F);
        value >>= 7;
        if (value != 0)
            bytes[n] |= 0x80;
        ++n;
    } while (value != 0);
    return msg_write(stream, bytes, n);
}

bool msg_encode_tag_for(msg_ostream& stream, const msg_field& field)
{
    return encode_tag(stream, wire_type_of(value_of(field)), field.tag);
}

bool msg_decode_varint(msg_istream& stream, std::uint64_t& value)
{
    value = 0;
    for (std::size_t i = 0; i < MAX_VARINT_BYTES; ++i) {
        std::uint8_t byte = 0;
        if (!msg_read(stream, &byte, 1))
            return false;
        // Only the lowest bit of a tenth byte survives the shift by 63.
        value |= static_cast<std::uint64_t>(byte & 0x7F) << (7 * i);
        if ((byte & 0x80) == 0)
            return true;
    }
    // A continuation bit on the tenth byte fails and empties the stream.
    stream.bytes_left = 0;
    return false;
}

bool msg_encode(msg_ostream& stream, const msg_field* fields, const void* record)
{
    // Fields go out in table order. On the first failure the bytes already written stay in the
    // stream.
    for (const msg_field* f = fields; f->tag != 0; ++f)
        if (!encode_field(stream, *f, record))
            return false;
    return true;
}

// Reads tags until the stream ends or a tag of 0 is met. A repeated singular field keeps its last
// value. Every required field must appear at least once.
bool msg_decode(msg_istream& stream, const msg_field* fields, void* record)
{
    set_defaults(fields, record);
    const std::size_t count = table_length(fields);
    std::bitset<256> seen;
    std::size_t last = 0;
    while (stream.bytes_left > 0) {
        std::uint64_t tag = 0;
        if (!msg_decode_varint(stream, tag))
            return false;
        if (tag == 0)
            break;
        const std::uint64_t number = tag >> 3;
        const auto wire = static_cast<std::uint8_t>(tag & 7);
        if (number == 0)
            return false;
        std::size_t found = count;
        for (std::size_t k = 0; k < count; ++k) {
            // The search starts at the last field matched, so fields arriving in table order are
            // found on the first probe. Example: with 5 fields and last = 3, it checks 3, 4, 0, 1,
            // then 2.
            const std::size_t i = (last + k) % count;
            if (fields[i].tag == number) {
                found = i;
                break;
            }
        }
        if (found == count) {
            // Unknown fields are skipped by wire type, not rejected.
            if (!skip_field(stream, wire))
                return false;
            continue;
        }
        last = found;
        seen.set(found);
        if (!decode_field(stream, fields[found], record, wire))
            return false;
    }
    for (std::size_t i = 0; i < count; ++i)
        if (kind_of(fields[i]) == MSG_REQUIRED && !seen.test(i))
            return false;
    return true;
}

} // namespace sacd
