#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The header object of an ASF file (WMA) taken apart: its objects, those of its header extension,
// and the attributes (tags) its description objects hold.
namespace asfheader {

inline constexpr std::string_view kHeaderGuid{"\x30\x26\xb2\x75\x8e\x66\xcf\x11\xa6\xd9\x00\xaa\x00\x62\xce\x6c", 16};
inline constexpr std::string_view kFilePropertiesGuid{"\xa1\xdc\xab\x8c\x47\xa9\xcf\x11\x8e\xe4\x00\xc0\x0c\x20\x53\x65", 16};
inline constexpr std::string_view kContentDescriptionGuid{"\x33\x26\xb2\x75\x8e\x66\xcf\x11\xa6\xd9\x00\xaa\x00\x62\xce\x6c", 16};
inline constexpr std::string_view kExtendedContentGuid{"\x40\xa4\xd0\xd2\x07\xe3\xd2\x11\x97\xf0\x00\xa0\xc9\x5e\xa8\x50", 16};
inline constexpr std::string_view kHeaderExtensionGuid{"\xb5\x03\xbf\x5f\x2e\xa9\xcf\x11\x8e\xe3\x00\xc0\x0c\x20\x53\x65", 16};
inline constexpr std::string_view kMetadataGuid{"\xea\xcb\xf8\xc5\xaf\x5b\x77\x48\x84\x67\xaa\x8c\x44\xfa\x4c\xca", 16};
inline constexpr std::string_view kMetadataLibraryGuid{"\x94\x1c\x23\x44\x98\x94\xd1\x49\xa1\x41\x1d\x13\x4e\x45\x70\x54", 16};

inline constexpr std::size_t kHeaderFixed = 30;    // GUID, size, object count, two reserved bytes
inline constexpr std::size_t kObjectHead = 24;     // GUID, size
inline constexpr std::size_t kExtensionFixed = 46; // head, reserved GUID and number, data size

// The names the content description's five texts are read under.
inline constexpr std::array<std::string_view, 5> kDescriptionNames{"Title", "Author", "Copyright", "Description", "Rating"};

// Where an attribute is kept, in the order readers take them: a first value is in the content
// or extended content description, further ones of the name in the Metadata Library.
enum class Home { ContentDescription, ExtendedContent, Metadata, MetadataLibrary };

// The attribute types of the format.
enum AttributeType : uint16_t { Text = 0, Bytes = 1, Bool = 2, Dword = 3, Qword = 4, Word = 5, Guid = 6 };

struct Attribute {
    Home home = Home::ExtendedContent;
    std::string name;          // UTF-8, without the terminating zero
    std::string storedName;    // the name as stored (UTF-16LE, its terminator included)
    uint16_t type = Text;
    std::string value;         // as stored
    uint16_t language = 0;     // Metadata Library: the language list index
    uint16_t stream = 0;       // Metadata and Metadata Library: the stream it is about (0: the file)
    bool operator==(const Attribute&) const = default;
};

struct Object {
    std::string bytes;         // whole, as stored
    std::vector<Object> inner; // a header extension's objects
    std::string_view guid() const { return std::string_view(bytes).substr(0, 16); }
};

struct Header {
    std::string fixed;         // its first 30 bytes
    std::vector<Object> objects;
    uint64_t size = 0;         // as its size field says: the data object starts there
};

// nullopt, with the reason in `problem`, when the file does not begin with a header object or an
// object's declared size does not fit in what holds it.
std::optional<Header> readHeader(const std::string& path, std::string& problem);

// The attributes of a content description (its five texts, named "Title", "Author", "Copyright",
// "Description" and "Rating"), extended content description, Metadata or Metadata Library
// object, in order; none for another object; nullopt when they run past the object.
std::optional<std::vector<Attribute>> attributesOf(const Object& object);

// Every attribute of the header, by Home and each object's in file order; nullopt, with the
// reason in `problem`, when an object's attributes cannot be taken apart.
std::optional<std::vector<Attribute>> headerAttributes(const Header& header, std::string& problem);

// A text attribute's value as UTF-8 (up to its first zero), a number's in decimal, a flag's as
// "0" or "1"; empty for bytes and GUIDs and for text that is not UTF-16.
std::string attributeText(const Attribute& attribute);

// The picture of a WM/Picture attribute: its bytes after the picture type, size, MIME type and
// description; nullopt when it is none or does not hold together.
std::optional<std::string> pictureData(const Attribute& attribute);

// Text as the format stores it: UTF-16LE, zero-terminated; nullopt when it is not UTF-8.
std::optional<std::string> storedText(const std::string& utf8);

uint64_t le(std::string_view bytes, std::size_t at, std::size_t count);
void putLe(std::string& bytes, std::size_t at, uint64_t value, std::size_t count);
std::string leBytes(uint64_t value, std::size_t count);

} // namespace asfheader
