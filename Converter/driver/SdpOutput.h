#pragma once

#include "Converter/driver/DriverRunState.h"

namespace driver {

// When every output is RTP or -sdp_file was given: the SDP description of the RTP outputs, on
// standard output or into the named file (whose name is then forgotten).
void write_sdp(DriverRunState& state);

} // namespace driver
