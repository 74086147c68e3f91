#pragma once

#include "Converter/driver/DriverRunState.h"

namespace driver {

// An audio decoder that names its sample format only with its first frame leaves the stream's
// parameters without one when probing decoded no frame of it (the file's first seconds do not
// decode), and the filter graph nothing to be built from. Each such stream that is decoded is
// decoded ahead, by a decoder of its own, up to its first frame, whose format becomes the
// stream's; the packets read meanwhile are handed out again, in order, before the file is read
// on. A stream that gives no frame within the read-ahead keeps no format. 0 or an error.
int learn_first_frame_formats(DriverRunState& state);

// The next packet of file: one read ahead, else the next from its demuxer (or its reader).
int read_input_packet(DriverInputFile& file, AVPacket* pkt);

} // namespace driver
