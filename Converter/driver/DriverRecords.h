#pragma once

#include "Converter/driver/AudioFrameSizer.h"
#include "Converter/driver/AudioSampleClock.h"
#include "Converter/driver/DeclaredLength.h"
#include "Converter/driver/Dict.h"
#include "Converter/driver/OutputTarget.h"
#include "platform/foundation/DescriptorIo.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/eval.h>
#include <libavutil/threadmessage.h>
}

#include <sys/types.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// Per-run records of the conversion driver. Each record owns the FFmpeg objects it made and
// frees them when destroyed; records refer to one another by index or plain pointer only.
namespace driver {

struct DriverFilterGraph;
struct DriverInputFile;
struct DriverInputStream;

void stop_reader(DriverInputFile& file); // ReaderThreads.cpp
struct DriverOutputStream;

struct DriverInputFilter {
    AVFilterContext* filter = nullptr; // owned by the graph
    DriverInputStream* stream = nullptr;
    DriverFilterGraph* graph = nullptr;
    std::string name;
    // Since the graph was configured: audio samples pushed, where they end (1/sample rate), and
    // whether the input was ended.
    int64_t samples = 0;
    int64_t end = AV_NOPTS_VALUE;
    bool ended = false;
};

struct DriverOutputFilter {
    AVFilterContext* filter = nullptr; // owned by the graph
    DriverOutputStream* stream = nullptr;
    DriverFilterGraph* graph = nullptr;
    std::string name;
    AVFilterInOut* pending_output = nullptr; // owned until bound
    AVMediaType media_type = AVMEDIA_TYPE_UNKNOWN;

    DriverOutputFilter() = default;
    DriverOutputFilter(const DriverOutputFilter&) = delete;
    DriverOutputFilter& operator=(const DriverOutputFilter&) = delete;
    ~DriverOutputFilter() { avfilter_inout_free(&pending_output); }
};

struct DriverFilterGraph {
    int index = 0;
    std::string description; // empty for a simple graph
    AVFilterGraph* graph = nullptr;
    AVFilterGraph* parse_graph = nullptr; // holds the parsed pads of a complex graph until bound
    int configured = 0;
    // Configured as the identity (one audio input that no filter changes): its input's frames go
    // to its output's encoder without passing through it.
    bool direct = false;
    std::vector<std::unique_ptr<DriverInputFilter>> inputs;
    std::vector<std::unique_ptr<DriverOutputFilter>> outputs;

    DriverFilterGraph() = default;
    DriverFilterGraph(const DriverFilterGraph&) = delete;
    DriverFilterGraph& operator=(const DriverFilterGraph&) = delete;
    ~DriverFilterGraph()
    {
        outputs.clear(); // their pending pads point into parse_graph
        avfilter_graph_free(&graph);
        avfilter_graph_free(&parse_graph);
    }
    bool isComplex() const { return !description.empty(); }
};

struct DriverInputFile {
    AVFormatContext* demuxer = nullptr;
    int at_end = 0;     // read to its end and its decoders flushed
    int read_ended = 0; // its read gave its end of file or failed (the flush may not be done)
    int would_block = 0;
    int first_stream = 0;
    int64_t input_offset = 0;
    // Where the tags at the end of the file begin (-1: none, or not known): the input ends there,
    // so what lies there is never audio, whatever the demuxer makes of it.
    int64_t tags_at = -1;
    int64_t file_size = -1; // the local file's size, the tags included; -1 unknown
    std::vector<DeclaredLength> declared; // by stream index, as the header names them
    int64_t ts_offset = 0;
    int64_t last_ts = AV_NOPTS_VALUE;
    int64_t start_time = AV_NOPTS_VALUE;
    int64_t recording_time = INT64_MAX;
    int stream_count = 0;
    int stream_count_warned = 0;
    int native_rate = 0;
    int accurate_seek = 1;
    // reader thread of the metadata variant
    int queue_length = 8;
    int non_blocking = 0;
    AVThreadMessageQueue* packet_queue = nullptr; // messages are AVPacket*
    std::thread reader_thread;
    int reader_joined = 0;
    std::deque<AVPacket*> read_ahead; // owned: read before the run, handed out first
    AVPacket* packet = nullptr;       // owned: each packet the loop reads, emptied after its use

