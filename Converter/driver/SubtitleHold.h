#pragma once

#include "Converter/driver/DriverRecords.h"
#include "Converter/driver/DriverRunState.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace driver {

// -fix_sub_duration: keeps sub back one step and ends the one held before where sub starts.
// True when sub now holds that earlier subtitle, to be sent on; false when there is none or it
// was left with no duration (then dropped).
bool hold_subtitle(DriverInputStream& ist, AVSubtitle& sub);

// At the end of the stream: the last held subtitle, unchanged, into sub (false when none).
bool release_held_subtitle(DriverInputStream& ist, AVSubtitle& sub);

} // namespace driver
