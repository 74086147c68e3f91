/*
 * Runs one conversion from opened inputs to opened outputs. transcodeInit opens the decoders, sets
 * each output stream up as a stream copy or an encoder, and writes the headers; run_transcode then
 * loops on transcodeStep, which picks the output stream furthest behind, reads one packet from the
 * input feeding it, decodes it into the filter graphs or copies it, and reaps filtered frames into
 * the encoders and the muxer. Input clocks (pts, dts, next_pts, next_dts) are kept in
 * microseconds, and packets move between demuxer, encoder and muxer time bases. After the loop,
 * decoders, graphs, frame-rate repeats, encoders and bitstream filters are drained in that order
 * before the trailers are written.
 */
#include "Converter/driver/Benchmark.h"
#include "Converter/driver/DebugTs.h"
#include "Converter/driver/DriverStages.h"
#include "Converter/driver/ErrorText.h"
#include "Converter/driver/FilterGraph.h"
#include "Converter/driver/ForcedKeyFrames.h"
#include "Converter/driver/NonFiniteSamples.h"
#include "Converter/driver/ProgressReport.h"
#include "Converter/driver/ReaderThreads.h"
#include "Converter/driver/RunChecks.h"
#include "Converter/driver/SdpOutput.h"
#include "Converter/driver/Terminal.h"
#include "Converter/driver/SetupHelpers.h"
#include "Converter/driver/SideData.h"
#include "Converter/driver/Sub2Video.h"
#include "Converter/driver/SubtitleHold.h"
#include "Converter/driver/VideoStats.h"

extern "C" {
#include <libavcodec/version.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libavutil/time.h>
}

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace driver {

namespace {

// Declared ahead because the set-up code calls both before their definitions.
int initBitstreamFilters(DriverRunState& state, DriverOutputStream& ost);
int openEncoder(DriverRunState& state, DriverOutputStream& ost);

// ---- set-up -------------------------------------------------------------------------------

int setupStreamCopy(DriverRunState& state, DriverOutputStream& ost)
{
    const DriverInputStream& ist = *state.input_streams[ost.source_index];
    AVCodecParameters* par = ost.stream->codecpar;
    const AVFormatContext* oc = state.output_files[ost.file_index]->muxer;
    // The tag the output stream had before the copy is restored; otherwise the input's tag
    // survives only under the muxer tag rules below.
    const uint32_t tag = par->codec_tag;
    int ret = avcodec_parameters_copy(par, ist.stream->codecpar);
    if (ret < 0)
        return ret;
    if (tag) {
        par->codec_tag = tag;
    } else {
        unsigned int outTag = 0;
        // Kept when the muxer has no tag table, its table maps this tag to the same codec, or it
        // has no tag at all for the codec; otherwise the muxer picks one.
        const bool keep = !oc->oformat->codec_tag
            || av_codec_get_id(oc->oformat->codec_tag, par->codec_tag) == par->codec_id
            || !av_codec_get_tag2(oc->oformat->codec_tag, par->codec_id, &outTag);
        if (!keep)
            par->codec_tag = 0;
    }
    // The muxer's time base: the demuxer's, or the decoder's by the -copytb rules of the muxer.
    if ((ret = avformat_transfer_internal_stream_timing_info(oc->oformat, ost.stream, ist.stream,
                                                             static_cast<AVTimebaseSource>(state.opts.copytb)))
        < 0)
        return ret;
    AVRational tb = av_stream_get_codec_timebase(ost.stream);
    // A frame rate, from the option or else the input stream, replaces the codec time base; e.g.
    // 30000/1001 gives a 1001/30000 time base.
    if (!ost.frame_rate.num)
        ost.frame_rate = ist.frame_rate;
    if (ost.frame_rate.num)
        tb = av_inv_q(ost.frame_rate);
    // Reduced so both numerator and denominator fit in an int.
    av_reduce(&tb.num, &tb.den, tb.num, tb.den, INT_MAX);
    ost.stream->time_base = tb;
    ost.stream->avg_frame_rate = ost.frame_rate.num ? ost.frame_rate : ist.stream->avg_frame_rate;
    ost.stream->r_frame_rate = ist.stream->r_frame_rate;
    // The display matrix is copied only when no rotation was set on this output.
    if ((ret = copy_stream_side_data(ist.stream, ost.stream, !ost.rotation_set)) < 0)
        return ret;
    if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
        // Any -vol other than 256 is refused, because copied packets are never decoded and cannot
        // be scaled.
        if (state.opts.vol != 256) {
            state.log(AV_LOG_FATAL, "-acodec copy and -vol are incompatible (frames are not decoded)\n");
            return -1;
        }
        // block_align is cleared for MP3 with one of these three values and for every AC-3 stream.
        if (((par->block_align == 1 || par->block_align == 1152 || par->block_align == 576)
             && par->codec_id == AV_CODEC_ID_MP3)
            || par->codec_id == AV_CODEC_ID_AC3)
            par->block_align = 0;
    }
    if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
        AVRational sar = ist.stream->sample_aspect_ratio.num ? ist.stream->sample_aspect_ratio
                                                             : ist.stream->codecpar->sample_aspect_ratio;
        if (ost.aspect_ratio.num) {
            // A display aspect becomes a sample aspect by multiplying with height/width; e.g. 16:9
            // on 720x576 gives 64:45.
            sar = av_mul_q(ost.aspect_ratio, AVRational{par->height, par->width});
            state.log(AV_LOG_WARNING, "Overriding aspect ratio with stream copy may produce invalid files\n");
        }
        ost.stream->sample_aspect_ratio = par->sample_aspect_ratio = sar;
    }
    // An explicit disposition string is applied later by transcodeInit, which also overrides this
    // one.
    if (ost.disposition.empty())
        ost.stream->disposition = ist.stream->disposition;
    // The output's encoder options are applied to its encoder context; a negative result fails the
    // set-up and is returned as it is.
    const int applied = av_opt_set_dict(ost.encoder_context, ost.encoder_options.ptr());
    if (applied < 0)
        state.log(AV_LOG_FATAL, "Error setting up codec context options.\n");
    return applied;
}

int setupEncoder(DriverRunState& state, DriverOutputStream& ost)
{
    if (!ost.encoder) {
        state.log(AV_LOG_ERROR, "Encoder (codec %s) not found for output stream #%d:%d\n",
                  avcodec_get_name(ost.stream->codecpar->codec_id), ost.file_index, ost.index);
        return AVERROR(EINVAL);
    }
    DriverOutputFile& of = *state.output_files[ost.file_index];
    const char* fflags = of.options.find("fflags");
    const char* flags = ost.encoder_options.find("flags");
    // bitexact in either the file's fflags or the stream's flags leaves the library version out of
    // the encoder tag.
    const bool bitexact = (fflags && strstr(fflags, "bitexact")) || (flags && strstr(flags, "bitexact"));
    if (!av_dict_get(ost.stream->metadata, "encoder", nullptr, 0)) {
        const std::string name = std::string(bitexact ? "Lavc " : LIBAVCODEC_IDENT " ") + ost.encoder->name;
        // The check above plus DONT_OVERWRITE keeps an encoder tag the user already gave.
        av_dict_set(&ost.stream->metadata, "encoder", name.c_str(), AV_DICT_DONT_OVERWRITE);
    }
    AVCodecContext* enc = ost.encoder_context;
    if (enc->codec_type == AVMEDIA_TYPE_SUBTITLE) {
        // Subtitle encoders work in milliseconds; encodeSubtitle rescales durations from 1/1000
        // accordingly.
        enc->time_base = AVRational{1, 1000};
        if (ost.source_index >= 0) {
            const DriverInputStream& ist = *state.input_streams[ost.source_index];
            if (!enc->width) {
                enc->width = ist.stream->codecpar->width;
                enc->height = ist.stream->codecpar->height;
            }
            const AVCodecContext* dec = ist.decoder_context;
            if (dec->subtitle_header) {
                // One extra zeroed byte keeps the copied header NUL-terminated.
                enc->subtitle_header = static_cast<uint8_t*>(av_mallocz(dec->subtitle_header_size + 1));
                if (!enc->subtitle_header)
                    return AVERROR(ENOMEM);
                memcpy(enc->subtitle_header, dec->subtitle_header, dec->subtitle_header_size);
                enc->subtitle_header_size = dec->subtitle_header_size;
            }
        }
        return openEncoder(state, ost);
    }
    // An output without a filter gets a simple graph from its source, configured at once so the
    // sink's format, rate and size can be read below.
    if (!ost.filter) {
        if (ost.source_index < 0)
            return AVERROR(EINVAL);
        init_simple_filtergraph(state, *state.input_streams[ost.source_index], ost);
        const int ret = configure_filtergraph(state, *ost.filter->graph);
        if (ret < 0) {
            state.log(AV_LOG_FATAL, "Error opening filters!\n");
            return ret;
        }
    }
    AVFilterContext* sink = ost.filter->filter;
    if (enc->codec_type == AVMEDIA_TYPE_AUDIO) {
        // Audio parameters come from the configured sink, and the time base is one sample, so
        // audio timestamps count samples.
        enc->sample_fmt = static_cast<AVSampleFormat>(av_buffersink_get_format(sink));
        enc->sample_rate = av_buffersink_get_sample_rate(sink);
        av_channel_layout_uninit(&enc->ch_layout);
        av_buffersink_get_ch_layout(sink, &enc->ch_layout);
        enc->time_base = AVRational{1, enc->sample_rate};
    } else if (enc->codec_type == AVMEDIA_TYPE_VIDEO) {
        const DriverInputStream* source = ost.source_index >= 0 ? state.input_streams[ost.source_index].get() : nullptr;
        // The frame rate is taken in this order: the option, the sink, the source's frame rate or
        // r_frame_rate, then 25 fps with a warning.
        if (!ost.frame_rate.num)
            ost.frame_rate = av_buffersink_get_frame_rate(sink);
        if (!ost.frame_rate.num && source)
            ost.frame_rate = source->frame_rate.num ? source->frame_rate : source->stream->r_frame_rate;
        if (!ost.frame_rate.num && source) {
            ost.frame_rate = AVRational{25, 1};
            state.log(AV_LOG_WARNING,
                      "No information about the input framerate is available. Falling back to a default value of "
                      "25fps for output stream #%d:%d. Use the -r option if you want a different framerate.\n",
                      ost.file_index, ost.index);
        }
        // Without -force_fps the rate is snapped to the nearest one the encoder lists as
        // supported.
        if (ost.encoder->supported_framerates && !ost.force_fps && ost.frame_rate.num)
            ost.frame_rate = ost.encoder->supported_framerates[av_find_nearest_q_idx(ost.frame_rate,
                                                                                     ost.encoder->supported_framerates)];
        if (enc->codec_id == AV_CODEC_ID_MPEG4)
            av_reduce(&ost.frame_rate.num, &ost.frame_rate.den, ost.frame_rate.num, ost.frame_rate.den, 65535);
        // With a known frame rate the time base is one frame, so next_pts counts frames; otherwise
        // the sink's time base is used.
        enc->time_base = ost.frame_rate.num ? av_inv_q(ost.frame_rate) : av_buffersink_get_time_base(sink);
        const AVFormatContext* oc = state.output_files[ost.file_index]->muxer;
        const int vsync = state.opts.vsync;
        // Warns when a tick is shorter than 1 ms and the sync setting is 1, 0xfe, or automatic
        // with a muxer lacking AVFMT_VARIABLE_FPS.
        if (av_q2d(enc->time_base) < 0.001
            && (vsync == 1 || vsync == 0xfe || (vsync == -1 && !(oc->oformat->flags & AVFMT_VARIABLE_FPS))))
            state.log(AV_LOG_WARNING,
                      "Frame rate very high for a muxer not efficiently supporting it.\nPlease consider specifying a "
                      "lower framerate, a different muxer or -vsync 2\n");
        enc->width = av_buffersink_get_w(sink);
        enc->height = av_buffersink_get_h(sink);
        enc->sample_aspect_ratio = ost.stream->sample_aspect_ratio = ost.aspect_ratio.num
            ? av_mul_q(ost.aspect_ratio, AVRational{enc->height, enc->width})
            : av_buffersink_get_sample_aspect_ratio(sink);
        const auto linkFormat = static_cast<AVPixelFormat>(av_buffersink_get_format(sink));
        // The warning is only given when no pixel format was set; enc->pix_fmt is overwritten with
        // the sink's format either way.
        if (enc->pix_fmt == AV_PIX_FMT_NONE && linkFormat != AV_PIX_FMT_YUV420P) {
            const char* kind = !strncmp(ost.encoder->name, "libx264", 7) ? "H.264"
                : !strcmp(ost.encoder->name, "mpeg2video")              ? "MPEG-2"
                                                                         : nullptr;
            if (kind)
                state.log(AV_LOG_WARNING,
                          "No pixel format specified, %s for %s encoding chosen.\nUse -pix_fmt yuv420p for "
                          "compatibility with outdated media players.\n",
                          av_get_pix_fmt_name(linkFormat), kind);
        }
        enc->pix_fmt = linkFormat;
        enc->framerate = ost.frame_rate;
        ost.stream->avg_frame_rate = ost.frame_rate;
        // Forced key frames are set up after the time base and frame rate, which they depend on.
        const int ret = setup_forced_key_frames(state, ost, state.output_files[ost.file_index]->muxer);
        if (ret < 0)
            return ret;
    } else {
        state.log(AV_LOG_ERROR, "Encoding of %s streams is not supported.\n",
                  av_get_media_type_string(enc->codec_type));
        return AVERROR(ENOSYS);
    }

    return openEncoder(state, ost);
}

