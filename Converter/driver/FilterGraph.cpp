/*
 * Builds the libavfilter graphs that connect decoded input streams to output encoders.
 * init_simple_filtergraph makes a one-input, one-output graph per output stream.
 * init_complex_filtergraph parses a complex description once, binds its labelled inputs to streams
 * and lists its outputs for later connection. configure_filtergraph then rebuilds the actual graph
 * from scratch. Each input gets a buffer source built from the stream's last seen frame
 * parameters, followed by driver filters. Each output gets a sink preceded by format constraints,
 * scaling, padding and trim. After a successful configuration it records whether an audio graph
 * passes its input through unchanged and resets the per-input end state.
 */
#include "Converter/driver/DriverStages.h"
#include "Converter/driver/FilterGraph.h"
#include "Converter/driver/PixelFormatFallback.h"
#include "Converter/driver/SetupHelpers.h"
#include "Converter/driver/StreamOptions.h"
#include "Converter/driver/Sub2Video.h"

extern "C" {
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <cmath>
#include <cstring>
#include <string>

namespace driver {

namespace {

// Flattens options into 'k=v:k=v' for the graph's scaler and resampler settings, cut to 511
// characters.
std::string joinDict(const Dict& d)
{
    std::string out;
    const AVDictionaryEntry* e = nullptr;
    while ((e = av_dict_get(d.get(), "", e, AV_DICT_IGNORE_SUFFIX))) {
        if (!out.empty())
            out += ':';
        out += std::string(e->key) + "=" + e->value;
    }
    return out.substr(0, 511);
}

int insertTrim(DriverRunState& state, int64_t start, int64_t duration, AVFilterContext** last, int* pad,
               const std::string& name, bool video)
{
    if (start == AV_NOPTS_VALUE && duration == INT64_MAX)
        return 0;
    const char* filterName = video ? "trim" : "atrim";
    const AVFilter* trim = avfilter_get_by_name(filterName);
    if (!trim) {
        state.log(AV_LOG_ERROR, "%s filter not present, cannot limit recording time.\n", filterName);
        return AVERROR_FILTER_NOT_FOUND;
    }
    AVFilterContext* ctx = avfilter_graph_alloc_filter((*last)->graph, trim, name.c_str());
    if (!ctx)
        return AVERROR(ENOMEM);
    int ret = 0;
    if (duration != INT64_MAX)
        ret = av_opt_set_int(ctx, "durationi", duration, AV_OPT_SEARCH_CHILDREN);
    if (ret >= 0 && start != AV_NOPTS_VALUE)
        ret = av_opt_set_int(ctx, "starti", start, AV_OPT_SEARCH_CHILDREN);
    // A filter that failed here stays allocated inside the graph and is freed along with it.
    if (ret < 0) {
        av_log(ctx, AV_LOG_ERROR, "Error configuring the %s filter", filterName);
        return ret;
    }
    ret = avfilter_init_str(ctx, nullptr);
    if (ret < 0)
        return ret;
    ret = avfilter_link(*last, *pad, ctx, 0);
    if (ret < 0)
        return ret;
    *last = ctx;
    *pad = 0;
    return 0;
}

// Degrees a player turns the stream's pictures: its "rotate" tag, else its display matrix.
double displayRotation(DriverRunState& state, const AVStream* st)
{
    double theta = 0;
    const AVDictionaryEntry* tag = av_dict_get(st->metadata, "rotate", nullptr, 0);
    // A rotate tag of '0', an empty tag, or one with trailing non-numeric text counts as no
    // rotation.
    if (tag && *tag->value && strcmp(tag->value, "0")) {
        char* end = nullptr;
        theta = strtod(tag->value, &end);
        if (*end)
            theta = 0;
    }
    const uint8_t* matrix = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    if (!theta && matrix)
        theta = -av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    // Wraps the angle into [0, 360) with a small tolerance, so values just under 360 land near 0.
    // E.g. -90 gives 270, and 359.5 gives -0.5.
    theta -= 360 * floor(theta / 360 + 0.9 / 360);
    // Warns when the angle is more than 2 degrees away from a multiple of 90.
    if (fabs(theta - 90 * round(theta / 90)) > 2)
        state.log(AV_LOG_WARNING,
                  "Odd rotation angle.\nIf you want to help, please send a sample of this file to the "
                  "FFmpeg developers.\n");
    return theta;
}

// Rotation, forced input rate and deinterlacing between a video source and its trim.
int appendVideoInputFilters(DriverRunState& state, const DriverInputStream& ist, AVFilterContext** last, int* pad)
{
    int ret = 0;
    if (ist.autorotate && ist.decoder_context->codec_type == AVMEDIA_TYPE_VIDEO) {
        const double theta = displayRotation(state, ist.stream);
        // Angles within 1 degree of a quarter, half or three-quarter turn use exact transposes and
        // flips. Any other angle over 1 degree goes to the rotate filter in radians, e.g. 45 gives
        // '45.000000*PI/180'.
        if (fabs(theta - 90) < 1.0) {
            ret = append_chain_filter(last, pad, "transpose", "clock");
        } else if (fabs(theta - 180) < 1.0) {
            ret = append_chain_filter(last, pad, "hflip", nullptr);
            if (ret >= 0)
                ret = append_chain_filter(last, pad, "vflip", nullptr);
        } else if (fabs(theta - 270) < 1.0) {
            ret = append_chain_filter(last, pad, "transpose", "cclock");
        } else if (fabs(theta) > 1.0) {
            char angle[64];
            snprintf(angle, sizeof angle, "%f*PI/180", theta);
            ret = append_chain_filter(last, pad, "rotate", angle);
        }
        if (ret < 0)
            return ret;
    }
    const std::string id = std::to_string(ist.file_index) + ":" + std::to_string(ist.stream->index);
    // With a forced input rate, timestamps are renumbered by frame count (setpts=N). This fits the
    // 1/rate time base that configureInput gives the buffer source.
    if (ist.frame_rate.num
        && (ret = append_chain_filter(last, pad, "setpts", "N", ("force CFR for input from stream " + id).c_str())) < 0)
        return ret;
    if (state.opts.deinterlace
        && (ret = append_chain_filter(last, pad, "yadif", nullptr, ("deinterlace input from stream " + id).c_str())) < 0)
        return ret;
    return 0;
}

// Builds the buffer source for one graph input from the stream's most recent frame parameters,
// falling back to the decoder's. It then chains the driver's input filters and links the result to
// the parsed input pad. The returned value is the final link's result.
int configureInput(DriverRunState& state, DriverFilterGraph& fg, DriverInputFilter& ifilter, AVFilterInOut* in)
{
    DriverInputStream& ist = *ifilter.stream;
    DriverInputFile& file = *state.input_files[ist.file_index];
    AVCodecContext* dec = ist.decoder_context;
    if (!ist.decoder) {
        state.log(AV_LOG_ERROR, "No decoder for stream #%d:%d, filtering impossible\n", ist.file_index,
                  ist.stream->index);
        return AVERROR_DECODER_NOT_FOUND;
    }
    // The pad type of the graph input picks the branch. A video pad may also be fed by a subtitle
    // stream, which is rendered to RGB32 frames.
    const bool audio = avfilter_pad_get_type(in->filter_ctx->input_pads, in->pad_idx) == AVMEDIA_TYPE_AUDIO;
    const std::string name = "graph " + std::to_string(fg.index) + " input from stream "
        + std::to_string(ist.file_index) + ":" + std::to_string(ist.stream->index);
    char args[512];
    if (audio) {
        if (dec->codec_type != AVMEDIA_TYPE_AUDIO) {
            state.log(AV_LOG_ERROR, "Cannot connect audio filter to non audio input\n");
            return AVERROR(EINVAL);
        }
        // The parameters of the last decoded frame (at first the decoder's).
        const AVChannelLayout& chl = ist.last_channel_layout.nb_channels ? ist.last_channel_layout : dec->ch_layout;
        const int rate = ist.last_sample_rate ? ist.last_sample_rate : dec->sample_rate;
        const AVSampleFormat fmt =
            ist.last_sample_format >= 0 ? static_cast<AVSampleFormat>(ist.last_sample_format) : dec->sample_fmt;
        if (fmt == AV_SAMPLE_FMT_NONE) {
            state.log(AV_LOG_ERROR, "Input stream #%d:%d gives no sample format to filter: its decoder %s did not set one\n",
                      ist.file_index, ist.stream->index, ist.decoder->name);
            return AVERROR(EINVAL);
        }
        char layout[128] = "";
        if (chl.order != AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_describe(&chl, layout, sizeof layout);
        // The audio time base is one sample, e.g. 48000 Hz gives time_base=1/48000. A layout of
        // unspecified order cannot be described, so only its channel count is passed.
        const int n = snprintf(args, sizeof args, "time_base=%d/%d:sample_rate=%d:sample_fmt=%s", 1, rate, rate,
                               av_get_sample_fmt_name(fmt));
        if (layout[0])
            snprintf(args + n, sizeof args - n, ":channel_layout=%s", layout);
        else
            snprintf(args + n, sizeof args - n, ":channels=%d", chl.nb_channels);
    } else {
        if (dec->codec_type == AVMEDIA_TYPE_AUDIO) {
            state.log(AV_LOG_ERROR, "Cannot connect video filter to audio input\n");
            return AVERROR(EINVAL);
        }
        // A forced rate makes the time base its inverse, e.g. 25 fps gives 1/25; otherwise the
        // stream's own time base is used. An aspect ratio with a zero denominator becomes 0/1.
        const AVRational tb = ist.frame_rate.num ? av_inv_q(ist.frame_rate) : ist.stream->time_base;
        AVRational sar = ist.stream->sample_aspect_ratio.num ? ist.stream->sample_aspect_ratio : dec->sample_aspect_ratio;
        if (!sar.den)
            sar = AVRational{0, 1};
        int width = ist.last_width ? ist.last_width : dec->width;
        int height = ist.last_height ? ist.last_height : dec->height;
        int pixFmt = ist.last_pixel_format >= 0 ? ist.last_pixel_format : dec->pix_fmt;
        if (dec->codec_type == AVMEDIA_TYPE_SUBTITLE) {
            const int ret = sub2video_prepare(state, ist);
            if (ret < 0)
                return ret;
            width = ist.sub2video.width;
            height = ist.sub2video.height;
            pixFmt = AV_PIX_FMT_RGB32;
        }
        // The pixel format is passed as its number, not its name.
        const int n = snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d",
                               width, height, pixFmt, tb.num, tb.den, sar.num, sar.den);
        // frame_rate is added only when it is known. A forced rate takes precedence over the
        // guessed one.
        const AVRational fr = ist.frame_rate.num ? ist.frame_rate : av_guess_frame_rate(file.demuxer, ist.stream, nullptr);
        if (fr.num && fr.den)
            snprintf(args + n, sizeof args - n, ":frame_rate=%d/%d", fr.num, fr.den);
    }
    int ret = avfilter_graph_create_filter(&ifilter.filter, avfilter_get_by_name(audio ? "abuffer" : "buffer"),
                                           name.c_str(), args, nullptr, fg.graph);
    if (ret < 0)
        return ret;
    AVFilterContext* last = ifilter.filter;
    int pad = 0;
    const std::string forStream = std::to_string(ist.file_index) + ":" + std::to_string(ist.stream->index);
    // Each filter added after the source takes over the chain's end. pad stays 0, because the
    // source and every filter added here link from output 0.
    if (audio && state.opts.async > 0) {
        std::string text = "async=" + std::to_string(state.opts.async);
        char threshold[32];
        if (state.opts.adrift_threshold != 0.1f) {
            snprintf(threshold, sizeof threshold, ":min_hard_comp=%f", state.opts.adrift_threshold);
            text += threshold;
        }
        // first_pts=0 is requested only before the graph's first successful configuration.
        if (!fg.configured)
            text += ":first_pts=0";
        state.log(AV_LOG_INFO, "-async is forwarded to lavfi similarly to -af aresample=%s.\n", text.c_str());
        AVFilterContext* resample = nullptr;
        const std::string filterName = "graph " + std::to_string(fg.index) + " aresample for input stream " + forStream;
        if ((ret = avfilter_graph_create_filter(&resample, avfilter_get_by_name("aresample"), filterName.c_str(),
                                                text.c_str(), nullptr, fg.graph)) < 0
            || (ret = avfilter_link(last, pad, resample, 0)) < 0)
            return ret;
        last = resample;
    }
    if (audio && state.opts.vol != 256) {
        state.log(AV_LOG_WARNING, "-vol has been deprecated. Use the volume audio filter instead.\n");
        char factor[32];
        // vol uses a scale where 256 means unchanged, e.g. 512 gives the factor 2.000000.
        snprintf(factor, sizeof factor, "%f", state.opts.vol / 256.0);
        state.log(AV_LOG_INFO, "-vol is forwarded to lavfi similarly to -af volume=%s.\n", factor);
        AVFilterContext* volume = nullptr;
        const std::string filterName = "graph " + std::to_string(fg.index) + " volume for input stream " + forStream;
        if ((ret = avfilter_graph_create_filter(&volume, avfilter_get_by_name("volume"), filterName.c_str(), factor,
                                                nullptr, fg.graph)) < 0
            || (ret = avfilter_link(last, pad, volume, 0)) < 0)
            return ret;
        last = volume;
    }
    if (!audio && (ret = appendVideoInputFilters(state, ist, &last, &pad)) < 0)
        return ret;
    // The input trim starts only when seeking is accurate and a start time was given. The start is
    // 0 on the already shifted timestamps, or with copyts the start time plus the demuxer's start
    // unless start_at_zero. A recording time alone still adds a trim.
    const int64_t start = (file.start_time == AV_NOPTS_VALUE || !file.accurate_seek)
        ? AV_NOPTS_VALUE
        : (state.opts.copyts ? file.start_time + (state.opts.start_at_zero ? 0 : file.demuxer->start_time) : 0);
    ret = insertTrim(state, start, file.recording_time, &last, &pad,
                     "trim for input stream " + std::to_string(ist.file_index) + ":" + std::to_string(ist.stream->index),
                     !audio);
    if (ret < 0)
        return ret;
    return avfilter_link(last, pad, in->filter_ctx, in->pad_idx);
}

// Joins a terminator-ended format list with '|', naming each entry through name. A null list gives
// an empty string.
std::string joinFormats(const int* list, int end, const char* (*name)(int))
{
    std::string out;
    for (const int* p = list; p && *p != end; p++) {
        if (!out.empty())
            out += '|';
        out += name(*p);
    }
    return out;
}

// Creates the sink for one graph output and chains filters in front of it, starting from the
// parsed output pad. Returns -1 when no output stream was connected to this graph output.
int configureOutput(DriverRunState& state, DriverFilterGraph& fg, DriverOutputFilter& ofilter, AVFilterInOut* out)
{
    DriverOutputStream* ost = ofilter.stream;
    if (!ost) {
        state.log(AV_LOG_FATAL, "Filter %s has a unconnected output\n", ofilter.name.c_str());
        return -1;
    }
    const DriverOutputFile& of = *state.output_files[ost->file_index];
    AVCodecContext* enc = ost->encoder_context;
    const bool audio = avfilter_pad_get_type(out->filter_ctx->output_pads, out->pad_idx) == AVMEDIA_TYPE_AUDIO;
    const std::string id = std::to_string(ost->file_index) + ":" + std::to_string(ost->index);
    int ret = avfilter_graph_create_filter(&ofilter.filter, avfilter_get_by_name(audio ? "abuffersink" : "buffersink"),
                                           ("output stream " + id).c_str(), nullptr, nullptr, fg.graph);
    if (ret < 0)
        return ret;
    AVFilterContext* last = out->filter_ctx;
    int pad = out->pad_idx;
    if (audio) {
        av_opt_set_int(ofilter.filter, "all_channel_counts", 1, AV_OPT_SEARCH_CHILDREN);
        if (!ost->channel_map.empty()) {
            AVChannelLayout mapped{};
            // pan gets the default layout for the mapped channel count, plus one 'cI=cM' term for
            // each mapped channel; -1 entries get no term. E.g. map {1, -1} gives '0x3|c0=c1'.
            av_channel_layout_default(&mapped, static_cast<int>(ost->channel_map.size()));
            std::string text = "0x" + [&] {
                char hex[32];
                snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(mapped.u.mask));
                return std::string(hex);
            }();
            av_channel_layout_uninit(&mapped);
            for (size_t i = 0; i < ost->channel_map.size(); i++) {
                if (ost->channel_map[i] != -1)
                    text += "|c" + std::to_string(i) + "=c" + std::to_string(ost->channel_map[i]);
            }
            state.log(AV_LOG_INFO, "-map_channel is forwarded to lavfi similarly to -af pan=%s.\n", text.c_str());
            AVFilterContext* pan = nullptr;
            if ((ret = avfilter_graph_create_filter(&pan, avfilter_get_by_name("pan"), "pan", text.c_str(), nullptr,
                                                    fg.graph)) < 0
                || (ret = avfilter_link(last, pad, pan, 0)) < 0)
                return ret;
            last = pan;
            pad = 0;
        }
        // A channel count without an order is replaced by the default layout for that count, so
        // that it can be described to aformat below.
        if (enc->ch_layout.nb_channels && enc->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
            const int channels = enc->ch_layout.nb_channels;
            av_channel_layout_uninit(&enc->ch_layout);
            av_channel_layout_default(&enc->ch_layout, channels);
        }
        // Each constraint comes from the encoder context when set, otherwise from the encoder's
        // supported lists. Empty constraints are left out, and no aformat is added when all of
        // them are empty.
        std::string formats, rates, layouts;
        if (enc->sample_fmt != AV_SAMPLE_FMT_NONE)
            formats = av_get_sample_fmt_name(enc->sample_fmt);
        else if (ost->encoder)
            formats = joinFormats(reinterpret_cast<const int*>(ost->encoder->sample_fmts), AV_SAMPLE_FMT_NONE,
                                  [](int f) { return av_get_sample_fmt_name(static_cast<AVSampleFormat>(f)); });
        if (enc->sample_rate)
            rates = std::to_string(enc->sample_rate);
        else if (ost->encoder && ost->encoder->supported_samplerates) {
            for (const int* r = ost->encoder->supported_samplerates; *r; r++)
                rates += (rates.empty() ? "" : "|") + std::to_string(*r);
        }
        char layout[128] = "";
        if (enc->ch_layout.nb_channels && enc->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC) {
            av_channel_layout_describe(&enc->ch_layout, layout, sizeof layout);
            layouts = layout;
        } else if (ost->encoder && ost->encoder->ch_layouts) {
            for (const AVChannelLayout* l = ost->encoder->ch_layouts; l->nb_channels; l++) {
                av_channel_layout_describe(l, layout, sizeof layout);
                layouts += (layouts.empty() ? "" : "|") + std::string(layout);
            }
        }
        std::string args;
        if (!formats.empty())
            args += "sample_fmts=" + formats + ":";
        if (!rates.empty())
            args += "sample_rates=" + rates + ":";
        if (!layouts.empty())
            args += "channel_layouts=" + layouts + ":";
        if (!args.empty()) {
            AVFilterContext* format = nullptr;
            ret = avfilter_graph_create_filter(&format, avfilter_get_by_name("aformat"),
                                               ("audio format for output stream " + id).c_str(), args.c_str(),
                                               nullptr, fg.graph);
            if (ret < 0 || (ret = avfilter_link(last, pad, format, 0)) < 0)
                return ret;
            last = format;
            pad = 0;
        }
        bool hasVideo = false;
        for (unsigned i = 0; i < of.muxer->nb_streams; i++)
            hasVideo |= of.muxer->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
        // apad is added only when the output file uses shortest and contains a video stream.
        if (!ost->apad.empty() && of.shortest && hasVideo) {
            state.log(AV_LOG_INFO, "-apad is forwarded to lavfi similarly to -af apad=%s.\n", ost->apad.c_str());
            if ((ret = append_chain_filter(&last, &pad, "apad", ost->apad.c_str())) < 0)
                return ret;
        }
    } else {
        // A scale filter is added only when a size was requested. The stream's scaler options are
        // appended as further scale arguments.
        if (enc->width || enc->height) {
            std::string args = std::to_string(enc->width) + ":" + std::to_string(enc->height);
            const AVDictionaryEntry* e = nullptr;
            while ((e = av_dict_get(ost->scaler_options.get(), "", e, AV_DICT_IGNORE_SUFFIX)))
                args += std::string(":") + e->key + "=" + e->value;
            AVFilterContext* scale = nullptr;
            if ((ret = avfilter_graph_create_filter(&scale, avfilter_get_by_name("scale"),
                                                    ("scaler for output stream " + id).c_str(), args.c_str(), nullptr,
                                                    fg.graph)) < 0
                || (ret = avfilter_link(last, pad, scale, 0)) < 0)
                return ret;
            last = scale;
            pad = 0;
        }
        // Applied here because the branches below read enc, and the MJPEG branch checks
        // enc->strict_std_compliance.
        if (const char* strict = ost->encoder_options.find("strict"))
            av_opt_set(enc, "strict", strict, 0);
        std::string formats;
        if (ost->keep_pixel_format) {
            // '+' before -pix_fmt: the frames keep their format, no conversion is inserted
            avfilter_graph_set_auto_convert(fg.graph, AVFILTER_AUTO_CONVERT_NONE);
            if (enc->pix_fmt != AV_PIX_FMT_NONE)
                formats = av_get_pix_fmt_name(enc->pix_fmt);
        } else if (enc->pix_fmt != AV_PIX_FMT_NONE)
            formats = av_get_pix_fmt_name(pixel_format_fallback(state, enc, ost->encoder, enc->pix_fmt));
        else if (ost->encoder && ost->encoder->id == AV_CODEC_ID_MJPEG
                 && enc->strict_std_compliance > FF_COMPLIANCE_UNOFFICIAL)
            formats = "yuvj420p|yuvj422p|yuvj444p"; // the full-range formats the encoder takes by default
        else if (ost->encoder)
            formats = joinFormats(reinterpret_cast<const int*>(ost->encoder->pix_fmts), AV_PIX_FMT_NONE,
                                  [](int f) { return av_get_pix_fmt_name(static_cast<AVPixelFormat>(f)); });
        // The format filter constrains the sink to the chosen formats. It is left out when no
        // format could be chosen.
        if (!formats.empty() && (ret = append_chain_filter(&last, &pad, "format", formats.c_str())) < 0)
            return ret;
    }
    if (!state.fedByAttachedPicture(*ost)) {
        // The output trim uses the output file's start and recording time. It is skipped for
        // streams where fedByAttachedPicture holds.
        ret = insertTrim(state, of.start_time, of.recording_time, &last, &pad, "trim for output stream " + id, !audio);
        if (ret < 0)
            return ret;
    }
    return avfilter_link(last, pad, ofilter.filter, 0);
}

} // namespace

// Creates a one-input, one-output graph linking ist to ost; the libavfilter graph itself is built
// later by configure_filtergraph. The raw pointers kept in the streams and filters stay valid
// because only the unique_ptrs are moved into the vectors. Sets bit 2 of decode_for, as
// bindComplexInput does for complex inputs.
DriverFilterGraph* init_simple_filtergraph(DriverRunState& state, DriverInputStream& ist, DriverOutputStream& ost)
{
    auto fg = std::make_unique<DriverFilterGraph>();
    fg->index = static_cast<int>(state.filtergraphs.size());
    auto ofilter = std::make_unique<DriverOutputFilter>();
    ofilter->stream = &ost;
    ofilter->graph = fg.get();
    ofilter->media_type = ost.stream->codecpar->codec_type;
    ost.filter = ofilter.get();
    auto ifilter = std::make_unique<DriverInputFilter>();
    ifilter->stream = &ist;
    ifilter->graph = fg.get();
    ist.filters.push_back(ifilter.get());
    ist.decode_for |= 2;
    fg->outputs.push_back(std::move(ofilter));
    fg->inputs.push_back(std::move(ifilter));
    state.filtergraphs.push_back(std::move(fg));
    return state.filtergraphs.back().get();
}

namespace {

// "filter" or "filter:pad" for the pad of a parsed in/out entry.
std::string padDescription(const AVFilterInOut* inout, bool input)
{
    // E.g. 'overlay:main' for a filter with several inputs, and just 'scale' for a filter with
    // one.
    const AVFilterContext* ctx = inout->filter_ctx;
    const unsigned pads = input ? ctx->nb_inputs : ctx->nb_outputs;
    std::string name = ctx->filter->name;
    if (pads > 1)
        name += std::string(":") + avfilter_pad_get_name(input ? ctx->input_pads : ctx->output_pads, inout->pad_idx);
    return name;
}

// Binds one parsed input pad of a complex graph to an input stream, then enables that stream for
// decoding and demuxing. A labelled pad takes the first stream, in file order, that has the pad's
// type and matches the label's specifier; a subtitle stream may also feed a video pad. An
// unlabelled pad takes the first stream of its type that is still flagged discard.
int bindComplexInput(DriverRunState& state, DriverFilterGraph& fg, AVFilterInOut* in)
{
    const AVMediaType type = avfilter_pad_get_type(in->filter_ctx->input_pads, in->pad_idx);
    if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO) {
        state.log(AV_LOG_FATAL, "Only video and audio filters supported currently.\n");
        return -1;
    }
    DriverInputStream* chosen = nullptr;
    if (in->name) {
        char* end = nullptr;
        const long fileIndex = strtol(in->name, &end, 0);
        if (fileIndex < 0 || fileIndex >= static_cast<long>(state.input_files.size())) {
            state.log(AV_LOG_FATAL, "Invalid file index %d in filtergraph description %s.\n",
                      static_cast<int>(fileIndex), fg.description.c_str());
            return -1;
        }
        const DriverInputFile& file = *state.input_files[fileIndex];
        const std::string spec = *end == ':' ? std::string(end + 1) : std::string(end);
        for (int i = 0; i < file.stream_count && !chosen; i++) {
            DriverInputStream& ist = *state.input_streams[file.first_stream + i];
            const AVMediaType st = ist.stream->codecpar->codec_type;
            if (st != type && !(type == AVMEDIA_TYPE_VIDEO && st == AVMEDIA_TYPE_SUBTITLE))
                continue;
            if (check_stream_specifier(state, file.demuxer, ist.stream, spec) == 1)
                chosen = &ist;
        }
        if (!chosen) {
            state.log(AV_LOG_FATAL, "Stream specifier '%s' in filtergraph description %s matches no streams.\n",
                      spec.c_str(), fg.description.c_str());
            return -1;
        }
    } else {
        for (auto& ist : state.input_streams) {
            // Binding clears discard, so the next unlabelled pad of the same type takes a
            // different stream.
            if (ist->stream->codecpar->codec_type == type && ist->discard) {
                chosen = ist.get();
                break;
            }
        }
        if (!chosen) {
            state.log(AV_LOG_FATAL, "Cannot find a matching stream for unlabeled input pad %d on filter %s\n",
                      in->pad_idx, in->filter_ctx->name);
            return -1;
        }
    }
    chosen->discard = 0;
    chosen->decode_for |= 2;
    chosen->stream->discard = AVDISCARD_NONE;
    auto ifilter = std::make_unique<DriverInputFilter>();
    ifilter->stream = chosen;
    ifilter->graph = &fg;
    ifilter->name = padDescription(in, true);
    chosen->filters.push_back(ifilter.get());
    fg.inputs.push_back(std::move(ifilter));
    return 0;
}

// Whether the configured graph fg hands its one audio input on as it is: a simple graph whose
// filters only pass audio (no conversion, trim, padding, resampling or filter of the user's was
// placed in it), so that its sink takes the source's format, rate and layout.
bool passesUnchanged(const DriverFilterGraph& fg)
{
    // Complex graphs, graphs without a connected source or sink, and video graphs never count as
    // direct.
    if (fg.isComplex() || fg.inputs.size() != 1 || fg.outputs.size() != 1 || !fg.inputs[0]->filter
        || !fg.outputs[0]->filter || fg.outputs[0]->media_type != AVMEDIA_TYPE_AUDIO)
        return false;
    for (unsigned i = 0; i < fg.graph->nb_filters; i++) {
        const char* name = fg.graph->filters[i]->filter->name;
        if (strcmp(name, "abuffer") && strcmp(name, "anull") && strcmp(name, "aformat") && strcmp(name, "abuffersink"))
            return false;
    }
    // Compares the negotiated parameters on the source's output link and the sink's input link.
    const AVFilterLink* source = fg.inputs[0]->filter->outputs[0];
    const AVFilterLink* sink = fg.outputs[0]->filter->inputs[0];
    return source->format == sink->format && source->sample_rate == sink->sample_rate
        && !av_channel_layout_compare(&source->ch_layout, &sink->ch_layout);
}

} // namespace

