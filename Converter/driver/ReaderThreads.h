#pragma once

#include "Converter/driver/DriverRunState.h"

namespace driver {

// Input files read on threads of their own (metadata variant, two or more inputs): each reader
// fills its file's packet queue; the run's thread takes packets from there.

// Starts one reader per input file; 0 or a negative error code (readers already started keep
// running until stop_readers).
int start_readers(DriverRunState& state);
// Ends every reader: the queue refuses further packets, is drained, the thread joined and the
// queue freed. Nothing happens for a file without a queue.
void stop_reader(DriverInputFile& file);
void stop_readers(DriverRunState& state);
// The next packet of a file that has a queue: 0, AVERROR(EAGAIN) when a non-blocking queue is
// empty, or the reader's read result (end of file or its error) after the queued packets.
int receive_packet(DriverInputFile& file, AVPacket* pkt);

} // namespace driver