    DriverInputFile() = default;
    DriverInputFile(const DriverInputFile&) = delete;
    DriverInputFile& operator=(const DriverInputFile&) = delete;
    ~DriverInputFile()
    {
        stop_reader(*this); // the reader reads the demuxer
        for (AVPacket*& pkt : read_ahead)
            av_packet_free(&pkt);
        av_packet_free(&packet);
        platform::closeDemuxer(&demuxer);
    }
};

struct DriverInputStream {
    int file_index = 0;
    AVStream* stream = nullptr;
    int discard = 1;
    int user_discard = AVDISCARD_NONE;
    int decode_for = 0; // 1 encoding, 2 filter graph
    AVCodecContext* decoder_context = nullptr;
    const AVCodec* decoder = nullptr;
    AVFrame* decode_frame = nullptr;
    AVFrame* share_frame = nullptr;
    int64_t start = 0;
    int64_t next_dts = AV_NOPTS_VALUE;
    int64_t dts = 0;
    int64_t next_pts = AV_NOPTS_VALUE;
    int64_t pts = 0;
    int wrap_corrected = 0;
    AudioSampleClock sample_clock; // decoded audio: where each frame starts
    double time_scale = 1.0;
    int first_ts_seen = 0;
    int warned_multi_frame = 0;
    Dict decoder_options;
    AVRational frame_rate{0, 0};
    int top_field_first = -1;
    int guess_layout_max = INT_MAX;
    int autorotate = 1;
    int last_height = 0, last_width = 0, last_pixel_format = -1;
    int last_sample_format = -1, last_sample_rate = 0;
    AVChannelLayout last_channel_layout{};
    int fix_sub_duration = 0;
    struct HeldSubtitle {
        int got_output = 0;
        int ret = 0;
        AVSubtitle subtitle{};
    } held_subtitle;
    struct Sub2Video {
        int64_t last_pts = AV_NOPTS_VALUE;
        int64_t end_pts = INT64_MAX;
        AVFrame* frame = nullptr;
        int width = 0, height = 0;
    } sub2video;
    std::vector<DriverInputFilter*> filters;
    int reinit_filters = -1;
    int hwaccel_requested = 0; // 0 none, 1 auto
    std::string hwaccel_device;
    int hwaccel_active = 0;
    int hwaccel_pix_fmt = -1;
    int hwaccel_retrieved_pix_fmt = -1;
    uint64_t bytes_read = 0, packets_read = 0, frames_decoded = 0, samples_decoded = 0;
    // The first demuxed packet's time and the end of the last one, as the file gives them; the
    // byte where the last packet read from the file ends (-1: none had a place).
    int64_t first_packet_ts = AV_NOPTS_VALUE, packets_end = AV_NOPTS_VALUE;
    int64_t packets_end_byte = -1;
    int64_t non_finite_samples = 0; // decoded NaN or infinite samples replaced by silence

    DriverInputStream() = default;
    DriverInputStream(const DriverInputStream&) = delete;
    DriverInputStream& operator=(const DriverInputStream&) = delete;
    ~DriverInputStream()
    {
        av_frame_free(&decode_frame);
        av_frame_free(&share_frame);
        avsubtitle_free(&held_subtitle.subtitle);
        av_frame_free(&sub2video.frame);
        av_channel_layout_uninit(&last_channel_layout);
        avcodec_free_context(&decoder_context);
    }
};

// A cover: one picture that stands for the whole file, so the output's start and length neither
// cut nor move it, whether it is copied or encoded.
inline bool is_attached_picture(const DriverInputStream& ist)
{
    return ist.stream && (ist.stream->disposition & AV_DISPOSITION_ATTACHED_PIC);
}

struct DriverOutputFile {
    AVFormatContext* muxer = nullptr;
    Dict options;
    int first_stream = 0;
    int64_t recording_time = INT64_MAX;
    int64_t start_time = AV_NOPTS_VALUE;
    uint64_t size_limit = UINT64_MAX;
    int shortest = 0;
    // The file is opened by the set-up (open_output_io), once the run can start.
    bool io_pending = false;
    // A local file's writer (the muxer's I/O), and whether the trailer went into it.
    std::unique_ptr<OutputTarget> target;
    bool trailer_written = false;

