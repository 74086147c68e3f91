/*
 * Formats timestamps for debug log lines as raw units or seconds, printing NOPTS for an unknown
 * time.
 */
#include "Converter/driver/DebugTs.h"

extern "C" {
#include <libavutil/avutil.h>
}

#include <cstdio>

namespace driver {

std::string ts_text(int64_t t)
{
    return t == AV_NOPTS_VALUE ? "NOPTS" : std::to_string(t);
}

std::string ts_time_text(int64_t t, AVRational tb)
{
    if (t == AV_NOPTS_VALUE)
        return "NOPTS";
    char text[32];
    snprintf(text, sizeof text, "%.6g", av_q2d(tb) * static_cast<double>(t));
    return text;
}

} // namespace driver
