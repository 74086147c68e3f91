#include "Converter/driver/RunOutcome.h"

#include "Converter/driver/DriverRunState.h"
#include "Converter/driver/ErrorText.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
}

namespace driver {

namespace {

RunOutcome::Input& inputOutcome(DriverRunState& state, int fileIndex)
{
    auto& inputs = state.outcome.inputs;
    if (inputs.size() < state.input_files.size())
        inputs.resize(state.input_files.size());
    return inputs[static_cast<size_t>(fileIndex)];
}

// The first audio stream of the file that the run reads, or nullptr.
const DriverInputStream* firstAudioStream(const DriverRunState& state, const DriverInputFile& file)
{
    for (int i = 0; i < file.stream_count; i++) {
        const DriverInputStream& ist = *state.input_streams[file.first_stream + i];
        if (!ist.discard && ist.stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && !is_attached_picture(ist))
            return &ist;
    }
    return nullptr;
}

// Samples of ist's rate in a time of its stream, counted from the stream's start.
int64_t samplesFromStart(const DriverInputStream& ist, int64_t ts)
{
    const AVStream* st = ist.stream;
    const int64_t start = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
    return av_rescale_q(ts - start, st->time_base, AVRational{1, st->codecpar->sample_rate});
}

// Where the reading of ist ended, in samples from its start: the end of its last packet (a
// decoder that rejects a damaged packet leaves that end as it is), or, where the demuxer leaves
// packets without a duration, the decoder's samples after the first packet's place; -1 when
// unknown.
int64_t samplesRead(const DriverInputStream& ist)
{
    if (ist.stream->codecpar->sample_rate <= 0)
        return -1;
    int64_t read = ist.packets_end == AV_NOPTS_VALUE ? -1 : samplesFromStart(ist, ist.packets_end);
    if (ist.decode_for) {
        const int64_t from = ist.first_packet_ts == AV_NOPTS_VALUE ? 0 : samplesFromStart(ist, ist.first_packet_ts);
        read = std::max(read, std::max<int64_t>(from, 0) + static_cast<int64_t>(ist.samples_decoded));
    }
    return read;
}

// What the file declares for ist, from its header; nullptr when it declares nothing.
const DeclaredLength* declaredLength(const DriverInputFile& file, const DriverInputStream& ist)
{
    const size_t index = static_cast<size_t>(ist.stream->index);
    if (index >= file.declared.size())
        return nullptr;
    const DeclaredLength& d = file.declared[index];
    return d.declaresBytes() || d.samples(ist.stream->codecpar->sample_rate) >= 0 ? &d : nullptr;
}

// What the file declares for ist in samples: exactly where its header counts them, else the
// demuxer's length.
int64_t samplesDeclared(const DeclaredLength* declared, const DriverInputStream& ist)
{
    const int rate = ist.stream->codecpar->sample_rate;
    if (declared && declared->samples(rate) >= 0)
        return declared->samples(rate);
    const AVStream* st = ist.stream;
    return DeclaredLength{st->duration == AV_NOPTS_VALUE ? -1 : st->duration, st->time_base}.samples(rate);
}

// The byte where the declared audio ends; an end that lies inside the tags at the file's end
// counts them (as some writers' sizes do), so the tags' start is where it ends.
int64_t declaredEnd(const DeclaredLength& declared, const DriverInputFile& file)
{
    if (file.tags_at >= 0 && declared.audio_end >= file.tags_at && declared.audio_end <= file.file_size)
        return file.tags_at;
    return declared.audio_end;
}

} // namespace

void note_read_error(DriverRunState& state, int fileIndex, int error)
{
    RunOutcome::Input& in = inputOutcome(state, fileIndex);
    in.read_error = error;
    if (error == AVERROR_EXIT || (error == AVERROR(EINTR) && state.interrupted())) {
        in.end = RunOutcome::End::Stopped;
        return;
    }
    const AVFormatContext* ic = state.input_files[static_cast<size_t>(fileIndex)]->demuxer;
    AVIOContext* pb = ic->pb;
    if (!pb)
        return;
    // A concat list's position tells nothing of the entry whose read failed (one that cannot be
    // opened included): the verdict is that of its entries.
    if (std::strcmp(ic->iformat->name, "concat") == 0) {
        in.rest = RunOutcome::Rest::Unknown;
        return;
    }
    in.error_at = avio_tell(pb);
    in.file_size = avio_size(pb);
    if (in.file_size <= 0 || !(pb->seekable & AVIO_SEEKABLE_NORMAL)) {
        in.rest = RunOutcome::Rest::Unknown;
        return;
    }
    in.tags_at = state.input_files[static_cast<size_t>(fileIndex)]->tags_at;
    // A size of 0 is what a device or a /proc file claims: nothing is known of its end.
    if (in.file_size > 0 && in.error_at >= in.file_size)
        in.rest = RunOutcome::Rest::Nothing;
    else if (in.tags_at >= 0 && in.error_at >= in.tags_at)
        in.rest = RunOutcome::Rest::Tags;
    else
        in.rest = RunOutcome::Rest::Unknown;
}

void judge_inputs(DriverRunState& state)
{
    for (size_t i = 0; i < state.input_files.size(); i++) {
        RunOutcome::Input& in = inputOutcome(state, static_cast<int>(i));
        const DriverInputFile& file = *state.input_files[i];
        // An input whose flush finished its outputs (a decoder that holds frames back) was read
        // to its end all the same.
        if (in.end == RunOutcome::End::Stopped || (in.end == RunOutcome::End::Reading && !file.read_ended))
            continue;
        const DriverInputStream* audio = firstAudioStream(state, file);
        // A plain end of file of a decoded stream is judged against what the header declares (a
        // copy, as a tag save makes, holds what the file holds); a failed read also against the
        // demuxer's own length, else by what follows its place.
        const DeclaredLength* declared = audio && audio->decode_for ? declaredLength(file, *audio) : nullptr;
        bool complete = in.read_error == 0 || in.rest != RunOutcome::Rest::Unknown;
        bool byBytes = false, bySamples = false;
        if (declared && declared->declaresBytes() && audio->packets_end_byte >= 0) {
            in.bytes_read = audio->packets_end_byte;
            in.bytes_declared = declaredEnd(*declared, file);
            complete = in.bytes_read + declared->end_slack >= in.bytes_declared;
            byBytes = true;
        } else if (audio && (in.read_error != 0 || declared)) {
            in.samples_read = samplesRead(*audio);
            in.samples_declared = samplesDeclared(declared, *audio);
            const int64_t slack = declared ? declared->slack : 0;
            bySamples = in.samples_read >= 0 && in.samples_declared >= 0;
            if (bySamples)
                complete = in.samples_read + slack >= in.samples_declared;
        }
        if (complete) {
            in.end = RunOutcome::End::ToEnd;
            if (in.read_error != 0)
                state.log(AV_LOG_VERBOSE, "Input file #%d: its audio ends at byte %lld%s; the rest is not read (%s).\n",
                          static_cast<int>(i), static_cast<long long>(in.tags_at >= 0 ? in.tags_at : in.error_at),
                          in.rest == RunOutcome::Rest::Tags ? ", tags follow" : "", error_text(in.read_error).c_str());
            continue;
        }
        in.end = RunOutcome::End::CutShort;
        state.outcome.fail(RunOutcome::InputCutShort);
        if (in.read_error != 0)
            state.log(AV_LOG_ERROR, "Error reading input file #%d: %s\n", static_cast<int>(i),
                      error_text(in.read_error).c_str());
        else
            state.log(AV_LOG_ERROR, "Input file #%d ends before its audio does.\n", static_cast<int>(i));
        if (byBytes)
            state.log(AV_LOG_ERROR, "Input file #%d: its audio ends at byte %lld; its %s declares %lld.\n",
                      static_cast<int>(i), static_cast<long long>(in.bytes_read), declared->source,
                      static_cast<long long>(in.bytes_declared));
        else if (bySamples)
            state.log(AV_LOG_ERROR, "Input file #%d gave %lld of the %lld samples it declares.\n", static_cast<int>(i),
                      static_cast<long long>(in.samples_read), static_cast<long long>(in.samples_declared));
    }
}

void check_audio_written(DriverRunState& state)
{
    if (state.outcome.stopped_by != RunOutcome::Stopper::None)
        return;
    for (const auto& ost : state.output_streams) {
        // With -shortest the file ends with its shortest stream, however short, as asked.
        // Bytes, not packets: an encoder may end with a packet of side data only (FLAC's stream info).
        if (ost->stream->codecpar->codec_type != AVMEDIA_TYPE_AUDIO || ost->bytes_written > 0
            || state.output_files[ost->file_index]->shortest)
            continue;
        // Fed from an input's audio directly or through a graph.
        bool fromAudio = ost->source_index >= 0
            && state.input_streams[ost->source_index]->stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
        if (ost->filter && ost->filter->graph) {
            for (const auto& in : ost->filter->graph->inputs)
                fromAudio |= in->stream && in->stream->stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
        }
        if (!fromAudio)
            continue;
        state.log(AV_LOG_ERROR, "Output stream #%d:%d holds no audio: its source gave none.\n", ost->file_index,
                  ost->index);
        state.outcome.fail(RunOutcome::NoAudio);
    }
}

} // namespace driver
