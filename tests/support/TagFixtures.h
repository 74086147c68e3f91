#pragma once

#include "tests/support/PcmSignal.h"

#include <string>

namespace vorn::test {

// An MP3 file of the PcmSpec's signal (libmp3lame) whose only tag is `id3Tag` (a whole ID3v2 tag,
// see id3v2Tag), or no tag at all when it is empty. Throws when it cannot be written.
void writeMp3WithTag(const std::string& path, const std::string& id3Tag, const PcmSpec& pcm = {});

// ID3v2.3 frames of a tag that uses many fields: the title, artist "Band", album, album
// artist, composer, disc, track, genre, year, a comment and lyrics.
std::string richId3Frames(const std::string& title = "Song", const std::string& lyrics = "la la la");

} // namespace vorn::test
