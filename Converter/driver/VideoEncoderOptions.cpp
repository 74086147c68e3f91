/*
 * Applies the per-stream video encoder options to an output stream's codec context.
 * apply_video_encoder_options takes the last matching value of each option list through
 * last_match. It parses the matrix and rate-control texts into tables owned by the encoder
 * context, then sets the PSNR and pass flags. For a nonzero pass it names or opens the statistics
 * log through openPassLog. Each step stops at the first failure and returns false, so later
 * settings are left unapplied.
 */
#include "Converter/driver/VideoEncoderOptions.h"

#include "Converter/driver/StreamOptions.h"

extern "C" {
#include <libavutil/mem.h>
}

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace driver {

namespace {

// A newly allocated table of 64 coefficients from text, owned by the encoder context.
bool readMatrix(DriverRunState& state, const std::string& text, uint16_t*& table, const char* kind)
{
    // An empty text means the option was not given, and the table the context already has stays.
    if (text.empty())
        return true;
    // av_freep also sets the pointer to null, so when the allocation below fails the context holds
    // no freed table.
    av_freep(&table);
    table = static_cast<uint16_t*>(av_calloc(64, sizeof(uint16_t)));
    if (!table) {
        state.log(AV_LOG_FATAL, "Could not allocate memory for %s matrix.\n", kind);
        return false;
    }
    return parse_matrix(state, text, table);
}

// Reads slash-separated start,end,q triples into the context's growing rc_override array. For
// example, "0,99,5/100,199,-50" gives two entries: frames 0–99 at qscale 5, and frames 100–199
// with qscale 0 and quality factor 0.5.
bool readRcOverride(DriverRunState& state, const std::string& text, AVCodecContext* enc)
{
    if (text.empty())
        return true;
    const char* p = text.c_str();
    // Each round parses the triple at p. p then moves past the next '/' or becomes null after the
    // last triple, so a trailing slash leaves an empty triple that fails to parse.
    for (int i = 0; p; i++) {
        int start = 0, end = 0, q = 0;
        if (sscanf(p, "%d,%d,%d", &start, &end, &q) != 3) {
            state.log(AV_LOG_FATAL, "error parsing rc_override\n");
            return false;
        }
        void* grown = av_realloc_array(enc->rc_override, i + 1, sizeof(RcOverride));
        if (!grown) {
            state.log(AV_LOG_FATAL, "Could not (re)allocate memory for rc_override.\n");
            return false;
        }
        enc->rc_override = static_cast<RcOverride*>(grown);
        RcOverride& entry = enc->rc_override[i];
        entry.start_frame = start;
        entry.end_frame = end;
        entry.qscale = q > 0 ? q : 0;
        entry.quality_factor = q > 0 ? 1.0f : -q / 100.0f;
        // The count follows each successful growth, so after a later failure it still matches the
        // entries filled in.
        enc->rc_override_count = i + 1;
        p = strchr(p, '/');
        if (p)
            p++;
    }
    return true;
}

// -pass: the statistics log of stream ost, named after the prefix and the stream's index.
bool openPassLog(DriverRunState& state, DriverOptionsContext& o, AVFormatContext* oc, DriverOutputStream& ost,
                 int pass)
{
    // The prefix is the last -passlogfile matching the stream; without one the name is
    // vorn2pass-<index>.log, e.g. prefix "run" and stream 1 give run-1.log.
    if (!last_match(state, o.passlogfiles, oc, ost.stream, ost.pass_log_prefix, spec_text))
        return false;
    const std::string name = (ost.pass_log_prefix.empty() ? std::string("vorn2pass") : ost.pass_log_prefix) + "-"
        + std::to_string(ost.index) + ".log";
    AVCodecContext* enc = ost.encoder_context;
    // libx264 gets the file name as its stats option, unless one is already set, and no file is
    // read or opened here.
    if (!strcmp(ost.encoder->name, "libx264")) {
        av_dict_set(ost.encoder_options.ptr(), "stats", name.c_str(), AV_DICT_DONT_OVERWRITE);
        return true;
    }
    // Reading comes before the pass-1 open because with pass 3 the same file is read as input and
    // then truncated by the "wb" open.
    if (pass & 2) {
        std::ifstream in(name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        if (!in) {
            state.log(AV_LOG_FATAL, "Error reading log file '%s' for pass-2 encoding\n", name.c_str());
            return false;
        }
        av_freep(&enc->stats_in);
        enc->stats_in = av_strdup(text.str().c_str());
        if (!enc->stats_in)
            return false;
    }
    if (pass & 1) {
        ost.pass_log_file = fopen(name.c_str(), "wb");
        if (!ost.pass_log_file) {
            state.log(AV_LOG_FATAL, "Cannot write log file '%s' for pass-1 encoding: %s\n", name.c_str(),
                      strerror(errno));
            return false;
        }
    }
    return true;
}

} // namespace

// Coefficients are read with strtol, and each but the last must be followed by a comma. Text after
// the 64th is ignored, and the error names the index of the coefficient lacking its comma.
bool parse_matrix(DriverRunState& state, const std::string& text, uint16_t* matrix)
{
    const char* p = text.c_str();
    for (int i = 0; i < 64; i++) {
        matrix[i] = static_cast<uint16_t>(strtol(p, nullptr, 10));
        if (i == 63)
            break;
        p = strchr(p, ',');
        if (!p) {
            state.log(AV_LOG_FATAL, "Syntax error in matrix \"%s\" at coeff %d\n", text.c_str(), i);
            return false;
        }
        p++;
    }
    return true;
}

bool apply_video_encoder_options(DriverRunState& state, DriverOptionsContext& o, AVFormatContext* oc,
                                 DriverOutputStream& ost)
{
    AVStream* st = ost.stream;
    AVCodecContext* enc = ost.encoder_context;
    enc->bits_per_raw_sample = state.opts.bits_per_raw_sample;
    if (state.opts.intra)
        enc->gop_size = 0;
    std::string intra, chroma, inter, rc;
    if (!last_match(state, o.intra_matrices, oc, st, intra, spec_text)
        || !last_match(state, o.chroma_intra_matrices, oc, st, chroma, spec_text)
        || !last_match(state, o.inter_matrices, oc, st, inter, spec_text)
        || !last_match(state, o.rc_overrides, oc, st, rc, spec_text)
        || !last_match(state, o.forced_key_frames, oc, st, ost.forced_kf_text, spec_text))
        return false;
    if (!readMatrix(state, intra, enc->intra_matrix, "intra") || !readMatrix(state, chroma, enc->chroma_intra_matrix, "intra")
        || !readMatrix(state, inter, enc->inter_matrix, "inter") || !readRcOverride(state, rc, enc))
        return false;
    if (state.opts.psnr)
        enc->flags |= AV_CODEC_FLAG_PSNR;
    int err = 0;
    const SpecifierOpt* pass = last_matching(state, o.passes, oc, st, err);
    if (err < 0)
        return false;
    if (pass && (pass->i & 1)) {
        enc->flags |= AV_CODEC_FLAG_PASS1;
        av_dict_set(ost.encoder_options.ptr(), "flags", "+pass1", AV_DICT_APPEND);
    }
    if (pass && (pass->i & 2)) {
        enc->flags |= AV_CODEC_FLAG_PASS2;
        av_dict_set(ost.encoder_options.ptr(), "flags", "+pass2", AV_DICT_APPEND);
    }
    // A missing or zero pass opens no log.
    return !pass || !pass->i || openPassLog(state, o, oc, ost, pass->i);
}

} // namespace driver
