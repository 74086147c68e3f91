/*
 * Handlers for table rows that carry no value type. Each receives the parser, the file's options
 * context (null for global rows), the option name as written and its argument. Most aliases
 * rewrite the name and call parseOptionNow, so the new name goes through the normal table lookup
 * and type checks. Library settings go through routeLibraryOption or straight into the group's
 * codec dictionary. Run-wide settings are written into DriverRunState through p.state(). A
 * negative return is logged by writeOption, so handlers mostly just return the code.
 */
#include "Converter/driver/OptionHandlers.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
}

#include <sys/resource.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace driver::handlers {

namespace {

// Only the presence of a colon is checked, so "q:v" and "profile:a:0" both count.
bool hasSpecifier(const std::string& opt)
{
    return opt.find(':') != std::string::npos;
}

// Keeps the colon, so "qscale:a" yields ":a" and the caller can build "q:a".
std::string specifierSuffix(const std::string& opt)
{
    const size_t colon = opt.find(':');
    return colon == std::string::npos ? std::string() : opt.substr(colon);
}

// Writes into the group's codec dictionary without a table lookup; with no context or no group it
// returns AVERROR_BUG.
int setCodecOption(DriverOptionsContext* o, const std::string& key, const std::string& arg)
{
    if (!o || !o->group)
        return AVERROR_BUG;
    return o->group->codec_opts.set(key, arg);
}

} // namespace

// Parses arg as a date, not a duration, and stores it as creation_time metadata in UTC ISO form;
// the deprecation warning is logged only after that succeeds.
DRIVER_HANDLER(recordingTimestamp)
{
    int64_t us = 0;
    int ret = parse_time(p.state(), opt.c_str(), arg, false, us);
    if (ret < 0)
        return ret;
    // Microseconds are truncated to whole seconds: 1500000 becomes 1.
    const time_t seconds = static_cast<time_t>(us / 1000000);
    struct tm utc{};
    char buf[128];
    // A failed conversion or a result that does not fit the buffer returns -1 with no message of
    // its own.
    if (!gmtime_r(&seconds, &utc) || !strftime(buf, sizeof buf, "creation_time=%Y-%m-%dT%H:%M:%S%z", &utc))
        return -1;
    ret = p.parseOptionNow(o, "metadata", buf);
    if (ret < 0)
        return ret;
    p.state().log(AV_LOG_WARNING, "%s is deprecated, set the 'creation_time' metadata tag instead.\n", opt.c_str());
    return 0;
}

// Only opt[0] is used, so a specifier written on the alias (vframes:0) is dropped.
DRIVER_HANDLER(framesAlias)
{
    // dframes, vframes, aframes -> frames:d, frames:v, frames:a
    const std::string target = std::string("frames:") + opt[0];
    return p.parseOptionNow(o, target, arg.c_str());
}

DRIVER_HANDLER(progressUrl)
{
    (void)o;
    (void)opt;
    // "-" is mapped to "pipe:" so the progress lines go to standard output.
    const std::string url = arg == "-" ? "pipe:" : arg;
    DriverRunState& state = p.state();
    AVIOContext* avio = nullptr;
    const AVIOInterruptCB cb = state.interruptCallback();
    // The new destination is opened before any earlier one is closed, so a failed -progress leaves
    // the previous stream in place.
    const int ret = avio_open2(&avio, url.c_str(), AVIO_FLAG_WRITE, &cb, nullptr);
    if (ret < 0) {
        char err[64];
        av_strerror(ret, err, sizeof err);
        state.log(AV_LOG_ERROR, "Failed to open progress URL \"%s\": %s\n", url.c_str(), err);
        return ret;
    }
    if (state.progress_avio)
        avio_closep(&state.progress_avio);
    state.progress_avio = avio;
    return 0;
}

