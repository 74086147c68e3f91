/*
 * Builds the driver's option table, a vector of DriverOptionDef rows. Each row pairs a name and
 * flag bits with either a place where a parsed value is stored or a handler that is called, plus
 * help text and an optional argument name. Place functions are template instances that return a
 * pointer into the run state's global options or into a per-file options context, so a row can be
 * resolved against whatever state and context are current when it is applied. makeOptionTable
 * builds a fresh list on each call and gives the one unnamed row the name passed in by the caller.
 */
#include "Converter/driver/OptionTable.h"

#include "Converter/driver/OptionHandlers.h"

namespace driver {

namespace {

// Place function for a row kept in the run's global options. Member is a pointer to a data member
// of DriverGlobalOptions, and the address is taken inside state.opts, so the value lives as long
// as the run state does. The options context argument is not read, so these rows do not depend on
// any per-file context being present.
template <auto Member>
ValueRef global(DriverRunState& state, DriverOptionsContext*)
{
    return &(state.opts.*Member);
}

// Place function for a per-file row. Member is a pointer to a data member of DriverOptionsContext
// and the address is taken inside ctx, so ctx must be non-null whenever such a row is resolved.
// The run state is not read. Several rows share a member, for example "c" and "codec" both use
// codec_names, so either name writes to the same list.
template <auto Member>
ValueRef file(DriverRunState&, DriverOptionsContext* ctx)
{
    return &(ctx->*Member);
}

using G = DriverGlobalOptions;
using C = DriverOptionsContext;
namespace h = handlers;

// Short names for the flag bits so each row fits on a line; a row ORs them together, for example
// Arg | Str | Ctx | In | Out for "f". Arg marks rows taking an argument; Bool, Int, I64, Flt, Dbl,
// Str and Time give the value kind; V, A, S and D give the media kind; In and Out say where a row
// applies; Ctx and Spec mark values held in the options context; File marks per-file handlers.
constexpr uint32_t Arg = TakesArgument, Bool = IsBool, Exp = IsExpert, Str = IsString, V = ForVideo,
                   A = ForAudio, Int = IsInt, Flt = IsFloat, S = ForSubtitle, I64 = IsInt64, D = ForData,
                   File = PerFile, Ctx = InOptionsContext, Spec = PerStream, Time = IsTime, Dbl = IsDouble,
                   In = ForInput, Out = ForOutput;

// Builds a row that stores its parsed value through place, with the handler slot left nullptr, so
// rows from here carry a place and no handler, the reverse of handler(). argname defaults to
// nullptr for rows whose help names no argument.
DriverOptionDef value(const char* name, uint32_t flags, ValuePlace place, const char* help,
                      const char* argname = nullptr)
{
    return DriverOptionDef{name, flags, place, nullptr, help, argname};
}

// Builds a row that calls fn instead of storing a value, with the place slot left nullptr. One
// handler can serve several names: framesAlias backs "vframes", "aframes" and "dframes",
// codecAlias backs "vcodec", "acodec", "scodec" and "dcodec", and preset backs "apre", "vpre",
// "spre" and "fpre".
DriverOptionDef handler(const char* name, uint32_t flags, OptionHandler fn, const char* help,
                        const char* argname = nullptr)
{
    return DriverOptionDef{name, flags, nullptr, fn, help, argname};
}

} // namespace

// Returns the whole table by value; the companion header calls the list order the lookup order.
// debugTsName is written into the debug_ts row, which is the only row listed below with an empty
// name, so each caller can choose its own name for that switch.
std::vector<DriverOptionDef> makeOptionTable(const std::string& debugTsName)
{
    // In this list every row flagged Ctx or Spec stores through file<&C::...>, and every row
    // flagged File is a handler row, so a new row added here should keep its flags matched to its
    // kind of place. Some names remain only as entries whose help marks them deprecated or removed
    // ("sameq", "same_quant", "vc", "tvstd", "isync"). Others are aliases of one another, such as
    // "filter_complex" and "lavfi", or "ab" and "b", which both call bitrate.
    std::vector<DriverOptionDef> t = {
        value("f", Arg | Str | Ctx | In | Out, file<&C::format>, "force format", "fmt"),
        value("y", Bool, global<&G::file_overwrite>, "overwrite output files"),
        value("n", Bool, global<&G::no_file_overwrite>, "never overwrite output files"),
        value("ignore_unknown", Bool, global<&G::ignore_unknown>, "Ignore unknown stream types"),
        value("copy_unknown", Bool | Exp, global<&G::copy_unknown>, "Copy unknown stream types"),
        value("c", Arg | Str | Spec | In | Out, file<&C::codec_names>, "codec name", "codec"),
        value("codec", Arg | Str | Spec | In | Out, file<&C::codec_names>, "codec name", "codec"),
        value("pre", Arg | Str | Spec | Out, file<&C::presets>, "preset name", "preset"),
        handler("map", Arg | Exp | File | Out, h::map, "set input stream mapping",
                "[-]input_file_id[:stream_specifier][,sync_file_id[:stream_specifier]]"),
        handler("map_channel", Arg | Exp | File | Out, h::mapChannel,
                "map an audio channel from one stream to another", "file.stream.channel[:syncfile.syncstream]"),
        value("map_metadata", Arg | Str | Spec | Out, file<&C::metadata_map>,
              "set metadata information of outfile from infile", "outfile[,metadata]:infile[,metadata]"),
        value("map_chapters", Arg | Exp | Int | Ctx | Out, file<&C::chapters_input_file>, "set chapters mapping",
              "input_file_index"),
        value("t", Arg | Ctx | Time | In | Out, file<&C::recording_time>,
              "record or transcode \"duration\" seconds of audio/video", "duration"),
        value("to", Arg | Ctx | Time | Out, file<&C::stop_time>, "record or transcode stop time", "time_stop"),
        value("fs", Arg | I64 | Ctx | Out, file<&C::limit_filesize>, "set the limit file size in bytes",
              "limit_size"),
        value("ss", Arg | Ctx | Time | In | Out, file<&C::start_time>, "set the start time offset", "time_off"),
        value("sseof", Arg | Ctx | Time | In | Out, file<&C::start_time_eof>,
              "set the start time offset relative to EOF", "time_off"),
        value("seek_timestamp", Arg | Int | Ctx | In, file<&C::seek_timestamp>,
              "enable/disable seeking by timestamp with -ss"),
        value("accurate_seek", Bool | Exp | Ctx | In, file<&C::accurate_seek>,
              "enable/disable accurate seeking with -ss"),
        value("itsoffset", Arg | Exp | Ctx | Time | In, file<&C::input_ts_offset>, "set the input ts offset",
              "time_off"),
        value("itsscale", Arg | Exp | Dbl | Spec | In, file<&C::ts_scale>, "set the input ts scale", "scale"),
        handler("timestamp", Arg | File | Out, h::recordingTimestamp,
                "set the recording timestamp ('now' to set the current time)", "time"),
        value("metadata", Arg | Str | Spec | Out, file<&C::metadata>, "add metadata", "string=string"),
        handler("dframes", Arg | Exp | File | Out, h::framesAlias, "set the number of data frames to output",
                "number"),
        value("benchmark", Bool | Exp, global<&G::benchmark>, "add timings for benchmarking"),
        value("benchmark_all", Bool | Exp, global<&G::benchmark_all>, "add timings for each task"),
        handler("progress", Arg | Exp, h::progressUrl, "write program-readable progress information", "url"),
        value("stdin", Bool | Exp, global<&G::stdin_interaction>, "enable or disable interaction on standard input"),
        handler("timelimit", Arg | Exp, h::timelimit, "set max runtime in seconds", "limit"),
        value("dump", Bool | Exp, global<&G::dump>, "dump each input packet"),
        value("hex", Bool | Exp, global<&G::hex>, "when dumping packets, also dump the payload"),
        value("re", Bool | Exp | Ctx | In, file<&C::rate_emu>, "read input at native frame rate"),
        handler("target", Arg | File | Out, h::target,
                "specify target file type (\"vcd\", \"svcd\", \"dvd\", \"dv\" or \"dv50\" with optional "
                "prefixes \"pal-\", \"ntsc-\" or \"film-\")",
                "type"),
        handler("vsync", Arg | Exp, h::vsync, "video sync method"),
        value("frame_drop_threshold", Arg | Flt | Exp, global<&G::frame_drop_threshold>, "frame drop threshold"),
        value("async", Arg | Int | Exp, global<&G::async>, "audio sync method"),
        value("adrift_threshold", Arg | Flt | Exp, global<&G::adrift_threshold>, "audio drift threshold",
              "threshold"),
        value("copyts", Bool | Exp, global<&G::copyts>, "copy timestamps"),
        value("start_at_zero", Bool | Exp, global<&G::start_at_zero>,
              "shift input timestamps to start at 0 when using copyts"),
        value("copytb", Arg | Int | Exp, global<&G::copytb>, "copy input stream time base when stream copying",
              "mode"),
        value("shortest", Bool | Exp | Ctx | Out, file<&C::shortest>, "finish encoding within shortest input"),
        value("apad", Arg | Str | Spec | Out, file<&C::apad>, "audio pad"),
        value("dts_delta_threshold", Arg | Flt | Exp, global<&G::dts_delta_threshold>,
              "timestamp discontinuity delta threshold", "threshold"),
        value("dts_error_threshold", Arg | Flt | Exp, global<&G::dts_error_threshold>,
              "timestamp error delta threshold", "threshold"),
        value("xerror", Bool | Exp, global<&G::xerror>, "exit on error", "error"),
        value("copyinkf", Bool | Exp | Spec | Out, file<&C::copy_initial_nonkeyframes>, "copy initial non-keyframes"),
        value("copypriorss", Arg | Int | Exp | Spec | Out, file<&C::copy_prior_start>,
              "copy or discard frames before start time"),
        value("frames", Arg | I64 | Spec | Out, file<&C::max_frames>, "set the number of frames to output",
              "number"),
        value("tag", Arg | Exp | Str | Spec | In | Out, file<&C::codec_tags>, "force codec tag/fourcc",
              "fourcc/tag"),
        value("q", Arg | Exp | Spec | Dbl | Out, file<&C::qscale>, "use fixed quality scale (VBR)", "q"),
        handler("qscale", Arg | Exp | File | Out, h::qscale, "use fixed quality scale (VBR)", "q"),
        handler("profile", Arg | Exp | File | Out, h::profile, "set profile", "profile"),
        value("filter", Arg | Str | Spec | Out, file<&C::filters>, "set stream filtergraph", "filter_graph"),
        value("filter_script", Arg | Str | Spec | Out, file<&C::filter_scripts>,
              "read stream filtergraph description from a file", "filename"),
        value("reinit_filter", Arg | Int | Spec | In, file<&C::reinit_filters>,
              "reinit filtergraph on input parameter changes"),
        handler("filter_complex", Arg | Exp, h::filterComplex, "create a complex filtergraph", "graph_description"),
        handler("lavfi", Arg | Exp, h::filterComplex, "create a complex filtergraph", "graph_description"),
        handler("filter_complex_script", Arg | Exp, h::filterComplexScript,
                "read complex filtergraph description from a file", "filename"),
        value("stats", Bool, global<&G::stats>, "print progress report during encoding"),
        handler("attach", Arg | Exp | File | Out, h::attach, "add an attachment to the output file", "filename"),
        value("dump_attachment", Arg | Exp | Str | Spec | In, file<&C::dump_attachment>,
              "extract an attachment into a file", "filename"),
        value("", Bool | Exp, global<&G::debug_ts>, "print timestamp debugging info"),
        value("max_error_rate", Arg | Flt, global<&G::max_error_rate>, "maximum error rate",
              "ratio of errors (0.0: no errors, 1.0: 100% errors) above which the driver returns an error "
              "instead of success."),
        value("discard", Arg | Str | Spec | In, file<&C::discard>, "discard"),
        value("disposition", Arg | Str | Spec | Out, file<&C::disposition>, "disposition"),
        value("thread_queue_size", Arg | Int | Ctx | Exp | In, file<&C::thread_queue_size>,
              "set the maximum number of queued packets from the demuxer"),
        handler("vframes", V | Arg | File | Out, h::framesAlias, "set the number of video frames to output",
                "number"),
        value("r", V | Arg | Str | Spec | In | Out, file<&C::frame_rates>,
              "set frame rate (Hz value, fraction or abbreviation)", "rate"),
        value("s", V | S | Arg | Str | Spec | In | Out, file<&C::frame_sizes>, "set frame size (WxH or abbreviation)",
              "size"),
        value("aspect", V | Arg | Str | Spec | Out, file<&C::frame_aspect_ratios>,
              "set aspect ratio (4:3, 16:9 or 1.3333, 1.7777)", "aspect"),
        value("pix_fmt", V | Arg | Exp | Str | Spec | In | Out, file<&C::frame_pix_fmts>, "set pixel format",
              "format"),
        value("bits_per_raw_sample", V | Int | Arg, global<&G::bits_per_raw_sample>,
              "set the number of bits per raw sample", "number"),
        value("intra", V | Bool | Exp, global<&G::intra>, "deprecated use -g 1"),
        value("vn", V | Bool | Ctx | In | Out, file<&C::video_disable>, "disable video"),
        value("rc_override", V | Arg | Exp | Str | Spec | Out, file<&C::rc_overrides>,
              "rate control override for specific intervals", "override"),
        handler("vcodec", V | Arg | File | In | Out, h::codecAlias, "force video codec ('copy' to copy stream)",
                "codec"),
        handler("sameq", V | Exp, h::sameq, "Removed"),
        handler("same_quant", V | Exp, h::sameq, "Removed"),
        handler("timecode", V | Arg | File | Out, h::timecode, "set initial TimeCode value.", "hh:mm:ss[:;.]ff"),
        value("pass", V | Arg | Spec | Int | Out, file<&C::passes>, "select the pass number (1 to 3)", "n"),
        value("passlogfile", V | Arg | Str | Exp | Spec | Out, file<&C::passlogfiles>,
              "select two pass log file name prefix", "prefix"),
        value("deinterlace", V | Bool | Exp, global<&G::deinterlace>,
              "this option is deprecated, use the yadif filter instead"),
        value("psnr", V | Bool | Exp, global<&G::psnr>, "calculate PSNR of compressed frames"),
        handler("vstats", V | Exp, h::vstats, "dump video coding statistics to file"),
        handler("vstats_file", V | Arg | Exp, h::vstatsFile, "dump video coding statistics to file", "file"),
        handler("vf", V | Arg | File | Out, h::filterAlias, "set video filters", "filter_graph"),
        value("intra_matrix", V | Arg | Exp | Str | Spec | Out, file<&C::intra_matrices>,
              "specify intra matrix coeffs", "matrix"),
        value("inter_matrix", V | Arg | Exp | Str | Spec | Out, file<&C::inter_matrices>,
              "specify inter matrix coeffs", "matrix"),
        value("chroma_intra_matrix", V | Arg | Exp | Str | Spec | Out, file<&C::chroma_intra_matrices>,
              "specify intra matrix coeffs", "matrix"),
        value("top", V | Arg | Exp | Int | Spec | In | Out, file<&C::top_field_first>,
              "top=1/bottom=0/auto=-1 field first"),
        handler("vtag", V | Arg | Exp | File | In | Out, h::oldToNew, "force video tag/fourcc", "fourcc/tag"),
        value("qphist", V | Bool | Exp, global<&G::qphist>, "show QP histogram"),
        value("force_fps", V | Bool | Exp | Spec | Out, file<&C::force_fps>,
              "force the selected framerate, disable the best supported framerate selection"),
        handler("streamid", V | Arg | Exp | File | Out, h::streamid, "set the value of an outfile streamid",
                "streamIndex:value"),
        value("force_key_frames", V | Str | Arg | Exp | Spec | Out, file<&C::forced_key_frames>,
              "force key frames at specified timestamps", "timestamps"),
        handler("ab", V | Arg | File | Out, h::bitrate, "audio bitrate (please use -b:a)", "bitrate"),
        handler("b", V | Arg | File | Out, h::bitrate, "video bitrate (please use -b:v)", "bitrate"),
        value("hwaccel", V | Str | Arg | Exp | Spec | In, file<&C::hwaccels>, "use HW accelerated decoding",
              "hwaccel name"),
        value("hwaccel_device", V | Str | Arg | Exp | Spec | In, file<&C::hwaccel_devices>,
              "select a device for HW acceleration", "devicename"),
        value("autorotate", Arg | Bool | Spec | Exp | In, file<&C::autorotate>,
              "automatically insert correct rotate filters"),
        handler("aframes", A | Arg | File | Out, h::framesAlias, "set the number of audio frames to output", "number"),
        handler("aq", A | Arg | File | Out, h::audioQscale, "set audio quality (codec-specific)", "quality"),
        value("ar", A | Arg | Int | Spec | In | Out, file<&C::audio_sample_rate>, "set audio sampling rate (in Hz)",
              "rate"),
        value("ac", A | Arg | Int | Spec | In | Out, file<&C::audio_channels>, "set number of audio channels",
              "channels"),
        value("an", A | Bool | Ctx | In | Out, file<&C::audio_disable>, "disable audio"),
        handler("acodec", A | Arg | File | In | Out, h::codecAlias, "force audio codec ('copy' to copy stream)",
                "codec"),
        handler("atag", A | Arg | Exp | File | Out, h::oldToNew, "force audio tag/fourcc", "fourcc/tag"),
        value("vol", A | Arg | Int, global<&G::vol>, "change audio volume (256=normal)", "volume"),
        value("sample_fmt", A | Arg | Exp | Spec | Str | In | Out, file<&C::sample_fmts>, "set sample format",
              "format"),
        handler("channel_layout", A | Arg | Exp | File | In | Out, h::channelLayout, "set channel layout", "layout"),
        handler("af", A | Arg | File | Out, h::filterAlias, "set audio filters", "filter_graph"),
        value("guess_layout_max", A | Arg | Int | Spec | Exp | In, file<&C::guess_layout_max>,
              "set the maximum number of channels to try to guess the channel layout"),
        value("sn", S | Bool | Ctx | In | Out, file<&C::subtitle_disable>, "disable subtitle"),
        handler("scodec", S | Arg | File | In | Out, h::codecAlias, "force subtitle codec ('copy' to copy stream)",
                "codec"),
        handler("stag", S | Arg | Exp | File | Out, h::oldToNew, "force subtitle tag/fourcc", "fourcc/tag"),
        value("fix_sub_duration", Bool | Exp | S | Spec | In, file<&C::fix_sub_duration>, "fix subtitles duration"),
        value("canvas_size", S | Arg | Str | Spec | In, file<&C::canvas_sizes>, "set canvas size (WxH or abbreviation)",
              "size"),
        handler("vc", Arg | Exp | V, h::videoChannel, "deprecated, use -channel", "channel"),
        handler("tvstd", Arg | Exp | V, h::videoStandard, "deprecated, use -standard", "standard"),
        value("isync", Bool | Exp, global<&G::isync>, "this option is deprecated and does nothing"),
        value("muxdelay", Flt | Arg | Exp | Ctx | Out, file<&C::mux_max_delay>, "set the maximum demux-decode delay",
              "seconds"),
        value("muxpreload", Flt | Arg | Exp | Ctx | Out, file<&C::mux_preload>, "set the initial demux-decode delay",
              "seconds"),
        value("override_ffserver", Bool | Exp | Out, global<&G::override_ffserver>,
              "override the options of the feed server"),
        handler("sdp_file", Arg | Exp | Out, h::sdpFile, "specify a file in which to print sdp information", "file"),
        value("bsf", Arg | Str | Spec | Exp | Out, file<&C::bitstream_filters>,
              "A comma-separated list of bitstream filters", "bitstream_filters"),
        handler("absf", Arg | A | Exp | File | Out, h::oldToNew, "deprecated", "audio bitstream_filters"),
        handler("vbsf", Arg | V | Exp | File | Out, h::oldToNew, "deprecated", "video bitstream_filters"),
        handler("apre", Arg | A | Exp | File | Out, h::preset, "set the audio options to the indicated preset",
                "preset"),
        handler("vpre", Arg | V | Exp | File | Out, h::preset, "set the video options to the indicated preset",
                "preset"),
        handler("spre", Arg | S | Exp | File | Out, h::preset, "set the subtitle options to the indicated preset",
                "preset"),
        handler("fpre", Arg | Exp | File | Out, h::preset, "set options from indicated preset file", "filename"),
        handler("dcodec", Arg | D | File | Exp | In | Out, h::codecAlias, "force data codec ('copy' to copy stream)",
                "codec"),
        value("dn", Bool | V | Ctx | In | Out, file<&C::data_disable>, "disable data"),
    };
    // Rows are found by their empty name rather than by a fixed index, so the debug_ts row still
    // gets its name if rows are added or moved in the list above.
    for (DriverOptionDef& def : t) {
        if (def.name.empty())
            def.name = debugTsName;
    }
    // OptionParser keeps only a reference to its table, so the caller must keep this vector alive
    // for as long as any parser built on it exists.
    return t;
}

} // namespace driver
