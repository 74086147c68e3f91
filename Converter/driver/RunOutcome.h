#pragma once

#include <cstdint>
#include <vector>

namespace driver {

struct DriverRunState;

// How a run ended: how each input was read, what stopped the run, what failed, whether the
// outputs were finished. The run's result, the programs' exit status and the converter's verdict
// all derive from it, so that a tag after the audio and a file cut short are never confused.
struct RunOutcome {
    // How the reading of one input ended.
    enum class End {
        Reading,  // not ended: the outputs were done first (-t, -frames), or the run never started
        ToEnd,    // its end of file, or a failed read, after every sample it declares
        Stopped,  // a stop interrupted it
        CutShort, // its read ended before the end its header declares (the bytes of its audio chunk,
                  // or its samples beyond the codec's padding), or a failed read before the
                  // samples it declares (or, declaring none, before data that is not a tag)
    };
    // What the file holds after the place where a read failed.
    enum class Rest { Nothing, Tags, Unknown };
    struct Input {
        End end = End::Reading;
        int read_error = 0;          // the failed read's code; 0 for a plain end of file
        int64_t error_at = -1;       // the byte position reached by that read
        int64_t file_size = -1;      // -1 when unknown (a pipe)
        Rest rest = Rest::Nothing;
        int64_t tags_at = -1;        // where the tags at the file's end begin; -1 when it has none
        int64_t samples_read = -1;   // where the read of its first audio stream ended, in samples; -1 none
        int64_t samples_declared = -1; // what the file declares for that stream; -1 unknown
        int64_t bytes_read = -1;     // the byte where that stream's last packet ends; -1 none
        int64_t bytes_declared = -1; // the byte where its audio chunk ends, as declared; -1 unknown
    };
    enum class Stopper { None, Cancel, Signal, Key };
    // What fails a run (result 1) that set up and wrote its outputs.
    enum Fault : unsigned {
        PacketWrite = 1u << 0,  // the muxer refused a packet
        Encoding = 1u << 1,     // an encoder failed
        Trailer = 1u << 2,      // an output was left without its trailer
        LoopError = 1u << 3,    // an error ended the loop ("Error while filtering")
        DecodeErrors = 1u << 4, // more decodes failed than -max_error_rate allows
        Timestamps = 1u << 5,   // -xerror dropped a packet
        InputCutShort = 1u << 6,
        NoAudio = 1u << 7,      // an audio source gave its output no audio
        StoppedEarly = 1u << 8, // metadata variant: stopped before its outputs were complete
    };

    bool started = false;       // parse-and-open and the set-up succeeded
    std::vector<Input> inputs;
    Stopper stopped_by = Stopper::None;
    bool outputs_finished = false; // every output got its trailer
    unsigned faults = 0;

    void fail(Fault f) { faults |= f; }
    bool has(Fault f) const { return (faults & f) != 0; }
    // -1 refused (parse, open or set-up failed), 1 a fault, else 0 (a stop that finished its
    // outputs included).
    int result() const { return !started ? -1 : faults ? 1 : 0; }
    // The exit status of the command-line programs: 1 after a stop signal, else the result.
    int exitStatus(int stopSignal) const { return stopSignal != 0 ? 1 : result(); }
};

// A failed read of input fileIndex other than its end of file: where it stopped, and what the
// file holds after that place.
void note_read_error(DriverRunState& state, int fileIndex, int error);

// After the flush: judges each input that was read to its end by where the read of its first
// audio stream ended (its last packet's end byte and time) against where the file declares its
// audio ends (DeclaredLength.h): at a plain end of file, for a decoded stream, the end of its
// audio chunk or the samples its header counts (a stream copy holds what the file holds); after
// a failed read also the demuxer's length, or, declaring none, what follows the failed read's
// place. Damage inside the audio is the error rate's to judge. Logs the verdict and fails the
// run for an input cut short.
void judge_inputs(DriverRunState& state);

// After the flush: fails the run for an output audio stream that was fed from audio and got no
// packet, unless a stop came first or its file ends with its shortest stream (-shortest).
void check_audio_written(DriverRunState& state);

} // namespace driver
