#pragma once

#include "Converter/driver/Dict.h"
#include "Converter/driver/DriverOptions.h"
#include "Converter/driver/DriverRunState.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <string>
#include <vector>

namespace driver {

// 1 when spec selects st, 0 when not, negative (logged) when spec is invalid.
int check_stream_specifier(DriverRunState& state, AVFormatContext* s, AVStream* st, const std::string& spec);

// The codec options of opts that apply to st (encoding side when s is a muxer); err receives a
// negative code when a key carries an invalid stream specifier.
Dict filter_codec_opts(DriverRunState& state, const Dict& opts, AVCodecID codecId, AVFormatContext* s,
                       AVStream* st, const AVCodec* codec, int& err);

// One filtered decoding dictionary per stream of s, for probing.
std::vector<Dict> setup_find_stream_info_opts(DriverRunState& state, AVFormatContext* s, const Dict& codecOpts,
                                              int& err);

// Value of the last entry of list whose specifier matches st; nullptr when none matches.
// err receives a negative code when a specifier is invalid.
const SpecifierOpt* last_matching(DriverRunState& state, const SpecifierList& list, AVFormatContext* s,
                                  AVStream* st, int& err);

// out = get(entry) for the last entry of list that matches st (out unchanged when none does);
// false when a specifier is invalid.
template <typename T, typename Get>
bool last_match(DriverRunState& state, const SpecifierList& list, AVFormatContext* s, AVStream* st, T& out, Get get)
{
    int err = 0;
    if (const SpecifierOpt* e = last_matching(state, list, s, st, err))
        out = get(*e);
    return err >= 0;
}

// Getters for last_match.
inline std::string spec_text(const SpecifierOpt& e) { return e.str; }
inline int spec_int(const SpecifierOpt& e) { return e.i; }
inline int64_t spec_int64(const SpecifierOpt& e) { return e.i64; }
inline double spec_double(const SpecifierOpt& e) { return e.dbl; }

} // namespace driver
