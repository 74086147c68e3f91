/*
 * Opens one input for the converter driver: it builds demuxer options from the per-file option
 * lists, forces decoders, opens and probes the input, seeks to the requested start and records a
 * DriverInputFile followed by one DriverInputStream per stream. open_input_file is the only entry
 * point. The helpers above it check private options, detect files that only their name makes look
 * like media, read per-stream options and dump attachments. Results are appended to
 * DriverRunState's input_files and input_streams. A file's streams occupy input_streams from its
 * first_stream onward, so a file record is pushed before its streams are added.
 */
#include "Converter/driver/DeclaredLength.h"
#include "Converter/driver/DriverStages.h"
#include "Converter/driver/SetupHelpers.h"
#include "Converter/driver/StreamOptions.h"
#include "platform/foundation/TrailingTags.h"
#include "core/StreamOpen.h"
#include "platform/foundation/DescriptorIo.h"
#include "platform/foundation/HeldNames.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

namespace driver {

namespace {

// True only when a format is given and its private class has an option of this name. The search
// uses AV_OPT_SEARCH_FAKE_OBJ, so no format context is needed.
bool hasPrivateOption(const AVInputFormat* format, const char* name)
{
    const AVClass* cls = format ? format->priv_class : nullptr;
    return cls && av_opt_find(&cls, name, nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ);
}

// The probe score of a format that the input's name suggests and its content does not show.
constexpr int kNameOnlyScore = 1;

// A stream is readable when the probe filled its basics: audio needs both a sample rate and a
// channel count, video needs both dimensions, and other types need only a codec id.
bool hasParameters(const AVCodecParameters& par)
{
    switch (par.codec_type) {
    case AVMEDIA_TYPE_AUDIO:
        return par.sample_rate > 0 && par.ch_layout.nb_channels > 0;
    case AVMEDIA_TYPE_VIDEO:
        return par.width > 0 && par.height > 0;
    default:
        return par.codec_id != AV_CODEC_ID_NONE;
    }
}

// No media file: the format was picked by the name alone, not asked for, and not one stream can
// be read (a text file named ".flac", which the FLAC reader takes without its marker).
bool isNoMediaFile(const AVFormatContext* ic, const AVInputFormat* forced)
{
    // A forced format, or a probe score above the name-only score, already shows a real format, so
    // the streams are not checked.
    if (forced || ic->probe_score > kNameOnlyScore)
        return false;
    // One readable stream is enough to treat the input as media. With zero streams the loop is
    // skipped and the input counts as no media.
    for (unsigned i = 0; i < ic->nb_streams; i++) {
        if (hasParameters(*ic->streams[i]->codecpar))
            return false;
    }
    return true;
}

// A local regular file whose content matches no format: the best probe score of its first
// bytes, with its name, is at most that of a name match (avformat_open_input's choice of reader
// for it was the name alone). A held name's file is the one held, whatever has the name now.
bool contentMatchesNoFormat(const std::string& filename)
{
    // Only the "file" protocol is probed here. Any other protocol, or a name with no known
    // protocol, returns false, so the caller reports the open error as it is.
    const char* protocol = avio_find_protocol_name(filename.c_str());
    if (!protocol || std::string_view(protocol) != "file")
        return false;
    const std::unique_ptr<FILE, int (*)(FILE*)> in(platform::openForReading(filename), std::fclose);
    if (!in)
        return false;
    // Up to 1 MiB is read. The extra AVPROBE_PADDING_SIZE zeroed bytes after the data are padding
    // that libavformat's probe reads past buf_size.
    constexpr std::size_t kProbeBytes = 1 << 20;
    std::vector<unsigned char> buffer(kProbeBytes + AVPROBE_PADDING_SIZE, 0);
    const std::size_t got = std::fread(buffer.data(), 1, kProbeBytes, in.get());
    // A read error returns false rather than claiming no format matches.
    if (std::ferror(in.get()))
        return false;
    AVProbeData probe{};
    probe.filename = filename.c_str();
    probe.buf = buffer.data();
    probe.buf_size = static_cast<int>(got);
    int score = 0;
    // is_opened is 1 and the filename is set, so the score can include a match by extension. A
    // text file named "x.flac" scores at most kNameOnlyScore, so the result is true.
    av_probe_input_format3(&probe, 1, &score);
    return score <= kNameOnlyScore;
}

void logNoMediaFile(DriverRunState& state, const std::string& filename)
{
    state.log(AV_LOG_FATAL, "%s: not a media file (no format matches its content and no stream can be read)\n",
              filename.c_str());
}

// Null for an empty list, which lets callers write "if (const SpecifierOpt* e = lastEntry(...))".
const SpecifierOpt* lastEntry(const SpecifierList& list)
{
    return list.empty() ? nullptr : &list.back();
}

// Forced decoder for one media type: the last -c entry whose specifier is exactly letter.
const SpecifierOpt* forcedCodec(const SpecifierList& list, char letter)
{
    // Later entries replace earlier ones. A specifier such as "v:0" is longer than one letter and
    // is not matched here.
    const SpecifierOpt* found = nullptr;
    for (const SpecifierOpt& e : list) {
        if (e.specifier.size() == 1 && e.specifier[0] == letter)
            found = &e;
    }
    return found;
}

// Creates one DriverInputStream for each demuxer stream and appends it to state.input_streams.
// Each stream's options come from the last matching -option entry. Returns -1 at the first
// failure, and the streams already appended stay in the list.
int addInputStreams(OptionParser& parser, DriverOptionsContext& o, AVFormatContext* ic, int fileIndex)
{
    DriverRunState& state = parser.state();
    for (unsigned i = 0; i < ic->nb_streams; i++) {
        AVStream* st = ic->streams[i];
        AVCodecParameters* par = st->codecpar;
        auto ist = std::make_unique<DriverInputStream>();
        ist->stream = st;
        ist->file_index = fileIndex;
        // Every stream starts discarded, both in the driver record and in the demuxer.
        ist->discard = 1;
        st->discard = AVDISCARD_ALL;

        // Reading the time scale and autorotate options and choosing the decoder come first,
        // because the decoder chosen here drives the codec-option filtering and the context
        // allocation below.
        if (!last_match(state, o.ts_scale, ic, st, ist->time_scale, spec_double)
            || !last_match(state, o.autorotate, ic, st, ist->autorotate, spec_int)
            || pick_input_decoder(state, o, ic, st, ist->decoder) < 0)
            return -1;
        int ret = 0;
        ist->decoder_options =
            filter_codec_opts(state, o.group->codec_opts, par->codec_id, ic, st, ist->decoder, ret);
        if (ret < 0)
            return -1;
        if (!last_match(state, o.reinit_filters, ic, st, ist->reinit_filters, spec_int))
            return -1;

        ist->decoder_context = avcodec_alloc_context3(ist->decoder);
        if (!ist->decoder_context) {
            state.log(AV_LOG_ERROR, "Error allocating the decoder context.\n");
            return -1;
        }
        // The decoder context is filled from the probed parameters. The last_* fields below then
        // copy its format.
        if (avcodec_parameters_to_context(ist->decoder_context, par) < 0) {
            state.log(AV_LOG_ERROR, "Error initializing the decoder context.\n");
            return -1;
        }

        std::string discard;
        if (!last_match(state, o.discard, ic, st, discard, spec_text))
            return -1;
        if (!discard.empty()) {
            const AVClass* cc = avcodec_get_class();
            const AVOption* discardOpt = av_opt_find(&cc, "skip_frame", nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ);
            // The -discard text is parsed against the codec class's "skip_frame" option, so it
            // accepts that option's named values or a number.
            if (av_opt_eval_int(&cc, discardOpt, discard.c_str(), &ist->user_discard) < 0) {
                state.log(AV_LOG_ERROR, "Error parsing discard %s.\n", discard.c_str());
                return -1;
            }
        }

        switch (par->codec_type) {
        case AVMEDIA_TYPE_VIDEO: {
            std::string rate, hwaccel, device;
            if (!last_match(state, o.frame_rates, ic, st, rate, spec_text)
                || !last_match(state, o.top_field_first, ic, st, ist->top_field_first,
                             spec_int)
                || !last_match(state, o.hwaccels, ic, st, hwaccel, spec_text)
                || !last_match(state, o.hwaccel_devices, ic, st, device, spec_text))
                return -1;
            // The initial geometry and pixel format are kept as the stream's last-seen values.
            ist->last_width = ist->decoder_context->width;
            ist->last_height = ist->decoder_context->height;
            ist->last_pixel_format = ist->decoder_context->pix_fmt;
            // An empty rate leaves frame_rate untouched. Text that av_parse_video_rate rejects
            // fails the whole file.
            if (!rate.empty() && av_parse_video_rate(&ist->frame_rate, rate.c_str()) < 0) {
                state.log(AV_LOG_ERROR, "Error parsing framerate %s.\n", rate.c_str());
                return -1;
            }
            if (!hwaccel.empty()) {
                // Only "none" and "auto" are accepted. Any other hwaccel name is fatal.
                if (hwaccel == "none") {
                    ist->hwaccel_requested = 0;
                } else if (hwaccel == "auto") {
                    ist->hwaccel_requested = 1;
                } else {
                    state.log(AV_LOG_FATAL, "Unrecognized hwaccel: %s.\n", hwaccel.c_str());
                    state.log(AV_LOG_FATAL, "Supported hwaccels: ");
                    state.log(AV_LOG_FATAL, "\n");
                    return -1;
                }
            }
            ist->hwaccel_device = device;
            break;
        }
        case AVMEDIA_TYPE_AUDIO:
            if (!last_match(state, o.guess_layout_max, ic, st, ist->guess_layout_max,
                          spec_int))
                return -1;
            // The channel layout is guessed before it is copied into last_channel_layout, so the
            // copy holds the guessed layout.
            guess_channel_layout(state, *ist);
            ist->last_sample_format = ist->decoder_context->sample_fmt;
            ist->last_sample_rate = ist->decoder_context->sample_rate;
            av_channel_layout_copy(&ist->last_channel_layout, &ist->decoder_context->ch_layout);
            break;
        case AVMEDIA_TYPE_DATA:
        case AVMEDIA_TYPE_SUBTITLE: {
            std::string canvas;
            if (!last_match(state, o.fix_sub_duration, ic, st, ist->fix_sub_duration,
                          spec_int)
                || !last_match(state, o.canvas_sizes, ic, st, canvas, spec_text))
                return -1;
            // For subtitle and data streams, a canvas size overrides the decoder context's width
            // and height.
            if (!canvas.empty()
                && av_parse_video_size(&ist->decoder_context->width, &ist->decoder_context->height, canvas.c_str()) < 0) {
                state.log(AV_LOG_FATAL, "Invalid canvas size: %s.\n", canvas.c_str());
                return -1;
            }
            break;
        }
        default:
            break;
        }
        state.input_streams.push_back(std::move(ist));
    }
    return 0;
}

// -dump_attachment: writes the extradata of each matching stream to a file.
void dumpAttachments(DriverRunState& state, const DriverOptionsContext& o, AVFormatContext* ic, int fileIndex)
{
    // Each -dump_attachment entry is tried against every stream, so one entry can dump several
    // streams.
    for (const SpecifierOpt& entry : o.dump_attachment) {
        for (unsigned i = 0; i < ic->nb_streams; i++) {
            AVStream* st = ic->streams[i];
            // Only a result of exactly 1 counts as a match.
            if (check_stream_specifier(state, ic, st, entry.specifier) != 1)
                continue;
            if (!st->codecpar->extradata_size) {
                state.log(AV_LOG_WARNING, "No extradata to dump in stream #%d:%d.\n", fileIndex, st->index);
                continue;
            }
            std::string name = entry.str;
            if (name.empty()) {
                if (const AVDictionaryEntry* e = av_dict_get(st->metadata, "filename", nullptr, 0)) {
                    // The tag comes from the file: only its base name, in the current folder.
                    const std::string tag = e->value;
                    // When the tag has no '/', npos + 1 is 0 and the whole tag is kept.
                    // "../fonts/a.ttf" gives "a.ttf", and "dir/" gives "", which is refused below.
                    const std::string base = tag.substr(tag.find_last_of('/') + 1);
                    if (base.empty() || base == "." || base == "..") {
                        state.log(AV_LOG_ERROR, "Refusing the attachment file name '%s' of stream #%d:%d.\n",
                                  tag.c_str(), fileIndex, st->index);
                        continue;
                    }
                    name = base;
                }
            }
            if (name.empty()) {
                state.log(AV_LOG_FATAL, "No filename specified and no 'filename' tagin stream #%d:%d.\n", fileIndex,
                          st->index);
                continue;
            }
            // Unless overwriting is on, a name that already exists skips this stream, and the
            // other streams are still tried.
            if (!state.opts.file_overwrite && avio_check(name.c_str(), 0) >= 0) {
                state.log(AV_LOG_FATAL, "File '%s' already exists. Exiting.\n", name.c_str());
                continue;
            }
            AVIOContext* out = nullptr;
            // The interrupt callback is copied to a local so that avio_open2 can take its address.
            const AVIOInterruptCB cb = state.interruptCallback();
            if (avio_open2(&out, name.c_str(), AVIO_FLAG_WRITE, &cb, nullptr) < 0) {
                state.log(AV_LOG_FATAL, "Could not open file %s for writing.\n", name.c_str());
                continue;
            }
            avio_write(out, st->codecpar->extradata, st->codecpar->extradata_size);
            avio_flush(out);
            avio_closep(&out);
        }
    }
}

} // namespace

// Opens one input named by name, with the options gathered in o. Returns 0 on success. On failure
// it returns -1, a negative AVERROR from opening, AVERROR_INVALIDDATA for a non-media file, or
// AVERROR(EPERM) for a refused listening address.
int open_input_file(OptionParser& parser, DriverOptionsContext& o, const std::string& name)
{
    DriverRunState& state = parser.state();
    DriverOptionGroup& group = *o.group;
    const AVInputFormat* format = nullptr;
    // The lookup is assigned inside the condition. An empty -f leaves format null, and libavformat
    // then probes.
    if (!o.format.empty() && !(format = av_find_input_format(o.format.c_str()))) {
        state.log(AV_LOG_FATAL, "Unknown input format: '%s'\n", o.format.c_str());
        return -1;
    }
    // "-" is read as standard input through the pipe protocol. For such inputs, stdin_interaction
    // is turned off so that key polling does not consume the input.
    const std::string filename = name == "-" ? "pipe:" : name;
    if (filename.rfind("pipe:", 0) == 0 || filename == "/dev/stdin")
        state.opts.stdin_interaction = 0;

    AVFormatContext* ic = avformat_alloc_context();
    if (!ic)
        return -1;

    // Demuxer settings from the last entry of the file's lists.
    if (const SpecifierOpt* e = lastEntry(o.audio_sample_rate))
        av_dict_set_int(group.format_opts.ptr(), "sample_rate", e->i, 0);
    // channels and framerate are passed only to a forced format that declares them. With no -f,
    // both are skipped, while sample_rate, video_size and pixel_format are always set.
    if (const SpecifierOpt* e = lastEntry(o.audio_channels)) {
        if (hasPrivateOption(format, "channels"))
            av_dict_set_int(group.format_opts.ptr(), "channels", e->i, 0);
    }
    if (const SpecifierOpt* e = lastEntry(o.frame_rates)) {
        if (hasPrivateOption(format, "framerate"))
            group.format_opts.set("framerate", e->str);
    }
    if (const SpecifierOpt* e = lastEntry(o.frame_sizes))
        group.format_opts.set("video_size", e->str);
    if (const SpecifierOpt* e = lastEntry(o.frame_pix_fmts))
        group.format_opts.set("pixel_format", e->str);

    // Forced decoders per media type.
    struct Forced {
        // Each row ties a specifier letter to the context fields that force the decoder for that
        // media type.
        char letter;
        AVMediaType type;
        AVCodecID* id;
        const AVCodec** codec;
    } forced[] = {
        {'v', AVMEDIA_TYPE_VIDEO, &ic->video_codec_id, &ic->video_codec},
        {'a', AVMEDIA_TYPE_AUDIO, &ic->audio_codec_id, &ic->audio_codec},
        {'s', AVMEDIA_TYPE_SUBTITLE, &ic->subtitle_codec_id, &ic->subtitle_codec},
        {'d', AVMEDIA_TYPE_DATA, &ic->data_codec_id, &ic->data_codec},
    };
    for (const Forced& f : forced) {
        if (const SpecifierOpt* e = forcedCodec(o.codec_names, f.letter)) {
            const AVCodec* codec = nullptr;
            // The context is not open yet, so avformat_free_context is enough to release it on
            // failure.
            if (find_codec(state, e->str, f.type, false, codec) < 0) {
                avformat_free_context(ic);
                return -1;
            }
            *f.id = codec->id;
            *f.codec = codec;
        }
    }

    // The refusal comes before any open, so nothing is started for such a name.
    if (listensForAnyone(filename)) {
        state.log(AV_LOG_ERROR, "%s: refused: reading it would listen for any sender on every interface\n", filename.c_str());
        avformat_free_context(ic);
        return AVERROR(EPERM);
    }
    // The non-blocking flag and the interrupt callback must be on the context before opening, so
    // the open can be interrupted.
    ic->flags |= AVFMT_FLAG_NONBLOCK;
    ic->interrupt_callback = state.interruptCallback();
    watch_input_opens(state, ic);
    // Inputs opened from a path may read local files only, or standard input where the caller
    // allows it; a stream address gets the player's stream protocols.
    const bool pipe = state.access.standard_input && filename.rfind("pipe:", 0) == 0;
    // A caller's own protocol_whitelist is kept. Otherwise "pipe:" gets only the pipe protocol
    // when standard input is allowed, a stream scheme gets kStreamProtocols, and every other name
    // gets kLocalProtocols.
    if (!group.format_opts.find("protocol_whitelist"))
        group.format_opts.set("protocol_whitelist",
                              pipe ? "pipe" : hasStreamScheme(filename) ? kStreamProtocols : kLocalProtocols);
    // True when the caller gave no scan_all_pmts. The option is then added for opening only and
    // removed afterwards, so it is not reported as an unused option.
    const bool scanAllPmtsSet = !group.format_opts.find("scan_all_pmts");
    if (scanAllPmtsSet)
        group.format_opts.set("scan_all_pmts", "1", AV_DICT_DONT_OVERWRITE);

    int ret = platform::openDemuxer(&ic, filename.c_str(), format, group.format_opts.ptr());
    // Only when no format was forced is a failed open checked for being a local non-media file,
    // which gets its own message and AVERROR_INVALIDDATA.
    if (ret < 0 && !format && contentMatchesNoFormat(filename)) {
        logNoMediaFile(state, filename);
        return AVERROR_INVALIDDATA;
    }
    if (ret < 0) {
        char err[128];
        av_strerror(ret, err, sizeof err);
        state.log(AV_LOG_ERROR, "%s: %s\n", filename.c_str(), err);
        return ret;
    }
    note_concat_entries(state, ic);
    if (scanAllPmtsSet)
        av_dict_set(group.format_opts.ptr(), "scan_all_pmts", nullptr, AV_DICT_MATCH_CASE);
    // protocol_whitelist is removed before report_unused_options, so it never shows up as unused.
    av_dict_set(group.format_opts.ptr(), "protocol_whitelist", nullptr, AV_DICT_MATCH_CASE);
    remove_options(group.format_opts, group.codec_opts);
    report_unused_options(state, group.format_opts);

    auto file = std::make_unique<DriverInputFile>();
    file->demuxer = ic;
    // Size and trailing-tag start are read only for inputs with a local path. Other inputs keep
    // the record's defaults.
    const std::string path = local_path(ic->url);
    if (!path.empty()) {
        file->file_size = avio_size(ic->pb);
        file->tags_at = platform::trailing_tags_start(ic->pb);
    }
    file->declared = declared_lengths(ic, path.c_str());

    // Named decoders set the streams' codec ids before probing.
    for (unsigned i = 0; i < ic->nb_streams; i++) {
        const AVCodec* decoder = nullptr;
        if (pick_input_decoder(state, o, ic, ic->streams[i], decoder) < 0)
            return -1;
    }

    int err = 0;
    // setup_find_stream_info_opts gives one dictionary per stream. probePtrs is the raw array that
    // avformat_find_stream_info expects.
    std::vector<Dict> probeOpts = setup_find_stream_info_opts(state, ic, group.codec_opts, err);
    if (err < 0)
        return -1;
    std::vector<AVDictionary*> probePtrs;
    for (Dict& d : probeOpts)
        probePtrs.push_back(d.get());
    const unsigned streamsBefore = ic->nb_streams;
    ret = avformat_find_stream_info(ic, probePtrs.empty() ? nullptr : probePtrs.data());
    // avformat_find_stream_info can replace each dictionary with the options it did not use.
    // Writing the pointers back keeps the Dict objects owning the current dictionaries. Only the
    // first streamsBefore entries correspond to the array that was passed.
    for (size_t i = 0; i < probeOpts.size() && i < streamsBefore; i++)
        *probeOpts[i].ptr() = probePtrs[i];
    // A probe failure is fatal only when no stream was found at all. Otherwise the file goes on
    // with what was probed.
    if (ret < 0) {
        state.log(AV_LOG_FATAL, "%s: could not find codec parameters\n", filename.c_str());
        if (ic->nb_streams == 0)
            return -1;
    }
    if (isNoMediaFile(ic, format)) {
        logNoMediaFile(state, filename);
        return AVERROR_INVALIDDATA;
    }

    int64_t startTime = o.start_time;
    if (o.start_time_eof != AV_NOPTS_VALUE) {
        // -sseof counts from the end. For example, -5 s (-5,000,000) with a 60 s duration
        // (60,000,000) starts at 55,000,000. With an unknown duration, the plain -ss value stays
        // in force.
        if (ic->duration > 0)
            startTime = o.start_time_eof + ic->duration;
        else
            state.log(AV_LOG_WARNING, "Cannot use -sseof, duration of %s not known\n", filename.c_str());
    }
    // The seek target is the start time, or 0 when none was given, plus the file's own start time
    // unless -seek_timestamp is set. For example, -ss 10 s with a file start of 1.4 s gives
    // 11,400,000.
    int64_t timestamp = startTime == AV_NOPTS_VALUE ? 0 : startTime;
    if (!o.seek_timestamp && ic->start_time != AV_NOPTS_VALUE)
        timestamp += ic->start_time;
    if (startTime != AV_NOPTS_VALUE) {
        int64_t seekTimestamp = timestamp;
        // For formats that do not seek by PTS, the target is pulled back by 3 * AV_TIME_BASE / 23,
        // about 130,434 µs, when any stream reports a video delay.
        if (!(ic->iformat->flags & AVFMT_SEEK_TO_PTS)) {
            for (unsigned i = 0; i < ic->nb_streams; i++) {
                if (ic->streams[i]->codecpar->video_delay) {
                    seekTimestamp -= 3 * AV_TIME_BASE / 23;
                    break;
                }
            }
        }
        // The accepted range is anything up to the target. A failed seek only warns, and the file
        // is read from where it is.
        if (avformat_seek_file(ic, -1, INT64_MIN, seekTimestamp, seekTimestamp, 0) < 0)
            state.log(AV_LOG_WARNING, "%s: could not seek to position %0.3f\n", filename.c_str(),
                      static_cast<double>(timestamp) / AV_TIME_BASE);
    }

    // This is the index the file gets at the push below.
    const int fileIndex = static_cast<int>(state.input_files.size());
    file->first_stream = static_cast<int>(state.input_streams.size());
    file->start_time = startTime;
    file->recording_time = o.recording_time;
    file->input_offset = o.input_ts_offset;
    // Without -copyts, the seek point is subtracted so that timestamps start near zero: with the
    // 11,400,000 above and no -itsoffset, ts_offset is -11,400,000. With -copyts, only the file's
    // start is subtracted, and only when -start_at_zero is set.
    file->ts_offset = o.input_ts_offset
        - (state.opts.copyts ? (state.opts.start_at_zero && ic->start_time != AV_NOPTS_VALUE ? ic->start_time : 0)
                             : timestamp);
    file->stream_count = static_cast<int>(ic->nb_streams);
    file->native_rate = o.rate_emu;
    file->accurate_seek = o.accurate_seek;
    // A queue size of zero or less falls back to 8.
    file->queue_length = o.thread_queue_size > 0 ? o.thread_queue_size : 8;

    // The record owns the demuxer from here on, also when a stream fails below.
    state.input_files.push_back(std::move(file));
    if (addInputStreams(parser, o, ic, fileIndex) < 0)
        return -1;
    av_dump_format(ic, fileIndex, filename.c_str(), 0);

    // Codec options that no stream took.
    Dict unused = strip_key_specifiers(group.codec_opts);
    // Only this file's streams, from first_stream to the end of the list, are checked for the
    // codec options they took.
    for (int i = state.input_files[fileIndex]->first_stream; i < static_cast<int>(state.input_streams.size()); i++)
        remove_options(unused, state.input_streams[i]->decoder_options);
    if (check_unused_codec_options(state, unused, false, fileIndex, filename) < 0)
        return -1;

    dumpAttachments(state, o, ic, fileIndex);
    // Set only after a file has been fully opened and its streams added.
    state.input_stream_potentially_available = true;
    return 0;
}

} // namespace driver
