/*
 * Adds seek points to a FLAC file's SEEKTABLE. flac_tool_seekpoint_operation takes the total
 * sample count and rate from STREAMINFO, and finds the first SEEKTABLE or inserts a new one after
 * STREAMINFO. appendTemplatePoints turns the specification and the cued points into template
 * points, each naming only a target sample. fillPoints then decodes the whole file, and its
 * onFrame callback turns each target into the first sample, byte offset and size of the frame that
 * holds it. A final sort merges repeats, and the chain is marked for writing; all errors go to
 * ctx.io.err.
 */
#include "tagging/flac_tool/FlacChain.h"
#include "tagging/flac_tool/FlacDecoder.h"
#include "tagging/flac_tool/ShorthandOperations.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace vorn::flac_tool {
namespace {

// The most points a SEEKTABLE block's 24-bit length can hold.
constexpr uint64_t kMaxSeekPoints = ((uint64_t(1) << 24) - 1) / FLAC__STREAM_METADATA_SEEKPOINT_LENGTH;

// The decimal number in front of the piece's last character, at full width (saturating).
uint64_t countOf(const std::string& piece)
{
    // The last character (the 'x') is excluded. For example, "100x" gives 100, and a count too
    // large for 64 bits gives UINT64_MAX instead of wrapping.
    uint64_t value = 0;
    for (size_t i = 0; i + 1 < piece.size(); ++i) {
        const uint64_t digit = uint64_t(piece[i] - '0');
        if (value > (UINT64_MAX - digit) / 10)
            return UINT64_MAX;
        value = value * 10 + digit;
    }
    return value;
}

enum class TemplateResult { Ok, TooMany, Failed };

// Adds the template points of a joined specification ("100x;3.5s;X;4410;").
TemplateResult appendTemplatePoints(FLAC__StreamMetadata* table, const std::string& spec, uint64_t totalSamples,
                                    unsigned sampleRate)
{
    // True when adding `more` points keeps the table at or under kMaxSeekPoints.
    const auto room = [table](uint64_t more) { return table->data.seek_table.num_points + more <= kMaxSeekPoints; };
    size_t start = 0;
    // Pieces are separated by ';'; empty pieces, such as the one after a trailing ';', are
    // skipped.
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
            if (!room(1))
                return TemplateResult::TooMany;
            ok = FLAC__metadata_object_seektable_template_append_placeholders(table, 1);
        } else if (last == 'x') {
            // More points than samples only repeat sample numbers that the sort then merges.
            const uint64_t count = std::min(countOf(piece), totalSamples);
            if (!room(count))
                return TemplateResult::TooMany;
            if (count > 0)
                ok = FLAC__metadata_object_seektable_template_append_spaced_points(table, unsigned(count), totalSamples);
        } else if (last == 's') {
            // Numbers are read in the C locale (the run's numeric locale).
            const double seconds = std::strtod(piece.c_str(), nullptr);
            // Example: "3.5s" at 44100 Hz gives a step of 154350 samples. A step below 1, as from
            // "0s", matches no branch and adds nothing.
            const double step = std::floor(seconds * double(sampleRate));
            if (step >= 1.0 && step <= 4294967295.0) {
                // libFLAC spaces these at most 32768 points apart.
                if (!room(std::min<uint64_t>(32768, totalSamples / uint64_t(step) + 1)))
                    return TemplateResult::TooMany;
                ok = FLAC__metadata_object_seektable_template_append_spaced_points_by_samples(table, unsigned(step),
                                                                                            totalSamples);
            } else if (step > 4294967295.0 && step < double(totalSamples)) {
                // Wider than libFLAC takes: a handful of points, appended one by one.
                const uint64_t every = uint64_t(step);
                for (uint64_t sample = 0; ok && sample < totalSamples; sample += every)
                    ok = room(1) && FLAC__metadata_object_seektable_template_append_point(table, sample);
            } else if (step >= double(totalSamples)) {
                ok = room(1) && FLAC__metadata_object_seektable_template_append_point(table, 0);
            }
        } else {
            // A plain sample number; one at or beyond the end of the stream is ignored.
            const unsigned long long sample = std::strtoull(piece.c_str(), nullptr, 10);
            if (sample < totalSamples) {
                if (!room(1))
                    return TemplateResult::TooMany;
                ok = FLAC__metadata_object_seektable_template_append_point(table, sample);
            }
        }
        // A libFLAC failure that happens while the table is full is reported as too many points;
        // otherwise it is an internal failure.
        if (!ok)
            return room(1) ? TemplateResult::Failed : TemplateResult::TooMany;
    }
    // Sorting with compact=true removes duplicate sample numbers, for example when "X" and "0" or
    // overlapping spacings give the same sample.
    return FLAC__metadata_object_seektable_template_sort(table, /*compact=*/true) ? TemplateResult::Ok
                                                                                 : TemplateResult::Failed;
}

