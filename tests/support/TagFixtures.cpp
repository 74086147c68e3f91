/*
 * Builds tag bytes for test files: an MP3 re-tagged with a given ID3v2 tag, a rich set of ID3v2
 * frames, an ID3v1 tag and an APE tag. writeMp3WithTag encodes a file, reads it back and swaps its
 * leading tag for the given bytes. The other functions only join strings.
 */
#include "tests/support/TagFixtures.h"

#include "tests/support/AvFixture.h"
#include "tests/support/DsdFixtures.h"
#include "tests/support/TempDir.h"

#include <stdexcept>

namespace vorn::test {

namespace {

// The size of the ID3v2 tag at the start of the bytes (header included); 0 when there is none.
std::size_t leadingTagSize(const std::string& bytes)
{
    if (bytes.size() < 10 || bytes.compare(0, 3, "ID3") != 0)
        return 0;
    std::size_t size = 0;
    // The ID3v2 size is four bytes of seven bits each. For example, bytes 00 00 02 01 give 2<<7 |
    // 1 = 257, so the whole tag is 267 bytes.
    for (int i = 6; i < 10; ++i)
        size = (size << 7) | (static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]) & 0x7f);
    return 10 + size;
}

} // namespace

void writeMp3WithTag(const std::string& path, const std::string& id3Tag, const PcmSpec& pcm)
{
    AvSpec spec;
    spec.format = "mp3";
    spec.codec = "libmp3lame";
    spec.pcm = pcm;
    writeAvFile(path, spec);
    // The muxer's own tag (its encoder name) gives way to the given one.
    const std::string bytes = readFile(path);
    // When the file has no leading tag, the size is 0 and substr keeps the whole file. An empty
    // id3Tag then leaves the file untagged.
    writeFile(path, id3Tag + bytes.substr(leadingTagSize(bytes)));
}

std::string richId3Frames(const std::string& title, const std::string& lyrics)
{
    return id3Frame("TIT2", id3TextContent(title)) + id3Frame("TPE1", id3TextContent("Band")) +
           id3Frame("TALB", id3TextContent("Album")) + id3Frame("TPE2", id3TextContent("Album Band")) +
           id3Frame("TCOM", id3TextContent("Composer")) + id3Frame("TPOS", id3TextContent("1/2")) +
           id3Frame("TRCK", id3TextContent("3/9")) + id3Frame("TCON", id3TextContent("Rock")) +
           id3Frame("TYER", id3TextContent("2001")) + id3Frame("COMM", id3LanguageTextContent("A comment")) +
           id3Frame("USLT", id3LanguageTextContent(lyrics));
}

std::string id3v1Tag(const std::string& title, const std::string& artist, const std::string& album, const std::string& year,
                     const std::string& comment, int track, uint8_t genre)
{
    const auto field = [](std::string text, std::size_t width) {
        text.resize(width, '\0');
        return text;
    };
    // Both branches give 30 bytes. With track 3, it is 28 comment bytes, a zero and byte 3. The
    // tag is 3+30+30+30+4+30+1 = 128 bytes.
    const std::string end = track != 0 ? field(comment, 28) + '\0' + char(track) : field(comment, 30);
    return "TAG" + field(title, 30) + field(artist, 30) + field(album, 30) + field(year, 4) + end + char(genre);
}

std::string apeTag(const std::vector<ApeItem>& items, bool header, uint32_t version)
{
    const auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    std::string body;
    for (const ApeItem& item : items)
        body += le32(uint32_t(item.value.size())) + le32(item.flags) + item.key + '\0' + item.value;
    // The size counts the items and the 32-byte footer, but not the header.
    const uint32_t size = uint32_t(body.size()) + 32;
    const auto edge = [&](uint32_t flags) {
        return "APETAGEX" + le32(version) + le32(size) + le32(uint32_t(items.size())) + le32(flags) + std::string(8, '\0');
    };
    // Bit 31 marks a tag that has a header, and bit 29 marks the block that is the header. The
    // footer gets only bit 31, and only when a header is written.
    constexpr uint32_t kHasHeader = 1u << 31, kIsHeader = 1u << 29;
    return (header ? edge(kHasHeader | kIsHeader) : std::string()) + body + edge(header ? kHasHeader : 0);
}

} // namespace vorn::test
