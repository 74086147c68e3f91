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

} // namespace vorn::test