// Parses the description into a separate graph only to bind inputs and collect outputs. Each
// output entry is detached from the list and kept as pending_output, so the free below leaves it
// alone. After an error, the entries not yet taken are freed.
int init_complex_filtergraph(DriverRunState& state, DriverFilterGraph& fg)
{
    AVFilterGraph* graph = avfilter_graph_alloc();
    if (!graph)
        return AVERROR(ENOMEM);
    AVFilterInOut* inputs = nullptr;
    AVFilterInOut* outputs = nullptr;
    int ret = avfilter_graph_parse2(graph, fg.description.c_str(), &inputs, &outputs);
    for (AVFilterInOut* cur = inputs; ret >= 0 && cur; cur = cur->next)
        ret = bindComplexInput(state, fg, cur);
    while (ret >= 0 && outputs) {
        AVFilterInOut* cur = outputs;
        outputs = cur->next;
        cur->next = nullptr;
        auto ofilter = std::make_unique<DriverOutputFilter>();
        ofilter->graph = &fg;
        ofilter->media_type = avfilter_pad_get_type(cur->filter_ctx->output_pads, cur->pad_idx);
        ofilter->name = padDescription(cur, false);
        ofilter->pending_output = cur;
        fg.outputs.push_back(std::move(ofilter));
    }
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    // The parsed pads keep pointing into this graph until they are bound; it lives with them.
    fg.graph = nullptr;
    avfilter_graph_free(&fg.parse_graph);
    fg.parse_graph = graph;
    return ret;
}