int openEncoder(DriverRunState& state, DriverOutputStream& ost)
{
    AVCodecContext* enc = ost.encoder_context;
    // threads defaults to auto unless a count was given.
    if (!ost.encoder_options.find("threads"))
        ost.encoder_options.set("threads", "auto");
    // avcodec_open2 removes the options it consumes; the ones left are reported as unused below.
    int ret = avcodec_open2(enc, ost.encoder, ost.encoder_options.ptr());
    if (ret < 0) {
        state.log(AV_LOG_ERROR,
                  "Error while opening encoder for output stream #%d:%d - maybe incorrect parameters such as "
                  "bit_rate, rate, width or height\n",
                  ost.file_index, ost.index);
        return ret;
    }
    // Audio encoders with a fixed frame size make the sink deliver frames of exactly that many
    // samples.
    if (enc->codec_type == AVMEDIA_TYPE_AUDIO && !(ost.encoder->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE))
        av_buffersink_set_frame_size(ost.filter->filter, enc->frame_size);
    report_unused_options(state, ost.encoder_options);
    // A bit rate under 1000 is warned about as likely given in kbit/s.
    if (enc->bit_rate && enc->bit_rate < 1000)
        state.log(AV_LOG_WARNING, "The bitrate parameter is set too low. It takes bits/s as argument, not kbits/s\n");
    ret = avcodec_parameters_from_context(ost.stream->codecpar, enc);
    if (ret < 0) {
        state.log(AV_LOG_FATAL, "Error initializing the output stream codec context.\n");
        return ret;
    }
    // Adding 0/1 yields a reduced copy of the encoder time base for the stream.
    ost.stream->time_base = av_add_q(enc->time_base, AVRational{0, 1});
    return 0;
}

int openDecoders(DriverRunState& state)
{
    for (auto& ist : state.input_streams) {
        // Only streams that some output decodes are opened.
        if (!ist->decode_for)
            continue;
        if (!ist->decoder) {
            state.log(AV_LOG_ERROR, "Decoder (codec %s) not found for input stream #%d:%d\n",
                      avcodec_get_name(ist->stream->codecpar->codec_id), ist->file_index, ist->stream->index);
            return AVERROR(EINVAL);
        }
        // pkt_timebase tells the decoder the time base of the packet timestamps it will be sent.
        ist->decoder_context->pkt_timebase = ist->stream->time_base;
        if (!ist->decoder_options.find("threads"))
            ist->decoder_options.set("threads", "auto");
        const int ret = avcodec_open2(ist->decoder_context, ist->decoder, ist->decoder_options.ptr());
        if (ret < 0) {
            state.log(AV_LOG_ERROR, "Error while opening decoder for input stream #%d:%d : %s\n", ist->file_index,
                      ist->stream->index, error_text(ret).c_str());
            return ret;
        }
        report_unused_options(state, ist->decoder_options);
    }
    // Unset next_pts and next_dts mark streams whose first packet decodePacket has not seen yet.
    for (auto& ist : state.input_streams)
        ist->next_pts = ist->next_dts = AV_NOPTS_VALUE;
    return 0;
}

void logStreamMapping(DriverRunState& state)
{
    state.log(AV_LOG_INFO, "Stream mapping:\n");
    // Graph numbers appear only when more than one graph exists.
    const bool severalGraphs = state.filtergraphs.size() > 1;
    auto graphSuffix = [&](const DriverFilterGraph& fg) {
        return severalGraphs ? " (graph " + std::to_string(fg.index) + ")" : std::string();
    };
    for (const auto& ist : state.input_streams) {
        for (const DriverInputFilter* f : ist->filters) {
            // Inputs of simple graphs are not listed here; their output line below shows them.
            if (!f->graph->isComplex())
                continue;
            state.log(AV_LOG_INFO, "  Stream #%d:%d (%s) -> %s%s\n", ist->file_index, ist->stream->index,
                      ist->decoder ? ist->decoder->name : "?", f->name.c_str(), graphSuffix(*f->graph).c_str());
        }
    }
    for (const auto& ost : state.output_streams) {
        if (ost->filter && ost->filter->graph->isComplex()) {
            state.log(AV_LOG_INFO, "  %s%s -> Stream #%d:%d (%s)\n", ost->filter->name.c_str(),
                      graphSuffix(*ost->filter->graph).c_str(), ost->file_index, ost->index,
                      ost->encoder ? ost->encoder->name : "?");
            continue;
        }
        if (!ost->attachment_file.empty()) {
            state.log(AV_LOG_INFO, "  File %s -> Stream #%d:%d\n", ost->attachment_file.c_str(), ost->file_index,
                      ost->index);
            continue;
        }
        if (ost->source_index < 0)
            continue;
        const DriverInputStream& ist = *state.input_streams[ost->source_index];
        std::string line = "  Stream #" + std::to_string(ist.file_index) + ":" + std::to_string(ist.stream->index)
            + " -> #" + std::to_string(ost->file_index) + ":" + std::to_string(ost->index);
        if (ost->stream_copy) {
            line += " (copy)";
        } else {
            // The coder name is shown as "native" when it equals the codec's own name.
            auto shown = [](const char* coder, AVCodecID id) {
                return std::string(coder && strcmp(coder, avcodec_get_name(id)) ? coder : "native");
            };
            const AVCodecID in = ist.stream->codecpar->codec_id;
            const AVCodecID out = ost->stream->codecpar->codec_id;
            line += std::string(" (") + avcodec_get_name(in) + " (" + shown(ist.decoder ? ist.decoder->name : "?", in)
                + ") -> " + avcodec_get_name(out) + " (" + shown(ost->encoder ? ost->encoder->name : "?", out) + "))";
        }
        state.log(AV_LOG_INFO, "%s\n", line.c_str());
    }
}

// A program none of whose streams is kept is not demuxed at all.
void discardUnusedPrograms(DriverRunState& state)
{
    for (auto& file : state.input_files) {
        AVFormatContext* ic = file->demuxer;
        for (unsigned p = 0; p < ic->nb_programs; p++) {
            AVProgram* program = ic->programs[p];
            AVDiscard discard = AVDISCARD_ALL;
            for (unsigned k = 0; k < program->nb_stream_indexes; k++) {
                const unsigned index = program->stream_index[k];
                // Program stream indexes beyond the streams known at open are ignored.
                if (index < static_cast<unsigned>(file->stream_count)
                    && !state.input_streams[file->first_stream + index]->discard)
                    discard = AVDISCARD_DEFAULT;
            }
            program->discard = discard;
        }
    }
}

int transcodeInit(DriverRunState& state)
{
    int ret = 0;
    for (auto& file : state.input_files) {
        // -re files start their real-time clock here, just before set-up.
        if (!file->native_rate)
            continue;
        for (int i = 0; i < file->stream_count; i++)
            state.input_streams[file->first_stream + i]->start = av_gettime_relative();
    }
    // A complex graph with one input binds its outputs to that input's stream.
    for (auto& fg : state.filtergraphs) {
        for (auto& ofilter : fg->outputs) {
            DriverOutputStream* ost = ofilter->stream;
            // Only outputs with no source, fed by a graph that has exactly one input.
            if (!ost || ost->source_index >= 0 || fg->inputs.size() != 1)
                continue;
            // The search runs from the end and stops at the first stream that is the graph input's
            // stream.
            for (int i = static_cast<int>(state.input_streams.size()) - 1; i >= 0; i--) {
                if (state.input_streams[i].get() == fg->inputs[0]->stream) {
                    ost->source_index = i;
                    break;
                }
            }
        }
    }
    // Decoders first: encoders take their subtitle headers from them.
    ret = openDecoders(state);
    // A failure from openDecoders stops this loop before any output is set up.
    for (auto& ost : state.output_streams) {
        if (ret < 0)
            break;
        if (!ost->attachment_file.empty())
            continue;
        if (ost->source_index >= 0) {
            const DriverInputStream& ist = *state.input_streams[ost->source_index];
            // Disposition and raw sample depth come from the source; the stream-copy path and an
            // explicit disposition string may then replace the disposition.
            ost->stream->disposition = ist.stream->disposition;
            ost->encoder_context->bits_per_raw_sample = ist.decoder_context->bits_per_raw_sample;
        }
        ret = ost->stream_copy ? setupStreamCopy(state, *ost) : setupEncoder(state, *ost);
        if (ret >= 0)
            ret = initBitstreamFilters(state, *ost);
        if (ret >= 0 && !ost->disposition.empty()) {
            const AVClass* cls = av_stream_get_class();
            // The string is parsed as the flags of AVStream's "disposition" option, e.g.
            // "default+forced".
            const AVOption* o = av_opt_find(&cls, "disposition", nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ);
            int value = 0;
            // If the option is not found, value stays 0 and the stream ends up with no disposition
            // flags.
            if (o)
                ret = av_opt_eval_flags(&cls, o, ost->disposition.c_str(), &value);
            if (ret >= 0)
                ost->stream->disposition = value;
        }
        if (ret < 0)
            break;
    }
    // Programs are discarded only after every output stream was set up.
    if (ret >= 0)
        discardUnusedPrograms(state);
    if (ret >= 0) {
        for (size_t i = 0; i < state.output_files.size(); i++) {
            DriverOutputFile& of = *state.output_files[i];
            // Headers are written with the run's interrupt callback in place, so blocking output
            // can be interrupted.
            of.muxer->interrupt_callback = state.interruptCallback();
            ret = avformat_write_header(of.muxer, of.options.ptr());
            if (ret < 0) {
                state.log(AV_LOG_ERROR, "Could not write header for output file #%d (incorrect codec parameters ?): %s\n",
                          static_cast<int>(i), error_text(ret).c_str());
                break;
            }
        }
    }
    if (ret >= 0)
        write_sdp(state);
    // The format dump and stream mapping are logged even when set-up failed.
    for (size_t i = 0; i < state.output_files.size(); i++)
        av_dump_format(state.output_files[i]->muxer, static_cast<int>(i), state.output_files[i]->muxer->url, 1);
    logStreamMapping(state);
    if (ret < 0)
        return ret;
    // setup_done is set only after full success.
    state.setup_done = 1;
    return 0;
}

// ---- muxing and encoding ------------------------------------------------------------------

void closeOutputStream(DriverRunState& state, DriverOutputStream& ost)
{
    DriverOutputFile& of = *state.output_files[ost.file_index];
    // Bit 1 of done stops taking input; value 3 (bit 2 as well) also drops packets still coming
    // out of the encoder.
    ost.done |= 1;
    if (of.shortest) {
        // With -shortest the file's recording time shrinks to this stream's length so other
        // streams stop at the same point; e.g. next_pts 250 at 1/25 gives 10000000 µs.
        const int64_t end = av_rescale_q(ost.next_pts - ost.first_frame_pts, ost.encoder_context->time_base,
                                         AVRational{1, AV_TIME_BASE});
        if (end < of.recording_time)
            of.recording_time = end;
    }
}

