#pragma once

#include "Converter/driver/OptionParser.h"

// Handlers of the option rows that have no value type. Each takes the file's options context
// (per-file rows) or none (global rows), the option name as written and its argument.
namespace driver::handlers {

#define DRIVER_HANDLER(name) \
    int name(OptionParser& p, DriverOptionsContext* o, const std::string& opt, const std::string& arg)

// global and alias handlers
DRIVER_HANDLER(recordingTimestamp);
DRIVER_HANDLER(framesAlias);
DRIVER_HANDLER(progressUrl);
DRIVER_HANDLER(timelimit);
DRIVER_HANDLER(target);
DRIVER_HANDLER(vsync);
DRIVER_HANDLER(qscale);
DRIVER_HANDLER(profile);
DRIVER_HANDLER(codecAlias);
DRIVER_HANDLER(sameq);
DRIVER_HANDLER(timecode);
DRIVER_HANDLER(vstats);
DRIVER_HANDLER(vstatsFile);
DRIVER_HANDLER(sdpFile);
DRIVER_HANDLER(filterAlias);
DRIVER_HANDLER(oldToNew);
DRIVER_HANDLER(bitrate);
DRIVER_HANDLER(audioQscale);
DRIVER_HANDLER(videoChannel);
DRIVER_HANDLER(videoStandard);

// file handlers of the output side
DRIVER_HANDLER(map);
DRIVER_HANDLER(mapChannel);
DRIVER_HANDLER(attach);
DRIVER_HANDLER(streamid);
DRIVER_HANDLER(channelLayout);
DRIVER_HANDLER(preset);
DRIVER_HANDLER(filterComplex);
DRIVER_HANDLER(filterComplexScript);

} // namespace driver::handlers
