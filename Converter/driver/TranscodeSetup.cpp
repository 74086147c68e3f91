/*
 * Prepares every stream before the conversion loop and writes the output headers. transcode_setup
 * stamps start times for native-rate inputs, binds the outputs of one-input complex graphs to that
 * input, opens decoders and learns the first frame formats. It then configures each output either
 * as a stream copy from its source or as an encoder fed by a filter graph, adding bitstream
 * filters and any explicit disposition. After all streams are set, unused programs are discarded,
 * and headers and the SDP are written. Formats and the stream mapping are logged whether setup
 * succeeded or failed, and setup_done is set only on success.
 */
#include "Converter/driver/TranscodeStages.h"

#include "Converter/driver/DriverStages.h"
#include "Converter/driver/ErrorText.h"
#include "Converter/driver/FilterGraph.h"
#include "Converter/driver/FirstFrameFormat.h"
#include "Converter/driver/ForcedKeyFrames.h"
#include "Converter/driver/SdpOutput.h"
#include "Converter/driver/SetupHelpers.h"
#include "Converter/driver/SideData.h"

extern "C" {
#include <libavcodec/version.h>
#include <libavfilter/buffersink.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libavutil/time.h>
}

#include <climits>
#include <cstring>
#include <string>

namespace driver {

namespace {

// An MP3 stream copied into an MP3 file. The muxer's new info frame announces the stream's
// initial padding as its delay, and readers take that, never less than 529 samples, off the
// start. The source's own delay is what its reader skips (its start time, from an encoder tag):
// the copy announces the same. A source that announces none (no info frame, or a plain Xing
// frame) gets no info frame, so that no reader takes its first samples off; unless -write_xing
// was given.
void keepMp3Delay(DriverOutputFile& of, const DriverInputStream& ist, AVCodecParameters* par)
{
    constexpr int64_t kDecoderDelay = 529;
    const AVStream* source = ist.stream;
    // Converts the source start time into samples at the stream's rate. A missing, zero or
    // negative start, or an unknown rate, counts as no delay. A start of 1105 in a 1/44100 time
    // base at 44100 Hz gives 1105 samples.
    const int64_t skipped = source->start_time == AV_NOPTS_VALUE || source->start_time <= 0 || par->sample_rate <= 0
        ? 0
        : av_rescale_q(source->start_time, source->time_base, AVRational{1, par->sample_rate});
    // Only a delay from 529 samples up to INT_MAX is announced, as initial_padding.
    if (skipped >= kDecoderDelay && skipped <= INT_MAX) {
        par->initial_padding = static_cast<int>(skipped);
        return;
    }
    // DONT_OVERWRITE keeps any write_xing value the user set, so -write_xing still wins.
    of.options.set("write_xing", "0", AV_DICT_DONT_OVERWRITE);
}

// Configures an output stream that copies packets from its source. Parameters, codec tag, time
// base, frame rates, side data, aspect ratio and disposition are taken from the input, with
// adjustments for audio and video. Returns a negative error, or -1 when -vol is combined with
// audio copy.
int setupStreamCopy(DriverRunState& state, DriverOutputStream& ost)
{
    const DriverInputStream& ist = *state.input_streams[ost.source_index];
    AVCodecParameters* par = ost.stream->codecpar;
    const AVFormatContext* oc = state.output_files[ost.file_index]->muxer;
    // A tag set on the output before the copy is saved here and restored afterwards.
    const uint32_t tag = par->codec_tag;
    int ret = avcodec_parameters_copy(par, ist.stream->codecpar);
    if (ret < 0)
        return ret;
    if (tag) {
        par->codec_tag = tag;
    } else {
        unsigned int outTag = 0;
        // Without a preset tag, the source tag is kept when the muxer has no tag table, when the
        // table maps the tag back to the same codec, or when the muxer has no tag of its own for
        // the codec. Otherwise the tag is zeroed so that the muxer picks one.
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
    // A known frame rate replaces this time base with its inverse, so 30000/1001 gives 1001/30000;
    // the result is reduced with terms of at most INT_MAX.
    AVRational tb = av_stream_get_codec_timebase(ost.stream);
    if (!ost.frame_rate.num)
        ost.frame_rate = ist.frame_rate;
    if (ost.frame_rate.num)
        tb = av_inv_q(ost.frame_rate);
    av_reduce(&tb.num, &tb.den, tb.num, tb.den, INT_MAX);
    ost.stream->time_base = tb;
    ost.stream->avg_frame_rate = ost.frame_rate.num ? ost.frame_rate : ist.stream->avg_frame_rate;
    ost.stream->r_frame_rate = ist.stream->r_frame_rate;
    if ((ret = copy_stream_side_data(ist.stream, ost.stream, !ost.rotation_set)) < 0)
        return ret;
    if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
        // Any -vol other than 256 needs decoded samples, which a copy never has.
        if (state.opts.vol != 256) {
            state.log(AV_LOG_FATAL, "-acodec copy and -vol are incompatible (frames are not decoded)\n");
            return -1;
        }
        if (((par->block_align == 1 || par->block_align == 1152 || par->block_align == 576)
             && par->codec_id == AV_CODEC_ID_MP3)
            || par->codec_id == AV_CODEC_ID_AC3)
            par->block_align = 0;
        if (par->codec_id == AV_CODEC_ID_MP3 && std::strcmp(oc->oformat->name, "mp3") == 0)
            keepMp3Delay(*state.output_files[ost.file_index], ist, par);
    }
    if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
        // The stream's aspect ratio takes precedence over the codec's. An explicit aspect_ratio is
        // a display ratio, turned into a sample ratio by multiplying with height/width: 16/9 at
        // 720x576 gives 64/45.
        AVRational sar = ist.stream->sample_aspect_ratio.num ? ist.stream->sample_aspect_ratio
                                                             : ist.stream->codecpar->sample_aspect_ratio;
        if (ost.aspect_ratio.num) {
            sar = av_mul_q(ost.aspect_ratio, AVRational{par->height, par->width});
            state.log(AV_LOG_WARNING, "Overriding aspect ratio with stream copy may produce invalid files\n");
        }
        ost.stream->sample_aspect_ratio = par->sample_aspect_ratio = sar;
    }
    // An explicit disposition string is applied later by transcode_setup; without one, the
    // source's disposition is copied.
    if (ost.disposition.empty())
        ost.stream->disposition = ist.stream->disposition;
    // Encoder options given for a copied stream are still applied to its codec context, and a
    // failure here ends setup.
    const int applied = av_opt_set_dict(ost.encoder_context, ost.encoder_options.ptr());
    if (applied < 0)
        state.log(AV_LOG_FATAL, "Error setting up codec context options.\n");
    return applied;
}

// Opens the encoder with its options, opens frame_sizer on it, and then copies the opened
// encoder's parameters and time base to the output stream. The encoder context must be fully
// configured before this call, because the stream parameters are taken from it.
int openEncoder(DriverRunState& state, DriverOutputStream& ost)
{
    AVCodecContext* enc = ost.encoder_context;
    // Threads default to auto unless the user gave a value.
    if (!ost.encoder_options.find("threads"))
        ost.encoder_options.set("threads", "auto");
    int ret = avcodec_open2(enc, ost.encoder, ost.encoder_options.ptr());
    if (ret < 0) {
        state.log(AV_LOG_ERROR,
                  "Error while opening encoder for output stream #%d:%d - maybe incorrect parameters such as "
                  "bit_rate, rate, width or height\n",
                  ost.file_index, ost.index);
        return ret;
    }
    if ((ret = ost.frame_sizer.open(enc)) < 0)
        return ret;
    ost.frame_sizer.sizeSink(ost.filter ? ost.filter->filter : nullptr);
    // After avcodec_open2, the dictionary holds only the options it did not use.
    report_unused_options(state, ost.encoder_options);
    // A bitrate from 1 to 999 bits/s draws a warning.
    if (enc->bit_rate && enc->bit_rate < 1000)
        state.log(AV_LOG_WARNING, "The bitrate parameter is set too low. It takes bits/s as argument, not kbits/s\n");
    ret = avcodec_parameters_from_context(ost.stream->codecpar, enc);
    if (ret < 0) {
        state.log(AV_LOG_FATAL, "Error initializing the output stream codec context.\n");
        return ret;
    }
    // Adding zero returns the time base in reduced form, so 2/50 becomes 1/25.
    ost.stream->time_base = av_add_q(enc->time_base, AVRational{0, 1});
    return 0;
}

// Configures and opens an encoder for an output stream. Subtitles get a millisecond time base and
// the source's size and header. Audio and video take their format from the filter graph's sink,
// building a simple one-input graph first if the stream has none. Other media types are refused
// with ENOSYS.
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
    // bitexact in either the file's fflags or the encoder flags leaves the library version out of
    // the encoder tag, which is set only when the stream has none.
    const bool bitexact = (fflags && strstr(fflags, "bitexact")) || (flags && strstr(flags, "bitexact"));
    if (!av_dict_get(ost.stream->metadata, "encoder", nullptr, 0)) {
        const std::string name = std::string(bitexact ? "Lavc " : LIBAVCODEC_IDENT " ") + ost.encoder->name;
        av_dict_set(&ost.stream->metadata, "encoder", name.c_str(), AV_DICT_DONT_OVERWRITE);
    }
    AVCodecContext* enc = ost.encoder_context;
    if (enc->codec_type == AVMEDIA_TYPE_SUBTITLE) {
        enc->time_base = AVRational{1, 1000};
        if (ost.source_index >= 0) {
            const DriverInputStream& ist = *state.input_streams[ost.source_index];
            if (!enc->width) {
                enc->width = ist.stream->codecpar->width;
                enc->height = ist.stream->codecpar->height;
            }
            const AVCodecContext* dec = ist.decoder_context;
            if (dec->subtitle_header) {
                // One extra zeroed byte follows the copied header, so the copy ends with a
                // terminator.
                enc->subtitle_header = static_cast<uint8_t*>(av_mallocz(dec->subtitle_header_size + 1));
                if (!enc->subtitle_header)
                    return AVERROR(ENOMEM);
                memcpy(enc->subtitle_header, dec->subtitle_header, dec->subtitle_header_size);
                enc->subtitle_header_size = dec->subtitle_header_size;
            }
        }
        return openEncoder(state, ost);
    }
    // Without a source there is nothing to build a simple graph from, so the stream is refused.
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
        enc->sample_fmt = static_cast<AVSampleFormat>(av_buffersink_get_format(sink));
        enc->sample_rate = av_buffersink_get_sample_rate(sink);
        av_channel_layout_uninit(&enc->ch_layout);
        av_buffersink_get_ch_layout(sink, &enc->ch_layout);
        // The audio time base is one sample, so 48000 Hz gives 1/48000.
        enc->time_base = AVRational{1, enc->sample_rate};
    } else if (enc->codec_type == AVMEDIA_TYPE_VIDEO) {
        const DriverInputStream* source = ost.source_index >= 0 ? state.input_streams[ost.source_index].get() : nullptr;
        // The frame rate is chosen in this order: the user's value, the sink's rate, the source's
        // frame_rate or r_frame_rate, then 25 fps, the last only when there is a source.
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
        // An encoder with a fixed list of rates gets the nearest listed rate, unless force_fps
        // keeps the user's rate.
        if (ost.encoder->supported_framerates && !ost.force_fps && ost.frame_rate.num)
            ost.frame_rate = ost.encoder->supported_framerates[av_find_nearest_q_idx(ost.frame_rate,
                                                                                     ost.encoder->supported_framerates)];
        // MPEG-4 rates are approximated so that numerator and denominator stay at most 65535.
        if (enc->codec_id == AV_CODEC_ID_MPEG4)
            av_reduce(&ost.frame_rate.num, &ost.frame_rate.den, ost.frame_rate.num, ost.frame_rate.den, 65535);
        // With a rate of 25/1 the time base is 1/25; without any rate, the sink's time base is
        // used.
        enc->time_base = ost.frame_rate.num ? av_inv_q(ost.frame_rate) : av_buffersink_get_time_base(sink);
        const AVFormatContext* oc = state.output_files[ost.file_index]->muxer;
        const int vsync = state.opts.vsync;
        // A time base under 1 ms draws a warning for the vsync values tested here; for -1, only
        // when the muxer lacks variable frame rate support.
        if (av_q2d(enc->time_base) < 0.001
            && (vsync == 1 || vsync == 0xfe || (vsync == -1 && !(oc->oformat->flags & AVFMT_VARIABLE_FPS))))
            state.log(AV_LOG_WARNING,
                      "Frame rate very high for a muxer not efficiently supporting it.\nPlease consider specifying a "
                      "lower framerate, a different muxer or -vsync 2\n");
        enc->width = av_buffersink_get_w(sink);
        enc->height = av_buffersink_get_h(sink);
        // Uses the same display-to-sample ratio conversion as stream copy, but with the sink's
        // width and height.
        enc->sample_aspect_ratio = ost.stream->sample_aspect_ratio = ost.aspect_ratio.num
            ? av_mul_q(ost.aspect_ratio, AVRational{enc->height, enc->width})
            : av_buffersink_get_sample_aspect_ratio(sink);
        const auto linkFormat = static_cast<AVPixelFormat>(av_buffersink_get_format(sink));
        // The sink's pixel format is always used. When no format was requested and the sink's is
        // not yuv420p, a warning names it for libx264 and mpeg2video.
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
        // Forced key frames are set up after the time base and frame rate are final.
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

// Opens a decoder, with the packet time base set to the stream's, for each input stream whose
// decode_for is set. A missing decoder or a failed open stops setup with that error.
int openDecoders(DriverRunState& state)
{
    for (auto& ist : state.input_streams) {
        if (!ist->decode_for)
            continue;
        if (!ist->decoder) {
            state.log(AV_LOG_ERROR, "Decoder (codec %s) not found for input stream #%d:%d\n",
                      avcodec_get_name(ist->stream->codecpar->codec_id), ist->file_index, ist->stream->index);
            return AVERROR(EINVAL);
        }
        ist->decoder_context->pkt_timebase = ist->stream->time_base;
        if (!ist->decoder_options.find("threads"))
            ist->decoder_options.set("threads", "auto");
        // A frame-threaded audio decoder decodes only the first frame of a packet that holds
        // several (FLAC in Matroska, for one): the rest of the packet would be lost.
        if (ist->decoder_context->codec_type == AVMEDIA_TYPE_AUDIO && !ist->decoder_options.find("thread_type"))
            ist->decoder_options.set("thread_type", "slice");
        const int ret = avcodec_open2(ist->decoder_context, ist->decoder, ist->decoder_options.ptr());
        if (ret < 0) {
            state.log(AV_LOG_ERROR, "Error while opening decoder for input stream #%d:%d : %s\n", ist->file_index,
                      ist->stream->index, error_text(ret).c_str());
            return ret;
        }
        report_unused_options(state, ist->decoder_options);
    }
    // Once the decoders are open, every input stream, decoded or not, starts with unknown next
    // timestamps, which processInput's wrap and discontinuity checks treat as no packet seen yet.
    for (auto& ist : state.input_streams)
        ist->next_pts = ist->next_dts = AV_NOPTS_VALUE;
    return 0;
}

// Logs how inputs reach outputs: first the inputs of complex graphs, then each output as a graph
// output, an attachment file, a copy or a decode-encode pair. Outputs without a source are
// skipped, and graph numbers are shown only when there are several graphs.
void logStreamMapping(DriverRunState& state)
{
    state.log(AV_LOG_INFO, "Stream mapping:\n");
    const bool severalGraphs = state.filtergraphs.size() > 1;
    auto graphSuffix = [&](const DriverFilterGraph& fg) {
        return severalGraphs ? " (graph " + std::to_string(fg.index) + ")" : std::string();
    };
    for (const auto& ist : state.input_streams) {
        for (const DriverInputFilter* f : ist->filters) {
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
            // Prints native when the coder's name equals its codec's name, so decoder h264 for
            // codec h264 shows as native.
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
                // Indexes beyond the streams known when the file was opened are ignored, and a
                // single kept stream makes the whole program demuxed.
                if (index < static_cast<unsigned>(file->stream_count)
                    && !state.input_streams[file->first_stream + index]->discard)
                    discard = AVDISCARD_DEFAULT;
            }
            program->discard = discard;
        }
    }
}

} // namespace

