#pragma once

#include "Converter/driver/Dict.h"
#include "Converter/driver/DriverOptions.h"
#include "Converter/driver/DriverRunState.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
}

#include <string>

// Small shared operations of the driver's set-up and run sides.
namespace driver {

// Encoder or decoder by name, else by codec descriptor name, checked against type.
// 0 with codec set, or a negative code after a fatal message.
int find_codec(DriverRunState& state, const std::string& name, AVMediaType type, bool encoder,
               const AVCodec*& codec);

// Decoder for st from the file's -c entries, else the library's default for its codec id.
// A negative code when a named decoder cannot be found or a specifier is invalid.
int pick_input_decoder(DriverRunState& state, const DriverOptionsContext& o, AVFormatContext* s, AVStream* st,
                       const AVCodec*& decoder);

// Copy of dict with every key cut at its first ':'; later keys replace earlier ones.
Dict strip_key_specifiers(const Dict& dict);

// Deletes from target every key present in source.
void remove_options(Dict& target, const Dict& source);

// Logs the first entry left in dict as an option nobody used.
void report_unused_options(DriverRunState& state, const Dict& dict);

// Codec options of a file that no stream took (unused): one of the wrong direction is an error
// (-1, logged), any other library codec option gets a warning. Decoding side for an input file,
// encoding side for an output file.
int check_unused_codec_options(DriverRunState& state, const Dict& unused, bool output, int fileIndex,
                               const std::string& filename);

// 1 when the stream's decoder has (or now has) a channel layout.
int guess_channel_layout(DriverRunState& state, DriverInputStream& ist);

// Appends filter name with args after (*last, *pad) in the same graph, the instance named
// instanceName (the filter's name when none); 0 or an FFmpeg error.
int append_chain_filter(AVFilterContext** last, int* pad, const char* name, const char* args,
                        const char* instanceName = nullptr);

} // namespace driver
