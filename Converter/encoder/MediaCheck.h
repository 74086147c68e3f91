#pragma once

#include "Converter/encoder/TagTexts.h"

#include <cstdint>
#include <string>
#include <vector>

struct AVFormatContext;

namespace converter {

// Whether a written file holds audio: it opens, has an audio stream and at least one packet of
// it with data. A run over a source without samples writes headers only.
bool holdsAudio(const std::string& path);

// The length of a file's first audio stream in seconds: the sum of its packets' durations
// (encoder delay and padding included); 0 when it cannot be read.
double audioSeconds(const std::string& path);

// "-metadata" "lyrics=<text>" for an MPEG-4 output of a file (opened, its streams found) whose
// lyrics libavformat names by their language (and description), as it reads ID3 USLT frames
// ("lyrics-eng"): the MPEG-4 muxer writes its lyrics atom from "lyrics" alone. The first such
// tag, of `dsdiffTexts` (a DSDIFF file's tag after its container, which libavformat does not
// read) first; nothing when the file has none or already a "lyrics" tag.
std::vector<std::string> mpeg4LyricsArguments(const AVFormatContext* context, const TagTexts& dsdiffTexts);

// The sample rate of a file's first audio stream; 0 when it cannot be read.
int audioSampleRate(const std::string& path);

// A file's cover: of its attached pictures (and of the APEv2 cover items libavformat keeps as
// attachments, whose names lack an image extension) the first front cover (picture type 3),
// else the first one.
struct Cover {
    int stream = -1; // the picture's stream; -1 when the file has none
    int type = 3;    // its picture type (ID3 and FLAC numbering); 3 when the file names none
    std::vector<std::uint8_t> bytes;
    // Whether a run can map the stream into an output: an attached picture whose size
    // libavformat could read (every muxer but a few wants one).
    bool mappable = false;
};
// Of an input just opened (before its streams are probed), or of the file at `path`.
Cover fileCover(const AVFormatContext* context);
Cover fileCover(const std::string& path);

// The name libavformat gives picture type `type` in a picture stream's "comment" (and takes
// from it when it writes one); "Other" for a type outside the table.
const char* pictureTypeName(int type);

// Whether a picture file's image has a size as libavformat reads it.
bool pictureHasSize(const std::string& path);

// "jpg" or "png" for a picture of a format that every output with covers takes as it is;
// nullptr for any other.
const char* keptPictureExtension(const std::vector<std::uint8_t>& picture);

// The arguments of a run whose output carries the cover of its input 0: the map of the first
// audio stream (unless the run maps its audio itself) and of the cover, and "-c:v" "copy" when
// the cover is of such a format (the run then carries its very bytes; else it encodes it anew).
// Nothing, the audio's map apart, when the cover is none a run can map.
std::vector<std::string> coverArguments(const Cover& cover, bool mapAudio);

} // namespace converter
