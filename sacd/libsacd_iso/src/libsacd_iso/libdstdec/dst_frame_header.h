#pragma once

#include "dst_frame_state.h"

// Reads a coded frame's header (after the coded flag) into the state: segmentation, table
// mapping, half-probability flags, filter coefficients and probability tables.
// Returns 0 or the frame error code.
int dst_read_frame_header(dst_frame_state& s);

// One Rice-coded signed value with parameter k; false when the frame ends first.
bool dst_read_rice(dst_bit_reader& r, int k, int& value);
