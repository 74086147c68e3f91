#pragma once

#include <cstdint>
#include <string>
#include <vector>

// ASF (WMA) header objects built byte by byte, as other taggers lay them out.
namespace vorn::test::asf {

inline const std::string kHeader("\x30\x26\xb2\x75\x8e\x66\xcf\x11\xa6\xd9\x00\xaa\x00\x62\xce\x6c", 16);
inline const std::string kFileProperties("\xa1\xdc\xab\x8c\x47\xa9\xcf\x11\x8e\xe4\x00\xc0\x0c\x20\x53\x65", 16);
inline const std::string kContentDescription("\x33\x26\xb2\x75\x8e\x66\xcf\x11\xa6\xd9\x00\xaa\x00\x62\xce\x6c", 16);
inline const std::string kExtendedContent("\x40\xa4\xd0\xd2\x07\xe3\xd2\x11\x97\xf0\x00\xa0\xc9\x5e\xa8\x50", 16);
inline const std::string kExtension("\xb5\x03\xbf\x5f\x2e\xa9\xcf\x11\x8e\xe3\x00\xc0\x0c\x20\x53\x65", 16);
inline const std::string kExtensionReserved("\x11\xd2\xd3\xab\xba\xa9\xcf\x11\x8e\xe6\x00\xc0\x0c\x20\x53\x65", 16);
inline const std::string kMetadata("\xea\xcb\xf8\xc5\xaf\x5b\x77\x48\x84\x67\xaa\x8c\x44\xfa\x4c\xca", 16);
inline const std::string kMetadataLibrary("\x94\x1c\x23\x44\x98\x94\xd1\x49\xa1\x41\x1d\x13\x4e\x45\x70\x54", 16);

// Little-endian numbers: read `count` bytes at `at`; written in 2, 4 or 8 bytes.
uint64_t le(const std::string& bytes, std::size_t at, std::size_t count);
std::string le16(uint32_t v);
std::string le32(uint32_t v);
std::string le64(uint64_t v);

// An object of the GUID holding `content`.
std::string object(const std::string& guid, const std::string& content);
// Strings of UTF-16LE, zero-terminated, of ASCII or UTF-8 text.
std::string text(const std::string& utf8);
// What a UTF-16LE string holds, as UTF-8, without its terminating zero.
std::string utf8(const std::string& utf16);

std::string contentDescription(const std::string& title, const std::string& author, const std::string& copyright,
                               const std::string& description);

struct Record {
    std::string name;
    uint16_t type = 0; // 0 text, 1 bytes, 3 32-bit number
    std::string value;
    uint16_t stream = 0, language = 0;
};

// The attributes but those named `without`.
std::string extendedContent(std::vector<Record> records, const std::string& without = {});
// A Metadata or Metadata Library object.
std::string metadata(const std::string& guid, const std::vector<Record>& records);
// A WM/Picture value.
std::string picture(const std::string& jpeg, uint8_t type, const std::string& description);

// The file with its header's content description and extended content description objects
// replaced by `top` (behind the header's other objects) and `inner` put into its header extension
// (made when it has none); the sizes, the count and the file size made true.
std::string withHeaderObjects(const std::string& file, const std::vector<std::string>& top, const std::vector<std::string>& inner);

// A WMA file as a tagger that keeps second values and large pictures in the header extension's
// Metadata Library lays it out: texts in the content description; first values, numbers and a
// cover in the extended content description; a stream's flag in the Metadata object; second
// values, repeated identifiers, a value of its own (a Composer) and a back cover (`bigJpeg`, of
// over 64 KB) in the Metadata Library. Without `jpeg` the extended content description holds no cover.
void writeTaggerLayout(const std::string& path, const std::string& jpeg, const std::string& bigJpeg);

} // namespace vorn::test::asf
