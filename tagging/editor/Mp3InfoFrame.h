#pragma once

#include <string>

// Whether the first MPEG audio frame of an MP3 file (after any ID3v2 tag) is an info frame
// ("Xing", "Info" or "VBRI") that tells a decoder the stream's length, delay and padding.
bool mp3HasInfoFrame(const std::string& path);
