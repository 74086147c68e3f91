#pragma once

#include "Converter/driver/DriverRunState.h"

namespace driver {

// A simple graph from input stream ist to output stream ost, appended to the run's graphs.
DriverFilterGraph* init_simple_filtergraph(DriverRunState& state, DriverInputStream& ist, DriverOutputStream& ost);

} // namespace driver