// Sets the process CPU limit to arg seconds, with the hard limit one above the soft one; this is
// refused unless the run's access settings allow it.
DRIVER_HANDLER(timelimit)
{
    (void)o;
    DriverRunState& state = p.state();
    if (!state.access.cpu_time_limit) {
        // A CPU limit would hold for the whole application process, not just this run.
        state.log(AV_LOG_ERROR, "Option %s is not available inside the application process.\n", opt.c_str());
        return AVERROR(EINVAL);
    }
    double limit = 0;
    const int ret = parse_number(state, opt.c_str(), arg, NumberKind::Int64, 0, INT_MAX, limit);
    if (ret < 0)
        return ret;
    struct rlimit rl{};
    rl.rlim_cur = static_cast<rlim_t>(limit);
    rl.rlim_max = static_cast<rlim_t>(limit) + 1;
    // A failing setrlimit is only reported through perror; the option still returns success.
    if (setrlimit(RLIMIT_CPU, &rl))
        perror("setrlimit");
    return 0;
}

// Chooses a TV norm and then applies the preset for vcd, svcd, dvd or any dv* type. The norm comes
// from a pal-, ntsc- or film- prefix, or else from the first input video stream whose frame rate
// is recognised. File-level settings go through parseOptionNow, and library settings are routed
// into the run's pending dictionaries.
DRIVER_HANDLER(target)
{
    (void)opt;
    DriverRunState& state = p.state();
    enum { PAL, NTSC, FILM, UNKNOWN } norm = UNKNOWN;
    // Indexed by the norm enumerator (PAL 0, NTSC 1, FILM 2); UNKNOWN never indexes it because
    // that case returns earlier.
    static const char* const frameRates[] = {"25", "30000/1001", "24000/1001"};
    std::string type = arg;
    if (type.rfind("pal-", 0) == 0) {
        norm = PAL;
        type = type.substr(4);
    } else if (type.rfind("ntsc-", 0) == 0) {
        norm = NTSC;
        type = type.substr(5);
    } else if (type.rfind("film-", 0) == 0) {
        norm = FILM;
        type = type.substr(5);
    } else {
        for (const auto& ist : state.input_streams) {
            if (norm != UNKNOWN)
                break;
            if (ist->stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
                continue;
            const AVRational fr = ist->stream->r_frame_rate;
            if (fr.num == 0 || fr.den == 0)
                continue;
            // The rate times 1000, truncated: 25/1 gives 25000, 30000/1001 gives 29970 and
            // 24000/1001 gives 23976. Both of the last two map to NTSC, so detection never
            // produces FILM.
            const int64_t fps = static_cast<int64_t>(fr.num) * 1000 / fr.den;
            if (fps == 25000)
                norm = PAL;
            else if (fps == 29970 || fps == 23976)
                norm = NTSC;
        }
        if (norm != UNKNOWN)
            state.log(AV_LOG_INFO, "Assuming %s for target.\n", norm == PAL ? "PAL" : "NTSC");
    }
    if (norm == UNKNOWN) {
        state.log(AV_LOG_FATAL, "Could not determine norm (PAL/NTSC/NTSC-Film) for target.\n");
        state.log(AV_LOG_FATAL, "Please prefix target with \"pal-\", \"ntsc-\" or \"film-\",\n");
        state.log(AV_LOG_FATAL, "or set a framerate with \"-r xxx\".\n");
        return -1;
    }

    struct Setting {
        const char* name;
        const char* value;
    };
    // Stops at the first failing setting and returns its code; settings applied before it stay
    // applied.
    auto apply = [&](std::initializer_list<Setting> fileOptions, std::initializer_list<Setting> routed) {
        for (const Setting& s : fileOptions) {
            const int ret = p.parseOptionNow(o, s.name, s.value);
            if (ret < 0)
                return ret;
        }
        for (const Setting& s : routed) {
            const int ret = p.routeLibraryOption(s.name, s.value);
            if (ret < 0)
                return ret;
        }
        return 0;
    };
    const bool pal = norm == PAL;
    const char* rate = frameRates[norm];
    int ret = 0;
    if (type == "vcd") {
        ret = apply({{"codec:v", "mpeg1video"}, {"codec:a", "mp2"}, {"f", "vcd"}, {"s", pal ? "352x288" : "352x240"},
                     {"r", rate}, {"ar", "44100"}, {"ac", "2"}},
                    {{"g", pal ? "15" : "18"}, {"b:v", "1150000"}, {"maxrate:v", "1150000"},
                     {"minrate:v", "1150000"}, {"bufsize:v", "327680"}, {"b:a", "224000"}, {"packetsize", "2324"},
                     {"muxrate", "1411200"}});
        // Only vcd sets a mux preload, and only when a context exists.
        if (o)
            o->mux_preload = 0.44f;
    } else if (type == "svcd") {
        ret = apply({{"codec:v", "mpeg2video"}, {"codec:a", "mp2"}, {"f", "svcd"}, {"s", pal ? "480x576" : "480x480"},
                     {"r", rate}, {"pix_fmt", "yuv420p"}, {"ar", "44100"}},
                    {{"g", pal ? "15" : "18"}, {"b:v", "2040000"}, {"maxrate:v", "2516000"}, {"minrate:v", "0"},
                     {"bufsize:v", "1835008"}, {"scan_offset", "1"}, {"b:a", "224000"}, {"packetsize", "2324"}});
    } else if (type == "dvd") {
        ret = apply({{"codec:v", "mpeg2video"}, {"codec:a", "ac3"}, {"f", "dvd"}, {"s", pal ? "720x576" : "720x480"},
                     {"r", rate}, {"pix_fmt", "yuv420p"}, {"ar", "48000"}},
                    {{"g", pal ? "15" : "18"}, {"b:v", "6000000"}, {"maxrate:v", "9000000"}, {"minrate:v", "0"},
                     {"bufsize:v", "1835008"}, {"packetsize", "2048"}, {"muxrate", "10080000"}, {"b:a", "448000"}});
    } else if (type.rfind("dv", 0) == 0) {
        // dv50 always uses yuv422p; other dv types use yuv411p for NTSC and yuv420p for PAL or
        // film.
        const char* pixFmt = type.rfind("dv50", 0) == 0 ? "yuv422p" : (norm == NTSC ? "yuv411p" : "yuv420p");
        ret = apply({{"f", "dv"}, {"s", pal ? "720x576" : "720x480"}, {"pix_fmt", pixFmt}, {"r", rate},
                     {"ar", "48000"}, {"ac", "2"}},
                    {});
    } else {
        state.log(AV_LOG_ERROR, "Unknown target: %s\n", type.c_str());
        return AVERROR(EINVAL);
    }
    if (ret < 0)
        return ret;
    // Copies what was just routed from the run's dictionaries into this file's group; keys the
    // group already holds keep their values.
    if (o && o->group) {
        o->group->codec_opts.merge(state.codec_opts, AV_DICT_DONT_OVERWRITE);
        o->group->format_opts.merge(state.format_opts, AV_DICT_DONT_OVERWRITE);
    }
    return 0;
}

DRIVER_HANDLER(vsync)
{
    (void)o;
    DriverGlobalOptions& g = p.state().opts;
    // Named methods map to fixed codes: cfr 1, vfr 2, passthrough 0, drop 0xff. Matching ignores
    // case.
    if (!av_strcasecmp(arg.c_str(), "cfr"))
        g.vsync = 1;
    else if (!av_strcasecmp(arg.c_str(), "vfr"))
        g.vsync = 2;
    else if (!av_strcasecmp(arg.c_str(), "passthrough"))
        g.vsync = 0;
    else if (!av_strcasecmp(arg.c_str(), "drop"))
        g.vsync = 0xff;
    if (g.vsync == -1) {
        double d = 0;
        // Numeric text is accepted only as an integer from -1 to 2.
        const int ret = parse_number(p.state(), opt.c_str(), arg, NumberKind::Int, -1, 2, d);
        if (ret < 0)
            return ret;
        g.vsync = static_cast<int>(d);
    }
    return 0;
}

DRIVER_HANDLER(qscale)
{
    // A bare -qscale is applied to video with a warning, while qscale:a becomes q:a.
    if (!hasSpecifier(opt)) {
        p.state().log(AV_LOG_WARNING, "Please use -q:a or -q:v, -qscale is ambiguous\n");
        return p.parseOptionNow(o, "q:v", arg.c_str());
    }
    return p.parseOptionNow(o, "q" + specifierSuffix(opt), arg.c_str());
}

DRIVER_HANDLER(profile)
{
    // Unlike qscale, this writes directly into the codec dictionary and keeps the name exactly as
    // written (profile:v:0).
    if (!hasSpecifier(opt)) {
        p.state().log(AV_LOG_WARNING, "Please use -profile:a or -profile:v, -profile is ambiguous\n");
        return setCodecOption(o, "profile:v", arg);
    }
    return setCodecOption(o, opt, arg);
}

DRIVER_HANDLER(codecAlias)
{
    // vcodec, acodec, scodec, dcodec -> codec:v, codec:a, codec:s, codec:d
    return p.parseOptionNow(o, std::string("codec:") + opt[0], arg.c_str());
}

// Always fails with EINVAL after telling the user the option was removed.
DRIVER_HANDLER(sameq)
{
    (void)o;
    (void)arg;
    p.state().log(AV_LOG_ERROR,
                  "Option '%s' was removed. If you are looking for an option to preserve the quality (which is not "
                  "what -%s was for), use -qscale 0 or an equivalent quality factor option.\n",
                  opt.c_str(), opt.c_str());
    return AVERROR(EINVAL);
}

DRIVER_HANDLER(timecode)
{
    (void)opt;
    const std::string tcr = "timecode=" + arg;
    // The value becomes global metadata, and only if that works is it also set as the gop_timecode
    // codec option, whose result is ignored.
    const int ret = p.parseOptionNow(o, "metadata:g", tcr.c_str());
    if (ret >= 0)
        setCodecOption(o, "gop_timecode", arg);
    return ret;
}

// Builds the file name from the local hour, minute and second: 14:05:09 gives vstats_140509.log.
DRIVER_HANDLER(vstats)
{
    (void)o;
    (void)opt;
    (void)arg;
    const time_t now = time(nullptr);
    struct tm local{};
    if (!localtime_r(&now, &local)) {
        p.state().log(AV_LOG_FATAL, "Unable to get current time: %s\n", strerror(errno));
        return -1;
    }
    char name[32];
    snprintf(name, sizeof name, "vstats_%02d%02d%02d.log", local.tm_hour, local.tm_min, local.tm_sec);
    p.state().opts.vstats_filename = name;
    return 0;
}

DRIVER_HANDLER(vstatsFile)
{
    (void)o;
    (void)opt;
    p.state().opts.vstats_filename = arg;
    return 0;
}

DRIVER_HANDLER(sdpFile)
{
    (void)o;
    (void)opt;
    p.state().opts.sdp_filename = arg;
    return 0;
}

DRIVER_HANDLER(filterAlias)
{
    // vf, af -> filter:v, filter:a
    return p.parseOptionNow(o, std::string("filter:") + opt[0], arg.c_str());
}

// Any specifier on the old name is dropped, so vtag:0 also becomes tag:v.
DRIVER_HANDLER(oldToNew)
{
    // vtag -> tag:v, absf -> bsf:a: the name without its first letter, a colon, the letter
    const std::string base = opt.substr(0, opt.find(':'));
    return p.parseOptionNow(o, base.substr(1) + ":" + base[0], arg.c_str());
}

DRIVER_HANDLER(bitrate)
{
    // ab always means audio, and a bare b means video with a warning. Any other name, such as b:a
    // or b:v:0, is stored as written.
    if (opt == "ab")
        return setCodecOption(o, "b:a", arg);
    if (opt == "b") {
        p.state().log(AV_LOG_WARNING, "Please use -b:a or -b:v, -b is ambiguous\n");
        return setCodecOption(o, "b:v", arg);
    }
    return setCodecOption(o, opt, arg);
}

DRIVER_HANDLER(audioQscale)
{
    (void)opt;
    return p.parseOptionNow(o, "q:a", arg.c_str());
}

// Forwards the value to the library layer under the new name channel.
DRIVER_HANDLER(videoChannel)
{
    (void)o;
    (void)opt;
    p.state().log(AV_LOG_WARNING, "This option is deprecated, use -channel.\n");
    return p.routeLibraryOption("channel", arg);
}

// Forwards the value to the library layer under the new name standard.
DRIVER_HANDLER(videoStandard)
{
    (void)o;
    (void)opt;
    p.state().log(AV_LOG_WARNING, "This option is deprecated, use -standard.\n");
    return p.routeLibraryOption("standard", arg);
}

} // namespace driver::handlers