// Shared by fillPoints and the callbacks. next only moves forward, because the points are sorted
// and frames arrive in stream order.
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
    // Example: a frame holding samples 4096..8191 takes the point aimed at 5000. That point gets
    // sample 4096, the frame's byte offset from the first frame, and 4096 samples; a placeholder,
    // which sorts last, ends filling.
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
    // After a frame is decoded, the decode position is where the next frame starts, so it becomes
    // that frame's position on the next call.
    if (!FLAC__stream_decoder_get_decode_position(decoder, &st->framePosition)) {
        st->positionFailed = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

// Only the first error is kept; onFrame aborts at the next frame once an error has been seen.
void onError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* data)
{
    auto* st = static_cast<FillState*>(data);
    if (!st->errorSeen) {
        st->errorSeen = true;
        st->error = status;
    }
}

// Statuses past BAD_METADATA would index beyond the string table, so they are named "UNKNOWN".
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
    FillState st;
    st.table = &table;
    FLAC__StreamDecoderInitStatus init{};
    // No metadata callback is given, since only the frames are needed.
    const DecoderPtr decoder = open_flac_decoder(ctx.filename, onFrame, nullptr, onError, &st, init);
    if (!decoder) {
        std::fprintf(ctx.io.err, "%s: ERROR (--add-seekpoint) creating the decoder instance\n", file);
        return false;
    }
    if (init != FLAC__STREAM_DECODER_INIT_STATUS_OK) {
        std::fprintf(ctx.io.err, "%s: ERROR (--add-seekpoint) initializing the decoder instance (%s)\n", file,
                     FLAC__stream_decoder_get_resolved_state_string(decoder.get()));
        return false;
    }
    if (!FLAC__stream_decoder_process_until_end_of_metadata(decoder.get())) {
        std::fprintf(ctx.io.err, "%s: ERROR (--add-seekpoint) decoding file (%s)\n", file,
                     FLAC__stream_decoder_get_resolved_state_string(decoder.get()));
        return false;
    }
    // The position right after the metadata is the first frame's byte offset, and every
    // stream_offset is measured from it.
    if (!FLAC__stream_decoder_get_decode_position(decoder.get(), &st.firstFrame)) {
        std::fprintf(ctx.io.err, "%s: ERROR (--add-seekpoint) decoding file\n", file);
        return false;
    }
    st.framePosition = st.firstFrame;
    const bool ok = FLAC__stream_decoder_process_until_end_of_stream(decoder.get());
    // A recorded decoder error is reported before a position failure, and both are reported before
    // a failed decode, so the message names the earliest cause.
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
    // The iterator starts at the chain's first block, which FLAC requires to be STREAMINFO.
    const uint64_t total = streaminfo->data.stream_info.total_samples;
    const unsigned rate = streaminfo->data.stream_info.sample_rate;
    // A total of 0 means the length is unknown, and without it no sample position can be spread or
    // checked.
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
        // The new block goes right after STREAMINFO through a fresh iterator at the first block.
        // After insertion the chain owns it; on failure it is deleted here.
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
    // The operation's specification and the cued points are joined into one string and parsed
    // together.
    switch (appendTemplatePoints(table, op.specification + ctx.cuedSeekpoints, total, rate)) {
    case TemplateResult::Ok:
        break;
    case TemplateResult::TooMany:
        std::fprintf(ctx.io.err, "%s: ERROR (--add-seekpoint) too many seek points: a SEEKTABLE block holds at most %llu\n",
                     file, static_cast<unsigned long long>(kMaxSeekPoints));
        return false;
    case TemplateResult::Failed:
        std::fprintf(ctx.io.err, "%s: ERROR (internal) preparing seektable with seekpoints\n", file);
        return false;
    }
    if (!fillPoints(ctx, table->data.seek_table))
        return false;
    // Several template points inside one frame all end up with that frame's first sample, so the
    // table is sorted again to merge them.
    FLAC__format_seektable_sort(&table->data.seek_table);
    ctx.needsWrite = true;
    return true;
}

} // namespace vorn::flac_tool