    DriverOutputFile() = default;
    DriverOutputFile(const DriverOutputFile&) = delete;
    DriverOutputFile& operator=(const DriverOutputFile&) = delete;
    ~DriverOutputFile()
    {
        if (muxer) {
            if (target)
                target.reset();
            else if (!(muxer->oformat->flags & AVFMT_NOFILE))
                avio_closep(&muxer->pb);
            avformat_free_context(muxer);
        }
    }
};

struct DriverOutputStream {
    int file_index = 0;
    int index = 0;
    int source_index = -1;
    AVStream* stream = nullptr;
    int encodes = 0;
    int frames_accepted = 0;
    DriverInputStream* sync_stream = nullptr;
    int64_t next_pts = 0;
    int64_t copied_end = AV_NOPTS_VALUE; // stream copy: where the last audio packet ended
    int64_t first_frame_pts = 0;
    int64_t last_written_dts = AV_NOPTS_VALUE;
    AudioSampleClock copy_clock; // audio stream copy: where each packet starts
    int64_t copy_first_pts = AV_NOPTS_VALUE; // stream copy: the first copied packet's input time, microseconds
    std::vector<AVBSFContext*> bsf_chain;
    AVCodecContext* encoder_context = nullptr;
    const AVCodec* encoder = nullptr;
    int64_t frame_limit = INT64_MAX;
    AVFrame* sink_frame = nullptr;
    AudioFrameSizer frame_sizer; // audio for an encoder of a fixed frame size, until a whole frame
    int64_t audio_end = AV_NOPTS_VALUE; // microseconds: the graph's audio ends here (after padding)
    AVFrame* previous_frame = nullptr;
    int last_dropped = 0;
    int last_frame_counts[3] = {0, 0, 0};
    AVRational frame_rate{0, 0};
    int force_fps = 0;
    int top_field_first = -1;
    int rotation_set = 0;
    AVRational aspect_ratio{0, 0};
    std::vector<int64_t> forced_kf_times;
    int forced_kf_next = 0;
    std::string forced_kf_text;
    AVExpr* forced_kf_expr = nullptr;
    double forced_kf_values[5] = {0, 0, 0, 0, 0};
    std::vector<int> channel_map;
    std::string pass_log_prefix;
    FILE* pass_log_file = nullptr;
    DriverOutputFilter* filter = nullptr;
    std::string filter_description;
    std::string filter_option;
    std::string filter_script;
    Dict encoder_options, scaler_options, resampler_options, resample_options, bsf_options;
    std::string apad;
    int done = 0; // bit 1 encoder done, bit 2 muxer done
    int starved = 0;
    int stream_copy = 0;
    std::string attachment_file;
    int copy_initial_nonkeyframes = 0;
    int copy_prior_start = -1;
    std::string disposition;
    int keep_pixel_format = 0;
    AVCodecParserContext* parser = nullptr;
    uint64_t bytes_written = 0, packets_written = 0, frames_encoded = 0, samples_encoded = 0;
    int64_t non_finite_samples = 0; // NaN or infinite samples (made by a filter) replaced by silence before encoding
    int64_t limited_samples = 0;    // samples beyond what the encoder takes, limited to it
    int quality = -1;
    int picture_type = 0;
    int64_t errors[4] = {-1, -1, -1, -1};

    DriverOutputStream() = default;
    DriverOutputStream(const DriverOutputStream&) = delete;
    DriverOutputStream& operator=(const DriverOutputStream&) = delete;
    ~DriverOutputStream()
    {
        for (AVBSFContext*& bsf : bsf_chain)
            av_bsf_free(&bsf);
        av_frame_free(&sink_frame);
        av_frame_free(&previous_frame);
        av_parser_close(parser);
        av_expr_free(forced_kf_expr);
        if (pass_log_file)
            fclose(pass_log_file);
        if (encoder_context)
            av_freep(&encoder_context->stats_in); // set by the driver for a second pass
        avcodec_free_context(&encoder_context);
    }
};

} // namespace driver
