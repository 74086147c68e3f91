/*
 * Set-up helpers that share nothing but the run state's log. They look up codecs by name with a
 * descriptor fallback and choose an input decoder from -c specifiers. They also edit option
 * dictionaries, report codec options no stream used, guess missing channel layouts and extend a
 * filter chain.
 */
#include "Converter/driver/SetupHelpers.h"

#include "Converter/driver/StreamOptions.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <cstring>

namespace driver {

int find_codec(DriverRunState& state, const std::string& name, AVMediaType type, bool encoder,
               const AVCodec*& codec)
{
    const char* kind = encoder ? "encoder" : "decoder";
    codec = encoder ? avcodec_find_encoder_by_name(name.c_str()) : avcodec_find_decoder_by_name(name.c_str());
    if (!codec) {
        // A codec descriptor name, rather than an implementation's name, resolves to the library's
        // default encoder or decoder for that codec id.
        if (const AVCodecDescriptor* desc = avcodec_descriptor_get_by_name(name.c_str())) {
            codec = encoder ? avcodec_find_encoder(desc->id) : avcodec_find_decoder(desc->id);
            if (codec)
                state.log(AV_LOG_VERBOSE, "Matched %s '%s' for codec '%s'.\n", kind, codec->name, desc->name);
        }
    }
    if (!codec) {
        state.log(AV_LOG_FATAL, "Unknown %s '%s'\n", kind, name.c_str());
        return AVERROR_DECODER_NOT_FOUND;
    }
    if (codec->type != type) {
        state.log(AV_LOG_FATAL, "Invalid %s type '%s'\n", kind, name.c_str());
        // The codec is reset, so a caller never holds a codec of the wrong media type.
        codec = nullptr;
        return AVERROR(EINVAL);
    }
    return 0;
}

int pick_input_decoder(DriverRunState& state, const DriverOptionsContext& o, AVFormatContext* s, AVStream* st,
                       const AVCodec*& decoder)
{
    decoder = nullptr;
    int err = 0;
    // err is negative for an invalid specifier; named is null when no -c entry matches the stream.
    const SpecifierOpt* named = last_matching(state, o.codec_names, s, st, err);
    if (err < 0)
        return err;
    if (named) {
        const int ret = find_codec(state, named->str, st->codecpar->codec_type, false, decoder);
        if (ret < 0)
            return ret;
        // The stream's codec id follows the forced decoder, so later stages see the id the decoder
        // handles.
        st->codecpar->codec_id = decoder->id;
        return 0;
    }
    // This may be null when no decoder exists for the id; that is still reported as success.
    decoder = avcodec_find_decoder(st->codecpar->codec_id);
    return 0;
}

Dict strip_key_specifiers(const Dict& dict)
{
    Dict result;
    const AVDictionaryEntry* e = nullptr;
    // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, so this walks the whole
    // dictionary.
    while ((e = av_dict_get(dict.get(), "", e, AV_DICT_IGNORE_SUFFIX))) {
        std::string key = e->key;
        // "b:a" becomes "b"; "b:a" and "b:v" collapse into one key "b".
        key.resize(key.find(':') == std::string::npos ? key.size() : key.find(':'));
        result.set(key, e->value);
    }
    return result;
}

void remove_options(Dict& target, const Dict& source)
{
    const AVDictionaryEntry* e = nullptr;
    while ((e = av_dict_get(source.get(), "", e, AV_DICT_IGNORE_SUFFIX)))
        av_dict_set(target.ptr(), e->key, nullptr, AV_DICT_MATCH_CASE);
}

void report_unused_options(DriverRunState& state, const Dict& dict)
{
    // Only the first leftover entry is logged; an empty dictionary logs nothing.
    if (const AVDictionaryEntry* e = av_dict_get(dict.get(), "", nullptr, AV_DICT_IGNORE_SUFFIX))
        state.log(AV_LOG_FATAL, "Option %s not found.\n", e->key);
}

int check_unused_codec_options(DriverRunState& state, const Dict& unused, bool output, int fileIndex,
                               const std::string& filename)
{
    const char* file = output ? "output" : "input";
    const int flag = output ? AV_OPT_FLAG_ENCODING_PARAM : AV_OPT_FLAG_DECODING_PARAM;
    const AVClass* cc = avcodec_get_class();
    const AVClass* fc = avformat_get_class();
    const AVDictionaryEntry* e = nullptr;
    while ((e = av_dict_get(unused.get(), "", e, AV_DICT_IGNORE_SUFFIX))) {
        const AVOption* option = av_opt_find(&cc, e->key, nullptr, 0, AV_OPT_SEARCH_CHILDREN | AV_OPT_SEARCH_FAKE_OBJ);
        // Keys that are not codec options are skipped. So are keys that are also format options,
        // since the format layer may have taken them.
        if (!option || av_opt_find(&fc, e->key, nullptr, 0, AV_OPT_SEARCH_CHILDREN | AV_OPT_SEARCH_FAKE_OBJ))
            continue;
        const char* help = option->help ? option->help : "";
        if (!(option->flags & flag)) {
            state.log(AV_LOG_ERROR, "Codec AVOption %s (%s) specified for %s file #%d (%s) is not %s option.\n", e->key,
                      help, file, fileIndex, filename.c_str(), output ? "an encoding" : "a decoding");
            // The first option of the wrong direction, such as an encoding-only option given to an
            // input file, ends the check.
            return -1;
        }
        if (output && !strcmp(e->key, "gop_timecode"))
            continue;
        state.log(AV_LOG_WARNING,
                  "Codec AVOption %s (%s) specified for %s file #%d (%s) has not been used for any stream. The most "
                  "likely reason is either wrong type (e.g. a video option with no video streams) or that it is a "
                  "private option of some %s which was not actually used for any stream.\n",
                  e->key, help, file, fileIndex, filename.c_str(), output ? "encoder" : "decoder");
    }
    return 0;
}

int guess_channel_layout(DriverRunState& state, DriverInputStream& ist)
{
    AVCodecContext* dec = ist.decoder_context;
    if (dec->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC)
        return 1;
    const int channels = dec->ch_layout.nb_channels;
    // With guess_layout_max 2, a 6-channel stream keeps its unspecified layout and this returns 0.
    if (channels <= 0 || channels > ist.guess_layout_max)
        return 0;
    av_channel_layout_uninit(&dec->ch_layout);
    av_channel_layout_default(&dec->ch_layout, channels);
    // Some channel counts have no default layout; the order then stays unspecified.
    if (dec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        return 0;
    char layoutName[256];
    av_channel_layout_describe(&dec->ch_layout, layoutName, sizeof layoutName);
    state.log(AV_LOG_WARNING, "Guessed Channel Layout for  Input Stream #%d.%d : %s\n", ist.file_index,
              ist.stream->index, layoutName);
    return 1;
}

int append_chain_filter(AVFilterContext** last, int* pad, const char* name, const char* args, const char* instanceName)
{
    AVFilterGraph* graph = (*last)->graph;
    const AVFilter* filter = avfilter_get_by_name(name);
    if (!filter)
        return AVERROR_FILTER_NOT_FOUND;
    AVFilterContext* ctx = nullptr;
    int ret = avfilter_graph_create_filter(&ctx, filter, instanceName ? instanceName : name, args, nullptr, graph);
    if (ret < 0)
        return ret;
    ret = avfilter_link(*last, *pad, ctx, 0);
    if (ret < 0)
        return ret;
    *last = ctx;
    *pad = 0;
    return 0;
}

} // namespace driver
