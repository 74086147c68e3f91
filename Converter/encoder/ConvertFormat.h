#pragma once

#include <string>
#include <string_view>
#include <vector>

class HVGlobalData;

namespace converter {

// One output format of the converter and the splitter: the label the window shows, the builder
// that converts to it, the builder's argument and the output's extension.
struct ConvertFormat {
    enum class Builder { Mp3, Aac, Flac, Alac, WavPack, Wav };
    const char* label;
    Builder builder;
    const char* code;      // MP3 and AAC: the bit rate; the others: the format code
    const char* extension; // without the dot
    const char* level;     // FLAC: the compression level; else null
};

// Every format, in the window's order.
const std::vector<ConvertFormat>& convertFormats();
// The row of a label, or of a format code of convertWithFormat; null when none matches.
const ConvertFormat* formatByLabel(std::string_view label);
const ConvertFormat* formatByCode(std::string_view code);

// The encoder part of a vector for the format: codec, its settings, sample format and rate from
// the bit label ("16Bit" or another) and the rate label ("44.1KHz", "48KHz", ...).
std::vector<std::string> encoderArguments(const ConvertFormat& format, const std::string& bitLabel,
                                          const std::string& rateLabel);

// The rate and sample formats that the labels stand for.
std::string rateFor(const std::string& rateLabel);
std::string sampleFormatFor(const std::string& bitLabel);
std::string pcmCodecFor(const std::string& bitLabel);

// The native AAC encoder of the installed libavcodec.
inline constexpr const char* kAacCodec = "aac";
// The converter's AAC rate as the M4A movie's time scale: the edit list that names the real
// length (without the encoder's priming and padding) is then exact to the sample; the default
// millisecond cuts or pads up to half of one.
inline constexpr const char* kAacMovieTimescale = "48000";
// The filter that gives an MPEG-4 output's samples times counted from zero, one after the other.
// A source whose first packet decodes to nothing (Vorbis) or whose packet times overlap (WMA in
// ASF) would otherwise give the file a silent lead-in and a time line shorter than its samples.
// The count of samples is a whole number of time-base units: rounded, not cut (N/SR/TB alone
// gives 61439.99… for sample 61440).
inline constexpr const char* kContiguousTimes = "asetpts=round(N/SR/TB)";

// Whether a file can be a conversion source: a music file of the player that is not a sheet,
// an image or a playlist.
bool isConvertibleSource(const std::string& path, const HVGlobalData& globals);

} // namespace converter
