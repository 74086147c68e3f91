#pragma once

#include "Converter/driver/Dict.h"
#include "Converter/driver/DriverRecords.h"
#include "Converter/driver/FilesRead.h"
#include "Converter/driver/RunOutcome.h"

extern "C" {
#include <libavformat/avio.h>
}

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace driver {

// What a run may do to the process it runs in. Inside the application none of it: other runs,
// the player and the windows share the process. The standalone programs allow all of it.
struct ProcessAccess {
    bool signals = false;            // catch the termination signals for the run
    bool unbuffered_stderr = false;  // standard error without buffering
    bool silence_library = false;    // -d silences the library's log for the whole process
    bool keyboard = false;           // the metadata variant reads keys from its terminal
    bool announce_keys = false;      // "Press [q] to stop, [?] for help"
    bool cpu_time_limit = false;     // -timelimit limits the process's CPU time
    bool standard_input = false;     // the inputs "-" and "pipe:" read standard input

    static ProcessAccess standaloneProgram() { return {true, true, true, true, true, true, true}; }
};

// Progress function of the work-slot variant: encode index, duration and position (seconds).
extern "C" {
typedef void (*DriverProgressFn)(int32_t* encodeIndex, int32_t* duration, uint32_t* position);
// Progress function of the metadata variant: duration and position (seconds).
typedef void (*DriverMetaProgressFn)(int32_t* duration, uint32_t* position);
}

// Values of the global option rows; every run starts from these defaults.
struct DriverGlobalOptions {
    int file_overwrite = 0;      // -y
    int no_file_overwrite = 0;   // -n
    int ignore_unknown = 0;
    int copy_unknown = 0;
    int benchmark = 0;
    int benchmark_all = 0;
    int stdin_interaction = 1;   // -stdin
    int dump = 0;
    int hex = 0;
    int vsync = -1;
    float frame_drop_threshold = 0;
    int async = 0;
    float adrift_threshold = 0.1f;
    int copyts = 0;
    int start_at_zero = 0;
    int copytb = -1;
    float dts_delta_threshold = 10;
    float dts_error_threshold = 3600 * 30;
    int xerror = 0;
    int stats = -1;
    int debug_ts = 0;
    float max_error_rate = 2.0f / 3;
    int bits_per_raw_sample = 0;
    int intra = 0;
    int deinterlace = 0;
    int psnr = 0;
    int qphist = 0;
    int vol = 256;
    int isync = 0;
    int override_ffserver = 0;
    std::string vstats_filename;
    std::string sdp_filename;
};

// Everything one driver instance reads or writes besides the FFmpeg libraries' own state.
struct DriverRunState {
    using Clock = std::function<int64_t()>;
    using MessageHook = std::function<void(int level, const std::string& text)>;

    DriverRunState();
    DriverRunState(const DriverRunState&) = delete;
    DriverRunState& operator=(const DriverRunState&) = delete;
    ~DriverRunState();

    int32_t encode_index = 0;
    DriverProgressFn progress = nullptr;
    std::atomic<int> stop_flag{0};
    std::atomic<int> signal_count{0};
    std::atomic<int> setup_done{0};
    // Signals that the writing of the outputs lets pass: once the loop has ended, the signals
    // that ended it no longer interrupt the flush and the trailers.
    std::atomic<int> finishing_signals{0};
    bool silent_log = false;
    RunOutcome outcome;
    uint64_t decoded_frames = 0;
    uint64_t decode_errors = 0;
    int64_t last_report_time = -1;

    std::vector<std::unique_ptr<DriverInputStream>> input_streams;
    std::vector<std::unique_ptr<DriverInputFile>> input_files;
    std::vector<std::unique_ptr<DriverOutputStream>> output_streams;
    std::vector<std::unique_ptr<DriverOutputFile>> output_files;
    std::vector<std::unique_ptr<DriverFilterGraph>> filtergraphs;
    std::vector<uint8_t> subtitle_buffer;
    FILE* vstats_file = nullptr;
    AVIOContext* progress_avio = nullptr;

    DriverGlobalOptions opts;

    // current option dictionaries that routed library options fill
    Dict codec_opts, format_opts, sws_dict, swr_opts;
    // an input stream may now feed outputs that need one
    bool input_stream_potentially_available = false;
    // "Applying unspecific -frames …" was logged in this run
    bool warned_unspecific_frames = false;

    // Every local file the inputs opened (or a concat list names) and every output opened, so
    // that no output is one of the inputs, however deep. Reader threads open files too.
    std::mutex files_lock;
    std::vector<LocalFile> files_read, files_written;

    // what the caller lets a run do to the process beyond its own files
    ProcessAccess access;

    // metadata variant: reader threads, benchmark lines, a stopped run is not a success
    bool metadata_variant = false;
    DriverMetaProgressFn meta_progress = nullptr;
    int64_t benchmark_mark = 0; // user CPU microseconds at the last benchmark mark
    // Keyboard check of the metadata program, once per loop turn; true ends the loop.
    std::function<bool(int64_t now)> key_check;

    Clock clock;             // monotonic microseconds
    MessageHook message_hook; // also receives every message of this instance

    // Interrupt callback for every demuxer context of a run, and for the muxers' opens.
    AVIOInterruptCB interruptCallback();
    bool interrupted() const;
    // Interrupt callback of the muxers' writing: as interrupted(), except that once the loop has
    // ended, only a signal that came after it interrupts the flush and the trailers.
    AVIOInterruptCB writingInterruptCallback();
    bool writingInterrupted() const;

    // Logs through the FFmpeg log (unless silent) and the message hook.
    void log(int level, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

    // Start-of-run reset of the per-run fields.
    void beginRun(int32_t encodeIndex, DriverProgressFn progressFn);
    // End-of-run clean-up: every record freed, files closed, stop flag cleared.
    void endRun();
    // After the run: each local output whose trailer was written takes its name (for a failed run
    // only where no file was there, and only when a stop was its one fault), any other is
    // removed; the file that was at the name stays as it was. false when an output could not take
    // its place (logged).
    bool finishOutputs(bool runSucceeded);

    // Whether ost is fed by an attached picture (a cover).
    bool fedByAttachedPicture(const DriverOutputStream& ost) const
    {
        return ost.source_index >= 0 && is_attached_picture(*input_streams[ost.source_index]);
    }
};

} // namespace driver
