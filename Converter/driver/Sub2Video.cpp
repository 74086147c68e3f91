/*
 * Turns decoded bitmap subtitles into RGB32 video frames and feeds them to the buffer sources of
 * the filter graphs that a subtitle stream feeds. sub2video_prepare sizes and allocates the
 * per-stream canvas; sub2video_canvas_update clears it, paints each bitmap rectangle through its
 * palette, pushes it, and remembers when the subtitle ends. sub2video_heartbeat runs for each
 * packet read from the file so canvases keep pace with the other streams: it clears expired
 * subtitles and re-sends the canvas while a buffer source has unmet requests. last_pts and
 * end_pts, in the stream's time base, are the state these share.
 */
#include "Converter/driver/Sub2Video.h"

extern "C" {
#include <libavfilter/buffersrc.h>
}

#include <cstring>

namespace driver {

int sub2video_prepare(DriverRunState& state, DriverInputStream& ist)
{
    int w = ist.decoder_context->width;
    int h = ist.decoder_context->height;
    // A zero width or height from the decoder is replaced by the largest video width and height
    // among the streams of the same file.
    if (!w || !h) {
        const DriverInputFile& file = *state.input_files[ist.file_index];
        for (int i = 0; i < file.stream_count; i++) {
            const AVCodecParameters* par = state.input_streams[file.first_stream + i]->stream->codecpar;
            if (par->codec_type != AVMEDIA_TYPE_VIDEO)
                continue;
            w = FFMAX(w, par->width);
            h = FFMAX(h, par->height);
        }
        if (!w || !h) {
            // Only a dimension that is still zero takes the default; e.g. a file whose video is
            // 1280x0 gives a 1280x576 canvas.
            w = FFMAX(w, 720);
            h = FFMAX(h, 576);
            state.log(AV_LOG_INFO, "sub2video: using %dx%d canvas\n", w, h);
        }
    }
    ist.sub2video.width = w;
    ist.sub2video.height = h;
    // Freeing first lets prepare run again on the same stream without leaking the previous canvas.
    av_frame_free(&ist.sub2video.frame);
    if (!(ist.sub2video.frame = av_frame_alloc()))
        return AVERROR(ENOMEM);
    ist.sub2video.last_pts = AV_NOPTS_VALUE;
    // end_pts INT64_MAX means no shown subtitle has an end, so the heartbeat and flush have
    // nothing to clear.
    ist.sub2video.end_pts = INT64_MAX;
    return 0;
}

namespace {

void paintRect(AVFrame* canvas, const AVSubtitleRect& r)
{
    // Rectangles carry 8-bit palette indices in data[0] and a 32-bit palette in data[1]; each
    // index becomes one 4-byte RGB32 pixel.
    const uint32_t* palette = reinterpret_cast<const uint32_t*>(r.data[1]);
    for (int y = 0; y < r.h; y++) {
        const uint8_t* src = r.data[0] + y * r.linesize[0];
        // The caller has already checked the rectangle lies inside the canvas, so every row and x
        // offset stays within the frame buffer.
        uint8_t* row = canvas->data[0] + (r.y + y) * canvas->linesize[0] + r.x * 4;
        for (int x = 0; x < r.w; x++) {
            const uint32_t colour = palette[src[x]];
            memcpy(row + x * 4, &colour, 4);
        }
    }
}

} // namespace

void sub2video_canvas_update(DriverRunState& state, DriverInputStream& ist, const AVSubtitle* sub,
                             int64_t fallbackPts)
{
    AVFrame* canvas = ist.sub2video.frame;
    if (!canvas)
        return;
    const AVRational us{1, AV_TIME_BASE};
    int64_t pts = 0;
    int64_t end = INT64_MAX;
    if (sub) {
        // Subtitle pts is in microseconds and its display times in milliseconds, hence the factor
        // 1000; e.g. pts 2000000 with start 500 ms in a 1/1000 stream time base gives 2500.
        pts = av_rescale_q(sub->pts + sub->start_display_time * 1000LL, us, ist.stream->time_base);
        end = av_rescale_q(sub->pts + sub->end_display_time * 1000LL, us, ist.stream->time_base);
    } else {
        // Without a subtitle the blank canvas goes out where the shown one ends, or at
        // fallbackPts; when neither is known nothing is pushed.
        pts = ist.sub2video.end_pts != INT64_MAX ? ist.sub2video.end_pts : fallbackPts;
        if (pts == AV_NOPTS_VALUE)
            return;
    }
    // The old buffer is released and a new one taken, since buffer sources may still hold a
    // reference to the previous canvas through KEEP_REF.
    av_frame_unref(canvas);
    canvas->format = AV_PIX_FMT_RGB32;
    canvas->width = ist.sub2video.width;
    canvas->height = ist.sub2video.height;
    if (av_frame_get_buffer(canvas, 32) < 0) {
        state.log(AV_LOG_ERROR, "Impossible to get a blank canvas.\n");
        return;
    }
    // Cleared row by row because linesize may be larger than width*4; painting then starts from
    // fully transparent black.
    for (int y = 0; y < canvas->height; y++)
        memset(canvas->data[0] + y * canvas->linesize[0], 0, canvas->width * 4);
    for (unsigned i = 0; sub && i < sub->num_rects; i++) {
        const AVSubtitleRect& r = *sub->rects[i];
        if (r.type != SUBTITLE_BITMAP) {
            state.log(AV_LOG_WARNING, "sub2video: non-bitmap subtitle\n");
            continue;
        }
        // Written as w > width - x rather than x + w > width so the test cannot overflow for large
        // values.
        if (r.x < 0 || r.y < 0 || r.w < 0 || r.h < 0 || r.w > canvas->width - r.x || r.h > canvas->height - r.y) {
            state.log(AV_LOG_WARNING, "sub2video: rectangle (%d %d %d %d) overflowing %d %d\n", r.x, r.y, r.w, r.h,
                      canvas->width, canvas->height);
            continue;
        }
        paintRect(canvas, r);
    }
    sub2video_canvas_push(state, ist, pts);
    // When clearing, end stays INT64_MAX, so the blank canvas is not cleared again by the
    // heartbeat.
    ist.sub2video.end_pts = end;
}

void sub2video_canvas_push(DriverRunState& state, DriverInputStream& ist, int64_t pts)
{
    AVFrame* canvas = ist.sub2video.frame;
    canvas->pts = pts;
    ist.sub2video.last_pts = pts;
    for (DriverInputFilter* f : ist.filters) {
        if (!f->filter)
            continue;
        // KEEP_REF leaves the canvas owned here so the heartbeat can send it again; EOF from a
        // graph that has finished is not reported.
        const int ret = av_buffersrc_add_frame_flags(f->filter, canvas, AV_BUFFERSRC_FLAG_KEEP_REF | AV_BUFFERSRC_FLAG_PUSH);
        if (ret < 0 && ret != AVERROR_EOF) {
            char text[64];
            av_strerror(ret, text, sizeof text);
            state.log(AV_LOG_WARNING, "Error while add the frame to buffer source(%s).\n", text);
        }
    }
}

void sub2video_heartbeat(DriverRunState& state, const DriverInputFile& file, int64_t pts, AVRational tb)
{
    if (pts == AV_NOPTS_VALUE)
        return;
    for (int i = 0; i < file.stream_count; i++) {
        DriverInputStream& ist = *state.input_streams[file.first_stream + i];
        if (!ist.sub2video.frame)
            continue;
        // One tick before the packet's time in the stream time base, keeping the canvas strictly
        // earlier than the packet that triggered it; e.g. pts 90000 at 1/90000 into 1/1000 gives
        // 999.
        const int64_t t = av_rescale_q(pts, tb, ist.stream->time_base) - 1;
        // A canvas already pushed at or after t is not sent again, so canvas timestamps only
        // increase.
        if (ist.sub2video.last_pts != AV_NOPTS_VALUE && t <= ist.sub2video.last_pts)
            continue;
        // A subtitle that has ended by t, or a canvas never painted, is first replaced by a blank
        // canvas at t.
        if (t >= ist.sub2video.end_pts || !ist.sub2video.frame->data[0])
            sub2video_canvas_update(state, ist, nullptr, t);
        unsigned failed = 0;
        for (const DriverInputFilter* f : ist.filters)
            failed += f->filter ? av_buffersrc_get_nb_failed_requests(f->filter) : 0;
        // The canvas is re-sent only when some buffer source reports failed requests, that is, a
        // graph has asked this input for a frame it did not get.
        if (failed && ist.sub2video.frame->data[0])
            sub2video_canvas_push(state, ist, t);
    }
}

void sub2video_flush(DriverRunState& state, DriverInputStream& ist)
{
    // Only a subtitle with a known end is cleared; the update then uses that end as the time of
    // the blank canvas.
    if (ist.sub2video.frame && ist.sub2video.end_pts != INT64_MAX)
        sub2video_canvas_update(state, ist, nullptr);
}

} // namespace driver