void finishOutputStream(DriverRunState& state, DriverOutputStream& ost)
{
    DriverOutputFile& of = *state.output_files[ost.file_index];
    // Value 3 drops any further packets too; with -shortest every stream of the file is finished
    // with it.
    ost.done = 3;
    if (of.shortest) {
        for (int i = 0; i < static_cast<int>(of.muxer->nb_streams); i++)
            state.output_streams[of.first_stream + i]->done = 3;
    }
}

bool withinRecordingTime(DriverRunState& state, DriverOutputStream& ost)
{
    const DriverOutputFile& of = *state.output_files[ost.file_index];
    // The stream's length in encoder ticks is compared with the recording time in microseconds;
    // reaching it closes the stream and the frame is not encoded.
    if (of.recording_time != INT64_MAX
        && av_compare_ts(ost.next_pts - ost.first_frame_pts, ost.encoder_context->time_base, of.recording_time,
                         AVRational{1, AV_TIME_BASE})
            >= 0) {
        closeOutputStream(state, ost);
        return false;
    }
    return true;
}

// Timestamp repair and the interleaved write of one packet.
void writePacket(DriverRunState& state, AVPacket* pkt, DriverOutputStream& ost)
{
    AVFormatContext* oc = state.output_files[ost.file_index]->muxer;
    const AVMediaType type = ost.stream->codecpar->codec_type;
    if (!(oc->oformat->flags & AVFMT_NOTIMESTAMPS)) {
        // A DTS after its PTS is replaced by the median of pts, dts and last_written_dts + 1 for
        // both; e.g. pts 10, dts 12, last written 4 gives 10.
        if (pkt->dts != AV_NOPTS_VALUE && pkt->pts != AV_NOPTS_VALUE && pkt->dts > pkt->pts) {
            av_log(oc, AV_LOG_WARNING, "Invalid DTS: %lld PTS: %lld in output stream %d:%d, replacing by guess\n",
                   static_cast<long long>(pkt->dts), static_cast<long long>(pkt->pts), ost.file_index, ost.index);
            const int64_t last = ost.last_written_dts + 1;
            pkt->pts = pkt->dts = pkt->pts + pkt->dts + last - FFMIN3(pkt->pts, pkt->dts, last)
                - FFMAX3(pkt->pts, pkt->dts, last);
        }
        if ((type == AVMEDIA_TYPE_AUDIO || type == AVMEDIA_TYPE_VIDEO) && pkt->dts != AV_NOPTS_VALUE
            && ost.last_written_dts != AV_NOPTS_VALUE) {
            // Muxers with AVFMT_TS_NONSTRICT accept an equal DTS, others need one more; e.g. last
            // 100 on a strict muxer and dts 99 becomes 101.
            const int64_t max = ost.last_written_dts + !(oc->oformat->flags & AVFMT_TS_NONSTRICT);
            if (pkt->dts < max) {
                // Shortfalls of more than 2 ticks, and any video one, are warnings; small audio
                // ones only debug messages.
                const int level = max - pkt->dts > 2 || type == AVMEDIA_TYPE_VIDEO ? AV_LOG_WARNING : AV_LOG_DEBUG;
                if (state.opts.xerror) {
                    state.log(AV_LOG_FATAL,
                              "Non-monotonous DTS in output stream %d:%d; previous: %lld, current: %lld; aborting.\n",
                              ost.file_index, ost.index, static_cast<long long>(ost.last_written_dts),
                              static_cast<long long>(pkt->dts));
                    av_packet_unref(pkt);
                    return;
                }
                state.log(level,
                          "Non-monotonous DTS in output stream %d:%d; previous: %lld, current: %lld; changing to "
                          "%lld. This may result in incorrect timestamps in the output file.\n",
                          ost.file_index, ost.index, static_cast<long long>(ost.last_written_dts),
                          static_cast<long long>(pkt->dts), static_cast<long long>(max));
                // pts is raised only when it was not already behind dts, so pts >= dts still
                // holds.
                if (pkt->pts >= pkt->dts)
                    pkt->pts = FFMAX(pkt->pts, max);
                pkt->dts = max;
            }
        }
    }
    // Recorded before writing: chooseOutput ranks streams by it to find the one furthest behind.
    ost.last_written_dts = pkt->dts;
    ost.bytes_written += pkt->size;
    ost.packets_written++;
    pkt->stream_index = ost.index;
    if (state.opts.debug_ts) {
        const char* typeName = av_get_media_type_string(type);
        state.log(AV_LOG_INFO, "muxer <- type:%s pkt_pts:%s pkt_pts_time:%s pkt_dts:%s pkt_dts_time:%s size:%d\n",
                  typeName ? typeName : "unknown", ts_text(pkt->pts).c_str(),
                  ts_time_text(pkt->pts, ost.stream->time_base).c_str(), ts_text(pkt->dts).c_str(),
                  ts_time_text(pkt->dts, ost.stream->time_base).c_str(), pkt->size);
    }
    // A failed write ends every output: all stop taking input and this one also drops the packets
    // still to come.
    if (av_interleaved_write_frame(oc, pkt) < 0) {
        state.run_result = 1;
        for (auto& other : state.output_streams)
            other->done |= 1;
        ost.done = 3;
    }
    // The packet is reset here in every case, so the caller's pkt is empty on return.
    av_packet_unref(pkt);
}

// Passes pkt (owned; none at the end of the stream, which flushes what the filters hold) through
// the stream's bitstream filters in chain order and writes what comes out.
void runBitstreamFilters(DriverRunState& state, DriverOutputStream& ost, AVPacket* pkt)
{
    // Each stage turns pending into next; a null entry is the flush marker and is passed to the
    // next stage after this stage's own output.
    std::vector<AVPacket*> pending{pkt};
    for (AVBSFContext* bsf : ost.bsf_chain) {
        std::vector<AVPacket*> next;
        for (AVPacket* p : pending) {
            const bool end = !p;
            // Without -xerror a copy is kept so that, if the filter fails, the packet goes on
            // unfiltered; at the flush there is nothing to copy.
            AVPacket* unfiltered = end || state.opts.xerror ? nullptr : av_packet_clone(p);
            int ret = av_bsf_send_packet(bsf, p);
            av_packet_free(&p);
            // Receives until EAGAIN (needs more input) or EOF (flushed); each packet received goes
            // on to the next stage.
            while (ret >= 0) {
                AVPacket* out = av_packet_alloc();
                ret = out ? av_bsf_receive_packet(bsf, out) : AVERROR(ENOMEM);
                if (ret < 0) {
                    av_packet_free(&out);
                    break;
                }
                next.push_back(out);
            }
            // EAGAIN and EOF end the receive loop normally; only other errors are logged and fall
            // back to the unfiltered copy.
            if (ret < 0 && ret != AVERROR(EAGAIN) && ret != AVERROR_EOF) {
                state.log(AV_LOG_ERROR, "Failed to open bitstream filter %s for stream %d with codec %s",
                          bsf->filter->name, ost.index, ost.encoder ? ost.encoder->name : "copy");
                if (unfiltered)
                    next.push_back(unfiltered);
                unfiltered = nullptr;
            }
            av_packet_free(&unfiltered);
            if (end)
                next.push_back(nullptr); // the next filter is flushed in turn
        }
        pending = std::move(next);
    }
    // Flush markers reach the end of the chain but are not written.
    for (AVPacket* p : pending) {
        if (!p)
            continue;
        writePacket(state, p, ost);
        av_packet_free(&p);
    }
}

void muxPacket(DriverRunState& state, AVPacket* pkt, DriverOutputStream& ost)
{
    const AVMediaType type = ost.stream->codecpar->codec_type;
    // For video sync 0xff, or a negative -async on audio, both timestamps are cleared before
    // anything else sees the packet.
    if ((type == AVMEDIA_TYPE_VIDEO && state.opts.vsync == 0xff) || (type == AVMEDIA_TYPE_AUDIO && state.opts.async < 0))
        pkt->pts = pkt->dts = AV_NOPTS_VALUE;
    // Encoded video counts frames in encodeOnePicture; every other packet counts here against the
    // frame limit and is dropped once it is reached.
    if (type != AVMEDIA_TYPE_VIDEO || !ost.encodes) {
        if (ost.frames_accepted >= ost.frame_limit) {
            av_packet_unref(pkt);
            return;
        }
        ost.frames_accepted++;
    }
    // Without bitstream filters pkt is written directly; otherwise its data moves into a packet
    // the filter chain owns and pkt is left empty.
    if (ost.bsf_chain.empty()) {
        writePacket(state, pkt, ost);
        return;
    }
    AVPacket* owned = av_packet_alloc();
    if (!owned) {
        av_packet_unref(pkt);
        return;
    }
    av_packet_move_ref(owned, pkt);
    runBitstreamFilters(state, ost, owned);
}

// Initialises the stream's bitstream filters from its codec parameters; the last filter's
// output becomes the stream's parameters.
int initBitstreamFilters(DriverRunState& state, DriverOutputStream& ost)
{
    const AVCodecParameters* par = ost.stream->codecpar;
    AVRational tb = ost.stream->time_base;
    for (AVBSFContext* bsf : ost.bsf_chain) {
        // Each filter's input takes the previous filter's output parameters and time base,
        // starting from the stream's own.
        int ret = avcodec_parameters_copy(bsf->par_in, par);
        if (ret < 0)
            return ret;
        bsf->time_base_in = tb;
        // Options are found by filter name and parsed as key=value pairs separated by ':'.
        if (const char* args = ost.bsf_options.find(bsf->filter->name)) {
            if (bsf->priv_data && (ret = av_opt_set_from_string(bsf->priv_data, args, nullptr, "=", ":")) < 0) {
                state.log(AV_LOG_ERROR, "Error parsing options for bitstream filter %s\n", bsf->filter->name);
                return ret;
            }
        }
        if ((ret = av_bsf_init(bsf)) < 0) {
            state.log(AV_LOG_ERROR, "Error initializing bitstream filter: %s\n", bsf->filter->name);
            return ret;
        }
        par = bsf->par_out;
        tb = bsf->time_base_out;
    }
    if (!ost.bsf_chain.empty()) {
        const int ret = avcodec_parameters_copy(ost.stream->codecpar, par);
        if (ret < 0)
            return ret;
        ost.stream->time_base = tb;
    }
    return 0;
}

void logEncoderInput(DriverRunState& state, const DriverOutputStream& ost, const AVFrame* frame)
{
    if (!state.opts.debug_ts)
        return;
    const AVCodecContext* enc = ost.encoder_context;
    state.log(AV_LOG_INFO, "encoder <- type:%s frame_pts:%s frame_pts_time:%s time_base:%d/%d\n",
              enc->codec_type == AVMEDIA_TYPE_AUDIO ? "audio" : "video", ts_text(frame->pts).c_str(),
              ts_time_text(frame->pts, enc->time_base).c_str(), enc->time_base.num, enc->time_base.den);
}

void logEncoderOutput(DriverRunState& state, const AVPacket* pkt, bool audio, AVRational tb)
{
    if (state.opts.debug_ts)
        state.log(AV_LOG_INFO, "encoder -> type:%s pkt_pts:%s pkt_pts_time:%s pkt_dts:%s pkt_dts_time:%s\n",
                  audio ? "audio" : "video", ts_text(pkt->pts).c_str(), ts_time_text(pkt->pts, tb).c_str(),
                  ts_text(pkt->dts).c_str(), ts_time_text(pkt->dts, tb).c_str());
}

