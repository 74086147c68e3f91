#pragma once

#include "Converter/driver/DriverOptions.h"
#include "Converter/driver/OptionParser.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace driver {

// Creates an output stream of the given type in oc fed by input stream sourceIndex (-1 for
// none); nullptr after a logged failure.
DriverOutputStream* new_output_stream(OptionParser& parser, DriverOptionsContext& o, AVFormatContext* oc,
                                      AVMediaType type, int sourceIndex);

} // namespace driver
