#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

namespace driver {

// Gives a stream copy's output stream its own copy of every side-data entry of the input
// stream; the display matrix is left out when keepDisplayMatrix is false.
int copy_stream_side_data(const AVStream* from, AVStream* to, bool keepDisplayMatrix);

// Adds to a stream's first packet the stream's side data of every type the packet lacks; the
// display matrix is left out when keepDisplayMatrix is false.
int add_stream_side_data(const AVStream* st, AVPacket* pkt, bool keepDisplayMatrix);

} // namespace driver
