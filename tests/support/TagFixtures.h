#pragma once

#include "tests/support/PcmSignal.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vorn::test {

// An MP3 file of the PcmSpec's signal (libmp3lame) whose only tag is `id3Tag` (a whole ID3v2 tag,
// see id3v2Tag), or no tag at all when it is empty. Throws when it cannot be written.
void writeMp3WithTag(const std::string& path, const std::string& id3Tag, const PcmSpec& pcm = {});

// ID3v2.3 frames of a tag that uses many fields: the title, artist "Band", album, album
// artist, composer, disc, track, genre, year, a comment and lyrics.
std::string richId3Frames(const std::string& title = "Song", const std::string& lyrics = "la la la");

// An ID3v1 tag: "TAG", the texts as given, each padded with zeros to its field (cut to it), the
// comment in 28 bytes and then a zero and the track when `track` is not 0 (version 1.1), else in
// 30, and the genre's number.
std::string id3v1Tag(const std::string& title, const std::string& artist, const std::string& album, const std::string& year,
                     const std::string& comment, int track, uint8_t genre);

// An APE tag of `version` (2000, or 1000, which has no header) holding the items in order: each
// its value's size, its flags (0 text, 2 binary), its key, a zero and its value; then the
// footer, and before the items a header when `header`.
struct ApeItem {
    std::string key;
    std::string value;
    uint32_t flags = 0;
};
std::string apeTag(const std::vector<ApeItem>& items, bool header = true, uint32_t version = 2000);

} // namespace vorn::test
