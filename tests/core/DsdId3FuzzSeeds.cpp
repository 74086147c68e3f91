// Seed inputs of the tag reader's fuzz target: a selector byte, then a DSF or DSDIFF file.

#include "tests/support/DsdFixtures.h"

#include <string>
#include <vector>

using namespace vorn::test;

// Builds five seeds from one set of title, artist, comment and picture frames behind files of 64
// bytes per channel: DSF and DSDIFF each with and without the save-and-reread bit (selector bit 0
// picks DSDIFF, bit 1 the save), plus a saved DSF whose tag is built with version 4 over the same
// frames.
std::vector<std::string> vornFuzzSeeds()
{
    const std::string frames = id3Frame("TIT2", id3TextContent("Title")) + id3Frame("TPE1", id3TextContent("Artist")) +
                               id3Frame("COMM", std::string("\0eng", 4) + "d" + std::string(1, '\0') + "c") +
                               id3Frame("APIC", id3PictureContent("image/jpeg", "\xff\xd8\xff\xe0 data"));
    DsdSpec spec;
    spec.bytesPerChannel = 64;
    spec.tag = id3v2Tag(frames);
    std::vector<std::string> seeds;
    for (char selector : {'\x02', '\x00'})
        seeds.push_back(selector + dsfBytes(spec));
    for (char selector : {'\x03', '\x01'})
        seeds.push_back(selector + dffBytes(spec));
    spec.tag = id3v2Tag(frames, 4);
    seeds.push_back('\x02' + dsfBytes(spec));
    return seeds;
}
