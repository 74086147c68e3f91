/*
 * Reads the header at the start of an ASF file and takes apart its objects and the metadata
 * attributes they hold. readHeader checks the leading header GUID, bounds the declared size, reads
 * the whole header into memory and splits it with objectsIn, which also splits each header
 * extension into the Object's inner list. attributesOf decodes content description, extended
 * content, metadata and metadata library objects into Attributes, and headerAttributes gathers
 * them from every object and inner object, grouped by home. attributeText, pictureData and
 * storedText move values between their stored UTF-16LE or number form and UTF-8, all on the
 * little-endian helpers le, putLe and leBytes.
 */
#include "core/AsfHeader.h"

#include "platform/foundation/AsciiCase.h"
#include "platform/foundation/HeldNames.h"
#include "platform/foundation/TextEncoding.h"

#include <array>
#include <cstdio>
#include <memory>

namespace asfheader {

namespace {

// The largest header size readHeader accepts, so a bad size field never makes it allocate more
// than 64 MiB.
constexpr uint64_t kLargestHeader = uint64_t(64) << 20;


// The objects `bytes` holds from `at` to its end; nullopt when one does not fit.
std::optional<std::vector<Object>> objectsIn(const std::string& bytes, std::size_t at, std::string& problem)
{
    std::vector<Object> objects;
    while (at < bytes.size()) {
        // With fewer than kObjectHead bytes left, size becomes 0 so the check below rejects the
        // object rather than reading past the end; at < bytes.size() keeps the subtraction from
        // wrapping.
        const uint64_t size = bytes.size() - at >= kObjectHead ? le(bytes, at + 16, 8) : 0;
        if (size < kObjectHead || size > bytes.size() - at) {
            problem = "an object of its header does not fit in what holds it";
            return std::nullopt;
        }
        Object object{bytes.substr(at, std::size_t(size)), {}};
        if (object.guid() == kHeaderExtensionGuid) {
            // The extension's own data size, at offset 42, must equal exactly the bytes past its
            // fixed part; its inner objects are then split from kExtensionFixed to the extension's
            // end.
            if (object.bytes.size() < kExtensionFixed || le(object.bytes, 42, 4) != object.bytes.size() - kExtensionFixed) {
                problem = "its header extension's size does not hold together";
                return std::nullopt;
            }
            std::optional<std::vector<Object>> inner = objectsIn(object.bytes, kExtensionFixed, problem);
            if (!inner)
                return std::nullopt;
            object.inner = std::move(*inner);
        }
        objects.push_back(std::move(object));
        at += std::size_t(size);
    }
    return objects;
}

std::string utf8Name(std::string_view stored)
{
    Attribute named;
    named.value = std::string(stored);
    return attributeText(named);
}

} // namespace

uint64_t le(std::string_view bytes, std::size_t at, std::size_t count)
{
    uint64_t value = 0;
    // Bytes are folded from the last down, so bytes[at] ends as the lowest byte: 34 12 with count
    // 2 gives 0x1234. The caller keeps at + count within bytes.
    for (std::size_t i = count; i-- > 0;)
        value = value << 8 | uint8_t(bytes[at + i]);
    return value;
}

void putLe(std::string& bytes, std::size_t at, uint64_t value, std::size_t count)
{
    // Writes the lowest byte first, into room `bytes` must already have.
    for (std::size_t i = 0; i < count; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xff);
}

std::string leBytes(uint64_t value, std::size_t count)
{
    std::string bytes(count, '\0');
    putLe(bytes, 0, value, count);
    return bytes;
}

std::optional<Header> readHeader(const std::string& path, std::string& problem)
{
    // As every reader of the process reads the name: a held file through its descriptor, else a
    // regular file opened without waiting (never a FIFO put at the name).
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(platform::openForReading(path), std::fclose);
    if (!file) {
        problem = "it cannot be opened";
        return std::nullopt;
    }
    const auto read = [&file](char* to, uint64_t n) { return std::fread(to, 1, std::size_t(n), file.get()) == n; };
    Header header;
    header.fixed.resize(kHeaderFixed);
    // The fixed part is read alone first, so the GUID and the size field can be checked before any
    // larger allocation.
    if (!read(header.fixed.data(), kHeaderFixed) || std::string_view(header.fixed).substr(0, 16) != kHeaderGuid) {
        problem = "it does not begin with an ASF header";
        return std::nullopt;
    }
    // The size at offset 16 counts the whole header, fixed part included.
    header.size = le(header.fixed, 16, 8);
    if (header.size < kHeaderFixed || header.size > kLargestHeader) {
        problem = "its header's size is out of range";
        return std::nullopt;
    }
    // The fixed part's place in `bytes` stays zero; objectsIn starts past it, so those bytes are
    // never read.
    std::string bytes(std::size_t(header.size), '\0');
    if (!read(bytes.data() + kHeaderFixed, header.size - kHeaderFixed)) {
        problem = "its header is cut short";
        return std::nullopt;
    }
    std::optional<std::vector<Object>> objects = objectsIn(bytes, kHeaderFixed, problem);
    if (!objects)
        return std::nullopt;
    header.objects = std::move(*objects);
    return header;
}

std::optional<std::vector<Attribute>> attributesOf(const Object& object)
{
    // Every offset below is relative to the object's content, past its head.
    const std::string_view content = std::string_view(object.bytes).substr(kObjectHead);
    std::vector<Attribute> attributes;
    const auto fits = [&content](std::size_t at, uint64_t length) { return at <= content.size() && length <= content.size() - at; };
    // The first 10 bytes are 2-byte lengths, one per kDescriptionNames entry, and the strings
    // follow back to back in the same order.
    if (object.guid() == kContentDescriptionGuid) {
        if (!fits(0, 10))
            return std::nullopt;
        std::size_t at = 10;
        for (std::size_t i = 0; i < kDescriptionNames.size(); ++i) {
            const std::size_t length = std::size_t(le(content, 2 * i, 2));
            if (!fits(at, length))
                return std::nullopt;
            Attribute text;
            text.home = Home::ContentDescription;
            text.name = std::string(kDescriptionNames[i]);
            text.value = std::string(content.substr(at, length));
            attributes.push_back(std::move(text));
            at += length;
        }
        return attributes;
    }
    const bool extended = object.guid() == kExtendedContentGuid;
    const bool library = object.guid() == kMetadataLibraryGuid;
    // An object of another kind holds no attributes: an empty list, not nullopt, so
    // headerAttributes goes on past it.
    if (!extended && !library && object.guid() != kMetadataGuid)
        return attributes;
    if (!fits(0, 2))
        return std::nullopt;
    std::size_t at = 2;
    for (uint64_t count = le(content, 0, 2); count > 0; --count) {
        Attribute attribute;
        attribute.home = extended ? Home::ExtendedContent : library ? Home::MetadataLibrary : Home::Metadata;
        std::size_t nameAt = 0, valueAt = 0, valueLength = 0;
        if (extended) {
            // An extended content entry is a 2-byte name length, the name, a 2-byte type and a
            // 2-byte value length; fitting name + 4 covers all but the value.
            if (!fits(at, 2) || !fits(at + 2, le(content, at, 2) + 4))
                return std::nullopt;
            nameAt = at + 2;
            const std::size_t name = std::size_t(le(content, at, 2));
            attribute.storedName = std::string(content.substr(nameAt, name));
            attribute.type = uint16_t(le(content, nameAt + name, 2));
            valueLength = std::size_t(le(content, nameAt + name + 2, 2));
            valueAt = nameAt + name + 4;
        } else {
            // A metadata or library entry has a 12-byte head: language, stream, name length and
            // type of 2 bytes each, then a 4-byte value length, followed by the name and the
            // value.
            if (!fits(at, 12))
                return std::nullopt;
            attribute.language = uint16_t(le(content, at, 2));
            attribute.stream = uint16_t(le(content, at + 2, 2));
            const std::size_t name = std::size_t(le(content, at + 4, 2));
            attribute.type = uint16_t(le(content, at + 6, 2));
            valueLength = std::size_t(le(content, at + 8, 4));
            nameAt = at + 12;
            if (!fits(nameAt, name))
                return std::nullopt;
            attribute.storedName = std::string(content.substr(nameAt, name));
            valueAt = nameAt + name;
        }
        if (!fits(valueAt, valueLength))
            return std::nullopt;
        attribute.value = std::string(content.substr(valueAt, valueLength));
        attribute.name = utf8Name(attribute.storedName);
        attributes.push_back(std::move(attribute));
        at = valueAt + valueLength;
    }
    return attributes;
}

std::optional<std::vector<Attribute>> headerAttributes(const Header& header, std::string& problem)
{
    // One list per Home value, so the result runs by home and, within a home, in header order.
    std::array<std::vector<Attribute>, 4> homes;
    const auto take = [&](const Object& object) {
        const std::optional<std::vector<Attribute>> held = attributesOf(object);
        if (!held) {
            problem = "the attributes of an object of its header do not fit in it";
            return false;
        }
        for (const Attribute& attribute : *held)
            homes[std::size_t(attribute.home)].push_back(attribute);
        return true;
    };
    for (const Object& object : header.objects) {
        if (!take(object))
            return std::nullopt;
        // An extension's inner objects are taken right after the extension itself.
        for (const Object& inner : object.inner)
            if (!take(inner))
                return std::nullopt;
    }
    std::vector<Attribute> all;
    for (const std::vector<Attribute>& home : homes)
        all.insert(all.end(), home.begin(), home.end());
    return all;
}

std::string attributeText(const Attribute& attribute)
{
    switch (attribute.type) {
    case Text: {
        std::string units;
        // Collects 2-byte units up to the first zero unit; a lone last byte is dropped.
        // "A\0B\0\0\0" keeps "A\0B\0" and gives "AB". A failed conversion gives an empty string.
        for (std::size_t at = 0; at + 1 < attribute.value.size() && (attribute.value[at] || attribute.value[at + 1]); at += 2)
            units += attribute.value.substr(at, 2);
        return platform::text::convert(units, "UTF-16LE", "UTF-8").value_or(std::string());
    }
    case Bool:
    case Dword:
    case Qword:
    case Word:
        // At most 8 bytes are read, little-endian, so a longer value is cut to its low 8 bytes.
        return std::to_string(le(attribute.value, 0, std::min<std::size_t>(attribute.value.size(), 8)));
    default:
        return {};
    }
}

std::optional<std::string> pictureData(const Attribute& attribute)
{
    // A picture value is a type byte, a 4-byte data size at offset 1, the MIME type and
    // description as zero-ended UTF-16LE, then the data.
    if (attribute.type != Bytes || platform::asciiLower(attribute.name) != "wm/picture" || attribute.value.size() < 5)
        return std::nullopt;
    const std::string& value = attribute.value;
    const uint64_t size = le(value, 1, 4);
    std::size_t at = 5;
    for (int text = 0; text < 2; ++text) { // the MIME type and the description, each ended by a zero
        while (at + 1 < value.size() && (value[at] || value[at + 1]))
            at += 2;
        if (at + 1 >= value.size())
            return std::nullopt;
        at += 2;
    }
    // A zero size or data running past the value gives nullopt; bytes after the counted data are
    // left out.
    if (size == 0 || size > value.size() - at)
        return std::nullopt;
    return value.substr(at, std::size_t(size));
}

std::optional<std::string> storedText(const std::string& utf8)
{
    // The two zero bytes end the text as a zero unit, the end attributeText stops at; nullopt when
    // the conversion fails.
    std::optional<std::string> stored = platform::text::convert(utf8, "UTF-8", "UTF-16LE");
    if (stored)
        *stored += std::string(2, '\0');
    return stored;
}

} // namespace asfheader