// Sends frame (none to flush) to the encoder and writes every packet it gives.
int encodeFrame(DriverRunState& state, DriverOutputStream& ost, AVFrame* frame)
{
    AVCodecContext* enc = ost.encoder_context;
    const bool audio = enc->codec_type == AVMEDIA_TYPE_AUDIO;
    auto mark = [&] {
        if (!frame)
            benchmark_mark(state, "flush %s %d.%d", audio ? "Audio" : "Video", ost.file_index, ost.index);
        else
            benchmark_mark(state, audio ? "encode_audio %d.%d" : "encode_video %d.%d", ost.file_index, ost.index);
    };
    benchmark_mark(state);
    int ret = avcodec_send_frame(enc, frame);
    // AVERROR_EOF from sending means the encoder is already flushed; the receive loop still runs
    // to collect what it holds.
    if (ret < 0 && ret != AVERROR_EOF) {
        if (!audio)
            mark();
        return ret;
    }
    AVPacket* pkt = av_packet_alloc();
    if (!pkt)
        return AVERROR(ENOMEM);
    // Each packet is rescaled from the encoder time base to the stream time base before muxing.
    while ((ret = avcodec_receive_packet(enc, pkt)) >= 0) {
        if (!audio)
            logEncoderOutput(state, pkt, audio, enc->time_base);
        av_packet_rescale_ts(pkt, enc->time_base, ost.stream->time_base);
        logEncoderOutput(state, pkt, audio, ost.stream->time_base);
        // A stream with bit 2 of done still has its encoder drained, but the packets are
        // discarded.
        if (ost.done & 2) {
            av_packet_unref(pkt);
            continue;
        }
        // The size is read before muxPacket, which leaves pkt empty.
        const int size = pkt->size;
        if (!audio)
            read_quality_stats(ost, pkt);
        muxPacket(state, pkt, ost);
        if (!audio && !state.opts.vstats_filename.empty() && size)
            write_video_stats(state, ost, size);
        if (ost.pass_log_file && enc->stats_out)
            fputs(enc->stats_out, ost.pass_log_file);
    }
    av_packet_free(&pkt);
    // EAGAIN (wants input) and EOF (fully flushed) are the normal ends and become 0.
    ret = ret == AVERROR(EAGAIN) || ret == AVERROR_EOF ? 0 : ret;
    // Video marks the benchmark in every case, audio only when encoding succeeded.
    if (ret >= 0 || !audio)
        mark();
    return ret;
}

void encodeAudio(DriverRunState& state, DriverOutputStream& ost, AVFrame* frame)
{
    if (!withinRecordingTime(state, ost))
        return;
    // NaN or infinite samples are replaced by silence; the total per stream is reported at the end
    // of the run.
    const int64_t replaced = silence_non_finite_samples(frame);
    if (replaced < 0) {
        state.log(AV_LOG_ERROR, "Could not check the samples of output stream #%d:%d: %s\n", ost.file_index,
                  ost.index, error_text(static_cast<int>(replaced)).c_str());
        return;
    }
    ost.non_finite_samples += replaced;
    // A missing pts, or a negative -async, places the frame right after the previous one; next_pts
    // counts samples because the time base is one sample.
    if (frame->pts == AV_NOPTS_VALUE || state.opts.async < 0)
        frame->pts = ost.next_pts;
    ost.next_pts = frame->pts + frame->nb_samples;
    ost.samples_encoded += frame->nb_samples;
    ost.frames_encoded++;
    logEncoderInput(state, ost, frame);
    if (encodeFrame(state, ost, frame) < 0) {
        state.log(AV_LOG_FATAL, "Audio encoding failed (avcodec_encode_audio2)\n");
        state.run_result = 1;
    }
}

// The video sync method in force for ost: -vsync, or the muxer's kind when automatic.
int videoSyncMethod(const DriverRunState& state, const DriverOutputStream& ost)
{
    // An explicit setting wins; otherwise avi gets 2, variable-rate muxers 2 (0 when they write no
    // timestamps), single-stream sources without offset or with -copyts 0xfe, and the rest 1.
    if (state.opts.vsync != -1)
        return state.opts.vsync;
    const AVOutputFormat* format = state.output_files[ost.file_index]->muxer->oformat;
    if (!strcmp(format->name, "avi"))
        return 2;
    if (format->flags & AVFMT_VARIABLE_FPS)
        return (format->flags & AVFMT_NOTIMESTAMPS) ? 0 : 2;
    if (ost.source_index >= 0) {
        const DriverInputFile& file = *state.input_files[state.input_streams[ost.source_index]->file_index];
        if ((file.stream_count == 1 && !file.input_offset) || state.opts.copyts)
            return 0xfe; // constant rate without duplicating the first frames
    }
    return 1;
}

void encodeOnePicture(DriverRunState& state, DriverOutputStream& ost, AVFrame* picture)
{
    // The picture takes the next slot in the encoder time base, whatever pts it carried.
    picture->pts = ost.next_pts;
    if (!withinRecordingTime(state, ost))
        return;
    picture->quality = ost.encoder_context->global_quality;
    picture->pict_type = take_forced_key_frame(state, ost, picture) ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    AVCodecContext* enc = ost.encoder_context;
    // -top is applied only with interlaced coding flags; a negative value means it was not set.
    if ((enc->flags & (AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME)) && ost.top_field_first >= 0)
        picture->top_field_first = ost.top_field_first != 0;
    AVFieldOrder order = AV_FIELD_PROGRESSIVE;
    // MJPEG uses TT/BB and other codecs TB/BT for the same field order.
    if (picture->interlaced_frame) {
        if (enc->codec_id == AV_CODEC_ID_MJPEG)
            order = picture->top_field_first ? AV_FIELD_TT : AV_FIELD_BB;
        else
            order = picture->top_field_first ? AV_FIELD_TB : AV_FIELD_BT;
    }
    enc->field_order = order;
    ost.stream->codecpar->field_order = order;
    logEncoderInput(state, ost, picture);
    ost.frames_encoded++;
    if (encodeFrame(state, ost, picture) < 0) {
        state.log(AV_LOG_FATAL, "Video encoding failed\n");
        state.run_result = 1;
    }
    // next_pts advances even when encoding failed, keeping later frames on their slots.
    ost.next_pts++;
    ost.frames_accepted++;
}

// Encodes frame (none at the end) as often as the sync method asks: dropped, once, or repeated.
void encodeVideo(DriverRunState& state, DriverOutputStream& ost, AVFrame* frame, double sourceTime)
{
    const AVCodecContext* enc = ost.encoder_context;
    double duration = 0;
    // duration is one frame in encoder ticks; e.g. a 25 fps sink with a 1/25 time base gives 1,
    // with 1/50 gives 2.
    const AVRational sinkRate = av_buffersink_get_frame_rate(ost.filter->filter);
    if (sinkRate.num > 0 && sinkRate.den > 0)
        duration = 1 / (av_q2d(sinkRate) * av_q2d(enc->time_base));
    // The shorter of the sink's and the output's frame duration is used; an infinite result
    // becomes 0 below.
    if (ost.frame_rate.num)
        duration = FFMIN(duration ? duration : INFINITY, 1 / (av_q2d(ost.frame_rate) * av_q2d(enc->time_base)));
    if (!std::isfinite(duration))
        duration = 0;

    int64_t count = 1;
    int64_t repeats = 0;
    if (!frame) {
        const int* c = ost.last_frame_counts;
        // At the end, the median of the last three repeat counts decides how often the previous
        // frame repeats; e.g. 0, 2, 1 gives 1.
        count = repeats = FFMAX(FFMIN(c[0], c[1]), FFMIN(FFMAX(c[0], c[1]), c[2]));
    } else {
        // delta0 is how far the frame lies ahead (positive) or behind of the next slot, delta adds
        // its duration; e.g. time 12.0, next_pts 10, duration 1 gives 2 and 3.
        double delta0 = sourceTime - ost.next_pts;
        double delta = delta0 + duration;
        const int method = videoSyncMethod(state, ost);
        // A frame starting before the slot but ending after it is clipped so it starts at the
        // slot.
        if (delta0 < 0 && delta > 0 && method != 0 && method != 0xff) {
            const double cut = FFMIN(-delta0, duration);
            if (delta0 < -0.6)
                state.log(AV_LOG_WARNING, "Past duration %f too large\n", -delta0);
            else
                state.log(AV_LOG_DEBUG, "Cliping frame in rate conversion by %f\n", -delta0);
            sourceTime += cut;
            duration -= cut;
            delta0 += cut;
        }
        switch (method) {
        case 0xfe:
            // A first frame half a slot or more late moves the slot to its own time instead of
            // duplicating the gap.
            if (ost.frames_accepted == 0 && delta0 >= 0.5) {
                state.log(AV_LOG_DEBUG, "Not duplicating %d initial frames\n", static_cast<int>(lrint(delta0)));
                delta = duration;
                delta0 = 0;
                ost.next_pts = llrint(sourceTime);
            }
            [[fallthrough]];
        case 1:
            // With a drop threshold, frames after the first with delta below it are dropped; else
            // delta under -1.1 drops, over 1.1 emits round(delta) copies; e.g. delta 3, delta0 2
            // gives count 3, repeats round(1.4) = 1.
            if (state.opts.frame_drop_threshold && delta < state.opts.frame_drop_threshold && ost.frames_accepted)
                count = 0;
            else if (delta < -1.1)
                count = 0;
            else if (delta > 1.1) {
                count = llrint(delta);
                if (delta0 > 1.1)
                    repeats = llrint(delta0 - 0.6);
            }
            break;
        case 2:
            // Sync 2 never duplicates: it drops frames well behind, and moves the slot to the
            // frame's time when the frame is ahead.
            if (delta <= -0.6)
                count = 0;
            else if (delta > 0.6)
                ost.next_pts = llrint(sourceTime);
            break;
        default:
            // Other sync values give each frame its own time.
            ost.next_pts = llrint(sourceTime);
            break;
        }
    }
    // The frame limit caps count, and repeats can never exceed count.
    count = FFMIN(count, ost.frame_limit - ost.frames_accepted);
    repeats = FFMIN(repeats, count);
    // last_frame_counts holds the last three repeat counts, newest first, for the end-of-stream
    // median.
    ost.last_frame_counts[2] = ost.last_frame_counts[1];
    ost.last_frame_counts[1] = ost.last_frame_counts[0];
    ost.last_frame_counts[0] = static_cast<int>(repeats);
    if (repeats == 0 && ost.last_dropped && ost.previous_frame)
        state.log(AV_LOG_VERBOSE, "*** dropping frame %d from stream %d at ts %lld\n", ost.frames_accepted, ost.index,
                  static_cast<long long>(ost.previous_frame->pts));
    // Logs duplication when more frames go out than one new frame plus one repeat standing in for
    // a frame just dropped.
    if (count > (repeats > 0 && ost.last_dropped) + (count > repeats)) {
        // A duplication larger than 30 times the DTS error threshold skips the frame entirely.
        if (count > state.opts.dts_error_threshold * 30) {
            state.log(AV_LOG_ERROR, "%d frame duplication too large, skipping\n", static_cast<int>(count - 1));
            return;
        }
        state.log(AV_LOG_VERBOSE, "*** %d dup!\n", static_cast<int>(count - 1));
    }
    // The frame counts as dropped when every output was a repeat of the previous one.
    ost.last_dropped = count == repeats && frame;

    for (int64_t i = 0; i < count; i++) {
        // The first repeats use the previous frame and the rest the new one; at the end there is
        // no new frame, so the loop stops once repeats run out.
        AVFrame* picture = i < repeats && ost.previous_frame ? ost.previous_frame : frame;
        if (!picture)
            return;
        // Encoded from a clone, since encodeOnePicture overwrites pts, quality and picture type.
        AVFrame* copy = av_frame_clone(picture);
        if (!copy)
            return;
        encodeOnePicture(state, ost, copy);
        av_frame_free(&copy);
        // done, set by the recording-time check or a write failure, stops further copies.
        if (ost.done)
            return;
    }
    if (!frame) {
        av_frame_free(&ost.previous_frame);
        return;
    }
    // previous_frame keeps a reference to this frame for later repeats.
    if (!ost.previous_frame)
        ost.previous_frame = av_frame_alloc();
    if (ost.previous_frame) {
        av_frame_unref(ost.previous_frame);
        av_frame_ref(ost.previous_frame, frame);
    }
}

