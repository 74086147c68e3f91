/*
 * Parses the arguments of per-file command-line options and records the result. Stream maps,
 * channel maps, attachments, stream ids and preset settings go into the option set being
 * collected, and complex filter graph descriptions are appended to the run state's graph list.
 * Handlers that name input streams check the file index against state.input_files and match
 * streams with check_stream_specifier, so those inputs must already be open. The channel-layout
 * and preset handlers pass the options they derive on through parseOptionNow and
 * setFileLibraryOption. Each handler returns 0 on success, or a negative value, usually after
 * logging a fatal or error message.
 */
#include "Converter/driver/OptionHandlers.h"
#include "Converter/driver/StreamOptions.h"

extern "C" {
#include <libavutil/avstring.h>
#include <libavutil/channel_layout.h>
}

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace driver::handlers {

namespace {

// First stream of the input file whose match with spec is exactly 1, or -1.
int firstMatchingStream(DriverRunState& state, int fileIndex, const std::string& spec)
{
    AVFormatContext* ic = state.input_files[fileIndex]->demuxer;
    for (unsigned i = 0; i < ic->nb_streams; i++) {
        // Only a result of exactly 1 counts. A zero or a negative error both skip the stream, so a
        // bad specifier looks the same to the caller as no match.
        if (check_stream_specifier(state, ic, ic->streams[i], spec) == 1)
            return static_cast<int>(i);
    }
    return -1;
}

// Takes a long so that a strtol result too large for int is rejected before it is narrowed.
bool validInputIndex(const DriverRunState& state, long index)
{
    return index >= 0 && index < static_cast<long>(state.input_files.size());
}

} // namespace

DRIVER_HANDLER(map)
{
    (void)opt;
    DriverRunState& state = p.state();
    if (!o)
        return AVERROR_BUG;
    // A leading '-' turns the map into a removal: matching maps already recorded for that file are
    // disabled, and no new ones are added.
    const bool negative = !arg.empty() && arg[0] == '-';
    std::string text = negative ? arg.substr(1) : arg;

    int syncFile = -1;
    int syncStream = 0;
    // The text after the first comma names the sync stream as 'file[:spec]'. E.g. '0:a,1:v' keeps
    // '0:a' as the map and gives sync file 1 with spec 'v'.
    const size_t comma = text.find(',');
    if (comma != std::string::npos) {
        const std::string sync = text.substr(comma + 1);
        text.resize(comma);
        char* end = nullptr;
        const long index = strtol(sync.c_str(), &end, 0);
        if (!validInputIndex(state, index)) {
            state.log(AV_LOG_FATAL, "Invalid sync file index: %d.\n", static_cast<int>(index));
            return -1;
        }
        syncFile = static_cast<int>(index);
        // Any single character after the sync file index is skipped as the separator. The first
        // stream that matches becomes the sync stream.
        const std::string spec = *end ? std::string(end + 1) : std::string();
        syncStream = firstMatchingStream(state, syncFile, spec);
        if (syncStream < 0) {
            state.log(AV_LOG_FATAL, "Sync stream specification in map %s does not match any streams.\n",
                      arg.c_str());
            return -1;
        }
    }

    bool touched = false;
    bool allowUnused = false;
    // A '[label]' map names a filter graph output by its link label. No input file is checked, and
    // it always counts as touched.
    if (!text.empty() && text[0] == '[') {
        const char* c = text.c_str() + 1;
        char* label = av_get_token(&c, "]");
        if (!label) {
            state.log(AV_LOG_ERROR, "Invalid output link label: %s.\n", text.c_str());
            return -1;
        }
        StreamMap m;
        m.linklabel = label;
        av_free(label);
        o->stream_maps.push_back(std::move(m));
        touched = true;
    } else {
        // The map ends at the first '?', which also lets a map that matches nothing pass with only
        // a verbose note. E.g. '0:s?' becomes '0:s'.
        const size_t q = text.find('?');
        if (q != std::string::npos) {
            allowUnused = true;
            text.resize(q);
        }
        char* end = nullptr;
        const long index = strtol(text.c_str(), &end, 0);
        if (!validInputIndex(state, index)) {
            state.log(AV_LOG_FATAL, "Invalid input file index: %d.\n", static_cast<int>(index));
            return -1;
        }
        const int fileIndex = static_cast<int>(index);
        // The ':' after the index is optional. E.g. '1:v:0' gives file 1 and spec 'v:0'; '1' gives
        // an empty spec.
        const std::string spec = *end == ':' ? std::string(end + 1) : std::string(end);
        AVFormatContext* ic = state.input_files[fileIndex]->demuxer;
        if (negative) {
            // A removal counts as touching something whenever any maps exist, whether or not one
            // of them matched.
            touched = !o->stream_maps.empty();
            for (StreamMap& m : o->stream_maps) {
                // Only maps from the same input file are tested. Label maps are skipped.
                if (m.file_index != fileIndex || m.linklabel)
                    continue;
                const int match = check_stream_specifier(state, ic, ic->streams[m.stream_index], spec);
                if (match < 0)
                    return match;
                if (match > 0)
                    m.disabled = 1;
            }
        } else {
            for (unsigned i = 0; i < ic->nb_streams; i++) {
                const int match = check_stream_specifier(state, ic, ic->streams[i], spec);
                if (match < 0)
                    return match;
                if (match == 0)
                    continue;
                StreamMap m;
                m.file_index = fileIndex;
                m.stream_index = static_cast<int>(i);
                // Without a sync part, each mapped stream syncs to itself.
                m.sync_file_index = syncFile >= 0 ? syncFile : fileIndex;
                m.sync_stream_index = syncFile >= 0 ? syncStream : static_cast<int>(i);
                o->stream_maps.push_back(m);
                touched = true;
            }
        }
    }

    if (!touched) {
        if (allowUnused) {
            state.log(AV_LOG_VERBOSE, "Stream map '%s' matches no streams; ignoring.\n", arg.c_str());
            return 0;
        }
        state.log(AV_LOG_FATAL, "Stream map '%s' matches no streams.\nTo ignore this, add a trailing '?' to the map.\n",
                  arg.c_str());
        return -1;
    }
    return 0;
}

DRIVER_HANDLER(mapChannel)
{
    (void)opt;
    DriverRunState& state = p.state();
    if (!o)
        return AVERROR_BUG;
    AudioChannelMap m;
    // The first form is '-1' or '-1:ofile.ostream'. It records a slot with no input channel. Any
    // other leading value falls through to the full form.
    int n = sscanf(arg.c_str(), "%d:%d.%d", &m.channel_idx, &m.ofile_idx, &m.ostream_idx);
    if ((n == 1 || n == 3) && m.channel_idx == -1) {
        m.file_idx = m.stream_idx = -1;
        if (n == 1)
            m.ofile_idx = m.ostream_idx = -1;
        o->audio_channel_maps.push_back(m);
        return 0;
    }
    // Resets the map so that fields filled by the first sscanf cannot leak into the second. E.g.
    // '0.1.2' first reads channel_idx 0 with n 1 and falls through. It is then read again as file
    // 0, stream 1, channel 2 with n 3.
    m = AudioChannelMap{};
    n = sscanf(arg.c_str(), "%d.%d.%d:%d.%d", &m.file_idx, &m.stream_idx, &m.channel_idx, &m.ofile_idx,
               &m.ostream_idx);
    if (n != 3 && n != 5) {
        state.log(AV_LOG_FATAL, "Syntax error, mapchan usage: [file.stream.channel|-1][:syncfile:syncstream]\n");
        return -1;
    }
    // With three fields no output stream is named, and both output indices are stored as -1.
    if (n != 5)
        m.ofile_idx = m.ostream_idx = -1;
    if (!validInputIndex(state, m.file_idx)) {
        state.log(AV_LOG_FATAL, "mapchan: invalid input file index: %d\n", m.file_idx);
        return -1;
    }
    AVFormatContext* ic = state.input_files[m.file_idx]->demuxer;
    if (m.stream_idx < 0 || m.stream_idx >= static_cast<int>(ic->nb_streams)) {
        state.log(AV_LOG_FATAL, "mapchan: invalid input file stream index #%d.%d\n", m.file_idx, m.stream_idx);
        return -1;
    }
    const AVCodecParameters* par = ic->streams[m.stream_idx]->codecpar;
    if (par->codec_type != AVMEDIA_TYPE_AUDIO) {
        state.log(AV_LOG_FATAL, "mapchan: stream #%d.%d is not an audio stream.\n", m.file_idx, m.stream_idx);
        return -1;
    }
    // The channel must exist in the stream's channel layout. E.g. a stereo stream accepts only
    // channels 0 and 1.
    if (m.channel_idx < 0 || m.channel_idx >= par->ch_layout.nb_channels) {
        state.log(AV_LOG_FATAL, "mapchan: invalid audio channel #%d.%d.%d\n", m.file_idx, m.stream_idx,
                  m.channel_idx);
        return -1;
    }
    o->audio_channel_maps.push_back(m);
    return 0;
}

DRIVER_HANDLER(attach)
{
    (void)p;
    (void)opt;
    if (!o)
        return AVERROR_BUG;
    o->attachments.push_back(arg);
    return 0;
}

DRIVER_HANDLER(streamid)
{
    DriverRunState& state = p.state();
    if (!o)
        return AVERROR_BUG;
    // At most 15 characters are parsed. The index must lie in 0..1023 and the value in 0..INT_MAX.
    const std::string text = arg.substr(0, 15);
    const size_t colon = text.find(':');
    if (colon == std::string::npos) {
        state.log(AV_LOG_FATAL, "Invalid value '%s' for option '%s', required syntax is 'index:value'\n",
                  arg.c_str(), opt.c_str());
        return -1;
    }
    double index = 0;
    double value = 0;
    int ret = parse_number(state, opt.c_str(), text.substr(0, colon), NumberKind::Int, 0, 1023, index);
    if (ret >= 0)
        ret = parse_number(state, opt.c_str(), text.substr(colon + 1), NumberKind::Int, 0, INT_MAX, value);
    if (ret < 0)
        return ret;
    const size_t i = static_cast<size_t>(index);
    // streamid_map grows to cover the index and pads new slots with 0. E.g. '3:100' on an empty
    // map gives {0, 0, 0, 100}.
    if (o->streamid_map.size() < i + 1)
        o->streamid_map.resize(i + 1, 0);
    o->streamid_map[i] = static_cast<int>(value);
    return 0;
}

DRIVER_HANDLER(channelLayout)
{
    DriverRunState& state = p.state();
    AVChannelLayout layout{};
    // Only layouts in native order are accepted, because the layout is passed on as a bit mask.
    // The layout is uninitialised on this failure path as well.
    if (av_channel_layout_from_string(&layout, arg.c_str()) < 0 || layout.order != AV_CHANNEL_ORDER_NATIVE) {
        av_channel_layout_uninit(&layout);
        state.log(AV_LOG_ERROR, "Unknown channel layout: %s\n", arg.c_str());
        return AVERROR(EINVAL);
    }
    const std::string mask = std::to_string(layout.u.mask);
    const std::string channels = std::to_string(layout.nb_channels);
    av_channel_layout_uninit(&layout);
    // The option is set under its own name with the mask in decimal. Then 'ac' with the same
    // specifier suffix gets the channel count. E.g. opt 'x:a:0' with 'stereo' sets mask '3' and
    // 'ac:a:0' = '2'.
    int ret = p.setFileLibraryOption(o, opt, mask);
    if (ret < 0)
        return ret;
    const size_t colon = opt.find(':');
    const std::string acName = "ac" + (colon == std::string::npos ? std::string() : opt.substr(colon));
    ret = p.parseOptionNow(o, acName, channels.c_str());
    return ret < 0 ? ret : 0;
}

DRIVER_HANDLER(preset)
{
    DriverRunState& state = p.state();
    if (!o)
        return AVERROR_BUG;
    // The option's first letter picks the preset kind. A codec name recorded with that one-letter
    // specifier is also tried as a filename prefix, and the last such entry wins.
    const char letter = opt[0];
    std::string codecName;
    for (const SpecifierOpt& entry : o->codec_names) {
        if (entry.specifier.size() == 1 && entry.specifier[0] == letter)
            codecName = entry.str;
    }

    std::string path;
    FILE* f = nullptr;
    // With 'f' the argument is the preset file itself. Other letters search the base folders in
    // order, trying '<arg>.ffpreset' and then '<codec>-<arg>.ffpreset' in each, and stop at the
    // first file that opens. Unset environment variables leave an empty base, which is skipped.
    if (letter == 'f') {
        path = arg;
        f = fopen(path.c_str(), "r");
    } else {
        const char* home = getenv("HOME");
        const char* dataDir = getenv("VORN_DATADIR");
        const std::string bases[3] = {dataDir ? dataDir : "", home ? std::string(home) + "/.vorn" : "",
                                      "/usr/local/share/vorn"};
        for (const std::string& base : bases) {
            if (base.empty())
                continue;
            path = base + "/" + arg + ".ffpreset";
            f = fopen(path.c_str(), "r");
            if (!f && !codecName.empty()) {
                path = base + "/" + codecName + "-" + arg + ".ffpreset";
                f = fopen(path.c_str(), "r");
            }
            if (f)
                break;
        }
    }
    if (!f) {
        if (arg.rfind("libx264-lossless", 0) == 0)
            state.log(AV_LOG_FATAL, "Please use -preset <speed> -qp 0\n");
        else
            state.log(AV_LOG_FATAL, "File for preset '%s' not found\n", arg.c_str());
        return -1;
    }

    char line[1000];
    int ret = 0;
    // fgets reads at most 999 characters at a time, so a longer line is split and its rest is
    // parsed as a line of its own.
    while (ret == 0 && fgets(line, sizeof line, f)) {
        if (line[0] == '#' || line[0] == '\n' || line[0] == '\r' || line[0] == '\0')
            continue;
        std::string text = line;
        // The line ending is cut off. A line with no '=', an empty key or an empty value stops the
        // whole preset with -1.
        text.resize(text.find_first_of("\r\n") == std::string::npos ? text.size() : text.find_first_of("\r\n"));
        const size_t eq = text.find('=');
        if (eq == std::string::npos || eq == 0 || eq + 1 == text.size()) {
            state.log(AV_LOG_FATAL, "%s: Invalid syntax: '%s'\n", path.c_str(), text.c_str());
            ret = -1;
            break;
        }
        const std::string key = text.substr(0, eq);
        const std::string value = text.substr(eq + 1);
        state.log(AV_LOG_DEBUG, "ffpreset[%s]: set '%s' = '%s'\n", path.c_str(), key.c_str(), value.c_str());
        int r = 0;
        // The four codec keys are replayed as 'codec:a', 'codec:v', 'codec:s' or 'codec:d' through
        // the option parser. Every other key goes to the library options.
        if (key == "acodec" || key == "vcodec" || key == "scodec" || key == "dcodec")
            r = p.parseOptionNow(o, std::string("codec:") + key[0], value.c_str());
        else
            r = p.setFileLibraryOption(o, key, value);
        // A rejected option sets ret, and the loop condition then stops reading after this line.
        if (r < 0) {
            state.log(AV_LOG_FATAL, "%s: Invalid option or argument: '%s', parsed as '%s' = '%s'\n", path.c_str(),
                      text.c_str(), key.c_str(), value.c_str());
            ret = -1;
        }
    }
    fclose(f);
    return ret;
}

namespace {

// Appends a graph that holds only its description and takes its position in state.filtergraphs as
// its index. Parsing and binding happen later.
int addComplexGraph(DriverRunState& state, std::string description)
{
    auto graph = std::make_unique<DriverFilterGraph>();
    graph->index = static_cast<int>(state.filtergraphs.size());
    graph->description = std::move(description);
    state.filtergraphs.push_back(std::move(graph));
    state.input_stream_potentially_available = true;
    return 0;
}

} // namespace

DRIVER_HANDLER(filterComplex)
{
    (void)o;
    (void)opt;
    return addComplexGraph(p.state(), arg);
}

DRIVER_HANDLER(filterComplexScript)
{
    (void)o;
    (void)opt;
    // The whole script file becomes the graph description. Binary mode keeps its bytes as they
    // are.
    std::ifstream in(arg, std::ios::binary);
    if (!in) {
        p.state().log(AV_LOG_ERROR, "Error opening file %s.\n", arg.c_str());
        return AVERROR(EINVAL);
    }
    std::ostringstream text;
    text << in.rdbuf();
    return addComplexGraph(p.state(), text.str());
}

} // namespace driver::handlers
