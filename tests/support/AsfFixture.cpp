/*
 * Builds and edits ASF header bytes for tests. Little-endian writers and object framing make the
 * pieces, with text converted to UTF-16LE, and builders produce the description objects, metadata
 * objects and picture values. withHeaderObjects takes a finished file, drops its two description
 * objects, appends new top-level objects and puts inner objects into the header extension, then
 * rewrites every size and count that changed. writeTaggerLayout chains these steps on a file first
 * written by writeAvFile.
 */
#include "tests/support/AsfFixture.h"

#include "tests/support/AvFixture.h"
#include "tests/support/TempDir.h"

#include <QString>

#include <stdexcept>

namespace vorn::test::asf {

uint64_t le(const std::string& bytes, std::size_t at, std::size_t count)
{
    uint64_t v = 0;
    // Reads from the last byte back, so the first byte ends up lowest: the bytes 34 12 read as
    // 0x1234.
    for (std::size_t i = count; i-- > 0;)
        v = v << 8 | uint8_t(bytes.at(at + i));
    return v;
}

std::string le16(uint32_t v)
{
    return {char(v & 0xff), char(v >> 8 & 0xff)};
}

std::string le32(uint32_t v)
{
    return le16(v & 0xffff) + le16(v >> 16);
}

std::string le64(uint64_t v)
{
    return le32(uint32_t(v)) + le32(uint32_t(v >> 32));
}

std::string object(const std::string& guid, const std::string& content)
{
    // The stored size includes the 16-byte GUID and the 8-byte size field, hence 24 plus the
    // content length.
    return guid + le64(24 + content.size()) + content;
}

std::string text(const std::string& utf8)
{
    // The terminating zero unit is part of the result, so "A" becomes the four bytes 41 00 00 00.
    const std::u16string units = QString::fromStdString(utf8).toStdU16String() + u'\0';
    std::string out;
    for (const char16_t unit : units)
        out += le16(unit);
    return out;
}

std::string contentDescription(const std::string& title, const std::string& author, const std::string& copyright,
                               const std::string& description)
{
    std::string lengths, strings;
    // A fifth field is always written empty. An empty field is stored with length 0 and no
    // terminator.
    for (const std::string& field : {title, author, copyright, description, std::string()}) {
        const std::string stored = field.empty() ? std::string() : text(field);
        lengths += le16(uint32_t(stored.size()));
        strings += stored;
    }
    return object(kContentDescription, lengths + strings);
}

std::string extendedContent(std::vector<Record> records, const std::string& without)
{
    // With `without` left empty, only records with an empty name would be removed.
    std::erase_if(records, [&](const Record& r) { return r.name == without; });
    std::string content = le16(uint32_t(records.size()));
    for (const Record& r : records)
        content += le16(uint32_t(text(r.name).size())) + text(r.name) + le16(r.type) + le16(uint32_t(r.value.size())) + r.value;
    return object(kExtendedContent, content);
}

std::string metadata(const std::string& guid, const std::vector<Record>& records)
{
    std::string content = le16(uint32_t(records.size()));
    for (const Record& r : records)
        content += le16(r.language) + le16(r.stream) + le16(uint32_t(text(r.name).size())) + le16(r.type)
                   + le32(uint32_t(r.value.size())) + text(r.name) + r.value;
    return object(guid, content);
}

std::string picture(const std::string& jpeg, uint8_t type, const std::string& description)
{
    return std::string(1, char(type)) + le32(uint32_t(jpeg.size())) + text("image/jpeg") + text(description) + jpeg;
}

std::string withHeaderObjects(const std::string& file, const std::vector<std::string>& top, const std::vector<std::string>& inner)
{
    if (file.compare(0, 16, kHeader) != 0)
        throw std::runtime_error("no ASF header object");
    const std::size_t headerSize = std::size_t(le(file, 16, 8));
    std::vector<std::string> objects;
    bool extended = false;
    // Objects start after the 30-byte header preamble: GUID, 64-bit size, 32-bit count and two
    // more bytes, the same layout the output line below rebuilds.
    for (std::size_t at = 30; at + 24 <= headerSize;) {
        const std::size_t size = std::size_t(le(file, at + 16, 8));
        std::string o = file.substr(at, size);
        at += size;
        if (o.compare(0, 16, kContentDescription) == 0 || o.compare(0, 16, kExtendedContent) == 0)
            continue;
        if (o.compare(0, 16, kExtension) == 0) {
            extended = true;
            for (const std::string& i : inner)
                o += i;
            // After the inner objects are appended, the object's size at offset 16 and its data
            // size at offset 42 are rewritten. The 46 bytes subtracted are the fixed part laid out
            // the same way as the extension built below.
            o.replace(16, 8, le64(o.size()));
            o.replace(42, 4, le32(uint32_t(o.size() - 46)));
        }
        objects.push_back(o);
    }
    if (!extended) {
        std::string data;
        for (const std::string& i : inner)
            data += i;
        // A file without an extension gets a new one holding only the inner objects.
        objects.push_back(object(kExtension, kExtensionReserved + le16(6) + le32(uint32_t(data.size())) + data));
    }
    objects.insert(objects.end(), top.begin(), top.end());
    std::string header;
    for (const std::string& o : objects)
        header += o;
    // The bytes after the old header are kept unchanged; only the header length and the object
    // count are recomputed.
    std::string out = kHeader + le64(30 + header.size()) + le32(uint32_t(objects.size())) + "\x01\x02" + header + file.substr(headerSize);
    const std::size_t properties = out.find(kFileProperties);
    // The file size field, 40 bytes past the File Properties GUID, is set to the new total, since
    // the rebuilt header changed the file's length.
    out.replace(properties + 40, 8, le64(out.size()));
    return out;
}

std::string utf8(const std::string& utf16)
{
    std::u16string units;
    // A trailing odd byte is ignored, since only whole two-byte units are read.
    for (std::size_t i = 0; i + 1 < utf16.size(); i += 2)
        units += char16_t(le(utf16, i, 2));
    while (!units.empty() && units.back() == u'\0')
        units.pop_back();
    return QString::fromStdU16String(units).toStdString();
}

void writeTaggerLayout(const std::string& path, const std::string& jpeg, const std::string& bigJpeg)
{
    AvSpec spec;
    spec.format = "asf";
    spec.codec = "wmav2";
    writeAvFile(path, spec);
    // The file is first written as a plain wmav2 ASF, then read back with its header rebuilt.
    // IsVBR goes to stream 1, and an empty jpeg drops the WM/Picture attribute from the extended
    // content.
    writeFile(path, withHeaderObjects(readFile(path),
        {contentDescription("Song", "First", "2001 Label", "Note"),
         extendedContent({{"WM/AlbumTitle", 0, text("Album")}, {"WM/Genre", 0, text("Rock")},
                          {"WM/ISRC", 0, text("AA1230000001")}, {"WM/ARTISTS", 0, text("First")},
                          {"WM/TrackNumber", 3, le32(3)}, {"WM/Picture", 1, picture(jpeg, 3, "")},
                          {"MusicBrainz/Track Id", 0, text("5f8c-0001")}}, jpeg.empty() ? "WM/Picture" : "")},
        {metadata(kMetadata, {{"IsVBR", 2, le16(0), 1}}),
         metadata(kMetadataLibrary,
                  {{"WM/Picture", 1, picture(bigJpeg, 4, "Back")}, {"WM/ISRC", 0, text("AA1230000002")},
                   {"WM/ARTISTS", 0, text("Second")}, {"WM/Genre", 0, text("Pop")},
                   {"WM/Composer", 0, text("Writer")}, {"MusicBrainz/Artist Id", 0, text("5f8c-0002")},
                   {"MusicBrainz/Artist Id", 0, text("5f8c-0003")}})}));
}

} // namespace vorn::test::asf