void encodeSubtitle(DriverRunState& state, DriverOutputStream& ost, const AVSubtitle& source)
{
    if (source.pts == AV_NOPTS_VALUE) {
        state.log(AV_LOG_ERROR, "Subtitle packets must have a pts\n");
        return;
    }
    // One shared 1 MiB buffer serves all subtitle encoders and is allocated on first use.
    if (state.subtitle_buffer.empty())
        state.subtitle_buffer.resize(1024 * 1024);
    AVCodecContext* enc = ost.encoder_context;
    const DriverOutputFile& of = *state.output_files[ost.file_index];
    const AVRational us{1, AV_TIME_BASE};
    // DVB subtitles go out twice: the picture, then a packet without rectangles that clears it.
    const int packets = enc->codec_id == AV_CODEC_ID_DVB_SUBTITLE ? 2 : 1;
    int64_t pts = source.pts;
    if (of.start_time != AV_NOPTS_VALUE)
        pts -= of.start_time;
    AVSubtitle sub = source;
    for (int i = 0; i < packets; i++) {
        ost.next_pts = av_rescale_q(pts, us, enc->time_base);
        if (!withinRecordingTime(state, ost))
            return;
        // The start offset moves into pts so the subtitle starts at 0; e.g. pts 10 s with start
        // 500 ms gives 10.5 s and end reduced by 500.
        sub.pts = pts + av_rescale_q(sub.start_display_time, AVRational{1, 1000}, us);
        sub.end_display_time -= sub.start_display_time;
        sub.start_display_time = 0;
        if (i == 1)
            sub.num_rects = 0;
        ost.frames_encoded++;
        const int size = avcodec_encode_subtitle(enc, state.subtitle_buffer.data(),
                                                 static_cast<int>(state.subtitle_buffer.size()), &sub);
        if (size < 0) {
            state.log(AV_LOG_FATAL, "Subtitle encoding failed\n");
            state.run_result = 1;
            return;
        }
        AVPacket* pkt = av_packet_alloc();
        if (!pkt || av_new_packet(pkt, size) < 0) {
            av_packet_free(&pkt);
            return;
        }
        memcpy(pkt->data, state.subtitle_buffer.data(), size);
        pkt->pts = av_rescale_q(sub.pts, us, ost.stream->time_base);
        // Duration goes from milliseconds to the stream time base; the DVB clearing packet is
        // placed at the end of the display.
        pkt->duration = av_rescale_q(sub.end_display_time, AVRational{1, 1000}, ost.stream->time_base);
        if (enc->codec_id == AV_CODEC_ID_DVB_SUBTITLE && i == 1)
            pkt->pts += av_rescale_q(sub.end_display_time, AVRational{1, 1000}, ost.stream->time_base);
        pkt->dts = pkt->pts;
        muxPacket(state, pkt, ost);
        av_packet_free(&pkt);
    }
}

int reapFrames(DriverRunState& state)
{
    for (auto& ost : state.output_streams) {
        if (!ost->filter || !ost->filter->graph->graph)
            continue;
        if (!ost->sink_frame && !(ost->sink_frame = av_frame_alloc()))
            return AVERROR(ENOMEM);
        AVFilterContext* sink = ost->filter->filter;
        const DriverOutputFile& of = *state.output_files[ost->file_index];
        const AVCodecContext* enc = ost->encoder_context;
        for (;;) {
            // NO_REQUEST takes only frames already waiting in the sink, without driving the graph.
            const int ret = av_buffersink_get_frame_flags(sink, ost->sink_frame, AV_BUFFERSINK_FLAG_NO_REQUEST);
            if (ret < 0) {
                if (ret != AVERROR(EAGAIN) && ret != AVERROR_EOF)
                    state.log(AV_LOG_WARNING, "Error in av_buffersink_get_frame_flags(): %s\n", error_text(ret).c_str());
                break;
            }
            // Frames of a finished stream are still taken and dropped so the sink does not keep
            // them.
            if (ost->done) {
                av_frame_unref(ost->sink_frame);
                continue;
            }
            AVFrame* frame = ost->sink_frame;
            double sourceTime = NAN;
            if (frame->pts != AV_NOPTS_VALUE) {
                const int64_t start = of.start_time == AV_NOPTS_VALUE ? 0 : of.start_time;
                const AVRational tb = av_buffersink_get_time_base(sink);
                // The exact time uses up to 16 extra fractional bits; e.g. a 1/25 time base gives
                // 29 - 4 = 25, clipped to 16, so ticks are resolved to 1/65536.
                const int extra = av_clip(29 - av_log2(enc->time_base.den), 0, 16);
                AVRational fine = enc->time_base;
                fine.den <<= extra;
                sourceTime = static_cast<double>(av_rescale_q(frame->pts, tb, fine)
                                                 - av_rescale_q(start, AVRational{1, AV_TIME_BASE}, fine))
                    / (1 << extra);
                // The exact time is nudged away from zero by 1/131072 of a tick; both it and the
                // integer pts have the output start time subtracted.
                sourceTime += sourceTime > 0 ? 1.0 / 131072 : -1.0 / 131072;
                frame->pts = av_rescale_q(frame->pts, tb, enc->time_base)
                    - av_rescale_q(start, AVRational{1, AV_TIME_BASE}, enc->time_base);
            }
            if (enc->codec_type == AVMEDIA_TYPE_AUDIO) {
                encodeAudio(state, *ost, frame);
            } else {
                // Without a set aspect ratio the encoder follows each frame's sample aspect.
                if (!ost->aspect_ratio.num)
                    ost->encoder_context->sample_aspect_ratio = frame->sample_aspect_ratio;
                if (state.opts.debug_ts)
                    state.log(AV_LOG_INFO, "filter -> pts:%s pts_time:%s exact:%f time_base:%d/%d\n",
                              ts_text(frame->pts).c_str(), ts_time_text(frame->pts, enc->time_base).c_str(),
                              sourceTime, enc->time_base.num, enc->time_base.den);
                // A frame without pts is placed at the next slot.
                encodeVideo(state, *ost, frame, std::isnan(sourceTime) ? static_cast<double>(ost->next_pts) : sourceTime);
            }
            av_frame_unref(frame);
        }
    }
    return 0;
}

// ---- decoding -----------------------------------------------------------------------------

bool outputCheck(const DriverRunState& state, const DriverInputStream& ist, int istIndex, const DriverOutputStream& ost)
{
    const DriverOutputFile& of = *state.output_files[ost.file_index];
    // Only the output fed by this stream and not done; before the output's start time nothing goes
    // out.
    if (ost.source_index != istIndex || ost.done)
        return false;
    return of.start_time == AV_NOPTS_VALUE || ist.pts >= of.start_time;
}

// ts (in tb) as a sample position: the predicted one (carry) while ts lies within one tick of
// tb of it, so a coarse time base's rounding leaves no gaps or overlaps between frames.
int64_t contiguousSampleTime(AVRational tb, int64_t ts, int rate, int samples, int64_t& carry)
{
    const AVRational rateTb{1, rate};
    int64_t t = av_rescale_q(ts, tb, rateTb);
    // tick is one tb unit in samples, rounded up; e.g. tb 1/1000 at 44100 Hz gives 45, so a time
    // within 45 samples of the prediction snaps to it.
    const int64_t tick = av_rescale_q_rnd(1, tb, rateTb, AV_ROUND_UP);
    if (carry != AV_NOPTS_VALUE && std::llabs(t - carry) <= tick)
        t = carry;
    carry = t + samples;
    return t;
}

void copyPacket(DriverRunState& state, DriverInputStream& ist, DriverOutputStream& ost, const AVPacket* pkt)
{
    const DriverOutputFile& of = *state.output_files[ost.file_index];
    const DriverInputFile& file = *state.input_files[ist.file_index];
    const int64_t start = of.start_time == AV_NOPTS_VALUE ? 0 : of.start_time;
    const AVRational us{1, AV_TIME_BASE};
    // Until the first packet goes out, non-key packets are skipped unless -copyinkf is set.
    if (!ost.frames_accepted && !(pkt->flags & AV_PKT_FLAG_KEY) && !ost.copy_initial_nonkeyframes)
        return;
    // Without a start time the leading packets (an encoder's priming frames, with times below
    // zero) belong to the stream and are copied; -copypriorss 0 drops them all the same.
    const bool cutAtStart = ost.copy_prior_start == 0 || (ost.copy_prior_start < 0 && of.start_time != AV_NOPTS_VALUE);
    if (!ost.frames_accepted && cutAtStart) {
        // A missing pts is replaced by the stream's current position, both in microseconds.
        const int64_t t = pkt->pts != AV_NOPTS_VALUE ? av_rescale_q(pkt->pts, ist.stream->time_base, us) : ist.pts;
        if (t < start)
            return;
    }
    // The output's recording time counts from its start time; the input's -t counts from its own
    // start plus the demuxer's.
    if (of.recording_time != INT64_MAX && ist.pts >= of.recording_time + start) {
        closeOutputStream(state, ost);
        return;
    }
    if (file.recording_time != INT64_MAX) {
        const int64_t fileStart = (file.start_time == AV_NOPTS_VALUE ? 0 : file.start_time)
            + (file.demuxer->start_time == AV_NOPTS_VALUE ? 0 : file.demuxer->start_time);
        if (ist.pts >= file.recording_time + fileStart) {
            closeOutputStream(state, ost);
            return;
        }
    }
    AVPacket* opkt = av_packet_clone(pkt);
    if (!opkt)
        return;
    // The output start time is subtracted so the copy begins near zero.
    const int64_t offset = av_rescale_q(start, us, ost.stream->time_base);
    if (pkt->pts != AV_NOPTS_VALUE)
        opkt->pts = av_rescale_q(pkt->pts, ist.stream->time_base, ost.stream->time_base) - offset;
    // A missing dts is taken from the stream's dts clock.
    opkt->dts = pkt->dts == AV_NOPTS_VALUE ? av_rescale_q(ist.dts, us, ost.stream->time_base)
                                           : av_rescale_q(pkt->dts, ist.stream->time_base, ost.stream->time_base);
    opkt->dts -= offset;
    const AVCodecParameters* par = ist.stream->codecpar;
    // Audio with a known dts and sample rate gets pts = dts from the contiguous sample position,
    // replacing both rescaled values.
    if (par->codec_type == AVMEDIA_TYPE_AUDIO && pkt->dts != AV_NOPTS_VALUE && par->sample_rate > 0) {
        // Consecutive packets stay contiguous in samples whatever the time bases' rounding.
        int samples = av_get_audio_frame_duration2(ist.stream->codecpar, pkt->size);
        // The duration comes from the packet size where the codec allows it, else the codec's
        // frame size.
        if (samples <= 0)
            samples = par->frame_size;
        const int64_t t
            = contiguousSampleTime(ist.stream->time_base, pkt->dts, par->sample_rate, samples, ost.copy_rescale_carry);
        opkt->pts = opkt->dts = av_rescale_q(t, AVRational{1, par->sample_rate}, ost.stream->time_base) - offset;
    }
    opkt->duration = av_rescale_q(pkt->duration, ist.stream->time_base, ost.stream->time_base);
    // next_pts counts the copied video packets.
    if (ost.stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
        ost.next_pts++;
    muxPacket(state, opkt, ost);
    av_packet_free(&opkt);
}

int pushToFilters(DriverRunState& state, DriverInputStream& ist, AVFrame* frame)
{
    for (size_t i = 0; i < ist.filters.size(); i++) {
        AVFilterContext* src = ist.filters[i]->filter;
        if (!src)
            continue;
        // KEEP_REF for every source but the last, which takes the frame's reference itself.
        const int flags = AV_BUFFERSRC_FLAG_PUSH | (i + 1 < ist.filters.size() ? AV_BUFFERSRC_FLAG_KEEP_REF : 0);
        const int ret = av_buffersrc_add_frame_flags(src, frame, flags);
        if (ret < 0 && ret != AVERROR_EOF) {
            state.log(AV_LOG_FATAL, "Failed to inject frame into filter network: %s\n", error_text(ret).c_str());
            return ret;
        }
    }
    return 0;
}

// Rebuilds the graphs fed by ist when a decoded frame's format differs from the last one.
int followFormatChange(DriverRunState& state, DriverInputStream& ist, AVFrame* frame)
{
    AVCodecContext* dec = ist.decoder_context;
    bool changed = false;
    if (dec->codec_type == AVMEDIA_TYPE_AUDIO) {
        // An unspecified layout is replaced by a guessed default from the decoder context, or
        // decoding stops.
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
            if (!guess_channel_layout(state, ist)) {
                state.log(AV_LOG_FATAL, "Unable to find default channel layout for Input Stream #%d.%d\n",
                          ist.file_index, ist.stream->index);
                return -1;
            }
            av_channel_layout_uninit(&frame->ch_layout);
            av_channel_layout_copy(&frame->ch_layout, &dec->ch_layout);
        }
        changed = frame->format != ist.last_sample_format || frame->sample_rate != ist.last_sample_rate
            || av_channel_layout_compare(&frame->ch_layout, &ist.last_channel_layout) != 0;
        if (changed) {
            char from[64] = "", to[64] = "";
            av_channel_layout_describe(&ist.last_channel_layout, from, sizeof from);
            av_channel_layout_describe(&frame->ch_layout, to, sizeof to);
            const char* oldFmt = av_get_sample_fmt_name(static_cast<AVSampleFormat>(ist.last_sample_format));
            const char* newFmt = av_get_sample_fmt_name(static_cast<AVSampleFormat>(frame->format));
            state.log(AV_LOG_INFO,
                      "Input stream #%d:%d frame changed from rate:%d fmt:%s ch:%d chl:%s to rate:%d fmt:%s ch:%d "
                      "chl:%s\n",
                      ist.file_index, ist.stream->index, ist.last_sample_rate, oldFmt ? oldFmt : "?",
                      ist.last_channel_layout.nb_channels, from, frame->sample_rate, newFmt ? newFmt : "?",
                      frame->ch_layout.nb_channels, to);
            ist.last_sample_format = frame->format;
            ist.last_sample_rate = frame->sample_rate;
            av_channel_layout_uninit(&ist.last_channel_layout);
            av_channel_layout_copy(&ist.last_channel_layout, &frame->ch_layout);
        }
    } else if (dec->codec_type == AVMEDIA_TYPE_VIDEO) {
        changed = frame->width != ist.last_width || frame->height != ist.last_height
            || frame->format != ist.last_pixel_format;
        if (changed) {
            const char* oldFmt = av_get_pix_fmt_name(static_cast<AVPixelFormat>(ist.last_pixel_format));
            const char* newFmt = av_get_pix_fmt_name(static_cast<AVPixelFormat>(frame->format));
            state.log(AV_LOG_INFO, "Input stream #%d:%d frame changed from size:%dx%d fmt:%s to size:%dx%d fmt:%s\n",
                      ist.file_index, ist.stream->index, ist.last_width, ist.last_height, oldFmt ? oldFmt : "?",
                      frame->width, frame->height, newFmt ? newFmt : "?");
            ist.last_width = frame->width;
            ist.last_height = frame->height;
            ist.last_pixel_format = frame->format;
            // For video the graphs are rebuilt only with reinit_filters set; the change is logged
            // either way.
            changed = ist.reinit_filters != 0;
        }
    }
    if (!changed)
        return 0;
    for (DriverInputFilter* f : ist.filters) {
        // Only graphs already configured are rebuilt here.
        if (f->graph->configured && configure_filtergraph(state, *f->graph) < 0) {
            state.log(AV_LOG_FATAL, "Error reinitializing filters!\n");
            return -1;
        }
    }
    return 0;
}