// Runs all setup needed before run_transcode's loop and returns the first error. Outputs after the
// one that failed are left unconfigured.
int transcode_setup(DriverRunState& state)
{
    int ret = 0;
    for (auto& file : state.input_files) {
        // Native-rate inputs take their wall-clock start now; processInput compares packet dts
        // against this start.
        if (!file->native_rate)
            continue;
        for (int i = 0; i < file->stream_count; i++)
            state.input_streams[file->first_stream + i]->start = av_gettime_relative();
    }
    // A complex graph with one input binds its outputs to that input's stream.
    for (auto& fg : state.filtergraphs) {
        for (auto& ofilter : fg->outputs) {
            DriverOutputStream* ost = ofilter->stream;
            // Only outputs with no source yet, in graphs with exactly one input, are bound. The
            // search runs from the last input stream down and stops at the match.
            if (!ost || ost->source_index >= 0 || fg->inputs.size() != 1)
                continue;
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
    if (ret >= 0)
        ret = learn_first_frame_formats(state);
    // Stops at the first error. The source's disposition and bits per raw sample are copied before
    // the stream is set up, so copy or encoder setup can still change them.
    for (auto& ost : state.output_streams) {
        if (ret < 0)
            break;
        if (!ost->attachment_file.empty())
            continue;
        if (ost->source_index >= 0) {
            const DriverInputStream& ist = *state.input_streams[ost->source_index];
            ost->stream->disposition = ist.stream->disposition;
            ost->encoder_context->bits_per_raw_sample = ist.decoder_context->bits_per_raw_sample;
        }
        ret = ost->stream_copy ? setupStreamCopy(state, *ost) : setupEncoder(state, *ost);
        if (ret >= 0)
            ret = init_bitstream_filters(state, *ost);
        // An explicit disposition string is parsed as flags of the stream class's disposition
        // option and replaces whatever disposition was set before.
        if (ret >= 0 && !ost->disposition.empty()) {
            const AVClass* cls = av_stream_get_class();
            const AVOption* o = av_opt_find(&cls, "disposition", nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ);
            int value = 0;
            if (o)
                ret = av_opt_eval_flags(&cls, o, ost->disposition.c_str(), &value);
            if (ret >= 0)
                ost->stream->disposition = value;
        }
        if (ret < 0)
            break;
    }
    // Programs are pruned only once every output is configured.
    if (ret >= 0)
        discardUnusedPrograms(state);
    if (ret >= 0) {
        for (size_t i = 0; i < state.output_files.size(); i++) {
            DriverOutputFile& of = *state.output_files[i];
            // Each muxer gets the interrupt callback before its I/O is opened and its header
            // written, and this loop stops at the first failure.
            of.muxer->interrupt_callback = state.writingInterruptCallback();
            if (of.io_pending && (ret = open_output_io(state, of)) < 0)
                break;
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
    // Formats and the stream mapping are logged on failure as well as on success.
    for (size_t i = 0; i < state.output_files.size(); i++)
        av_dump_format(state.output_files[i]->muxer, static_cast<int>(i), state.output_files[i]->muxer->url, 1);
    logStreamMapping(state);
    if (ret < 0)
        return ret;
    state.setup_done = 1;
    return 0;
}

} // namespace driver
