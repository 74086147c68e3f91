#pragma once

#include "Converter/driver/DriverRunState.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

// Bitmap subtitles painted onto a video canvas for the filter graphs a subtitle stream feeds.
namespace driver {

// Gives ist a canvas: the decoder's size, else the largest video of its file, else at least
// 720x576. 0, or AVERROR(ENOMEM) when no frame can be had.
int sub2video_prepare(DriverRunState& state, DriverInputStream& ist);

// Repaints the canvas with sub's bitmaps and pushes it at sub's start; without a subtitle the
// canvas is cleared from the end of the last one (or from fallbackPts when none ended yet).
// Times are in the stream's time base.
void sub2video_canvas_update(DriverRunState& state, DriverInputStream& ist, const AVSubtitle* sub,
                             int64_t fallbackPts = AV_NOPTS_VALUE);

// Pushes the canvas at pts into every filter input of ist.
void sub2video_canvas_push(DriverRunState& state, DriverInputStream& ist, int64_t pts);

// A packet at pts (time base tb) of file was read: canvases of its other streams catch up.
void sub2video_heartbeat(DriverRunState& state, const DriverInputFile& file, int64_t pts, AVRational tb);

// End of the subtitle stream: the shown subtitle is cleared at its end.
void sub2video_flush(DriverRunState& state, DriverInputStream& ist);

} // namespace driver