// Gives a decoded audio frame its time in 1/sample rate and advances the stream's clock past it.
// Frames after the first of a packet come without a time: they start where the last one ended.
void timeAudioFrame(DriverInputStream& ist, AVFrame* frame)
{
    const AVRational us{1, AV_TIME_BASE};
    const AVRational rateTb{1, frame->sample_rate};
    AVRational tb = ist.stream->time_base;
    if (frame->pts != AV_NOPTS_VALUE) {
        // A frame pts resets all four stream clocks to it, in microseconds.
        ist.dts = ist.next_dts = ist.pts = ist.next_pts = av_rescale_q(frame->pts, tb, us);
    } else {
        ist.pts = ist.next_pts;
        ist.dts = ist.next_dts;
        frame->pts = ist.dts;
        // Otherwise the predicted dts is used, already in microseconds, so the time base becomes
        // 1/AV_TIME_BASE.
        tb = us;
    }
    // Snapped to the contiguous sample position; e.g. carry 48000 and a time rescaling to 48001 in
    // microseconds, within the one-sample tick, gives 48000 and carry 49024.
    frame->pts = contiguousSampleTime(tb, frame->pts, frame->sample_rate, frame->nb_samples, ist.rescale_carry);
    frame->time_base = rateTb;
    ist.samples_decoded += frame->nb_samples;
    // Clocks advance by the frame length; e.g. 1024 samples at 48000 Hz is 21333 µs.
    const int64_t length = av_rescale_q(frame->nb_samples, rateTb, us);
    ist.next_pts += length;
    ist.next_dts += length;
}

// Decodes pkt (none to flush); the number of frames obtained, or a negative error.
int decodePacket(DriverRunState& state, DriverInputStream& ist, int istIndex, const AVPacket* pkt)
{
    const AVRational us{1, AV_TIME_BASE};
    // On the first call the clocks start at 0, or at the first pts for a stream that is only
    // copied.
    if (!ist.first_ts_seen) {
        ist.dts = 0;
        ist.pts = 0;
        if (pkt && pkt->pts != AV_NOPTS_VALUE && !ist.decode_for)
            ist.dts = ist.pts = av_rescale_q(pkt->pts, ist.stream->time_base, us);
        ist.first_ts_seen = 1;
    }
    // Unset predictions take the current values.
    if (ist.next_dts == AV_NOPTS_VALUE)
        ist.next_dts = ist.dts;
    if (ist.next_pts == AV_NOPTS_VALUE)
        ist.next_pts = ist.pts;
    if (pkt && pkt->dts != AV_NOPTS_VALUE) {
        ist.dts = ist.next_dts = av_rescale_q(pkt->dts, ist.stream->time_base, us);
        // Decoded video takes its pts from the decoder's best-effort timestamp instead.
        if (ist.decoder_context->codec_type != AVMEDIA_TYPE_VIDEO || !ist.decode_for)
            ist.pts = ist.next_pts = ist.dts;
    }

    int got = 0;
    if (ist.decode_for && ist.decoder_context->codec_type == AVMEDIA_TYPE_SUBTITLE) {
        // A flush is sent as an empty packet; the clone leaves the caller's pkt untouched.
        AVPacket* input = pkt ? av_packet_clone(pkt) : av_packet_alloc();
        if (!input)
            return AVERROR(ENOMEM);
        AVSubtitle sub{};
        int gotSub = 0;
        const int ret = avcodec_decode_subtitle2(ist.decoder_context, &sub, &gotSub, input);
        av_packet_free(&input);
        // Errors and subtitles produced are counted for the decode error rate checked at the end.
        if (ret < 0 || gotSub)
            (ret < 0 ? state.decode_errors : state.decoded_frames)++;
        if (ret < 0) {
            state.log(AV_LOG_ERROR, "Error while decoding stream #%d:%d: %s\n", ist.file_index, ist.stream->index,
                      error_text(ret).c_str());
            if (state.opts.xerror)
                return -1;
        }
        auto sendOn = [&] {
            sub2video_canvas_update(state, ist, &sub);
            for (auto& ost : state.output_streams) {
                // Only subtitles with rectangles are encoded, and only into encoding outputs fed
                // by this stream.
                if (sub.num_rects && ost->encodes && ost->encoder && ost->encoder->type == AVMEDIA_TYPE_SUBTITLE
                    && outputCheck(state, ist, istIndex, *ost))
                    encodeSubtitle(state, *ost, sub);
            }
            avsubtitle_free(&sub);
        };
        if (ret >= 0 && gotSub) {
            got = 1;
            ist.frames_decoded++;
            if (sub.pts == AV_NOPTS_VALUE)
                sub.pts = ist.pts;
            // With -fix_sub_duration the new subtitle is held and the earlier one sent, when
            // hold_subtitle gives one back.
            if (!ist.fix_sub_duration || hold_subtitle(ist, sub))
                sendOn();
        } else if (!pkt && ist.fix_sub_duration && release_held_subtitle(ist, sub)) {
            sendOn(); // the last one keeps its own duration
        }
        // At the end of the stream with nothing decoded, the canvas is cleared and every buffer
        // source receives EOF.
        if (!pkt && !got) {
            sub2video_flush(state, ist);
            for (DriverInputFilter* f : ist.filters) {
                if (f->filter && av_buffersrc_add_frame(f->filter, nullptr) < 0) {
                    state.log(AV_LOG_FATAL, "Error marking filters as finished\n");
                    return -1;
                }
            }
        }
    } else if (ist.decode_for) {
        AVCodecContext* dec = ist.decoder_context;
        const bool benchmarked = dec->codec_type == AVMEDIA_TYPE_AUDIO || dec->codec_type == AVMEDIA_TYPE_VIDEO;
        if (benchmarked)
            benchmark_mark(state);
        // A null pkt starts draining; EOF from a repeated flush is not counted as an error.
        int ret = avcodec_send_packet(dec, pkt);
        if (ret < 0 && ret != AVERROR_EOF) {
            state.decode_errors++;
            state.log(AV_LOG_ERROR, "Error while decoding stream #%d:%d: %s\n", ist.file_index, ist.stream->index,
                      error_text(ret).c_str());
            if (state.opts.xerror)
                return -1;
        }
        if (!ist.decode_frame && !(ist.decode_frame = av_frame_alloc()))
            return AVERROR(ENOMEM);
        while ((ret = avcodec_receive_frame(dec, ist.decode_frame)) >= 0) {
            AVFrame* frame = ist.decode_frame;
            state.decoded_frames++;
            got++;
            ist.frames_decoded++;
            // Format changes are handled before the frame reaches the graphs, which may be
            // rebuilt.
            if (followFormatChange(state, ist, frame) < 0)
                return -1;
            if (dec->codec_type == AVMEDIA_TYPE_AUDIO) {
                timeAudioFrame(ist, frame);
            } else {
                if (frame->best_effort_timestamp != AV_NOPTS_VALUE) {
                    frame->pts = frame->best_effort_timestamp;
                    ist.pts = ist.next_pts = av_rescale_q(frame->pts, ist.stream->time_base, us);
                }
                if (state.opts.debug_ts) {
                    const AVRational tb = ist.stream->time_base;
                    state.log(AV_LOG_INFO,
                              "decoder -> ist_index:%d type:video frame_pts:%s frame_pts_time:%s best_effort_ts:%lld "
                              "best_effort_ts_time:%s keyframe:%d frame_type:%d time_base:%d/%d\n",
                              istIndex, ts_text(frame->pts).c_str(), ts_time_text(frame->pts, tb).c_str(),
                              static_cast<long long>(frame->best_effort_timestamp),
                              ts_time_text(frame->best_effort_timestamp, tb).c_str(), frame->key_frame,
                              frame->pict_type, tb.num, tb.den);
                }
            }
            ret = pushToFilters(state, ist, frame);
            av_frame_unref(frame);
            if (ret < 0)
                return ret;
        }
        if (benchmarked)
            benchmark_mark(state, dec->codec_type == AVMEDIA_TYPE_AUDIO ? "decode_audio %d.%d" : "decode_video %d.%d",
                           ist.file_index, ist.stream->index);
        // The receive loop ends normally on EAGAIN or EOF; any other code is a decoding error.
        if (ret != AVERROR(EAGAIN) && ret != AVERROR_EOF) {
            state.decode_errors++;
            state.log(AV_LOG_ERROR, "Error while decoding stream #%d:%d: %s\n", ist.file_index, ist.stream->index,
                      error_text(ret).c_str());
            if (state.opts.xerror)
                return -1;
        }
        if (!pkt) {
            for (DriverInputFilter* f : ist.filters) {
                if (f->filter && av_buffersrc_add_frame(f->filter, nullptr) < 0) {
                    state.log(AV_LOG_FATAL, "Error marking filters as finished\n");
                    return -1;
                }
            }
        }
    } else {
        // Copy-only streams advance dts by one audio frame or by the packet duration; e.g.
        // frame_size 1152 at 44100 Hz adds 26122 µs.
        ist.dts = ist.next_dts;
        const AVCodecParameters* par = ist.stream->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_AUDIO && par->sample_rate)
            ist.next_dts += static_cast<int64_t>(AV_TIME_BASE) * par->frame_size / par->sample_rate;
        else if (pkt && pkt->duration)
            ist.next_dts += av_rescale_q(pkt->duration, ist.stream->time_base, us);
        ist.pts = ist.dts;
        ist.next_pts = ist.next_dts;
    }

    // Every stream copy fed by this stream gets the packet after the clocks are updated.
    if (pkt) {
        for (auto& ost : state.output_streams) {
            if (ost->stream_copy && outputCheck(state, ist, istIndex, *ost))
                copyPacket(state, ist, *ost, pkt);
        }
    }
    return got;
}

