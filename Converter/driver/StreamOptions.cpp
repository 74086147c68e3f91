/*
 * Matches option keys and specifier lists against streams using libavformat's stream-specifier
 * syntax. filter_codec_opts walks a dictionary of codec options, strips a ':spec' suffix when it
 * selects the stream, and keeps only the keys that the generic codec class or the codec's private
 * class knows for the stream's media type and direction. setup_find_stream_info_opts runs that
 * filter once per stream of a context. last_matching scans a specifier list so that later entries
 * override earlier ones. Each function stops at the first invalid specifier and hands the negative
 * code back through err.
 */
#include "Converter/driver/StreamOptions.h"

#include "Converter/driver/DriverOptions.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace driver {

int check_stream_specifier(DriverRunState& state, AVFormatContext* s, AVStream* st, const std::string& spec)
{
    // A negative result is reported twice, to the message hook when one is set and to the libav
    // log, then returned unchanged so callers can stop on it.
    const int ret = avformat_match_stream_specifier(s, st, spec.c_str());
    if (ret < 0) {
        if (state.message_hook)
            state.message_hook(AV_LOG_ERROR, "Invalid stream specifier: " + spec + ".\n");
        av_log(s, AV_LOG_ERROR, "Invalid stream specifier: %s.\n", spec.c_str());
    }
    return ret;
}

Dict filter_codec_opts(DriverRunState& state, const Dict& opts, AVCodecID codecId, AVFormatContext* s,
                       AVStream* st, const AVCodec* codec, int& err)
{
    Dict result;
    err = 0;
    // Whether s has an output format decides the direction: a muxer gets encoding-parameter
    // options and encoder lookup, a demuxer gets decoding ones.
    int flags = s->oformat ? AV_OPT_FLAG_ENCODING_PARAM : AV_OPT_FLAG_DECODING_PARAM;
    char prefix = 0;
    const AVClass* cc = avcodec_get_class();
    if (!codec)
        codec = s->oformat ? avcodec_find_encoder(codecId) : avcodec_find_decoder(codecId);
    switch (st->codecpar->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
        prefix = 'v';
        flags |= AV_OPT_FLAG_VIDEO_PARAM;
        break;
    case AVMEDIA_TYPE_AUDIO:
        prefix = 'a';
        flags |= AV_OPT_FLAG_AUDIO_PARAM;
        break;
    case AVMEDIA_TYPE_SUBTITLE:
        prefix = 's';
        flags |= AV_OPT_FLAG_SUBTITLE_PARAM;
        break;
    default:
        break;
    }
    const AVDictionaryEntry* t = nullptr;
    // An empty key with AV_DICT_IGNORE_SUFFIX makes av_dict_get visit every entry in turn,
    // starting after t.
    while ((t = av_dict_get(opts.get(), "", t, AV_DICT_IGNORE_SUFFIX))) {
        std::string key = t->key;
        const size_t colon = key.find(':');
        if (colon != std::string::npos) {
            // For a key such as "b:v" on a video stream the specifier "v" matches (1), so the key
            // is cut to "b" and checked below; on an audio stream it is 0 and the key is skipped.
            const int match = check_stream_specifier(state, s, st, key.substr(colon + 1));
            if (match < 0) {
                err = match;
                return Dict();
            }
            if (match == 0)
                continue;
            key.resize(colon);
        }
        const AVClass* privClass = codec ? codec->priv_class : nullptr;
        // With no codec found every key is kept, because there is no private class to check it
        // against.
        if (av_opt_find(&cc, key.c_str(), nullptr, flags, AV_OPT_SEARCH_FAKE_OBJ) || !codec
            || (privClass && av_opt_find(&privClass, key.c_str(), nullptr, flags, AV_OPT_SEARCH_FAKE_OBJ)))
            result.set(key, t->value);
        else if (prefix && key[0] == prefix
                 && av_opt_find(&cc, key.c_str() + 1, nullptr, flags, AV_OPT_SEARCH_FAKE_OBJ))
            result.set(key.substr(1), t->value);
    }
    return result;
}

std::vector<Dict> setup_find_stream_info_opts(DriverRunState& state, AVFormatContext* s, const Dict& codecOpts,
                                              int& err)
{
    std::vector<Dict> opts;
    err = 0;
    for (unsigned i = 0; i < s->nb_streams; i++) {
        opts.push_back(filter_codec_opts(state, codecOpts, s->streams[i]->codecpar->codec_id, s, s->streams[i],
                                         nullptr, err));
        // The first invalid specifier empties the whole result, so callers never get a partial
        // list.
        if (err < 0)
            return {};
    }
    return opts;
}

const SpecifierOpt* last_matching(DriverRunState& state, const SpecifierList& list, AVFormatContext* s,
                                  AVStream* st, int& err)
{
    const SpecifierOpt* found = nullptr;
    err = 0;
    for (const SpecifierOpt& entry : list) {
        const int match = check_stream_specifier(state, s, st, entry.specifier);
        if (match < 0) {
            err = match;
            return nullptr;
        }
        // There is no break: every entry is checked and the last matching one wins.
        if (match > 0)
            found = &entry;
    }
    return found;
}

} // namespace driver
