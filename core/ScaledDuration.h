#pragma once

struct AVFormatContext;

// Some MPEG-4 containers of a tiny bit rate state a duration this many times their audio
// stream's real length; such durations are divided by it and seek targets multiplied by it.
inline constexpr double kAltTimeBase = 333.9862060546875;

// The audio stream's own length in seconds, frames × frame size / sample rate; 0 when one of
// the figures is unknown.
double streamOwnLength(const AVFormatContext* context, int audioStream);

// True when the container's bit rate is 9999 or less and its duration is about kAltTimeBase
// times the audio stream's own length. A file that genuinely has a low bit rate keeps its length.
bool hasScaledDuration(const AVFormatContext* context, int audioStream);