// ---- main loop ----------------------------------------------------------------------------

bool needOutput(DriverRunState& state)
{
    for (auto& ost : state.output_streams) {
        const DriverOutputFile& of = *state.output_files[ost->file_index];
        // Streams already done, or whose file has reached its size limit, are skipped.
        if (ost->done || (of.muxer->pb && static_cast<uint64_t>(avio_tell(of.muxer->pb)) >= of.size_limit))
            continue;
        // A stream that reached its frame limit closes every stream of its file.
        if (ost->frames_accepted >= ost->frame_limit) {
            for (int i = 0; i < static_cast<int>(of.muxer->nb_streams); i++)
                closeOutputStream(state, *state.output_streams[of.first_stream + i]);
            continue;
        }
        // Any stream still open keeps the loop running.
        return true;
    }
    return false;
}

DriverOutputStream* chooseOutput(DriverRunState& state)
{
    int64_t best = INT64_MAX;
    DriverOutputStream* chosen = nullptr;
    for (auto& ost : state.output_streams) {
        // Streams with nothing written rank first, at INT64_MIN.
        const int64_t t = ost->last_written_dts == AV_NOPTS_VALUE
            ? INT64_MIN
            : av_rescale_q(ost->last_written_dts, ost->stream->time_base, AVRational{1, AV_TIME_BASE});
        if (!ost->done && t < best) {
            best = t;
            // The stream furthest behind is chosen; when it is starved nothing is chosen and the
            // step waits.
            chosen = ost->starved ? nullptr : ost.get();
        }
    }
    return chosen;
}

// Undoes a timestamp wrap of the first packets of a stream whose timestamps have fewer than 64 bits.
void correctTimestampWrap(DriverInputFile& file, DriverInputStream& ist, AVPacket* pkt)
{
    AVFormatContext* ic = file.demuxer;
    const int bits = ist.stream->pts_wrap_bits;
    if (ist.wrap_corrected || ic->start_time == AV_NOPTS_VALUE || bits >= 64)
        return;
    // On the first packet of a discontinuous format, the file offset follows the earliest start
    // among kept streams when that is later than the demuxer's.
    if (ist.next_dts == AV_NOPTS_VALUE && file.ts_offset == -ic->start_time
        && (ic->iformat->flags & AVFMT_TS_DISCONT)) {
        int64_t newStart = INT64_MAX;
        for (unsigned i = 0; i < ic->nb_streams; i++) {
            const AVStream* st = ic->streams[i];
            if (st->discard == AVDISCARD_ALL || st->start_time == AV_NOPTS_VALUE)
                continue;
            newStart = FFMIN(newStart, av_rescale_q(st->start_time, st->time_base, AVRational{1, AV_TIME_BASE}));
        }
        if (newStart != INT64_MAX && newStart > ic->start_time) {
            av_log(ic, AV_LOG_VERBOSE, "Correcting start time by %lld\n",
                   static_cast<long long>(newStart - ic->start_time));
            file.ts_offset = -newStart;
        }
    }
    ist.wrap_corrected = 1;
    // A wrap of 2^63 or more is not representable in 64-bit timestamps: nothing to undo.
    if (bits >= 63)
        return;
    const int64_t stime = av_rescale_q(ic->start_time, AVRational{1, AV_TIME_BASE}, ist.stream->time_base);
    const int64_t range = int64_t(1) << bits;
    if (stime > INT64_MAX - range)
        return;
    // Timestamps more than half the wrap range above the start are taken as wrapped; e.g. 33 bits,
    // start 0, dts 2^33 - 900 becomes -900.
    if (pkt->dts != AV_NOPTS_VALUE && pkt->dts > stime + (range >> 1)) {
        pkt->dts -= range;
        // A corrected packet keeps the check active for the stream's next packet.
        ist.wrap_corrected = 0;
    }
    if (pkt->pts != AV_NOPTS_VALUE && pkt->pts > stime + (range >> 1)) {
        pkt->pts -= range;
        ist.wrap_corrected = 0;
    }
}

