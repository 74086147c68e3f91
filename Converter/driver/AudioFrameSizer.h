#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavutil/audio_fifo.h>
}

#include <cstdint>

namespace driver {

// Regroups an output stream's audio into frames of its encoder's fixed size. Whatever lengths
// the filters give, and across a rebuilt filter graph, every frame handed on is whole but the
// last one of the run, which holds what is left.
class AudioFrameSizer {
public:
    AudioFrameSizer() = default;
    AudioFrameSizer(const AudioFrameSizer&) = delete;
    AudioFrameSizer& operator=(const AudioFrameSizer&) = delete;
    ~AudioFrameSizer();

    // Starts regrouping into frames of the opened encoder's size, format, layout and rate; for
    // an encoder that takes frames of any length it stays off. 0 or an error.
    int open(const AVCodecContext* enc);
    bool active() const { return fifo_ != nullptr; }
    // Has the filter graph's sink give frames of the encoder's size, so that they pass (below)
    // but for a graph's last one; nothing while off.
    void sizeSink(AVFilterContext* sink) const;
    // Whether frame may go to the encoder as it is: nothing is queued and it is whole (what the
    // filter graph's sink gives but at a change), so that it is never copied.
    bool passes(const AVFrame* frame) const
    {
        return !fifo_ || (queued() == 0 && frame->nb_samples == frameSize_ && frame->format == format_);
    }

    // Queues the samples of frame (of the encoder's format and layout). Its time, in samples,
    // places them when nothing is queued; queued samples run on without a gap. 0 or an error.
    int push(const AVFrame* frame);
    // The next whole frame into out (unreferenced), or with `rest` the samples left however
    // few. 1 when it gave a frame, 0 when there was none to give, or an error.
    int pop(AVFrame* out, bool rest);
    // Sample frames queued.
    int queued() const { return fifo_ ? av_audio_fifo_size(fifo_) : 0; }

private:
    AVAudioFifo* fifo_ = nullptr;
    int frameSize_ = 0;
    int rate_ = 0;
    AVSampleFormat format_ = AV_SAMPLE_FMT_NONE;
    AVChannelLayout layout_{};
    int64_t next_ = AV_NOPTS_VALUE; // the time of the first queued sample
};

} // namespace driver
