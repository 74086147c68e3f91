/*
 * Builds the FLAC files the tool tests read, through writeFlac. One holds a block of each metadata
 * type after STREAMINFO, in the order the listing numbers them #1 to #6. The other holds just a
 * comment and optional padding.
 */
#include "tests/tagging/FlacToolFixtures.h"

#include "tests/support/FlacFixture.h"
#include "tests/tagging/ImageBytes.h"

namespace vorn::test {

void writeAllBlocksFlac(const std::string& path)
{
    FlacAudio audio;
    audio.sample = flacSine(0.5, 441.0, audio);
    std::vector<FlacBlock> blocks;
    blocks.push_back(flacPadding(1000));
    blocks.push_back(flacApplication("abcd", std::string("app\x01\x02 data", 10)));
    blocks.push_back(flacSeektable(2));
    blocks.push_back(flacVorbisComment({"TITLE=Sine", "ARTIST=Vorn"}));
    // The lead-out is placed at the audio's total sample count, 4410 in the listing.
    blocks.push_back(flacCuesheet(audio.totalSamples));
    blocks.push_back(flacPicture(3, "image/png", "cover", 2, 3, 24, 0, pngBytes(2, 3, 8, 2)));
    writeFlac(path, audio, blocks);
}

void writeTaggedFlac(const std::string& path, unsigned padding)
{
    FlacAudio audio;
    std::vector<FlacBlock> blocks;
    blocks.push_back(flacVorbisComment({"TITLE=Silence"}));
    if (padding)
        blocks.push_back(flacPadding(padding));
    writeFlac(path, audio, blocks);
}

} // namespace vorn::test
