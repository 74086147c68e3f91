#pragma once

// The output queue: a list of extraction jobs written one after the other on a processing
// thread of the queue's own.

#include "libsacd/disc_handle.h"
#include "output/frame_list.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sacd {

struct output_queue;

// Hooks of a queue; they run on the processing thread (the frame-error hook on the DST
// decoder's write thread) and get the queue's userdata.
struct output_queue_hooks {
    // Before each job: its file, its number (from 1) and the job count.
    void (*track)(const char* path, int current, int count, void* userdata) = nullptr;
    // After each block: total sectors, sectors done, the job's sectors and its sectors done.
    // The block that ends a job is reported once its file is complete and closed.
    void (*progress)(std::uint32_t total, std::uint32_t total_done, std::uint32_t item, std::uint32_t item_done,
                     void* userdata) = nullptr;
    // A DST frame that failed to decode (none: a line on standard error).
    int (*frame_error)(int frame, const char* message, void* userdata) = nullptr;
    // A file written without some of the frames its tracks declare: "N of M frames of FILE were
    // lost: track 2: 00:01:05.20 to 00:01:09.00 missing, ..." (in track time: missing, as where
    // sectors are zero-filled, unreadable or not of the area's frame format, or not whole, too
    // large, or cut off at the end of the track's sectors), or with DST frames that could not be
    // decoded (silence holds their place): "N of M DST frames of FILE could not be decoded: track
    // 2: 00:00:01.05, ..."; these fail the run. Also, without failing it: sectors skipped as not
    // of the area's format, audio packets of no frame, frames placed by a guess (a track's start
    // time not among its first sector's time codes, time codes that disagree with the table of
    // contents), a track length that reaches past the next track's start. Also written to
    // standard error.
    void (*damaged)(const std::string& message, void* userdata) = nullptr;
    void* userdata = nullptr;
};

// The disc handle (and its reader) must outlive the queue.
output_queue* output_queue_create(const disc_handle* handle, const output_queue_hooks& hooks);

// The folder every job's file is made and renamed in, held open by the caller until the queue is
// freed (its jobs' paths name files in it); -1, the default: each job opens its path's folder.
void output_queue_set_folder(output_queue* queue, int folder_fd);

// Appends a job for track (from 0) of area, written as format_name. 0, or -1 for an unknown
// format, area or track, or a table of contents that contradicts itself (a message says so).
// plain_dsd_output: DST frames are decoded. sheet (the edit master): writes its CUE sheet from
// the track accounts of the frames read, before the audio file is put in place; false fails the job.
int output_queue_add_track(output_queue* queue, int area, int track, const std::string& path,
                           const std::string& format_name, bool plain_dsd_output,
                           std::function<bool(const std::vector<track_account>&)> sheet = {});
// Appends a raw job over count sectors from first.
int output_queue_add_range(output_queue* queue, std::uint32_t first, std::uint32_t count, const std::string& path,
                           const std::string& format_name);

// Starts the processing thread; 0, or -1 when it cannot start (or was started already).
int output_queue_start(output_queue* queue);
// Requests a stop: the current job's file is deleted and later jobs are dropped.
void output_queue_interrupt(output_queue* queue);
bool output_queue_is_running(const output_queue* queue);
// Waits until the processing thread has ended (every job done, or the queue stopped); the
// queue stays valid, so a stop may still be requested meanwhile from another thread.
int output_queue_wait(output_queue* queue);
// Waits for the processing thread and frees the queue; -1 for no queue.
int output_queue_destroy(output_queue* queue);

// After the thread has ended: every job was written completely with every frame its tracks
// declare, every DST frame decoded and nothing was interrupted.
bool output_queue_succeeded(const output_queue* queue);

} // namespace sacd
