#pragma once

#include "tagging/editor/Mp3TagFrames.h"
#include "tagging/editor/TagEditMetaDic.h"

#include <array>
#include <optional>
#include <string>

namespace platform {
class FileReplacement;
}

// The tag save of a native FLAC file: its metadata blocks with the comment block and the PICTURE
// blocks edited, everything else (an ID3v2 tag in front, the other blocks, the audio frames)
// copied as it is.
namespace metaedit {

struct FlacTagEdit {
    MetaValues values;
    std::array<bool, kMetaFieldCount> edited{};
    Id3Pictures pictures = Id3Pictures::Kept;
    std::optional<std::string> coverBlock; // the new front cover's PICTURE block content, with NewFrontCover
};

// Writes `source` again into `output` (a fresh replacement): the bytes up to its first block as
// they are; its blocks in order, each byte for byte, but for the first comment block, whose
// entries of the edited fields give way to one entry of each new value (mergedVorbisComments;
// a file without one gets a block of no vendor, right after STREAMINFO, when a value is set),
// and the pictures as the edit says (a new cover in the place of the front cover, else of the
// first picture, else behind the other blocks); the last padding block takes up the change in
// size where it can; then the audio frames as they are. The result is read back by its
// declared block lengths: the blocks must be those planned and the audio the source's, byte for
// byte. False, with the reason in `problem`, when the source's blocks cannot be taken apart, a
// block would outgrow its length field, or the output cannot be written or read back so.
bool writeFlacTags(const std::string& source, const FlacTagEdit& edit, platform::FileReplacement& output,
                   std::string& problem);

} // namespace metaedit