int configure_filtergraph(DriverRunState& state, DriverFilterGraph& fg)
{
    // Any earlier graph is freed and rebuilt from the description, so every reconfiguration starts
    // from current stream parameters.
    avfilter_graph_free(&fg.graph);
    if (!(fg.graph = avfilter_graph_alloc()))
        return AVERROR(ENOMEM);
    const bool simple = !fg.isComplex();
    if (simple) {
        DriverOutputStream& ost = *fg.outputs[0]->stream;
        // A simple graph takes its scaler, resampler and thread settings from its output stream.
        // The scaler string is set even when it is empty.
        const std::string sws = joinDict(ost.scaler_options);
        fg.graph->scale_sws_opts = av_strdup(sws.c_str());
        const std::string swr = joinDict(ost.resampler_options);
        if (!swr.empty())
            av_opt_set(fg.graph, "aresample_swr_opts", swr.c_str(), 0);
        if (const char* threads = ost.encoder_options.find("threads"))
            av_opt_set(fg.graph, "threads", threads, 0);
        // No filter of the user's: none of those the driver puts in an audio graph (conversions,
        // trims, padding) runs in slices, and a pool of threads would only be started and stopped.
        if (fg.outputs[0]->media_type == AVMEDIA_TYPE_AUDIO && ost.filter_option.empty() && ost.filter_script.empty())
            fg.graph->nb_threads = 1;
    }
    const std::string& description = simple ? fg.outputs[0]->stream->filter_description : fg.description;

    AVFilterInOut* inputs = nullptr;
    AVFilterInOut* outputs = nullptr;
    int ret = avfilter_graph_parse2(fg.graph, description.c_str(), &inputs, &outputs);
    if (ret < 0)
        return ret;
    // E.g. a simple filter such as 'split' with two outputs is rejected here.
    if (simple && !(inputs && !inputs->next && outputs && !outputs->next)) {
        auto count = [](const AVFilterInOut* l) { return !l ? "0" : (l->next ? ">1" : "1"); };
        state.log(AV_LOG_ERROR,
                  "Simple filtergraph '%s' was expected to have exactly 1 input and 1 output. However, it had %s "
                  "input(s) and %s output(s). Please adjust, or use a complex filtergraph (-filter_complex) "
                  "instead.\n",
                  description.c_str(), count(inputs), count(outputs));
        avfilter_inout_free(&inputs);
        avfilter_inout_free(&outputs);
        return AVERROR(EINVAL);
    }
    size_t i = 0;
    // Parsed inputs pair with fg.inputs by position. A parsed input with no bound filter gives
    // AVERROR_BUG.
    for (AVFilterInOut* cur = inputs; ret >= 0 && cur; cur = cur->next, i++)
        ret = i < fg.inputs.size() ? configureInput(state, fg, *fg.inputs[i], cur) : AVERROR_BUG;
    if (ret >= 0) {
        i = 0;
        // A failed output is only logged and the loop goes on. ret then holds only the result of
        // avfilter_graph_config.
        for (AVFilterInOut* cur = outputs; cur && i < fg.outputs.size(); cur = cur->next, i++) {
            if (configureOutput(state, fg, *fg.outputs[i], cur) < 0)
                state.log(AV_LOG_ERROR, "Error configuring output of filtergraph %d\n", fg.index);
        }
        ret = avfilter_graph_config(fg.graph, nullptr);
    }
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    if (ret < 0)
        return ret;
    // On success, direct is computed from the negotiated links and each input's sample count and
    // end markers are reset. Each connected output stream's audio_end is reset, and its frame
    // sizer is handed the stream's sink.
    fg.configured = 1;
    fg.direct = passesUnchanged(fg);
    for (auto& in : fg.inputs) {
        in->samples = 0;
        in->end = AV_NOPTS_VALUE;
        in->ended = false;
    }
    for (auto& out : fg.outputs) {
        if (out->stream) {
            out->stream->audio_end = AV_NOPTS_VALUE;
            out->stream->frame_sizer.sizeSink(out->filter);
        }
    }
    return 0;
}

} // namespace driver
