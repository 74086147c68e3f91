/*
 * Builds the muxer-side state for one output stream: creates the AVStream in the output context,
 * registers a DriverOutputStream for it and fills it from the per-stream options. Each option is
 * resolved with last_match against the stream's specifier, so the last matching entry wins. After
 * the shared setup (codec choice, preset file, frame limit, bitstream filters, codec tag, quality,
 * source input link), a per-media-type branch reads audio, video, subtitle or data settings. The
 * helpers fill the stream's filtergraph text and merge preset key=value pairs into the encoder
 * options.
 */
#include "Converter/driver/OutputStream.h"

#include "Converter/driver/SetupHelpers.h"
#include "Converter/driver/StreamOptions.h"
#include "Converter/driver/VideoEncoderOptions.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/intreadwrite.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace driver {

namespace {

// Fills ost.filter_description from -filter or -filter_script and returns false on any option,
// file or conflict error.
bool filterDescription(DriverRunState& state, DriverOptionsContext& o, AVFormatContext* oc, DriverOutputStream& ost)
{
    if (!last_match(state, o.filters, oc, ost.stream, ost.filter_option, spec_text)
        || !last_match(state, o.filter_scripts, oc, ost.stream, ost.filter_script, spec_text))
        return false;
    // Copy streams get no filter description and leave before the conflict and file checks below.
    if (ost.stream_copy) {
        if (!ost.filter_option.empty() || !ost.filter_script.empty()) {
            // The message names the script only when no inline filter string is set.
            const bool script = ost.filter_option.empty();
            state.log(AV_LOG_ERROR,
                      "%s '%s' was defined for %s output stream %d:%d but codec copy was selected.\nFiltering and "
                      "streamcopy cannot be used together.\n",
                      script ? "Filtergraph script" : "Filtergraph",
                      script ? ost.filter_script.c_str() : ost.filter_option.c_str(),
                      av_get_media_type_string(ost.stream->codecpar->codec_type), ost.file_index, ost.index);
        }
        return true;
    }
    if (!ost.filter_option.empty() && !ost.filter_script.empty()) {
        state.log(AV_LOG_ERROR, "Both -filter and -filter_script set for output stream #%d:%d.\n",
                  static_cast<int>(state.output_files.size()), ost.index);
        return false;
    }
    if (!ost.filter_script.empty()) {
        // The script is read whole, in binary mode, and used verbatim as the graph text.
        std::ifstream in(ost.filter_script, std::ios::binary);
        if (!in) {
            state.log(AV_LOG_ERROR, "Error opening file %s.\n", ost.filter_script.c_str());
            return false;
        }
        std::ostringstream text;
        text << in.rdbuf();
        ost.filter_description = text.str();
        return true;
    }
    // Without any filter option a passthrough graph is used, "null" for video and "anull" for
    // every other type, so a filtergraph can still be built.
    ost.filter_description = !ost.filter_option.empty()
        ? ost.filter_option
        : (ost.stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO ? "null" : "anull");
    return true;
}

// Reads the first preset file found for the encoder into its options (existing keys stay).
int applyPresetFile(DriverRunState& state, DriverOutputStream& ost, const std::string& preset, int fileIndex)
{
    // Directories are searched in this order: VORN_AVDATADIR, $HOME/.vorn-av, then
    // /usr/local/share/vorn. Unset variables give empty bases, which the loop skips.
    const char* dataDir = getenv("VORN_AVDATADIR");
    const char* home = getenv("HOME");
    const std::string bases[3] = {dataDir ? dataDir : "", home ? std::string(home) + "/.vorn-av" : "",
                                  "/usr/local/share/vorn"};
    AVIOContext* s = nullptr;
    const AVIOInterruptCB cb = state.interruptCallback();
    for (const std::string& base : bases) {
        if (base.empty())
            continue;
        // In each directory the encoder-specific name, e.g. "libx264-fast.avpreset", is tried
        // before the plain "fast.avpreset". The first file that opens ends the search.
        const std::string withCodec = base + "/" + ost.encoder->name + "-" + preset + ".avpreset";
        const std::string plain = base + "/" + preset + ".avpreset";
        if (avio_open2(&s, withCodec.c_str(), AVIO_FLAG_READ, &cb, nullptr) >= 0
            || avio_open2(&s, plain.c_str(), AVIO_FLAG_READ, &cb, nullptr) >= 0)
            break;
    }
    if (!s) {
        state.log(AV_LOG_FATAL, "Preset %s specified for stream %d:%d, but could not be opened.\n", preset.c_str(),
                  fileIndex, ost.index);
        return -1;
    }
    int ret = 0;
    // Each pass reads one line byte by byte. A zero byte, a newline or end of file ends it.
    while (!avio_feof(s)) {
        std::string line;
        int c = 0;
        while ((c = avio_r8(s)) && c != '\n' && !avio_feof(s))
            line += static_cast<char>(c);
        // Keeps the last byte read when end of file ended the line rather than a newline or zero
        // byte.
        if (c && c != '\n')
            line += static_cast<char>(c);
        // Empty lines and lines starting with '#' are skipped. Text is not trimmed, so "key = v"
        // stores the key "key " and the value " v".
        if (line.empty() || line[0] == '#')
            continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) {
            state.log(AV_LOG_FATAL, "Invalid line found in the preset file.\n");
            ret = -1;
            break;
        }
        // Only the first '=' splits the line, so "x264opts=a=1" gives the key "x264opts" and the
        // value "a=1".
        ost.encoder_options.set(line.substr(0, eq), line.substr(eq + 1), AV_DICT_DONT_OVERWRITE);
    }
    avio_closep(&s);
    return ret;
}

} // namespace

