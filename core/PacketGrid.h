#pragma once

extern "C" {
#include <libavcodec/codec_par.h>
}

#include <optional>

// Where the packets of a stream lie on its sample count, for the codecs whose decoders place
// samples only by counting (WMA and Musepack): each packet of such a stream starts at a whole
// number of its codec's frames, so the packet's time, coarse as it may be (milliseconds in
// ASF), rounded to that frame gives its exact first sample.
struct PacketGrid {
    int frame = 0;    // samples in a frame: every packet's first sample is a multiple
    int preroll = 0;  // frames to decode and drop before a seek's target, for a fresh decoder
                      // at a packet inside the stream to give the very samples of a decode from
                      // the start (the transform's overlap; Musepack SV7 scale factors lean on
                      // the frames before for up to 32 frames)
};
// nullopt for a stream whose packets give no exact place (WMA Lossless and Voice, other codecs).
std::optional<PacketGrid> packetGrid(const AVCodecParameters* par);
