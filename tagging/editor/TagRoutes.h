#pragma once

#include <string>

// How the tag editor reads and writes a file of each format: the one table from format (the
// upper-case extension) to route, which the saves, the read-back and the album-art well all use.
enum class TagRoute {
    Dsd,        // DSF, DSDIFF: the ID3 tag where the file keeps it
    Id3InFront, // MP3: ID3v2 tags in front of the audio, the tags behind it in step
    ApeBehind,  // WavPack, APE, MPC, TTA: the APE tag at the end is the file's tag
    Mpeg4,      // the MPEG-4 tag tool's item edit, in place on a copy
    Flac,       // the FLAC metadata blocks
    Ogg,        // the comment header pages of the first stream
    Aiff,       // the chunk list of an AIFF or AIFF-C file
    Wav,        // the chunk list of a WAV file and its 64-bit forms
    Asf,        // WMA: the ASF header objects
    Rewrite,    // no layout of ours: the metadata driver's rewrite (Matroska and the like)
};

TagRoute tagRoute(const std::string& codecFormat);
// The route of the file at `path` read as `codecFormat`: its format's, but the rewrite for the
// shapes of it that our writer does not take (a WAV file in the big-endian RIFX form, an Ogg file
// whose first stream is neither Vorbis, Opus nor FLAC).
TagRoute fileTagRoute(const std::string& path, const std::string& codecFormat);

// Whether a save of the format can store a picture from the well; the others keep the pictures
// they have and refuse an art change.
bool formatHoldsPictures(const std::string& codecFormat);
