/*
 * Builds one output file from a parsed options context and registers it, together with its
 * streams, in the shared run state. open_output_file first settles the -t and -to times and
 * allocates the muxer. It then creates streams from unlabeled complex-graph outputs, then from
 * -map entries or, when there are none, by automatic selection, and then adds attachments. After
 * that come the overwrite checks, the muxer delays, -map_metadata, chapters, copied metadata and
 * finally -metadata. The file's I/O is not opened by that function: it sets io_pending, and
 * open_output_io opens the file in a later step.
 */
#include "Converter/driver/DriverStages.h"
#include "Converter/driver/ErrorText.h"
#include "Converter/driver/OutputStream.h"
#include "Converter/driver/OutputTarget.h"
#include "Converter/driver/SetupHelpers.h"
#include "Converter/driver/StreamOptions.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace driver {

namespace {

// Checks run in this order: an output that names an input, both -y and -n given, -y given, and
// finally whether the file already exists. Only a name that the library resolves to the "file"
// protocol and that avio_check can access is refused, so pipes, network URLs and paths that do not
// exist yet all pass.
bool overwriteAllowed(DriverRunState& state, const std::string& filename)
{
    // Writing over an input would destroy it while it is read.
    if (const std::string input = input_at(state, filename); !input.empty()) {
        state.log(AV_LOG_FATAL, "Output file '%s' is the input file '%s' itself; name another output. Exiting.\n",
                  filename.c_str(), input.c_str());
        return false;
    }
    // The -y and -n test comes before the -y shortcut, so giving both is refused even though -y
    // alone would allow the overwrite.
    const DriverGlobalOptions& g = state.opts;
    if (g.file_overwrite && g.no_file_overwrite) {
        fprintf(stderr, "Error, both -y and -n supplied. Exiting.\n");
        return false;
    }
    if (g.file_overwrite)
        return true;
    // A null protocol name counts as not a local file, and the output is allowed.
    const char* proto = avio_find_protocol_name(filename.c_str());
    if (!proto || strcmp(proto, "file") || avio_check(filename.c_str(), 0) < 0)
        return true;
    // The in-process driver never prompts: without -y an existing file stays as it is.
    state.log(AV_LOG_FATAL, "File '%s' already exists. Exiting.\n", filename.c_str());
    return false;
}

// An output stream fed by the complex-graph output ofilter.
int bindComplexOutput(OptionParser& parser, DriverOptionsContext& o, AVFormatContext* oc, DriverOutputFilter& ofilter)
{
    DriverRunState& state = parser.state();
    if (ofilter.media_type != AVMEDIA_TYPE_VIDEO && ofilter.media_type != AVMEDIA_TYPE_AUDIO) {
        state.log(AV_LOG_FATAL, "Only video and audio filters are supported currently.\n");
        return 0;
    }
    // A source index of -1 means the new stream has no input stream behind it; the filtergraph is
    // what feeds it.
    DriverOutputStream* ost = new_output_stream(parser, o, oc, ofilter.media_type, -1);
    if (!ost)
        return -1;
    ost->filter = &ofilter;
    ofilter.stream = ost;
    avfilter_inout_free(&ofilter.pending_output);
    // A stream fed by a filtergraph has to be encoded, so if the options ask to copy it, opening
    // the file fails.
    if (ost->stream_copy) {
        state.log(AV_LOG_ERROR,
                  "Streamcopy requested for output stream %d:%d, which is fed from a complex filtergraph. Filtering "
                  "and streamcopy cannot be used together.\n",
                  ost->file_index, ost->index);
        return -1;
    }
    if (!ost->filter_option.empty() || !ost->filter_script.empty()) {
        const bool script = !ost->filter_script.empty();
        state.log(AV_LOG_ERROR,
                  "%s '%s' was specified through the %s option for output stream %d:%d, which is fed from a complex "
                  "filtergraph.\n%s and -filter_complex cannot be used together for the same stream.\n",
                  script ? "Filtergraph script" : "Filtergraph",
                  script ? ost->filter_script.c_str() : ost->filter_option.c_str(),
                  script ? "-filter_script" : "-vf/-af/-filter", ost->file_index, ost->index,
                  script ? "Filtergraph script" : "Filtergraph");
    }
    return 0;
}

// A stream the probe read packets of ranks before every stream it did not.
int probedBonus(const AVStream* st)
{
    return (st->event_flags & AVSTREAM_EVENT_FLAG_NEW_PACKETS) ? 100000000 : 0;
}

// Automatic selection of the best video and audio stream of all inputs.
int selectStreams(OptionParser& parser, DriverOptionsContext& o, AVFormatContext* oc)
{
    DriverRunState& state = parser.state();
    const std::string& url = oc->url;
    if (!o.video_disable && av_guess_codec(oc->oformat, nullptr, url.c_str(), nullptr, AVMEDIA_TYPE_VIDEO)
                                != AV_CODEC_ID_NONE) {
        const AVCodecID id = av_guess_codec(oc->oformat, nullptr, url.c_str(), nullptr, AVMEDIA_TYPE_VIDEO);
        const int qcr = avformat_query_codec(oc->oformat, id, 0);
        // best starts at 0 and the test is strictly greater, so a video stream that scores 0 (zero
        // size and no probed packets) is never picked.
        int64_t best = 0;
        int chosen = -1;
        for (size_t i = 0; i < state.input_streams.size(); i++) {
            const AVStream* st = state.input_streams[i]->stream;
            if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
                continue;
            int64_t score = static_cast<int64_t>(st->codecpar->width) * st->codecpar->height + probedBonus(st);
            const bool attached = st->disposition & AV_DISPOSITION_ATTACHED_PIC;
            // When the codec query returns the APIC tag, only attached-picture streams are
            // candidates. Otherwise an attached picture keeps a score of 1, so it is picked only
            // if no other video stream scores above 1.
            if (qcr != MKTAG('A', 'P', 'I', 'C') && attached)
                score = 1;
            if (qcr == MKTAG('A', 'P', 'I', 'C') && !attached)
                continue;
            if (score > best) {
                best = score;
                chosen = static_cast<int>(i);
            }
        }
        if (chosen >= 0 && !new_output_stream(parser, o, oc, AVMEDIA_TYPE_VIDEO, chosen))
            return -1;
    }
    if (!o.audio_disable && av_guess_codec(oc->oformat, nullptr, url.c_str(), nullptr, AVMEDIA_TYPE_AUDIO)
                                != AV_CODEC_ID_NONE) {
        int best = 0;
        int chosen = -1;
        for (size_t i = 0; i < state.input_streams.size(); i++) {
            const AVStream* st = state.input_streams[i]->stream;
            if (st->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
                continue;
            // Worked example: a stereo stream scores 2 and a 6-channel stream scores 6, so the
            // 6-channel stream wins unless only the stereo stream had new packets during the probe
            // (100000002 against 6).
            const int score = st->codecpar->ch_layout.nb_channels + probedBonus(st);
            if (score > best) {
                best = score;
                chosen = static_cast<int>(i);
            }
        }
        if (chosen >= 0 && !new_output_stream(parser, o, oc, AVMEDIA_TYPE_AUDIO, chosen))
            return -1;
    }
    const AVCodecID subtitleCodec = av_guess_codec(oc->oformat, nullptr, url.c_str(), nullptr, AVMEDIA_TYPE_SUBTITLE);
    bool subtitleNamed = false;
    // True when any -c or -codec entry has the specifier exactly "s"; in that case any input
    // subtitle stream counts as fitting, even when the muxer has no default subtitle encoder.
    for (const SpecifierOpt& e : o.codec_names)
        subtitleNamed |= e.specifier == "s";
    if (!o.subtitle_disable && (avcodec_find_encoder(subtitleCodec) || subtitleNamed)) {
        const AVCodecDescriptor* out = avcodec_descriptor_get(subtitleCodec);
        const int kinds = AV_CODEC_PROP_TEXT_SUB | AV_CODEC_PROP_BITMAP_SUB;
        for (size_t i = 0; i < state.input_streams.size(); i++) {
            const AVStream* st = state.input_streams[i]->stream;
            if (st->codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE)
                continue;
            const AVCodecDescriptor* in = avcodec_descriptor_get(st->codecpar->codec_id);
            // A stream fits if a subtitle codec was named, or if the input and output descriptors
            // share the text or bitmap property, or if either descriptor has no properties at all.
            // A missing descriptor fails the last two tests.
            const bool fits = subtitleNamed || (in && out && (in->props & out->props & kinds))
                || (in && out && (!in->props || !out->props));
            if (!fits)
                continue;
            if (!new_output_stream(parser, o, oc, AVMEDIA_TYPE_SUBTITLE, static_cast<int>(i)))
                return -1;
            // Only the first fitting subtitle stream is added.
            break;
        }
    }
    const AVCodecID dataCodec = av_guess_codec(oc->oformat, nullptr, url.c_str(), nullptr, AVMEDIA_TYPE_DATA);
    if (!o.data_disable && dataCodec != AV_CODEC_ID_NONE) {
        for (size_t i = 0; i < state.input_streams.size(); i++) {
            const AVStream* st = state.input_streams[i]->stream;
            if (st->codecpar->codec_type == AVMEDIA_TYPE_DATA && st->codecpar->codec_id == dataCodec
                && !new_output_stream(parser, o, oc, AVMEDIA_TYPE_DATA, static_cast<int>(i)))
                return -1;
        }
    }
    return 0;
}

// Creates output streams for the -map entries in their order. An entry with a link label binds the
// first unused complex-graph output whose pending name matches that label. Any other entry maps
// one input stream, skipping types disabled with -vn, -an, -sn or -dn, and it may fail on types
// that are not video, audio, subtitle, data or attachment.
int mappedStreams(OptionParser& parser, DriverOptionsContext& o, AVFormatContext* oc)
{
    DriverRunState& state = parser.state();
    for (const StreamMap& map : o.stream_maps) {
        if (map.disabled)
            continue;
        if (map.linklabel) {
            DriverOutputFilter* found = nullptr;
            for (auto& graph : state.filtergraphs) {
                for (auto& ofilter : graph->outputs) {
                    // The !found test keeps the first match across all graphs, and outputs that
                    // already have a stream or no pending link are passed over. A label used a
                    // second time therefore fails with the message below.
                    if (!found && !ofilter->stream && ofilter->pending_output && ofilter->pending_output->name
                        && *map.linklabel == ofilter->pending_output->name)
                        found = ofilter.get();
                }
            }
            if (!found) {
                state.log(AV_LOG_FATAL,
                          "Output with label '%s' does not exist in any defined filter graph, or was already used "
                          "elsewhere.\n",
                          map.linklabel->c_str());
                return -1;
            }
            if (bindComplexOutput(parser, o, oc, *found) < 0)
                return -1;
            continue;
        }
        // Converts a per-file stream number into an index across all inputs: for example, file 1
        // with first_stream 3 and stream_index 2 gives input stream 5.
        const int index = state.input_files[map.file_index]->first_stream + map.stream_index;
        DriverInputStream& ist = *state.input_streams[index];
        const AVMediaType type = ist.stream->codecpar->codec_type;
        if ((o.subtitle_disable && type == AVMEDIA_TYPE_SUBTITLE) || (o.audio_disable && type == AVMEDIA_TYPE_AUDIO)
            || (o.video_disable && type == AVMEDIA_TYPE_VIDEO) || (o.data_disable && type == AVMEDIA_TYPE_DATA))
            continue;
        // Attachments are always copied unchanged and are marked done at once, since there is
        // nothing further to process for them.
        if (type == AVMEDIA_TYPE_ATTACHMENT) {
            DriverOutputStream* ost = new_output_stream(parser, o, oc, type, index);
            if (!ost)
                return -1;
            ost->stream_copy = 1;
            ost->done = 1;
            continue;
        }
        const bool known = type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO || type == AVMEDIA_TYPE_SUBTITLE
            || type == AVMEDIA_TYPE_DATA;
        if (!known && state.opts.copy_unknown) {
            DriverOutputStream* ost = new_output_stream(parser, o, oc, AVMEDIA_TYPE_UNKNOWN, index);
            if (!ost)
                return -1;
            // Such a stream can only be copied; left in the file it would fail the set-up later
            // with a misleading decoder error, so the run ends here.
            if (!ost->stream_copy) {
                state.log(AV_LOG_FATAL, "Unknown stream encoding not supported yet (only streamcopy)\n");
                return -1;
            }
            continue;
        }
        if (!known) {
            if (state.opts.ignore_unknown) {
                state.log(AV_LOG_WARNING, "Cannot map stream #%d:%d - unsupported type.\n", map.file_index,
                          map.stream_index);
                continue;
            }
            state.log(AV_LOG_FATAL, "Cannot map stream #%d:%d - unsupported type.\n", map.file_index,
                      map.stream_index);
            state.log(AV_LOG_FATAL, "If you want unsupported types ignored instead of failing, please use the "
                                    "-ignore_unknown option\nIf you want them copied, please use -copy_unknown\n");
            return -1;
        }
        // Ordinary mapped streams also record a sync stream, which is located with the same
        // first_stream + stream index rule, using the entry's sync file and sync stream.
        DriverOutputStream* ost = new_output_stream(parser, o, oc, type, index);
        if (!ost)
            return -1;
        ost->sync_stream = state.input_streams[state.input_files[map.sync_file_index]->first_stream
                                               + map.sync_stream_index]
                               .get();
    }
    return 0;
}

// -metadata KEY=VALUE into the file, its streams or a chapter.
int applyMetadata(DriverRunState& state, DriverOptionsContext& o, AVFormatContext* oc, int firstStream)
{
    for (const SpecifierOpt& entry : o.metadata) {
        const size_t eq = entry.str.find('=');
        if (eq == std::string::npos) {
            state.log(AV_LOG_FATAL, "No '=' character in metadata string %s.\n", entry.str.c_str());
            return -1;
        }
        const std::string key = entry.str.substr(0, eq);
        std::string value = entry.str.substr(eq + 1);
        // "now" for creation_time is replaced by the local time formatted as "%Y-%m-%d %H:%M:%S".
        // If the conversion fails, the literal "now" is kept.
        if (key == "creation_time" && value == "now") {
            const time_t now = time(nullptr);
            struct tm local{};
            char buf[32];
            if (localtime_r(&now, &local) && strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local))
                value = buf;
        }
        // An empty value becomes nullptr, and av_dict_set deletes the key when given a null value,
        // so "key=" removes a copied key rather than storing an empty string.
        const char* v = value.empty() ? nullptr : value.c_str();
        const std::string& spec = entry.specifier;
        if (spec.empty() || spec == "g") {
            av_dict_set(&oc->metadata, key.c_str(), v, 0);
        } else if (spec[0] == 's' && (spec.size() == 1 || spec[1] == ':')) {
            // For "s:a:0" the stream specifier passed on is "a:0"; for a bare "s" it is empty.
            const std::string streamSpec = spec.size() > 2 ? spec.substr(2) : std::string();
            for (unsigned i = 0; i < oc->nb_streams; i++) {
                const int match = check_stream_specifier(state, oc, oc->streams[i], streamSpec);
                if (match < 0)
                    return -1;
                if (match == 0)
                    continue;
                av_dict_set(&oc->streams[i]->metadata, key.c_str(), v, 0);
                // The i-th stream of oc is taken to be output_streams[firstStream + i]. A "rotate"
                // key is noted on that stream so later set-up knows a rotation was given
                // explicitly.
                if (key == "rotate")
                    state.output_streams[firstStream + i]->rotation_set = 1;
            }
        } else if (spec[0] == 'c') {
            // "c:2" gives chapter 2 and a bare "c" gives chapter 0; atoi yields 0 for text that is
            // not a number.
            const int index = spec.size() > 2 ? atoi(spec.c_str() + 2) : 0;
            if (index < 0 || static_cast<unsigned>(index) >= oc->nb_chapters) {
                state.log(AV_LOG_FATAL, "Invalid chapter index %d in metadata specifier.\n", index);
                return -1;
            }
            av_dict_set(&oc->chapters[index]->metadata, key.c_str(), v, 0);
        } else {
            state.log(AV_LOG_FATAL, "Invalid metadata specifier %s.\n", spec.c_str());
            return -1;
        }
    }
    return 0;
}

// Parses a metadata specifier: type 'g', 's', 'c' or 'p', its index, and for streams the
// stream specifier. False after a fatal message.
bool parseMetaSpecifier(DriverRunState& state, const std::string& spec, char& type, int& index,
                        std::string& streamSpec)
{
    // An empty specifier means the global metadata. Examples: "s:v" gives type 's' with streamSpec
    // "v"; "c:3" gives type 'c' with index 3; "p" gives type 'p' with index 0. A specifier such as
    // "sx" is rejected because a character other than ':' follows the 's'.
    type = spec.empty() ? 'g' : spec[0];
    index = 0;
    streamSpec.clear();
    switch (type) {
    case 'g':
        return true;
    case 's':
        if (spec.size() > 1 && spec[1] != ':') {
            state.log(AV_LOG_FATAL, "Invalid metadata specifier %s.\n", spec.c_str());
            return false;
        }
        streamSpec = spec.size() > 2 ? spec.substr(2) : std::string();
        return true;
    case 'c':
    case 'p':
        if (spec.size() > 2 && spec[1] == ':')
            index = atoi(spec.c_str() + 2);
        return true;
    default:
        state.log(AV_LOG_FATAL, "Invalid metadata type %c.\n", type);
        return false;
    }
}

// The dictionary a metadata specifier names in ctx, or nullptr (logged) when out of range.
AVDictionary** metadataOf(DriverRunState& state, AVFormatContext* ctx, char type, int index)
{
    // Type 's' is not handled here, because callers resolve streams themselves; it falls into the
    // default case and yields nullptr without a message.
    switch (type) {
    case 'g':
        return &ctx->metadata;
    case 'c':
        if (index < 0 || static_cast<unsigned>(index) >= ctx->nb_chapters) {
            state.log(AV_LOG_FATAL, "Invalid %s index %d while processing metadata maps.\n", "chapter", index);
            return nullptr;
        }
        return &ctx->chapters[index]->metadata;
    case 'p':
        if (index < 0 || static_cast<unsigned>(index) >= ctx->nb_programs) {
            state.log(AV_LOG_FATAL, "Invalid %s index %d while processing metadata maps.\n", "program", index);
            return nullptr;
        }
        return &ctx->programs[index]->metadata;
    default:
        return nullptr;
    }
}

// -map_metadata entries; -1 when the opening fails.
int mapMetadata(DriverRunState& state, DriverOptionsContext& o, AVFormatContext* oc)
{
    // Each entry's text is "FILE[:SPEC]", for example "0:s:a" reads the first matching audio
    // stream of input 0. strtol stops at the ':' and the character after it starts the input
    // specifier. The entry's own specifier names the output side. A negative file number only
    // marks the target kinds as manual, which turns off the automatic metadata copies made later
    // in open_output_file.
    for (const SpecifierOpt& entry : o.metadata_map) {
        char* end = nullptr;
        const long inFile = strtol(entry.str.c_str(), &end, 0);
        if (inFile >= static_cast<long>(state.input_files.size())) {
            state.log(AV_LOG_FATAL, "Invalid input file index %d while processing metadata maps\n",
                      static_cast<int>(inFile));
            return -1;
        }
        const std::string inSpecText = *end ? std::string(end + 1) : std::string();
        char outType = 0, inType = 0;
        int outIndex = 0, inIndex = 0;
        std::string outStreams, inStreams;
        if (!parseMetaSpecifier(state, entry.specifier, outType, outIndex, outStreams)
            || !parseMetaSpecifier(state, inSpecText, inType, inIndex, inStreams))
            return -1;
        // An entry without an output specifier, as in "-map_metadata -1", marks global, stream and
        // chapter metadata all as manual.
        if (inFile < 0) {
            if (entry.specifier.empty() || outType == 'g')
                o.metadata_global_manual = 1;
            if (entry.specifier.empty() || outType == 's')
                o.metadata_streams_manual = 1;
            if (entry.specifier.empty() || outType == 'c')
                o.metadata_chapters_manual = 1;
            continue;
        }
        // Both sides of a real mapping are marked manual, so the automatic copies from the first
        // input do not run alongside an explicit map.
        for (char t : {outType, inType}) {
            if (t == 'g')
                o.metadata_global_manual = 1;
            else if (t == 's')
                o.metadata_streams_manual = 1;
            else if (t == 'c')
                o.metadata_chapters_manual = 1;
        }
        AVFormatContext* ic = state.input_files[inFile]->demuxer;
        AVDictionary** source = nullptr;
        // The first input stream matching the specifier is used as the source, and the search
        // stops there.
        if (inType == 's') {
            for (unsigned i = 0; i < ic->nb_streams && !source; i++) {
                const int match = check_stream_specifier(state, ic, ic->streams[i], inStreams);
                if (match < 0)
                    return -1;
                if (match > 0)
                    source = &ic->streams[i]->metadata;
            }
            if (!source) {
                state.log(AV_LOG_FATAL, "Stream specifier %s does not match  any streams.\n", inStreams.c_str());
                continue;
            }
        } else if (!(source = metadataOf(state, ic, inType, inIndex))) {
            continue;
        }
        // Copies use AV_DICT_DONT_OVERWRITE, so keys already present in the target are kept and an
        // earlier map wins over a later one for the same key.
        if (outType == 's') {
            for (unsigned i = 0; i < oc->nb_streams; i++) {
                const int match = check_stream_specifier(state, oc, oc->streams[i], outStreams);
                if (match < 0)
                    return -1;
                if (match > 0)
                    av_dict_copy(&oc->streams[i]->metadata, *source, AV_DICT_DONT_OVERWRITE);
            }
        } else if (AVDictionary** target = metadataOf(state, oc, outType, outIndex)) {
            av_dict_copy(target, *source, AV_DICT_DONT_OVERWRITE);
        }
    }
    return 0;
}

// Chapters of the chosen input, cut to the output's start and recording time.
int copyChapters(DriverRunState& state, DriverOptionsContext& o, const DriverOutputFile& of)
{
    // The value INT_MAX is treated as "not chosen", which picks the first input file that has any
    // chapters. Any other index past the inputs is fatal, and if no input has chapters the
    // function returns without adding any.
    int inFile = o.chapters_input_file;
    if (inFile >= static_cast<int>(state.input_files.size())) {
        if (inFile != INT_MAX) {
            state.log(AV_LOG_FATAL, "Invalid input file index %d in chapter mapping.\n", inFile);
            return -1;
        }
        inFile = -1;
        for (size_t i = 0; i < state.input_files.size(); i++) {
            if (state.input_files[i]->demuxer->nb_chapters) {
                inFile = static_cast<int>(i);
                break;
            }
        }
    }
    if (inFile < 0)
        return 0;
    const DriverInputFile& file = *state.input_files[inFile];
    AVFormatContext* ic = file.demuxer;
    AVFormatContext* oc = of.muxer;
    const int64_t start = of.start_time == AV_NOPTS_VALUE ? 0 : of.start_time;
    for (unsigned i = 0; i < ic->nb_chapters; i++) {
        const AVChapter* in = ic->chapters[i];
        // tsOff is the output start moved into the input's timeline and expressed in the chapter's
        // time base. Example: start 10 s, ts_offset 0 and time base 1/1000 give tsOff 10000.
        const int64_t tsOff = av_rescale_q(start - file.ts_offset, AVRational{1, AV_TIME_BASE}, in->time_base);
        const int64_t rt = of.recording_time == INT64_MAX
            ? INT64_MAX
            : av_rescale_q(of.recording_time, AVRational{1, AV_TIME_BASE}, in->time_base);
        // Chapters that end before the output starts are skipped. The loop stops at the first
        // chapter that starts after the recording window, so chapters after it are not examined.
        if (in->end < tsOff)
            continue;
        if (rt != INT64_MAX && in->start > rt + tsOff)
            break;
        // The array is grown before the chapter is allocated. On success av_realloc_array frees
        // the old block, so oc->chapters must take the grown pointer even when the chapter
        // allocation then fails.
        AVChapter** grown = static_cast<AVChapter**>(
            av_realloc_array(oc->chapters, oc->nb_chapters + 1, sizeof(*oc->chapters)));
        AVChapter* out = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
        if (!grown || !out) {
            av_free(out);
            if (grown)
                oc->chapters = grown;
            return AVERROR(ENOMEM);
        }
        oc->chapters = grown;
        out->id = in->id;
        out->time_base = in->time_base;
        // Times are shifted by tsOff and clamped to the window. Example: chapter 5000 to 20000,
        // tsOff 10000 and rt 5000 give start max(0, -5000) = 0 and end min(5000, 10000) = 5000.
        out->start = FFMAX(0, in->start - tsOff);
        out->end = FFMIN(rt, in->end - tsOff);
        // Chapter metadata is copied only when no -map_metadata entry claimed chapters.
        if (!o.metadata_chapters_manual)
            av_dict_copy(&out->metadata, in->metadata, 0);
        oc->chapters[oc->nb_chapters++] = out;
    }
    return 0;
}

// One finished stream-copy stream per -attach file, its content as the codec extradata.
int addAttachments(OptionParser& parser, DriverOptionsContext& o, AVFormatContext* oc)
{
    DriverRunState& state = parser.state();
    for (const std::string& name : o.attachments) {
        AVIOContext* pb = nullptr;
        const AVIOInterruptCB cb = state.interruptCallback();
        if (avio_open2(&pb, name.c_str(), AVIO_FLAG_READ, &cb, nullptr) < 0) {
            state.log(AV_LOG_FATAL, "Could not open attachment file %s.\n", name.c_str());
            return -1;
        }
        const int64_t size = avio_size(pb);
        if (size <= 0) {
            state.log(AV_LOG_FATAL, "Could not get size of the attachment %s.\n", name.c_str());
            avio_closep(&pb);
            return -1;
        }
        // The size check keeps size plus padding within an int. av_mallocz zeroes the
        // AV_INPUT_BUFFER_PADDING_SIZE bytes that libavcodec expects after extradata.
        uint8_t* data = size < INT_MAX - AV_INPUT_BUFFER_PADDING_SIZE
            ? static_cast<uint8_t*>(av_mallocz(size + AV_INPUT_BUFFER_PADDING_SIZE))
            : nullptr;
        if (!data) {
            state.log(AV_LOG_FATAL, "Attachment %s too large to fit into memory.\n", name.c_str());
            avio_closep(&pb);
            return -1;
        }
        const int read = avio_read(pb, data, static_cast<int>(size));
        avio_closep(&pb);
        DriverOutputStream* ost = new_output_stream(parser, o, oc, AVMEDIA_TYPE_ATTACHMENT, -1);
        // A short read fails the same way as a failed stream creation, and the buffer is freed
        // because it has not been handed to any stream.
        if (!ost || read != size) {
            av_free(data);
            return -1;
        }
        ost->stream_copy = 1;
        ost->done = 1;
        ost->attachment_file = name;
        // The buffer now belongs to the codec parameters, which free their extradata along with
        // themselves.
        ost->stream->codecpar->extradata = data;
        ost->stream->codecpar->extradata_size = static_cast<int>(size);
        const size_t slash = name.rfind('/');
        // The base name is the part after the last '/'. A name ending in '/' or containing no '/'
        // is used whole.
        const std::string base = slash == std::string::npos || slash + 1 == name.size() ? name : name.substr(slash + 1);
        av_dict_set(&ost->stream->metadata, "filename", base.c_str(), AV_DICT_DONT_OVERWRITE);
    }
    return 0;
}

} // namespace

