#pragma once

#include "Converter/driver/DriverRunState.h"

namespace driver {

// Writes every output file's trailer; a file left without its trailer fails the run (result 1).
void write_trailers(DriverRunState& state);

// Fails the run (result 1) when the share of packets the decoders refused is above
// -max_error_rate.
void check_decode_error_rate(DriverRunState& state);

} // namespace driver
