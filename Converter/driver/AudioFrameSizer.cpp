/*
 * Regroups an encoder's audio input into frames of the encoder's fixed size. open copies the
 * encoder's frame size, rate, format and layout and allocates a FIFO. push appends each frame's
 * samples to that FIFO, and pop cuts them back out as sized frames whose times run on from the
 * first queued sample. Whether the FIFO exists is what makes the sizer active, so sizeSink, passes
 * and queued do nothing while open has left it off.
 */
#include "Converter/driver/AudioFrameSizer.h"

extern "C" {
#include <libavfilter/buffersink.h>
}

#include <algorithm>

namespace driver {

AudioFrameSizer::~AudioFrameSizer()
{
    if (fifo_)
        av_audio_fifo_free(fifo_);
    av_channel_layout_uninit(&layout_);
}

int AudioFrameSizer::open(const AVCodecContext* enc)
{
    // An encoder that takes any length, or names no frame size, leaves fifo_ null and the sizer
    // off, and this is not an error.
    if (enc->codec_type != AVMEDIA_TYPE_AUDIO || (enc->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE)
        || enc->frame_size <= 0)
        return 0;
    const int ret = av_channel_layout_copy(&layout_, &enc->ch_layout);
    if (ret < 0)
        return ret;
    frameSize_ = enc->frame_size;
    rate_ = enc->sample_rate;
    format_ = enc->sample_fmt;
    // The FIFO starts with room for two frames and grows as writes need it.
    fifo_ = av_audio_fifo_alloc(format_, layout_.nb_channels, 2 * frameSize_);
    return fifo_ ? 0 : AVERROR(ENOMEM);
}

void AudioFrameSizer::sizeSink(AVFilterContext* sink) const
{
    if (fifo_ && sink)
        av_buffersink_set_frame_size(sink, static_cast<unsigned>(frameSize_));
}

int AudioFrameSizer::push(const AVFrame* frame)
{
    if (frame->format != format_ || frame->ch_layout.nb_channels != layout_.nb_channels)
        return AVERROR(EINVAL);
    // Only an empty queue takes the frame's own time; samples after it are placed by count, so the
    // pts of a later frame pushed onto a non-empty queue is not used.
    if (!queued())
        next_ = frame->pts;
    const int written = av_audio_fifo_write(fifo_, reinterpret_cast<void**>(frame->extended_data),
                                            frame->nb_samples);
    // A short write is reported as out of memory.
    return written < 0 ? written : written < frame->nb_samples ? AVERROR(ENOMEM) : 0;
}

int AudioFrameSizer::pop(AVFrame* out, bool rest)
{
    const int samples = std::min(queued(), frameSize_);
    // A partial frame waits for more input unless rest asks for the tail. For example, with 1000
    // queued and frameSize_ 1024, it returns 0 without rest and a 1000-sample frame with it.
    if (samples == 0 || (samples < frameSize_ && !rest))
        return 0;
    out->nb_samples = samples;
    out->format = format_;
    out->sample_rate = rate_;
    int ret = av_channel_layout_copy(&out->ch_layout, &layout_);
    if (ret >= 0)
        ret = av_frame_get_buffer(out, 0);
    if (ret >= 0)
        ret = av_audio_fifo_read(fifo_, reinterpret_cast<void**>(out->extended_data), samples);
    if (ret < 0) {
        av_frame_unref(out);
        return ret;
    }
    out->pts = next_;
    // The next frame starts where this one ended, for example 1024 later; an unknown time stays
    // unknown.
    if (next_ != AV_NOPTS_VALUE)
        next_ += samples;
    return 1;
}

} // namespace driver