// Opens the muxer's output once set-up has succeeded. A name for which local_path returns nothing
// is opened with avio_open2 using the file's format options; otherwise OutputTarget opens the
// local path, with -y passed through as the overwrite permission. The file name is recorded
// through note_output_file only after the open succeeds.
int open_output_io(DriverRunState& state, DriverOutputFile& of)
{
    AVFormatContext* oc = of.muxer;
    // io_pending is cleared first, so the open is not tried again even if it fails below.
    of.io_pending = false;
    const std::string filename = oc->url;
    // A stop that came while the inputs were opened ends the run before any output is made.
    if (state.interrupted()) {
        state.log(AV_LOG_ERROR, "Stopped before the output file %s was opened.\n", filename.c_str());
        return AVERROR_EXIT;
    }
    const std::string path = local_path(filename.c_str());
    if (path.empty()) {
        // avio_open2 removes the options it uses from of.options, so entries left there afterwards
        // are the ones it did not take.
        const int ret = avio_open2(&oc->pb, filename.c_str(), AVIO_FLAG_WRITE, &oc->interrupt_callback, of.options.ptr());
        if (ret < 0) {
            state.log(AV_LOG_ERROR, "%s: %s\n", filename.c_str(), error_text(ret).c_str());
            return ret;
        }
    } else {
        std::string error;
        const int ret = OutputTarget::open(oc, path, state.opts.file_overwrite != 0, of.target, error);
        if (ret < 0) {
            state.log(AV_LOG_ERROR, "%s: %s\n", filename.c_str(), error.c_str());
            return ret;
        }
    }
    note_output_file(state, filename);
    return 0;
}

