#include "tagging/flac_tool/FlacChain.h"
#include "tagging/flac_tool/ShorthandOperations.h"

#include <FLAC/stream_decoder.h>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace vorn::flac_tool {
namespace {

// Adds the template points of a joined specification ("100x;3.5s;X;4410;").
bool appendTemplatePoints(FLAC__StreamMetadata* table, const std::string& spec, uint64_t totalSamples,
                          unsigned sampleRate)
{
    size_t start = 0;
    while (start < spec.size()) {
        size_t end = spec.find(';', start);
        if (end == std::string::npos)
            end = spec.size();
        const std::string piece = spec.substr(start, end - start);
        start = end + 1;
        if (piece.empty())
            continue;
        bool ok = true;
        const char last = piece.back();
        if (piece == "X") {
            ok = FLAC__metadata_object_seektable_template_append_placeholders(table, 1);
        } else if (last == 'x') {
            const long long count = std::strtoll(piece.c_str(), nullptr, 10);
            if (count > 0)
                ok = FLAC__metadata_object_seektable_template_append_spaced_points(table, unsigned(count), totalSamples);
        } else if (last == 's') {
            // Numbers are read in the C locale (the run's numeric locale).
            const double seconds = std::strtod(piece.c_str(), nullptr);
            const double samples = std::floor(seconds * double(sampleRate));
            if (samples >= 1.0 && samples < 18446744073709551616.0)
                ok = FLAC__metadata_object_seektable_template_append_spaced_points_by_samples(
                    table, unsigned(std::min(samples, 4294967295.0)), totalSamples);
        } else {
            const unsigned long long sample = std::strtoull(piece.c_str(), nullptr, 10);
            if (sample < totalSamples)
                ok = FLAC__metadata_object_seektable_template_append_point(table, sample);
        }
        if (!ok)
            return false;
    }
    return FLAC__metadata_object_seektable_template_sort(table, /*compact=*/true);
}

struct FillState {
    FLAC__StreamMetadata_SeekTable* table = nullptr;
    unsigned next = 0;           // first point not yet filled
    uint64_t firstFrame = 0;     // byte position of the first frame
    uint64_t framePosition = 0;  // byte position of the frame being decoded
    bool positionFailed = false;
    bool errorSeen = false;
    FLAC__StreamDecoderErrorStatus error{};
};

FLAC__StreamDecoderWriteStatus onFrame(const FLAC__StreamDecoder* decoder, const FLAC__Frame* frame,
                                       const FLAC__int32* const[], void* data)
{
    auto* st = static_cast<FillState*>(data);
    if (st->errorSeen)
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    const uint64_t first = frame->header.number.sample_number;
    const uint64_t count = frame->header.blocksize;
    FLAC__StreamMetadata_SeekTable& t = *st->table;
    for (; st->next < t.num_points; ++st->next) {
        FLAC__StreamMetadata_SeekPoint& p = t.points[st->next];
        if (p.sample_number == FLAC__STREAM_METADATA_SEEKPOINT_PLACEHOLDER || p.sample_number >= first + count)
            break;
        if (p.sample_number < first)
            continue; // before this frame: passed over
        p.sample_number = first;
        p.stream_offset = st->framePosition - st->firstFrame;
        p.frame_samples = unsigned(count);
    }
    if (!FLAC__stream_decoder_get_decode_position(decoder, &st->framePosition)) {
        st->positionFailed = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void onError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* data)
{
    auto* st = static_cast<FillState*>(data);
    if (!st->errorSeen) {
        st->errorSeen = true;
        st->error = status;
    }
}

const char* errorName(FLAC__StreamDecoderErrorStatus status)
{
    return unsigned(status) <= unsigned(FLAC__STREAM_DECODER_ERROR_STATUS_BAD_METADATA)
               ? FLAC__StreamDecoderErrorStatusString[status]
               : "UNKNOWN";
}

// Fills the template points with the frames that hold them.
bool fillPoints(ShorthandContext& ctx, FLAC__StreamMetadata_SeekTable& table)
{
    const char* file = ctx.filename.c_str();
    std::unique_ptr<FLAC__StreamDecoder, void (*)(FLAC__StreamDecoder*)> decoder(FLAC__stream_decoder_new(),
                                                                                 FLAC__stream_decoder_delete);
    if (!decoder) {
        std::fprintf(ctx.io.err, "%s: ERROR (--add-seekpoint) creating the decoder instance\n", file);
        return false;
    }
    FLAC__stream_decoder_set_md5_checking(decoder.get(), false);
    FLAC__stream_decoder_set_metadata_ignore_all(decoder.get());
    FillState st;
    st.table = &table;
    if (FLAC__stream_decoder_init_file(decoder.get(), file, onFrame, nullptr, onError, &st) !=
        FLAC__STREAM_DECODER_INIT_STATUS_OK) {
        std::fprintf(ctx.io.err, "%s: ERROR (--add-seekpoint) initializing the decoder instance (%s)\n", file,
                     FLAC__stream_decoder_get_resolved_state_string(decoder.get()));
        return false;
    }
    if (!FLAC__stream_decoder_process_until_end_of_metadata(decoder.get())) {
        std::fprintf(ctx.io.err, "%s: ERROR (--add-seekpoint) decoding file (%s)\n", file,
                     FLAC__stream_decoder_get_resolved_state_string(decoder.get()));
        return false;
    }
    if (!FLAC__stream_decoder_get_decode_position(decoder.get(), &st.firstFrame)) {
        std::fprintf(ctx.io.err, "%s: ERROR (--add-seekpoint) decoding file\n", file);
        return false;
    }
    st.framePosition = st.firstFrame;
    const bool ok = FLAC__stream_decoder_process_until_end_of_stream(decoder.get());
    if (st.errorSeen) {
        std::fprintf(ctx.io.err, "%s: ERROR (--add-seekpoint) decoding file (%u:%s)\n", file, unsigned(st.error),
                     errorName(st.error));
        return false;
    }
    if (st.positionFailed) {
        std::fprintf(ctx.io.err, "%s: ERROR (--add-seekpoint) decoding file\n", file);
        return false;
    }
    if (!ok) {
        std::fprintf(ctx.io.err, "%s: ERROR (--add-seekpoint) decoding file (%s)\n", file,
                     FLAC__stream_decoder_get_resolved_state_string(decoder.get()));
        return false;
    }
    return true;
}

} // namespace

bool flac_tool_seekpoint_operation(ShorthandContext& ctx, const FlacToolOperation& op)
{
    const char* file = ctx.filename.c_str();
    IteratorPtr it = new_iterator(ctx.chain.get());
    const FLAC__StreamMetadata* streaminfo = FLAC__metadata_iterator_get_block(it.get());
    const uint64_t total = streaminfo->data.stream_info.total_samples;
    const unsigned rate = streaminfo->data.stream_info.sample_rate;
    if (total == 0) {
        std::fprintf(ctx.io.err, "%s: ERROR: cannot add seekpoints because STREAMINFO block does not specify total_samples\n",
                     file);
        return false;
    }
    FLAC__StreamMetadata* table = nullptr;
    while (FLAC__metadata_iterator_next(it.get())) {
        FLAC__StreamMetadata* b = FLAC__metadata_iterator_get_block(it.get());
        if (b->type == FLAC__METADATA_TYPE_SEEKTABLE) {
            table = b;
            break;
        }
    }
    if (!table) {
        table = FLAC__metadata_object_new(FLAC__METADATA_TYPE_SEEKTABLE);
        if (!table)
            throw std::bad_alloc();
        IteratorPtr first = new_iterator(ctx.chain.get());
        if (!FLAC__metadata_iterator_insert_block_after(first.get(), table)) {
            flac_tool_report_chain_error(ctx.io.err, ctx.chain, "%s: ERROR: adding new SEEKTABLE block to metadata",
                                         ctx.filename);
            FLAC__metadata_object_delete(table);
            return false;
        }
    }
    if (!appendTemplatePoints(table, op.specification + ctx.cuedSeekpoints, total, rate)) {
        std::fprintf(ctx.io.err, "%s: ERROR (internal) preparing seektable with seekpoints\n", file);
        return false;
    }
    if (!fillPoints(ctx, table->data.seek_table))
        return false;
    FLAC__format_seektable_sort(&table->data.seek_table);
    ctx.needsWrite = true;
    return true;
}

} // namespace vorn::flac_tool