// Follows timestamp jumps of demuxers that declare discontinuities; drops absurd times elsewhere.
void correctDiscontinuity(DriverRunState& state, DriverInputFile& file, DriverInputStream& ist, AVPacket* pkt)
{
    const AVMediaType type = ist.decoder_context->codec_type;
    if (pkt->dts == AV_NOPTS_VALUE || state.opts.copyts || (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO))
        return;
    const AVRational us{1, AV_TIME_BASE};
    // Thresholds given in seconds are turned into microseconds.
    const int64_t deltaThreshold = static_cast<int64_t>(state.opts.dts_delta_threshold * AV_TIME_BASE);
    const int64_t errorThreshold = static_cast<int64_t>(state.opts.dts_error_threshold * AV_TIME_BASE);
    const bool discont = file.demuxer->iformat->flags & AVFMT_TS_DISCONT;
    const int64_t pktDts = av_rescale_q_rnd(pkt->dts, ist.stream->time_base, us,
                                            static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
    // Moves the file offset and this packet by delta, so later packets of every stream of the file
    // follow the jump.
    auto shift = [&](int64_t delta, const char* message) {
        file.ts_offset -= delta;
        state.log(AV_LOG_DEBUG, message, static_cast<long long>(delta), static_cast<long long>(file.ts_offset));
        const int64_t d = av_rescale_q(delta, us, ist.stream->time_base);
        pkt->dts -= d;
        if (pkt->pts != AV_NOPTS_VALUE)
            pkt->pts -= d;
    };
    if (ist.next_dts == AV_NOPTS_VALUE) {
        // A stream's first packet in a discontinuous file is compared with the file's last
        // timestamp instead.
        if (discont && file.last_ts != AV_NOPTS_VALUE) {
            const int64_t delta = pktDts - file.last_ts;
            if (FFABS(delta) > deltaThreshold)
                shift(delta, "Inter stream timestamp discontinuity %lld, new offset= %lld\n");
        }
        return;
    }
    const int64_t delta = pktDts - ist.next_dts;
    if (discont) {
        // A jump beyond the threshold, or a time more than 0.1 s behind the stream's clock, is
        // absorbed into the file offset.
        if (FFABS(delta) > deltaThreshold || pktDts + AV_TIME_BASE / 10 < FFMAX(ist.pts, ist.dts))
            shift(delta, "timestamp discontinuity %lld, new offset= %lld\n");
        return;
    }
    // In other formats timestamps too far from the prediction are dropped; e.g. with a 10 s
    // threshold a dts 20 s away becomes unset.
    if (FFABS(delta) > errorThreshold) {
        state.log(AV_LOG_WARNING, "DTS %lld, next:%lld st:%d invalid dropping\n", static_cast<long long>(pkt->dts),
                  static_cast<long long>(ist.next_dts), pkt->stream_index);
        pkt->dts = AV_NOPTS_VALUE;
    }
    if (pkt->pts != AV_NOPTS_VALUE) {
        const int64_t pktPts = av_rescale_q(pkt->pts, ist.stream->time_base, us);
        if (FFABS(pktPts - ist.next_dts) > errorThreshold) {
            state.log(AV_LOG_WARNING, "PTS %lld, next:%lld invalid dropping st:%d\n", static_cast<long long>(pkt->pts),
                      static_cast<long long>(ist.next_dts), pkt->stream_index);
            pkt->pts = AV_NOPTS_VALUE;
        }
    }
}

int processInput(DriverRunState& state, int fileIndex)
{
    DriverInputFile& file = *state.input_files[fileIndex];
    AVFormatContext* ic = file.demuxer;
    if (file.native_rate) {
        // -re: no packet before its time has come
        for (int i = 0; i < file.stream_count; i++) {
            const DriverInputStream& ist = *state.input_streams[file.first_stream + i];
            // A stream whose dts is ahead of the wall time since its start makes the file wait;
            // e.g. dts 2 s after 1.5 s of running.
            if (ist.dts > av_gettime_relative() - ist.start) {
                file.would_block = 1; // waits in the loop's 10 ms sleep instead of spinning
                return AVERROR(EAGAIN);
            }
        }
    }
    AVPacket* pkt = av_packet_alloc();
    if (!pkt)
        return AVERROR(ENOMEM);
    // A reader thread's queue is used when there is one; otherwise the demuxer is read directly.
    int ret = file.packet_queue ? receive_packet(file, pkt) : av_read_frame(ic, pkt);
    if (ret == AVERROR(EAGAIN)) {
        file.would_block = 1;
        av_packet_free(&pkt);
        return ret;
    }
    if (ret < 0) {
        av_packet_free(&pkt);
        if (ret != AVERROR_EOF) {
            if (state.opts.xerror)
                return -1;
            // What was read is still finished and written, but the run did not read its input.
            state.log(AV_LOG_ERROR, "Error reading input file #%d: %s\n", fileIndex, error_text(ret).c_str());
            state.run_result = 1;
        }
        // At the end each decoding stream is flushed; if a flush still produced frames, 0 is
        // returned and the end is met again on the next call.
        for (int i = 0; i < file.stream_count; i++) {
            const int index = file.first_stream + i;
            DriverInputStream& ist = *state.input_streams[index];
            if (ist.decode_for && decodePacket(state, ist, index, nullptr) > 0)
                return 0;
            // Stream copies and subtitle encodes of the stream finish here; filtered outputs end
            // through their graph.
            for (auto& ost : state.output_streams) {
                if (ost->source_index == index
                    && (ost->stream_copy || ost->encoder_context->codec_type == AVMEDIA_TYPE_SUBTITLE))
                    finishOutputStream(state, *ost);
            }
        }
        // at_end together with EAGAIN makes transcodeStep look for another input.
        file.at_end = 1;
        return AVERROR(EAGAIN);
    }
    // A packet read clears every would_block and starved flag, giving all inputs and outputs a new
    // chance.
    for (auto& f : state.input_files)
        f->would_block = 0;
    for (auto& ost : state.output_streams)
        ost->starved = 0;
    if (state.opts.dump)
        av_pkt_dump_log2(nullptr, AV_LOG_DEBUG, pkt, state.opts.hex, ic->streams[pkt->stream_index]);

    // Streams that appeared after opening have no input stream; each new index is warned about
    // once and its packets skipped.
    if (pkt->stream_index >= file.stream_count) {
        if (pkt->stream_index >= file.stream_count_warned) {
            const AVStream* st = ic->streams[pkt->stream_index];
            char dts[32] = "NOPTS";
            if (pkt->dts != AV_NOPTS_VALUE)
                snprintf(dts, sizeof dts, "%.6g", av_q2d(st->time_base) * pkt->dts);
            av_log(ic, AV_LOG_WARNING, "New %s stream %d:%d at pos:%lld and DTS:%ss\n",
                   av_get_media_type_string(st->codecpar->codec_type), fileIndex, pkt->stream_index,
                   static_cast<long long>(pkt->pos), dts);
            file.stream_count_warned = pkt->stream_index + 1;
        }
        av_packet_free(&pkt);
        return 0;
    }
    const int index = file.first_stream + pkt->stream_index;
    DriverInputStream& ist = *state.input_streams[index];
    ist.bytes_read += pkt->size;
    ist.packets_read++;
    if (ist.discard) {
        av_packet_free(&pkt);
        return 0;
    }
    const AVRational us{1, AV_TIME_BASE};
    const char* type = av_get_media_type_string(ist.decoder_context->codec_type);
    if (state.opts.debug_ts)
        state.log(AV_LOG_INFO,
                  "demuxer -> ist_index:%d type:%s next_dts:%s next_dts_time:%s next_pts:%s next_pts_time:%s "
                  "pkt_pts:%s pkt_pts_time:%s pkt_dts:%s pkt_dts_time:%s off:%s off_time:%s\n",
                  index, type ? type : "unknown", ts_text(ist.next_dts).c_str(), ts_time_text(ist.next_dts, us).c_str(),
                  ts_text(ist.next_pts).c_str(), ts_time_text(ist.next_pts, us).c_str(), ts_text(pkt->pts).c_str(),
                  ts_time_text(pkt->pts, ist.stream->time_base).c_str(), ts_text(pkt->dts).c_str(),
                  ts_time_text(pkt->dts, ist.stream->time_base).c_str(), ts_text(file.ts_offset).c_str(),
                  ts_time_text(file.ts_offset, us).c_str());
    // The stream's side data goes into its first packet, the display matrix only with autorotate
    // off.
    if (ist.packets_read == 1 && (ret = add_stream_side_data(ist.stream, pkt, !ist.autorotate)) < 0) {
        av_packet_free(&pkt);
        return ret;
    }
    correctTimestampWrap(file, ist, pkt);
    // The file offset is added in the stream time base, then scaled by the stream's time_scale;
    // results beyond about ±9.2e18 become unset.
    const int64_t offset = av_rescale_q(file.ts_offset, us, ist.stream->time_base);
    auto scaled = [&ist](int64_t t) {
        const double v = static_cast<double>(t) * ist.time_scale;
        return v >= -9.2e18 && v <= 9.2e18 ? static_cast<int64_t>(v) : AV_NOPTS_VALUE;
    };
    if (pkt->dts != AV_NOPTS_VALUE)
        pkt->dts = scaled(pkt->dts + offset);
    if (pkt->pts != AV_NOPTS_VALUE)
        pkt->pts = scaled(pkt->pts + offset);
    correctDiscontinuity(state, file, ist, pkt);
    // last_ts feeds the discontinuity check of another stream's first packet.
    if (pkt->dts != AV_NOPTS_VALUE)
        file.last_ts = av_rescale_q(pkt->dts, ist.stream->time_base, us);
    if (state.opts.debug_ts)
        state.log(AV_LOG_INFO,
                  "demuxer+driver -> ist_index:%d type:%s pkt_pts:%s pkt_pts_time:%s pkt_dts:%s pkt_dts_time:%s "
                  "off:%s off_time:%s\n",
                  index, type ? type : "unknown", ts_text(pkt->pts).c_str(),
                  ts_time_text(pkt->pts, ist.stream->time_base).c_str(), ts_text(pkt->dts).c_str(),
                  ts_time_text(pkt->dts, ist.stream->time_base).c_str(), ts_text(file.ts_offset).c_str(),
                  ts_time_text(file.ts_offset, us).c_str());
    // The heartbeat runs before decoding so subtitle canvases catch up to this packet's time.
    sub2video_heartbeat(state, file, pkt->pts, ist.stream->time_base);
    ret = decodePacket(state, ist, index, pkt);
    av_packet_free(&pkt);
    // Frame counts are not passed on, only errors.
    return ret < 0 ? ret : 0;
}

int transcodeStep(DriverRunState& state)
{
    DriverOutputStream* ost = chooseOutput(state);
    // With no stream chosen: if some stream is starved, flags are reset and the loop sleeps 10 ms;
    // otherwise nothing is left to read.
    if (!ost) {
        bool starved = false;
        for (auto& o : state.output_streams)
            starved |= o->starved != 0;
        if (starved) {
            for (auto& f : state.input_files)
                f->would_block = 0;
            for (auto& o : state.output_streams)
                o->starved = 0;
            av_usleep(10000);
            return 0;
        }
        state.log(AV_LOG_VERBOSE, "No more inputs to read from, finishing.\n");
        return AVERROR_EOF;
    }
    DriverInputStream* ist = nullptr;
    if (ost->filter) {
        DriverFilterGraph& fg = *ost->filter->graph;
        // Asks the graph for a frame on its oldest output; success means frames may be waiting in
        // sinks.
        const int ret = avfilter_graph_request_oldest(fg.graph);
        if (ret >= 0)
            return reapFrames(state);
        // A graph at EOF has its remaining frames collected and all its outputs closed.
        if (ret == AVERROR_EOF) {
            const int reaped = reapFrames(state);
            for (auto& out : fg.outputs)
                closeOutputStream(state, *out->stream);
            return reaped;
        }
        if (ret != AVERROR(EAGAIN))
            return ret;
        // The graph needs input: the input with the most failed requests, in a file neither
        // blocked nor ended, is read next.
        unsigned mostFailed = 0;
        for (auto& in : fg.inputs) {
            const DriverInputFile& file = *state.input_files[in->stream->file_index];
            if (file.would_block || file.at_end)
                continue;
            const unsigned failed = av_buffersrc_get_nb_failed_requests(in->filter);
            if (failed > mostFailed) {
                mostFailed = failed;
                ist = in->stream;
            }
        }
        // With no readable input the graph's outputs are starved until a packet arrives somewhere.
        if (!ist) {
            for (auto& out : fg.outputs)
                out->stream->starved = 1;
            return 0;
        }
    } else {
        if (ost->source_index < 0) {
            state.log(AV_LOG_PANIC, "Assertion %s failed at %s:%d\n", "ost->source_index >= 0", __FILE__, __LINE__);
            return AVERROR_BUG;
        }
        ist = state.input_streams[ost->source_index].get();
    }
    const int ret = processInput(state, ist->file_index);
    // A blocked file starves this output; at the end of a file nothing changes and the next step
    // chooses again.
    if (ret == AVERROR(EAGAIN)) {
        if (state.input_files[ist->file_index]->would_block)
            ost->starved = 1;
        return 0;
    }
    if (ret < 0)
        return ret == AVERROR_EOF ? 0 : ret;
    return reapFrames(state);
}

// Whether the drain after the loop still asks fg for frames. Until its outputs are done; after a
// stop only up to what its inputs gave, so that an endless source (sine, apad) adds nothing.
bool graphNeedsDrain(const DriverRunState& state, const DriverFilterGraph& fg)
{
    const bool stopped = state.stop_flag.load(std::memory_order_relaxed) != 0;
    int64_t inputEnd = INT64_MIN;
    for (const auto& in : fg.inputs) {
        // inputEnd is the furthest predicted pts of any input, in microseconds.
        if (in->stream && in->stream->next_pts != AV_NOPTS_VALUE)
            inputEnd = std::max(inputEnd, in->stream->next_pts);
    }
    for (const auto& out : fg.outputs) {
        const DriverOutputStream* ost = out->stream;
        if (!ost || ost->done || ost->frames_accepted >= ost->frame_limit)
            continue;
        if (!stopped)
            return true;
        const DriverOutputFile& of = *state.output_files[ost->file_index];
        // The output's position in microseconds, including the file start time, is compared with
        // inputEnd.
        const int64_t position = av_rescale_q(ost->next_pts, ost->encoder_context->time_base, AVRational{1, AV_TIME_BASE})
            + (of.start_time == AV_NOPTS_VALUE ? 0 : of.start_time);
        if (inputEnd != INT64_MIN && position < inputEnd)
            return true;
    }
    return false;
}

void flushEncoders(DriverRunState& state)
{
    for (auto& ost : state.output_streams) {
        if (!ost->encodes || !ost->encoder_context || !avcodec_is_open(ost->encoder_context))
            continue;
        const AVCodecContext* enc = ost->encoder_context;
        // Audio encoders with a frame size of 0 or 1 are not flushed, nor are encoders of other
        // media types.
        if (enc->codec_type == AVMEDIA_TYPE_AUDIO && enc->frame_size <= 1)
            continue;
        if (enc->codec_type != AVMEDIA_TYPE_AUDIO && enc->codec_type != AVMEDIA_TYPE_VIDEO)
            continue;
        // A failure stops flushing the remaining streams.
        const int ret = encodeFrame(state, *ost, nullptr);
        if (ret < 0) {
            state.log(AV_LOG_FATAL, "%s encoding failed: %s\n",
                      enc->codec_type == AVMEDIA_TYPE_AUDIO ? "Audio" : "Video", error_text(ret).c_str());
            state.run_result = 1;
            return;
        }
    }
}

} // namespace

int run_transcode(DriverRunState& state)
{
    int ret = transcodeInit(state);
    if (ret < 0)
        return ret;
    if (state.opts.stdin_interaction && state.access.announce_keys)
        state.log(AV_LOG_INFO, "Press [q] to stop, [?] for help\n");
    // Reader threads run only for the metadata variant with two or more inputs.
    if (state.metadata_variant && state.input_files.size() >= 2 && (ret = start_readers(state)) < 0) {
        stop_readers(state);
        return ret;
    }

    // stopped stays true only when the loop left on the stop flag, a key or a signal.
    bool stopped = true;
    while (!state.stop_flag.load(std::memory_order_relaxed)) {
        const int64_t now = state.clock();
        // key_check, when set, decides; otherwise any received signal ends the loop.
        if (state.opts.stdin_interaction
            && (state.key_check ? state.key_check(now) : state.signal_count.load() != 0))
            break;
        if (!needOutput(state)) {
            state.log(AV_LOG_VERBOSE, "No more output streams to write to, finishing.\n");
            stopped = false;
            break;
        }
        ret = transcodeStep(state);
        // EOF and EAGAIN from a step just continue; the loop ends through needOutput.
        if (ret == AVERROR_EOF || ret == AVERROR(EAGAIN))
            continue;
        if (ret < 0) {
            state.log(AV_LOG_ERROR, "Error while filtering: %s\n", error_text(ret).c_str());
            stopped = false;
            break;
        }
        report_progress(state, false, now);
    }
    // A tag rewrite stopped halfway holds only part of its source: never report it as a success.
    if (state.metadata_variant && stopped && needOutput(state)) {
        state.log(AV_LOG_WARNING, "Conversion stopped before the end of its input.\n");
        state.run_result = 1;
    }
    stop_readers(state);

    // Decoders of files that never reached their end are flushed here.
    for (size_t i = 0; i < state.input_streams.size(); i++) {
        DriverInputStream& ist = *state.input_streams[i];
        if (ist.decode_for && !state.input_files[ist.file_index]->at_end)
            decodePacket(state, ist, static_cast<int>(i), nullptr);
    }
    // Drain what the graphs still hold once their inputs have ended: until a graph reports its end
    // or needs no more (an endless source never ends).
    for (auto& fg : state.filtergraphs) {
        // A request below 0, EOF or EAGAIN, ends the drain of that graph.
        while (fg->graph && graphNeedsDrain(state, *fg) && avfilter_graph_request_oldest(fg->graph) >= 0)
            reapFrames(state);
    }
    // One final reap collects what draining left in the sinks.
    reapFrames(state);
    // The frame-rate conversion's last repeats.
    for (auto& ost : state.output_streams) {
        // A null frame makes encodeVideo emit the median number of repeats of the previous frame
        // and free it.
        if (ost->encodes && ost->filter && ost->encoder_context->codec_type == AVMEDIA_TYPE_VIDEO
            && avcodec_is_open(ost->encoder_context))
            encodeVideo(state, *ost, nullptr, 0);
    }
    // Encoders are flushed after the last frames reach them, and bitstream filters after the
    // encoders, so each stage's output reaches the next.
    flushEncoders(state);
    for (auto& ost : state.output_streams) {
        if (!ost->bsf_chain.empty())
            runBitstreamFilters(state, *ost, nullptr);
    }
    for (const auto& ost : state.output_streams) {
        if (ost->non_finite_samples)
            state.log(AV_LOG_WARNING, "%lld non-finite samples replaced by silence in output stream #%d:%d\n",
                      static_cast<long long>(ost->non_finite_samples), ost->file_index, ost->index);
    }
    // The terminal is restored before the trailers and final report are written.
    terminal_restore();
    write_trailers(state);
    check_decode_error_rate(state);
    report_progress(state, true, state.clock());
    return 0;
}

} // namespace driver