// Returns 0 or a negative value. The DriverOutputFile is appended to the run state before any
// check can fail, so state.output_files may hold a half-built entry after an error.
int open_output_file(OptionParser& parser, DriverOptionsContext& o, const std::string& name)
{
    DriverRunState& state = parser.state();
    DriverOptionGroup& group = *o.group;
    // When both -t and -to are given, -t is kept and -to is dropped with a warning.
    if (o.stop_time != INT64_MAX && o.recording_time != INT64_MAX) {
        o.stop_time = INT64_MAX;
        state.log(AV_LOG_WARNING, "-t and -to cannot be used together; using -t.\n");
    }
    if (o.stop_time != INT64_MAX && o.recording_time == INT64_MAX) {
        const int64_t start = o.start_time == AV_NOPTS_VALUE ? 0 : o.start_time;
        if (o.stop_time <= start) {
            state.log(AV_LOG_ERROR, "-to value smaller than -ss; aborting.\n");
            return -1;
        }
        // Times are in microseconds. Example: -ss 5 and -to 20 give a recording time of 15000000;
        // a -to at or before the start is an error.
        o.recording_time = o.stop_time - start;
    }

    state.output_files.push_back(std::make_unique<DriverOutputFile>());
    DriverOutputFile& of = *state.output_files.back();
    const int fileIndex = static_cast<int>(state.output_files.size()) - 1;
    of.options = group.format_opts;
    // Each stream added from here on belongs to this file, so the loops below walk output_streams
    // from first_stream to the end.
    of.first_stream = static_cast<int>(state.output_streams.size());
    of.recording_time = o.recording_time;
    of.start_time = o.start_time;
    of.size_limit = static_cast<uint64_t>(o.limit_filesize);
    of.shortest = o.shortest;

    // "-" means standard output and is given to the library as the "pipe:" URL.
    const std::string filename = name == "-" ? "pipe:" : name;
    AVFormatContext* oc = nullptr;
    const int allocated = avformat_alloc_output_context2(&oc, nullptr, o.format.empty() ? nullptr : o.format.c_str(),
                                                         filename.c_str());
    if (allocated < 0) {
        if (!o.format.empty())
            state.log(AV_LOG_ERROR, "Unknown output format: '%s'\n", o.format.c_str());
        else
            state.log(AV_LOG_ERROR, "%s: could not find a muxer for this name\n", filename.c_str());
        // The library reports an unknown muxer as an invalid argument.
        return allocated == AVERROR(EINVAL) ? AVERROR_MUXER_NOT_FOUND : allocated;
    }
    of.muxer = oc;
    if (o.recording_time != INT64_MAX)
        oc->duration = o.recording_time;
    oc->interrupt_callback = state.writingInterruptCallback();

    // Unlabeled outputs of complex graphs bind to the first output file opened while they are
    // still free. Binding one disables automatic selection of that media type for this file.
    for (auto& graph : state.filtergraphs) {
        if (!graph->isComplex())
            continue;
        for (auto& ofilter : graph->outputs) {
            if (ofilter->stream || !ofilter->pending_output || ofilter->pending_output->name)
                continue;
            switch (ofilter->media_type) {
            case AVMEDIA_TYPE_VIDEO: o.video_disable = 1; break;
            case AVMEDIA_TYPE_AUDIO: o.audio_disable = 1; break;
            case AVMEDIA_TYPE_SUBTITLE: o.subtitle_disable = 1; break;
            default: break;
            }
            if (bindComplexOutput(parser, o, oc, *ofilter) < 0)
                return -1;
        }
    }
    if ((o.stream_maps.empty() ? selectStreams(parser, o, oc) : mappedStreams(parser, o, oc)) < 0)
        return -1;
    if (addAttachments(parser, o, oc) < 0)
        return -1;
    // "flags" of the codec dictionary also reach stream copies and attachments.
    if (const AVDictionaryEntry* flags = av_dict_get(group.codec_opts.get(), "flags", nullptr, AV_DICT_IGNORE_SUFFIX)) {
        const std::string key = flags->key;
        for (size_t i = of.first_stream; i < state.output_streams.size(); i++) {
            DriverOutputStream& ost = *state.output_streams[i];
            if (!ost.stream_copy)
                continue;
            if (key != "flags") {
                // For "flags:v" the specifier "v" is tested against each stream. A key such as
                // "flagsx" is skipped because its sixth character is not ':'.
                if (key[5] != ':' || check_stream_specifier(state, oc, ost.stream, key.substr(6)) <= 0)
                    continue;
            }
            const AVClass* cls = avcodec_get_class();
            const AVOption* option = av_opt_find(&cls, "flags", nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ);
            if (!option || av_opt_eval_flags(ost.encoder_context, option, flags->value, &ost.encoder_context->flags) < 0)
                return -1;
        }
    }

    // Muxers flagged AVFMT_NOSTREAMS may have no streams; for any other muxer, a file with no
    // streams is an error, reported after dumping the format.
    if (oc->nb_streams == 0 && !(oc->oformat->flags & AVFMT_NOSTREAMS)) {
        av_dump_format(oc, fileIndex, oc->url, 1);
        state.log(AV_LOG_ERROR, "Output file #%d does not contain any stream\n", fileIndex);
        return -1;
    }

    // Codec options that no stream took.
    Dict unused = strip_key_specifiers(group.codec_opts);
    for (size_t i = of.first_stream; i < state.output_streams.size(); i++)
        remove_options(unused, state.output_streams[i]->encoder_options);
    if (check_unused_codec_options(state, unused, true, fileIndex, filename) < 0)
        return -1;

    for (size_t i = of.first_stream; i < state.output_streams.size(); i++) {
        DriverOutputStream& ost = *state.output_streams[i];
        // Each stream that is not a copy is encoded, and its source input stream is flagged in
        // decode_for so that it will be decoded.
        ost.encodes = !ost.stream_copy;
        if (ost.encodes && ost.source_index >= 0)
            state.input_streams[ost.source_index]->decode_for |= 1;
    }

    if (!(oc->oformat->flags & AVFMT_NOSTREAMS) && !state.input_stream_potentially_available) {
        state.log(AV_LOG_ERROR, "No input streams but output needs an input stream\n");
        return -1;
    }
    if ((oc->oformat->flags & AVFMT_NEEDNUMBER) && !av_filename_number_test(oc->url)) {
        state.log(AV_LOG_ERROR, "%s: the muxer needs a frame number in the file name\n", oc->url);
        return -1;
    }
    if (oc->oformat->flags & AVFMT_NOFILE) {
        // A single picture written by the image muxer replaces a file all the same.
        if (!strcmp(oc->oformat->name, "image2") && !av_filename_number_test(filename.c_str())
            && !overwriteAllowed(state, filename))
            return -1;
    } else {
        if (!overwriteAllowed(state, filename))
            return -1;
        // Opened once the set-up succeeded, so a run that cannot start leaves an existing
        // output as it was.
        of.io_pending = true;
    }
    // -muxpreload is given in seconds and stored in microseconds: 0.5 becomes a "preload" of
    // 500000.
    if (o.mux_preload)
        av_dict_set_int(of.options.ptr(), "preload", static_cast<int64_t>(o.mux_preload * AV_TIME_BASE), 0);
    oc->max_delay = static_cast<int>(o.mux_max_delay * AV_TIME_BASE);

    if (mapMetadata(state, o, oc) < 0 || copyChapters(state, o, of) < 0)
        return -1;
    // Without a manual global map, the first input's metadata fills keys not already set.
    // "creation_time" is always removed from the result, and "duration" is removed when the output
    // is cut by a recording time.
    if (!o.metadata_global_manual && !state.input_files.empty()) {
        av_dict_copy(&oc->metadata, state.input_files[0]->demuxer->metadata, AV_DICT_DONT_OVERWRITE);
        if (of.recording_time != INT64_MAX)
            av_dict_set(&oc->metadata, "duration", nullptr, 0);
        av_dict_set(&oc->metadata, "creation_time", nullptr, 0);
    }
    // Each stream with a source input gets that input's metadata unless a map claimed stream
    // metadata. Encoded streams drop "encoder", and also drop "rotate" when the source uses
    // autorotate.
    for (size_t i = of.first_stream; i < state.output_streams.size() && !o.metadata_streams_manual; i++) {
        DriverOutputStream& ost = *state.output_streams[i];
        if (ost.source_index < 0)
            continue;
        const DriverInputStream& ist = *state.input_streams[ost.source_index];
        av_dict_copy(&ost.stream->metadata, ist.stream->metadata, AV_DICT_DONT_OVERWRITE);
        if (!ost.stream_copy) {
            av_dict_set(&ost.stream->metadata, "encoder", nullptr, 0);
            if (ist.autorotate)
                av_dict_set(&ost.stream->metadata, "rotate", nullptr, 0);
        }
    }
    // -metadata is applied last, so its values override anything copied or mapped above.
    return applyMetadata(state, o, oc, of.first_stream);
}

} // namespace driver
