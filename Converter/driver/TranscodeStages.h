#pragma once

#include "Converter/driver/DriverRunState.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdint>

// The stages of one run between them: the set-up (TranscodeSetup.cpp), the decoding side
// (DecodingSide.cpp), the encoding and muxing side (EncodingSide.cpp), the filter graphs' ends
// (GraphDrain.cpp) and the loop that drives them (TranscodeLoop.cpp, run_transcode).
namespace driver {

// Set-up: output stream parameters, decoders opened (and decoded ahead for a sample format that
// probing left unknown), encoders opened, headers written, the stream mapping logged. 0, or a
// negative code after the messages.
int transcode_setup(DriverRunState& state);

// Decoding side: decodes pkt (none to flush) of ist (the istIndex-th input stream), feeds the
// stream's filter inputs and subtitle encoders, and copies the packet to its stream copies.
// The number of frames obtained, or a negative error.
int decode_packet(DriverRunState& state, DriverInputStream& ist, int istIndex, const AVPacket* pkt);

// Encoding and muxing side.
// The stream's bitstream filters initialised from its codec parameters; the last one's output
// becomes the stream's parameters.
int init_bitstream_filters(DriverRunState& state, DriverOutputStream& ost);
// Ends the encoder side of ost; with -shortest the file's recording time is cut to its end.
void close_output_stream(DriverRunState& state, DriverOutputStream& ost);
// Ends ost for good (and with -shortest every stream of its file).
void finish_output_stream(DriverRunState& state, DriverOutputStream& ost);
// Encodes and writes every frame the graphs' sinks hold.
int reap_frames(DriverRunState& state);
// Encodes a decoded audio frame (its time in its own time base) for ost, whose graph passes it
// unchanged; nothing once ost is done.
void encode_unfiltered_audio(DriverRunState& state, DriverOutputStream& ost, AVFrame* frame);
// Encodes what ost's frame sizer holds as the stream's last, shorter frame, unless ost is done.
void encode_queued_audio(DriverRunState& state, DriverOutputStream& ost);
// Ends the input `in` of fg, once: audio shorter than a resampler's filter, into a graph that
// resamples, is followed by silence that the graph's audio outputs cut off again at the audio's
// end. 0 or a negative error.
int close_filter_input(DriverFilterGraph& fg, DriverInputFilter& in);
// Ends fg's inputs and encodes and writes everything the graph still gives: until it ends or its
// outputs are done; with `bounded` only until they reach where its inputs ended, so that an
// endless source (sine, apad) adds nothing. 0 or a negative error.
int drain_filtergraph(DriverRunState& state, DriverFilterGraph& fg, bool bounded);
// Encodes a decoded subtitle for ost.
void encode_subtitle(DriverRunState& state, DriverOutputStream& ost, const AVSubtitle& source);
// Writes a demuxed packet of ist to its stream copy ost.
void copy_packet(DriverRunState& state, DriverInputStream& ist, DriverOutputStream& ost, const AVPacket* pkt);
// After the loop: the last short audio frames, the last repeated pictures, the encoders' and
// bitstream filters' delayed packets, and the count of replaced samples.
void finish_encoding(DriverRunState& state);

} // namespace driver
