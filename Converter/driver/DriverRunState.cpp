/*
 * Gives the per-run state its behaviour: the interrupt checks that FFmpeg I/O polls, logging, the
 * resets at the start and end of a run, and the placing of local outputs once a run has ended. The
 * interrupt checks read only atomic counters, so they may run on reader threads or inside blocking
 * I/O. beginRun prepares a run, and endRun, which the destructor also calls, tears it down.
 */
#include "Converter/driver/DriverRunState.h"

extern "C" {
#include <libavutil/log.h>
#include <libavutil/time.h>
}

#include <cstdarg>
#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

namespace driver {

namespace {

int interruptCheck(void* opaque)
{
    // The opaque pointer is the state given by interruptCallback; a nonzero result makes FFmpeg
    // abandon the blocked call.
    return static_cast<const DriverRunState*>(opaque)->interrupted() ? 1 : 0;
}

int writingInterruptCheck(void* opaque)
{
    return static_cast<const DriverRunState*>(opaque)->writingInterrupted() ? 1 : 0;
}

} // namespace

DriverRunState::DriverRunState()
    : clock([] { return av_gettime_relative(); })
{
}

DriverRunState::~DriverRunState()
{
    endRun();
}

AVIOInterruptCB DriverRunState::interruptCallback()
{
    return AVIOInterruptCB{interruptCheck, this};
}

bool DriverRunState::interrupted() const
{
    // Before the main loop a cancel interrupts blocking I/O as well, so a hung input never
    // holds a cancelled run; from the main loop on only signals do (the loop tests the flag).
    const int setup = setup_done.load(std::memory_order_relaxed);
    if (setup == 0 && stop_flag.load(std::memory_order_relaxed) != 0)
        return true;
    // setup_done doubles as a signal threshold: with setup_done 0, signal_count 1 gives 1 > 0 and
    // interrupts.
    return signal_count.load(std::memory_order_relaxed) > setup;
}

AVIOInterruptCB DriverRunState::writingInterruptCallback()
{
    return AVIOInterruptCB{writingInterruptCheck, this};
}

bool DriverRunState::writingInterrupted() const
{
    const int finishing = finishing_signals.load(std::memory_order_relaxed);
    // Both tests must pass: with finishing_signals 1, a first signal no longer interrupts the
    // writing; a second one does.
    return interrupted() && signal_count.load(std::memory_order_relaxed) > finishing;
}

void DriverRunState::log(int level, const char* fmt, ...)
{
    char text[4096];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    // The hook receives the message even when silent_log mutes the FFmpeg log; vsnprintf cuts
    // longer text to 4095 characters.
    if (message_hook)
        message_hook(level, text);
    if (!silent_log)
        av_log(nullptr, level, "%s", text);
}

void DriverRunState::beginRun(int32_t encodeIndex, DriverProgressFn progressFn)
{
    encode_index = encodeIndex;
    progress = progressFn;
    meta_progress = nullptr;
    input_streams.clear();
    input_files.clear();
    output_streams.clear();
    output_files.clear();
    filtergraphs.clear();
    signal_count = 0;
    // Back at 0, so a cancel again interrupts blocking I/O during the next set-up.
    setup_done = 0;
    finishing_signals = 0;
    outcome = RunOutcome{};
    {
        // Reader threads add to these lists, so they are cleared under the lock.
        std::lock_guard<std::mutex> guard(files_lock);
        files_read.clear();
        files_written.clear();
    }
    decoded_frames = 0;
    decode_errors = 0;
    last_report_time = -1;
    opts = DriverGlobalOptions{};
    input_stream_potentially_available = false;
    warned_unspecific_frames = false;
}

void DriverRunState::endRun()
{
    // Graphs go first because their filters hold plain pointers to streams.
    filtergraphs.clear();
    subtitle_buffer = {};
    output_files.clear();
    output_streams.clear();
    input_files.clear();
    input_streams.clear();
    if (vstats_file) {
        fclose(vstats_file);
        vstats_file = nullptr;
    }
    opts.vstats_filename.clear();
    opts.sdp_filename.clear();
    if (progress_avio)
        avio_closep(&progress_avio);
    codec_opts.clear();
    format_opts.clear();
    sws_dict.clear();
    swr_opts.clear();
    // Cleared last, so a cancel made during this run does not carry over into the next one.
    stop_flag = 0;
}

bool DriverRunState::finishOutputs(bool runSucceeded)
{
    bool placed = true;
    for (const auto& of : output_files) {
        std::string error;
        // Outputs without a target are skipped; a failure does not stop the loop, so every target
        // is still finished.
        if (of->target && !of->target->finish(of->trailer_written, runSucceeded, error)) {
            log(AV_LOG_ERROR, "%s: %s\n", of->muxer->url, error.c_str());
            placed = false;
        }
    }
    return placed;
}

} // namespace driver
