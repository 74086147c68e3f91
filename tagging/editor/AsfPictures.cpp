/*
 * Copies the source's WM/Picture attributes into the output's ASF header. Both headers are read
 * whole and split into top-level objects. The output's first extended content description object
 * is rebuilt from its own non-picture attributes followed by the source's pictures. The header
 * size, the object count when an object is added, and the file properties' file size are then
 * adjusted, and the new header replaces the old bytes at the start of the output.
 */
#include "tagging/editor/AsfPictures.h"

#include "platform/foundation/Log.h"
#include "tagging/editor/MetaFileReplace.h"

#include <cstdint>
#include <fstream>
#include <optional>
#include <string_view>
#include <vector>

namespace metaedit {

namespace {

constexpr std::string_view kHeaderGuid{"\x30\x26\xb2\x75\x8e\x66\xcf\x11\xa6\xd9\x00\xaa\x00\x62\xce\x6c", 16};
constexpr std::string_view kFilePropertiesGuid{"\xa1\xdc\xab\x8c\x47\xa9\xcf\x11\x8e\xe4\x00\xc0\x0c\x20\x53\x65", 16};
constexpr std::string_view kExtendedContentGuid{"\x40\xa4\xd0\xd2\x07\xe3\xd2\x11\x97\xf0\x00\xa0\xc9\x5e\xa8\x50", 16};
constexpr std::size_t kHeaderFixed = 30; // GUID, size, object count, two reserved bytes
constexpr std::size_t kObjectHead = 24;  // GUID, size
// Headers claiming more than 64 MiB are refused before their bytes are read.
constexpr uint64_t kLargestHeader = uint64_t(64) << 20;

// Little-endian unsigned value of `count` bytes at `at`, built from the last byte down, so bytes
// 0x34 0x12 give 0x1234; the caller must ensure the bytes exist.
uint64_t le(const std::string& bytes, std::size_t at, std::size_t count)
{
    uint64_t value = 0;
    for (std::size_t i = count; i-- > 0;)
        value = value << 8 | uint8_t(bytes[at + i]);
    return value;
}

// Low byte first, into bytes that must already exist: the string never grows here.
void putLe(std::string& bytes, std::size_t at, uint64_t value, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xff);
}

struct HeaderObject {
    std::size_t offset = 0; // in the header
    std::size_t size = 0;
};

// The header object of a file taken apart into its objects.
struct AsfHeader {
    std::string bytes;
    std::vector<HeaderObject> objects;
};

std::optional<AsfHeader> readHeader(const std::string& path, std::string& problem)
{
    std::ifstream in(path, std::ios::binary);
    AsfHeader header;
    header.bytes.resize(kHeaderFixed);
    if (!in.read(header.bytes.data(), std::streamsize(kHeaderFixed)) || std::string_view(header.bytes).substr(0, 16) != kHeaderGuid) {
        problem = "it does not begin with an ASF header";
        return std::nullopt;
    }
    const uint64_t size = le(header.bytes, 16, 8);
    if (size < kHeaderFixed || size > kLargestHeader) {
        problem = "its header's size is out of range";
        return std::nullopt;
    }
    header.bytes.resize(std::size_t(size));
    if (!in.read(header.bytes.data() + kHeaderFixed, std::streamsize(size - kHeaderFixed))) {
        problem = "its header is cut short";
        return std::nullopt;
    }
    // Objects must tile the header exactly: each size is read at offset 16 of its object, and a
    // tail shorter than an object head reads as size 0 and fails.
    for (std::size_t at = kHeaderFixed; at < header.bytes.size();) {
        const uint64_t objectSize = header.bytes.size() - at >= kObjectHead ? le(header.bytes, at + 16, 8) : 0;
        if (objectSize < kObjectHead || objectSize > header.bytes.size() - at) {
            problem = "an object of its header does not fit in it";
            return std::nullopt;
        }
        header.objects.push_back({at, std::size_t(objectSize)});
        at += std::size_t(objectSize);
    }
    return header;
}

const HeaderObject* objectOf(const AsfHeader& header, std::string_view guid)
{
    for (const HeaderObject& object : header.objects)
        if (std::string_view(header.bytes).substr(object.offset, 16) == guid)
            return &object;
    return nullptr;
}

// The attributes of an extended content description object, each whole as stored; nullopt when
// they do not fit in it.
std::optional<std::vector<std::string>> attributesOf(const AsfHeader& header, const HeaderObject* object)
{
    std::vector<std::string> attributes;
    // No object means no attributes, not a failure.
    if (!object)
        return attributes;
    // The content follows the 24-byte head and begins with a 2-byte attribute count; bytes after
    // the counted attributes are ignored.
    const std::string content = header.bytes.substr(object->offset + kObjectHead, object->size - kObjectHead);
    if (content.size() < 2)
        return std::nullopt;
    std::size_t at = 2;
    for (uint64_t count = le(content, 0, 2); count > 0; --count) {
        if (content.size() - at < 2)
            return std::nullopt;
        // An attribute is a 2-byte name length, the name, a 2-byte type, a 2-byte value length and
        // the value, so a 22-byte name with a 10-byte value makes whole 2 + 22 + 4 + 10 = 38.
        const std::size_t name = std::size_t(le(content, at, 2));
        if (content.size() - at < 2 + name + 4)
            return std::nullopt;
        const std::size_t value = std::size_t(le(content, at + 2 + name + 2, 2));
        const std::size_t whole = 2 + name + 4 + value;
        if (content.size() - at < whole)
            return std::nullopt;
        attributes.push_back(content.substr(at, whole));
        at += whole;
    }
    return attributes;
}

bool isPicture(const std::string& attribute)
{
    // The stored name is "WM/Picture" with its terminating NUL, each character as UTF-16LE: 22
    // bytes.
    static const std::string name = [] {
        std::string utf16;
        for (const char c : std::string_view("WM/Picture\0", 11))
            utf16 += std::string{c, '\0'};
        return utf16;
    }();
    // A picture has a name length field of 22 followed by exactly those name bytes.
    return le(attribute, 0, 2) == name.size() && attribute.compare(2, name.size(), name) == 0;
}

} // namespace

