/*
 * Delays each decoded subtitle by one step so that its display end can be cut to where the next
 * subtitle starts. The held subtitle and its got_output flag live in the input stream;
 * hold_subtitle swaps the new one in and the older one out, and release_held_subtitle hands back
 * the last one at the end of the stream.
 */
#include "Converter/driver/SubtitleHold.h"

#include <utility>

namespace driver {

bool hold_subtitle(DriverInputStream& ist, AVSubtitle& sub)
{
    DriverInputStream::HeldSubtitle& held = ist.held_subtitle;
    const bool earlier = held.got_output != 0;
    int64_t end = 1;
    if (earlier) {
        AVSubtitle& previous = held.subtitle;
        // pts values are in microseconds and end_display_time in milliseconds; e.g. subtitles
        // 1500000 µs apart give 1500, which becomes the end when it is shorter.
        end = av_rescale(sub.pts - previous.pts, 1, 1000); // microseconds to milliseconds
        if (end < previous.end_display_time) {
            av_log(ist.decoder_context, AV_LOG_DEBUG, "Subtitle duration reduced from %d to %d%s\n",
                   static_cast<int>(previous.end_display_time), static_cast<int>(end), end <= 0 ? ", dropping it" : "");
            previous.end_display_time = static_cast<uint32_t>(end > 0 ? end : 0);
        }
    }
    // After the swap sub holds the earlier subtitle and the new one stays held; on the first call
    // sub receives the unused slot and false is returned.
    std::swap(sub, held.subtitle);
    held.got_output = 1;
    if (earlier && end <= 0) {
        avsubtitle_free(&sub);
        return false;
    }
    return earlier;
}

bool release_held_subtitle(DriverInputStream& ist, AVSubtitle& sub)
{
    if (!ist.held_subtitle.got_output)
        return false;
    std::swap(sub, ist.held_subtitle.subtitle);
    ist.held_subtitle.got_output = 0;
    return true;
}

} // namespace driver
