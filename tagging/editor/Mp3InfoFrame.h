#pragma once

#include <string>

enum class Mp3InfoFrameKind {
    None,       // the first frame is audio (or no frame was found)
    XingOrInfo, // a "Xing" or "Info" frame: the muxer writes a new one with the stream's delay
    Vbri,       // a "VBRI" frame: a new Xing frame could not announce what it leaves out
};

// What the first MPEG audio frame of an MP3 file (after any ID3v2 tag) is: an info frame that
// tells a decoder the stream's length (and, for Xing with an encoder tag, delay and padding), or
// audio.
Mp3InfoFrameKind mp3InfoFrame(const std::string& path);

namespace metaedit {

// Gives a rewritten MP3 the VBRI frame of its source, byte for byte, in front of its first audio
// frame (the rewrite copies the audio frames but drops that frame). True when there was nothing
// to carry (the source has no VBRI frame) or it was carried; false when the output could not be
// completed (it is then to be discarded). The output is changed in place.
bool carryVbriFrame(const std::string& source, const std::string& output);

} // namespace metaedit