bool keepAsfPictures(const std::string& source, const std::string& output)
{
    std::string problem;
    const std::optional<AsfHeader> from = readHeader(source, problem);
    if (!from) {
        platform::log("The pictures of '" + source + "' cannot be carried over: " + problem + ".");
        return false;
    }
    // Those of every extended content description object, in file order.
    std::vector<std::string> pictures;
    for (const HeaderObject& object : from->objects) {
        if (std::string_view(from->bytes).substr(object.offset, 16) != kExtendedContentGuid)
            continue;
        const std::optional<std::vector<std::string>> own = attributesOf(*from, &object);
        if (!own) {
            platform::log("The pictures of '" + source + "' cannot be carried over: its attributes do not fit in their object.");
            return false;
        }
        for (const std::string& attribute : *own)
            if (isPicture(attribute))
                pictures.push_back(attribute);
    }
    // With nothing to carry, the output is left untouched.
    if (pictures.empty())
        return true;
    std::optional<AsfHeader> into = readHeader(output, problem);
    // Only the output's first extended content description object takes the pictures; null when it
    // has none.
    const HeaderObject* rewritten = into ? objectOf(*into, kExtendedContentGuid) : nullptr;
    const std::optional<std::vector<std::string>> made = into ? attributesOf(*into, rewritten) : std::nullopt;
    const HeaderObject* properties = into ? objectOf(*into, kFilePropertiesGuid) : nullptr;
    // The file properties object must reach its file size, the 8 bytes after its head and 16-byte
    // file id.
    if (!made || !properties || properties->size < kObjectHead + 24) {
        platform::log("The rewrite '" + output + "' of '" + source + "' has no header to take its pictures.");
        return false;
    }
    // Pictures already in that object are dropped; the source's follow the remaining attributes.
    std::vector<std::string> attributes;
    for (const std::string& attribute : *made)
        if (!isPicture(attribute))
            attributes.push_back(attribute);
    attributes.insert(attributes.end(), pictures.begin(), pictures.end());
    // The attribute count is a 2-byte field.
    if (attributes.size() > 0xffff) {
        platform::log("The attributes of '" + source + "' do not fit in one object.");
        return false;
    }
    // GUID, a zeroed 8-byte size and a zeroed 2-byte count; the size is written last, once every
    // attribute is appended.
    std::string object = std::string(kExtendedContentGuid) + std::string(8, '\0') + std::string(2, '\0');
    putLe(object, kObjectHead, attributes.size(), 2);
    for (const std::string& attribute : attributes)
        object += attribute;
    putLe(object, 16, object.size(), 8);

    const std::size_t oldSize = into->bytes.size();
    std::string header = into->bytes;
    // The file properties' file size (after its file id), which the header's growth changes.
    std::size_t fileSize = properties->offset + kObjectHead + 16;
    if (rewritten) {
        header.replace(rewritten->offset, rewritten->size, object);
        // Only a replaced object in front of the file properties moves it: replacing 100 bytes
        // with 300 puts the field 200 bytes later.
        if (rewritten->offset < properties->offset)
            fileSize = fileSize + object.size() - rewritten->size;
    } else {
        // Appended after every object, so the file properties stay put; the header's 4-byte object
        // count at offset 24 goes up by one.
        header += object;
        putLe(header, 24, le(header, 24, 4) + 1, 4);
    }
    putLe(header, 16, header.size(), 8);
    if (const uint64_t size = le(header, fileSize, 8); size != 0) // 0: a writer that did not know it
        putLe(header, fileSize, size + header.size() - oldSize, 8);
    return replaceFileRange(output, 0, oldSize, header);
}

} // namespace metaedit
