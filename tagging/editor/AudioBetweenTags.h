#pragma once

#include "core/ApeTag.h"
#include "tagging/editor/Mp3TagFrames.h"

#include <optional>
#include <string>

namespace platform {
class FileReplacement;
}

// Saves of files whose tags stand in front of and behind the audio, which is copied as it is: MP3
// (ID3v2 tags in front, ID3v1, APE, Lyrics3 and appended ID3v2 tags behind) and the files whose
// tag is an APE tag at their end (WavPack, APE, MPC, TTA).
namespace metaedit {

enum class TagPlace {
    Id3InFront, // MP3: the leading ID3v2 tags are the file's tag; an APE tag behind is edited where it has the field
    ApeBehind,  // the APE tag at the end is the file's tag, made when there is none
};

struct AudioTagEdit {
    MetaValues values;
    std::array<bool, kMetaFieldCount> edited{};
    Id3Pictures pictures = Id3Pictures::Kept;
    std::optional<std::string> cover; // the new front cover's JPEG bytes, with NewFrontCover
};

// Writes `source` again into `output` (a fresh replacement): its tags with only the edit (the
// ID3v2 frames as Mp3TagFrames.h carries them, the tail as TailTags.h edits it) and every byte
// between them, the audio and whatever else the file holds there (an Info or VBRI frame, bytes no
// rule knows), copied as it is. The result is read back: the leading frames, the copied bytes and
// the tail must be what was written. False, with the reason in `problem`, when the source's tags
// cannot be taken apart or the output cannot be written or read back so.
bool writeAudioBetweenTags(const std::string& source, TagPlace place, const AudioTagEdit& edit,
                           platform::FileReplacement& output, std::string& problem);

} // namespace metaedit