// Returns nullptr on any error. The current output file must already be in state.output_files,
// because its index is taken as size()-1.
DriverOutputStream* new_output_stream(OptionParser& parser, DriverOptionsContext& o, AVFormatContext* oc,
                                      AVMediaType type, int sourceIndex)
{
    DriverRunState& state = parser.state();
    AVStream* st = avformat_new_stream(oc, nullptr);
    if (!st) {
        state.log(AV_LOG_FATAL, "Could not alloc stream.\n");
        return nullptr;
    }
    st->codecpar->codec_type = type;
    const int fileIndex = static_cast<int>(state.output_files.size()) - 1;
    // A nonzero -streamid entry for this stream index replaces the container stream id.
    if (static_cast<size_t>(st->index) < o.streamid_map.size() && o.streamid_map[st->index])
        st->id = o.streamid_map[st->index];

    // The DriverOutputStream is stored before any option is checked, so it stays in output_streams
    // even when a later step returns nullptr.
    state.output_streams.push_back(std::make_unique<DriverOutputStream>());
    DriverOutputStream& ost = *state.output_streams.back();
    ost.file_index = fileIndex;
    ost.index = st->index;
    ost.stream = st;
    ost.source_index = sourceIndex;

    std::string codecName;
    if (!last_match(state, o.codec_names, oc, st, codecName, spec_text))
        return nullptr;
    // With no codec given, the codec is guessed from the output format and URL, and ost.encoder
    // may be null if no encoder exists. "copy" leaves the encoder null.
    if (codecName.empty()) {
        st->codecpar->codec_id = av_guess_codec(oc->oformat, nullptr, oc->url, nullptr, type);
        ost.encoder = avcodec_find_encoder(st->codecpar->codec_id);
    } else if (codecName == "copy") {
        ost.stream_copy = 1;
    } else {
        if (find_codec(state, codecName, type, true, ost.encoder) < 0)
            return nullptr;
        st->codecpar->codec_id = ost.encoder->id;
    }

    // A context is allocated even for copy streams, where the encoder is null, because later code
    // writes codec_tag, flags and sizes into it.
    ost.encoder_context = avcodec_alloc_context3(ost.encoder);
    if (!ost.encoder_context) {
        state.log(AV_LOG_ERROR, "Error allocating the encoding context.\n");
        return nullptr;
    }
    ost.encoder_context->codec_type = type;

    int err = 0;
    ost.encoder_options = filter_codec_opts(state, o.group->codec_opts, st->codecpar->codec_id, oc, st, ost.encoder, err);
    if (err < 0)
        return nullptr;
    std::string preset;
    if (!last_match(state, o.presets, oc, st, preset, spec_text))
        return nullptr;
    // Presets are applied only when an encoder was chosen. Options already set on the command line
    // win, because the preset file uses DONT_OVERWRITE.
    if (!preset.empty() && ost.encoder && applyPresetFile(state, ost, preset, fileIndex) < 0)
        return nullptr;

    // INT64_MAX stands for no frame limit when no -frames entry matches.
    int64_t frames = INT64_MAX;
    if (!last_match(state, o.max_frames, oc, st, frames, spec_int64)
        || !last_match(state, o.copy_prior_start, oc, st, ost.copy_prior_start, spec_int))
        return nullptr;
    ost.frame_limit = frames;
    // Warns only once per run, when a non-video stream exists and any -frames entry has no stream
    // specifier.
    if (type != AVMEDIA_TYPE_VIDEO && !state.warned_unspecific_frames
        && std::any_of(o.max_frames.begin(), o.max_frames.end(),
                       [](const SpecifierOpt& e) { return e.specifier.empty(); })) {
        state.log(AV_LOG_WARNING, "Applying unspecific -frames to non video streams, maybe you meant -vframes ?\n");
        state.warned_unspecific_frames = true;
    }
    std::string bsfs;
    if (!last_match(state, o.bitstream_filters, oc, st, bsfs, spec_text))
        return nullptr;
    size_t pos = 0;
    // Parses a comma-separated list of "name" or "name=options". For "a,b=x=1" it adds filters a
    // and b and stores "x=1" under "b". After the last item, pos becomes size()+1 and the loop
    // ends. A trailing comma yields an empty name, which is rejected as an unknown filter.
    while (!bsfs.empty() && pos <= bsfs.size()) {
        const size_t comma = std::min(bsfs.find(',', pos), bsfs.size());
        const std::string item = bsfs.substr(pos, comma - pos);
        pos = comma + 1;
        const size_t eq = item.find('=');
        const std::string name = item.substr(0, eq);
        const AVBitStreamFilter* filter = av_bsf_get_by_name(name.c_str());
        AVBSFContext* ctx = nullptr;
        if (!filter || av_bsf_alloc(filter, &ctx) < 0) {
            state.log(AV_LOG_FATAL, "Unknown bitstream filter %s\n", name.c_str());
            return nullptr;
        }
        ost.bsf_chain.push_back(ctx);
        if (eq != std::string::npos)
            ost.bsf_options.set(name, item.substr(eq + 1));
    }

    std::string tag;
    if (!last_match(state, o.codec_tags, oc, st, tag, spec_text))
        return nullptr;
    if (!tag.empty()) {
        char* end = nullptr;
        // strtol with base 0 accepts decimal, hex and octal. If text remains after the number and
        // the tag has at least four characters, its first four bytes are read little-endian as a
        // fourcc, so "avc1" is taken as characters, not as a number.
        uint32_t value = static_cast<uint32_t>(strtol(tag.c_str(), &end, 0));
        if (*end && tag.size() >= 4)
            value = AV_RL32(tag.c_str());
        st->codecpar->codec_tag = value;
        ost.encoder_context->codec_tag = value;
    }

    // A negative default means no fixed quality. For q=2 with FF_QP2LAMBDA at 118, global_quality
    // becomes 236.
    double q = -1;
    if (!last_match(state, o.qscale, oc, st, q, [](const SpecifierOpt& e) { return e.dbl; })
        || !last_match(state, o.disposition, oc, st, ost.disposition, spec_text))
        return nullptr;
    if (q >= 0) {
        ost.encoder_context->flags |= AV_CODEC_FLAG_QSCALE;
        ost.encoder_context->global_quality = static_cast<int>(FF_QP2LAMBDA * q);
    }
    // Formats that store codec headers globally need the encoder to emit extradata instead of
    // in-band headers.
    if (oc->oformat->flags & AVFMT_GLOBALHEADER)
        ost.encoder_context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    ost.scaler_options = o.group->sws_dict;
    ost.resampler_options = o.group->swr_opts;
    // Encoders with exactly 24 bits per sample make the resampler produce 24 significant bits.
    if (ost.encoder && av_get_exact_bits_per_sample(ost.encoder->id) == 24)
        ost.resampler_options.set("output_sample_bits", "24");

    // A mapped input is re-enabled, and the AVStream gets back the discard level the user asked
    // for.
    if (sourceIndex >= 0) {
        DriverInputStream& ist = *state.input_streams[sourceIndex];
        ost.sync_stream = &ist;
        ist.discard = 0;
        ist.stream->discard = static_cast<AVDiscard>(ist.user_discard);
    }
    ost.last_written_dts = AV_NOPTS_VALUE;

    switch (type) {
    case AVMEDIA_TYPE_AUDIO: {
        if (!filterDescription(state, o, oc, ost))
            return nullptr;
        // Copy audio takes only the non-keyframe setting. Channel, format, rate and pad options
        // are not read for it.
        if (ost.stream_copy) {
            if (!last_match(state, o.copy_initial_nonkeyframes, oc, st, ost.copy_initial_nonkeyframes, spec_int))
                return nullptr;
            break;
        }
        AVCodecContext* enc = ost.encoder_context;
        int channels = 0;
        std::string sampleFmt;
        if (!last_match(state, o.audio_channels, oc, st, channels, spec_int)
            || !last_match(state, o.sample_fmts, oc, st, sampleFmt, spec_text)
            || !last_match(state, o.audio_sample_rate, oc, st, enc->sample_rate, spec_int)
            || !last_match(state, o.apad, oc, st, ost.apad, spec_text))
            return nullptr;
        // Sets only a channel count, expanded to the default layout for that count. The sample
        // rate is written straight into the encoder context.
        if (channels > 0)
            av_channel_layout_default(&enc->ch_layout, channels);
        if (!sampleFmt.empty() && (enc->sample_fmt = av_get_sample_fmt(sampleFmt.c_str())) == AV_SAMPLE_FMT_NONE) {
            state.log(AV_LOG_FATAL, "Invalid sample format '%s'\n", sampleFmt.c_str());
            return nullptr;
        }
        // Entries with -1 for the output file or stream apply to every file or stream. A channel
        // index of -1 adds a silent slot. Other entries are kept only when their input file and
        // stream match this stream's source input.
        for (const AudioChannelMap& map : o.audio_channel_maps) {
            if ((map.ofile_idx != -1 && map.ofile_idx != fileIndex) || (map.ostream_idx != -1 && map.ostream_idx != st->index))
                continue;
            if (map.channel_idx == -1) {
                ost.channel_map.push_back(-1);
            } else if (sourceIndex < 0) {
                state.log(AV_LOG_FATAL, "Cannot determine input stream for channel mapping %d.%d\n", fileIndex,
                          st->index);
            } else {
                const DriverInputStream& ist = *state.input_streams[sourceIndex];
                if (map.file_idx == ist.file_index && map.stream_idx == ist.stream->index)
                    ost.channel_map.push_back(map.channel_idx);
            }
        }
        break;
    }
    case AVMEDIA_TYPE_VIDEO: {
        std::string rate, aspect;
        // Rate, aspect, force_fps and top_field_first are read before the copy check, so they
        // apply to copy streams as well.
        if (!last_match(state, o.frame_rates, oc, st, rate, spec_text)
            || !last_match(state, o.frame_aspect_ratios, oc, st, aspect, spec_text)
            || !last_match(state, o.force_fps, oc, st, ost.force_fps, spec_int)
            || !last_match(state, o.top_field_first, oc, st, ost.top_field_first, spec_int))
            return nullptr;
        if (!rate.empty() && av_parse_video_rate(&ost.frame_rate, rate.c_str()) < 0) {
            state.log(AV_LOG_FATAL, "Invalid framerate value: %s\n", rate.c_str());
            return nullptr;
        }
        if (!rate.empty() && state.opts.vsync == 0)
            state.log(AV_LOG_ERROR, "Using -vsync 0 and -r can produce invalid output files\n");
        if (!aspect.empty()) {
            AVRational q{0, 0};
            // The ratio is parsed with a maximum of 255 and must have a positive numerator and
            // denominator. "16:9" passes, while "0:1" is rejected.
            if (av_parse_ratio(&q, aspect.c_str(), 255, 0, nullptr) < 0 || q.num <= 0 || q.den <= 0) {
                state.log(AV_LOG_FATAL, "Invalid aspect ratio: %s\n", aspect.c_str());
                return nullptr;
            }
            ost.aspect_ratio = q;
        }
        if (!filterDescription(state, o, oc, ost))
            return nullptr;
        if (ost.stream_copy) {
            if (!last_match(state, o.copy_initial_nonkeyframes, oc, st, ost.copy_initial_nonkeyframes, spec_int))
                return nullptr;
            break;
        }
        std::string size, pixFmt;
        if (!last_match(state, o.frame_sizes, oc, st, size, spec_text) || !last_match(state, o.frame_pix_fmts, oc, st, pixFmt, spec_text))
            return nullptr;
        AVCodecContext* enc = ost.encoder_context;
        if (!size.empty() && av_parse_video_size(&enc->width, &enc->height, size.c_str()) < 0) {
            state.log(AV_LOG_FATAL, "Invalid frame size: %s.\n", size.c_str());
            return nullptr;
        }
        // A leading '+' sets keep_pixel_format and is removed before the format name is looked up.
        if (!pixFmt.empty() && pixFmt[0] == '+') {
            ost.keep_pixel_format = 1;
            pixFmt.erase(0, 1);
        }
        if (!pixFmt.empty() && (enc->pix_fmt = av_get_pix_fmt(pixFmt.c_str())) == AV_PIX_FMT_NONE) {
            state.log(AV_LOG_FATAL, "Unknown pixel format requested: %s.\n", pixFmt.c_str());
            return nullptr;
        }
        // Encoder-specific video options are applied only to encoded streams, after size and pixel
        // format are set.
        if (!apply_video_encoder_options(state, o, oc, ost))
            return nullptr;
        break;
    }
    case AVMEDIA_TYPE_SUBTITLE: {
        // The non-keyframe option is read for both copied and encoded subtitles. The canvas size
        // is read only when encoding.
        if (!last_match(state, o.copy_initial_nonkeyframes, oc, st, ost.copy_initial_nonkeyframes, spec_int))
            return nullptr;
        std::string size;
        if (!ost.stream_copy && !last_match(state, o.frame_sizes, oc, st, size, spec_text))
            return nullptr;
        if (!size.empty()
            && av_parse_video_size(&ost.encoder_context->width, &ost.encoder_context->height, size.c_str()) < 0) {
            state.log(AV_LOG_FATAL, "Invalid frame size: %s.\n", size.c_str());
            return nullptr;
        }
        break;
    }
    // Data streams can only be copied. Any other media type gets no type-specific setup.
    case AVMEDIA_TYPE_DATA:
        if (!ost.stream_copy) {
            state.log(AV_LOG_FATAL, "Data stream encoding not supported yet (only streamcopy)\n");
            return nullptr;
        }
        break;
    default:
        break;
    }
    return &ost;
}

} // namespace driver
