/*
 * Runs extraction jobs one after another on a worker thread. Jobs are added before
 * output_queue_start, which sums their sectors for progress and launches run; run pops each job
 * and hands it to process. process creates a DST decoder where needed, the file and the track
 * ranges. read_job then reads blocks into the shared buffer and feeds them to a frame_assembly,
 * whose frames go to the decoder or the writer, and builds the account at the last block. After
 * the writer finishes, the sheet is written, the file committed and the damage reported. The stop
 * flag is checked between blocks and jobs, and the all_ flags hold the outcome for
 * output_queue_succeeded.
 */
#include "output/output_queue.h"

#include "libdstdec/dst_decoder.h"
#include "libsacd/scarletbook_read.h"
#include "output/extract_job.h"
#include "output/frame_assembly.h"
#include "output/output_format.h"
#include "output/time_offset.h"
#include "output/track_ranges.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace sacd {

namespace {

// This is the most sectors read at once, and the size of the shared buffer in sectors.
constexpr std::uint32_t BLOCK_SECTORS = 512;

} // namespace

// Holds state shared by the API calls and the worker: jobs are filled before start and then taken
// only by run, stop and running cross threads as atomics, and the progress counters are written by
// the worker for the progress hook.
struct output_queue {
    const disc_handle* handle = nullptr;
    output_queue_hooks hooks;
    int folder_fd = -1;   // output_queue_set_folder
    std::deque<std::unique_ptr<extract_job>> jobs;
    // One buffer serves every job and is reused for each block.
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(BLOCK_SECTORS * SECTOR_SIZE);
    std::thread thread;
    std::mutex join_mutex;
    std::atomic<bool> stop{false};
    std::atomic<bool> running{false};
    // Set by output_queue_start; from then on set_folder, add_track, add_range and start refuse.
    bool started = false;
    bool all_written = true;   // read only after the thread was joined
    bool all_decoded = true;   // the same
    bool all_delivered = true; // the same: every frame read was written

    // Counts progress in sectors, over all jobs and for the job under way; run takes back a failed
    // job's done sectors.
    int job_count = 0;
    int current_job = 0;
    std::uint32_t total_sectors = 0;
    std::uint32_t total_done = 0;
    std::uint32_t item_sectors = 0;
    std::uint32_t item_done = 0;

    void report() const
    {
        if (hooks.progress)
            hooks.progress(total_sectors, total_done, item_sectors, item_done, hooks.userdata);
    }
    void run();
    bool process(extract_job& job);
    bool read_job(extract_job& job);
    void account(extract_job& job, const frame_assembly& assembly) const;
    void report_damage(const extract_job& job);
    std::uint32_t block_end(std::uint32_t sector, std::uint32_t job_end) const;
};

namespace {

// Makes the writer with the edit-master flag read from the format's flags.
std::unique_ptr<extract_job> new_job(const disc_handle* handle, const std::string& path, const output_format* format)
{
    auto job = std::make_unique<extract_job>();
    job->handle = handle;
    job->path = path;
    job->format = format;
    job->writer = format->create_writer((format->flags & OUTPUT_FLAG_EDIT_MASTER) != 0);
    return job;
}

// What the DST decoder's callbacks work on.
struct decode_target {
    extract_job* job;
    const output_queue_hooks* hooks;
};

// This decoder callback writes a decoded frame. After the first failed write the job is io_failed
// and later frames are dropped.
void frame_decoded(std::uint8_t* data, std::size_t length, void* userdata)
{
    extract_job* job = static_cast<decode_target*>(userdata)->job;
    if (!job->io_failed && job->writer->write(*job, data, length) != 0)
        job->io_failed = true;
}

// This decoder callback counts an undecodable frame and appends its number under failed_mutex, the
// lock report_damage copies the list under. The message goes to the frame_error hook, or to stderr
// without one.
void frame_failed(int frame, int, const char* message, void* userdata)
{
    const auto* target = static_cast<decode_target*>(userdata);
    ++target->job->dst_frames_failed;
    {
        std::lock_guard lock(target->job->failed_mutex);
        target->job->failed_frames.push_back(static_cast<std::uint64_t>(frame));
    }
    const output_queue_hooks* hooks = target->hooks;
    if (hooks->frame_error)
        hooks->frame_error(frame, message, hooks->userdata);
    else
        std::fprintf(stderr, "\nERROR %s in frame: %d\n", message, frame);
}

} // namespace

// Ends the block at the job's end or 512 sectors on, whichever is first, and earlier at any area's
// first track sector or the sector after its last that lies inside. Example: sector 1000, job end
// 5000 and an area ending at 1200 give a block ending at 1201, 201 sectors. The edges are 64-bit
// so that track_end plus 1 cannot wrap.
std::uint32_t output_queue::block_end(std::uint32_t sector, std::uint32_t job_end) const
{
    std::uint32_t end = std::min<std::uint64_t>(job_end, std::uint64_t{sector} + BLOCK_SECTORS);
    for (int a = 0; a < handle->area_count; ++a) {
        const area_toc& toc = handle->area[static_cast<std::size_t>(a)].toc;
        for (std::uint64_t edge : {std::uint64_t{toc.track_start}, std::uint64_t{toc.track_end} + 1})
            if (edge > sector && edge < end)
                end = static_cast<std::uint32_t>(edge);
    }
    return end;
}

// The job's frames against what its tracks declare.
void output_queue::account(extract_job& job, const frame_assembly& assembly) const
{
    // Frame records and foreign counts are kept for every frame job; accounts only where track
    // ranges exist.
    job.frames = assembly.records();
    job.guesses = assembly.guesses();
    job.foreign_sectors = assembly.foreign_sectors();
    job.first_foreign_sector = assembly.first_foreign_sector();
    job.foreign_packets = assembly.foreign_packets();
    if (!job.ranges)
        return;
    const area_info& info = handle->area[static_cast<std::size_t>(job.area)];
    const bool edit_master = (job.format->flags & OUTPUT_FLAG_EDIT_MASTER) != 0;
    // An edit master accounts every track of the area; a track job accounts only its own.
    const int last = edit_master ? static_cast<int>(info.track_start.size()) - 1 : job.track;
    job.accounts = account_tracks(info, *job.ranges, job.frames, edit_master ? 0 : job.track, last, assembly.next_track_code(),
                                  assembly.damaged_sectors() > 0);
}

// Reads and passes on the job's sectors; false when the job failed or the queue was stopped.
bool output_queue::read_job(extract_job& job)
{
    // DSD and DST formats go through frame_assembly; any other format copies sectors as they are
    // read.
    const bool frames = (job.format->flags & (OUTPUT_FLAG_DSD | OUTPUT_FLAG_DST)) != 0;
    const bool edit_master = (job.format->flags & OUTPUT_FLAG_EDIT_MASTER) != 0;
    frame_assembly assembly(job.channel_count, job.dst_area, job.ranges ? &*job.ranges : nullptr,
                            edit_master ? frame_assembly::ALL_TRACKS : job.track, job.first_sector);
    frame_assembly::sink sink;
    // Sends each assembled frame to the DST decoder when the job decodes DST, counted in
    // dst_frames, and otherwise straight to the writer; false stops the reading.
    sink.deliver = [&job](const std::uint8_t* frame, std::size_t length) {
        if (job.decode_dst()) {
            ++job.dst_frames;
            return dst_decoder_decode(job.decoder, frame, length) == 0;
        }
        return job.writer->write(job, frame, length) == 0;
    };
    const std::uint32_t end = job.first_sector + job.sector_count;
    bool image_ended = false;
    while (job.current_sector < end) {
        std::uint32_t block = block_end(job.current_sector, end) - job.current_sector;
        const std::span<std::uint8_t> span(buffer.data(), std::size_t{block} * SECTOR_SIZE);
        // Once the image has ended nothing more is read, and the rest of the job counts as
        // unreadable.
        const int read = image_ended ? 0 : disc_reader_read_sectors(handle->reader, job.current_sector, span);
        const std::uint32_t got = static_cast<std::uint32_t>(std::max(read, 0));
        if (got != block) {
            if (stop)
                return false;   // a stop ends the reading under way too; the stop is what is said
            // Sectors that cannot be read are damage like zero-filled ones; the account names the
            // frames they held. Past the image's end none can be, so the rest of the job goes at once.
            const std::uint32_t failed = job.current_sector + got;
            // A raw job fails at the first short read; only frame jobs go on past damage.
            if (!frames) {
                std::fprintf(stderr, "Read error at sector %u of %s\n", failed, job.path.c_str());
                return false;
            }
            const std::uint32_t total = disc_reader_total_sectors(handle->reader);
            // Reports the image's end once and stretches the block to the job's end, so the rest
            // is counted in this pass. Example: a job of 1000 to 2999 on an image of 1500 sectors
            // reads 12 sectors from 1488, and the block becomes 1512 sectors, 1500 of them
            // unreadable.
            if (!image_ended && failed >= total) {
                image_ended = true;
                std::fprintf(stderr, "\nThe image ends at sector %u, %s the sectors of %s (%u to %u).\n", total,
                             total > job.first_sector ? "within" : "before", job.path.c_str(), job.first_sector, end - 1);
                block = end - job.current_sector;
            } else if (!image_ended) {
                std::fprintf(stderr, "\nCannot read sectors %u to %u of %s.\n", failed, job.current_sector + block - 1,
                             job.path.c_str());
            }
        }
        bool ok = true;
        if (frames) {
            // Feeds sectors one at a time in order, stopping at the first one the assembly
            // rejects.
            for (std::uint32_t i = 0; i < got && ok; ++i)
                ok = assembly.sector(buffer.data() + std::size_t{i} * SECTOR_SIZE, job.current_sector + i, sink);
            if (got < block) {
                // Passes the unread rest of the block as a count and adds it to unread_sectors,
                // which report_damage uses when no track times count the frames.
                assembly.unreadable(sink, block - got);
                job.unread_sectors += block - got;
            }
            // The assembly is ended and the account built only at the last block, and only if
            // everything went well.
            if (ok && job.current_sector + block == end) {
                assembly.end(sink);
                account(job, assembly);
            }
        } else {
            ok = job.writer->write(job, buffer.data(), span.size()) == 0;
        }
        job.current_sector += block;
        total_done += block;
        item_done += block;
        if (!ok || job.io_failed)
            return false;
        // The last block's progress is left to run, which reports it only after the job succeeds.
        if (job.current_sector < end)
            report();
        if (stop)
            return false;
    }
    return true;
}

// Writes one job; false when its file could not be made completely.
bool output_queue::process(extract_job& job)
{
    // target lives in this stack frame, and the decoder that points at it is finished or cancelled
    // before process returns.
    decode_target target{&job, &hooks};
    if (job.decode_dst()) {
        job.decoder = dst_decoder_create(job.channel_count, frame_decoded, frame_failed, &target);
        if (!job.decoder) {
            std::fprintf(stderr, "Cannot create a DST decoder for %s\n", job.path.c_str());
            return false;
        }
    }
    // If the file cannot be made, the decoder is still finished before it is dropped.
    if (!job.create_file(folder_fd)) {
        if (job.decoder)
            finish_decoding_jobs(job.decoder);
        job.decoder = nullptr;
        return false;
    }
    if (job.by_tracks) {
        const area_info& area = handle->area[static_cast<std::size_t>(job.area)];
        // Track ranges are built only for jobs by tracks, with the area's time-code offset.
        job.ranges.emplace(area, area_time_offset(*handle, area));
    }
    // The writer's header comes first; read_job runs only if the header was written.
    bool ok = job.writer->start(job) == 0 && read_job(job);
    if (job.decoder) {
        // A stopped job's file is deleted, so the frames still queued are not decoded.
        ok = (stop ? dst_decoder_cancel(job.decoder) : finish_decoding_jobs(job.decoder)) == 0 && ok;
        job.decoder = nullptr;
    }
    if (stop) {
        job.discard_file();
        std::fprintf(stderr, "\nThe extraction was stopped; %s is not written.\n", job.path.c_str());
        return false;
    }
    // finish runs only if everything before succeeded and no decoded frame failed to write.
    ok = ok && !job.io_failed && job.writer->finish(job) == 0;
    // The sheet is written before the audio file is in place, from the frames the audio holds.
    ok = ok && (!job.sheet || job.sheet(job.accounts));
    if (!ok) {
        job.discard_file();
        return false;
    }
    // A failed commit fails the job and reports no damage.
    if (!job.commit_file())
        return false;
    // The file keeps what could be read and decoded; the run says what could not.
    report_damage(job);
    return true;
}

namespace {

const char* guess_text(track_ranges::guess how)
{
    return how == track_ranges::guess::time_codes_go_back ? "where the time codes go back" : "at the sector's last frame start";
}

// "track 3 of FILE: its start time ... is not among the time codes of the frames of its first
// sector S; it was taken to begin ..."
std::string guess_message(const extract_job& job, const frame_assembly::guessed_start& g, const area_info& area)
{
    const std::size_t k = static_cast<std::size_t>(g.start.track);
    std::string message = "track " + std::to_string(k + 1) + " of " + job.path + ": ";
    // The start time is named only when the area's times are usable and include this track.
    if (k < area.track_start_time.size() && track_ranges::times_usable(area))
        message += "its start time " + track_time_text(frames_of(area.track_start_time[k])) + " is not among the time codes of "
                   "the frames of its first sector " + std::to_string(g.sector);
    else
        message += "no track times tell where it begins in its first sector " + std::to_string(g.sector);
    return message + "; it was taken to begin " + guess_text(g.start.how);
}

} // namespace

// Collects the job's damage messages, prints each one and passes it to the damaged hook. Lost
// frames and uncounted unread sectors clear all_delivered, and DST failures clear all_decoded.
// Skipped foreign sectors or packets, guesses, overlaps and disagreements are reported without
// changing the outcome.
void output_queue::report_damage(const extract_job& job)
{
    std::vector<std::string> messages;
    const std::string lost = lost_frames_message(job.path, job.accounts);
    if (!lost.empty()) {
        all_delivered = false;
        messages.push_back(lost);
    }
    const area_info* area = job.ranges ? &handle->area[static_cast<std::size_t>(job.area)] : nullptr;
    // With track times, unread sectors already show as lost places in the accounts, so they are
    // reported here only without them.
    if (job.unread_sectors > 0 && !(job.ranges && job.ranges->timed())) {
        // Without track times nothing counts the frames they held.
        all_delivered = false;
        messages.push_back(std::to_string(job.unread_sectors) + " sectors of " + job.path
                           + " could not be read, and no track times tell how many frames they held");
    }
    if (job.foreign_sectors > 0) {
        messages.push_back(job.path + ": sectors that do not hold the area's " + (job.dst_area ? "DST" : "plain DSD")
                           + " frames were skipped: " + std::to_string(job.foreign_sectors) + ", the first "
                           + std::to_string(job.first_foreign_sector.value_or(0)));
    }
    if (job.foreign_packets > 0)
        messages.push_back(job.path + ": audio packets that belong to no frame were skipped: "
                           + std::to_string(job.foreign_packets));
    // Where frames were placed by a guess, the run says so; the account above tells whether any
    // frame was lost by it.
    if (area) {
        for (const frame_assembly::guessed_start& g : job.guesses)
            messages.push_back(guess_message(job, g, *area));
        for (const track_account& a : job.accounts)
            if (std::string overlap = length_overlap(job.path, *area, a.track); !overlap.empty())
                messages.push_back(std::move(overlap));
    }
    for (std::string& message : disagreement_messages(job.path, job.accounts))
        messages.push_back(std::move(message));
    if (job.dst_frames_failed > 0) {
        all_decoded = false;
        std::vector<std::uint64_t> failed;
        {
            // Copies the list under the lock the decoder callback appends under.
            std::lock_guard lock(job.failed_mutex);
            failed = job.failed_frames;
        }
        messages.push_back(std::to_string(job.dst_frames_failed.load()) + " of " + std::to_string(job.dst_frames)
                           + " DST frames of " + job.path + " could not be decoded"
                           + written_frames_text(job.frames, job.accounts, failed));
    }
    for (const std::string& message : messages) {
        std::fprintf(stderr, "\n%s\n", message.c_str());
        if (hooks.damaged)
            hooks.damaged(message, hooks.userdata);
    }
}

void output_queue::run()
{
    // Takes jobs in the order they were added; a stop leaves the rest, which are cleared below.
    while (!jobs.empty() && !stop) {
        std::unique_ptr<extract_job> job = std::move(jobs.front());
        jobs.pop_front();
        item_sectors = job->sector_count;
        item_done = 0;
        // Counts current_job from 1 for the track hook.
        ++current_job;
        if (hooks.track)
            hooks.track(job->path.c_str(), current_job, job_count, hooks.userdata);
        // A job that succeeds reports progress once more, to cover its last block.
        if (process(*job)) {
            report();
        } else {
            // A failed job's sectors never count as done, so the run cannot reach 100 %.
            total_done -= item_done;
            all_written = false;
        }
    }
    // A stop marks the run incomplete even if every job had already finished.
    if (stop)
        all_written = false;
    jobs.clear();
    // running turns false only after the remaining jobs are destroyed.
    running = false;
}

// Gives no queue for a null handle; the queue is freed with output_queue_destroy.
output_queue* output_queue_create(const disc_handle* handle, const output_queue_hooks& hooks)
{
    if (!handle)
        return nullptr;
    auto* queue = new output_queue;
    queue->handle = handle;
    queue->hooks = hooks;
    return queue;
}

// Ignored once the queue has started.
void output_queue_set_folder(output_queue* queue, int folder_fd)
{
    if (queue && !queue->started)
        queue->folder_fd = folder_fd;
}

// Checks the request against the area's table of contents before making the job, printing the
// reason to stderr and returning -1 on any refusal.
int output_queue_add_track(output_queue* queue, int area, int track, const std::string& path,
                           const std::string& format_name, bool plain_dsd_output,
                           std::function<bool(const std::vector<track_account>&)> sheet)
{
    const output_format* format = output_format_find(format_name);
    if (!queue || queue->started || !format || area < 0 || area >= queue->handle->area_count)
        return -1;
    const area_info& info = queue->handle->area[static_cast<std::size_t>(area)];
    const int tracks = static_cast<int>(info.track_start.size());
    const bool edit_master = (format->flags & OUTPUT_FLAG_EDIT_MASTER) != 0;
    // An edit master skips the track bound, since it covers the whole area.
    if (track < 0 || (track >= tracks && !edit_master))
        return -1;
    // A track whose entry in the track list is damaged is not written, nor is the edit master,
    // whose sheet would place it; nor the track before one, when no track times tell where it ends.
    for (int k = edit_master ? 0 : track; k <= (edit_master ? tracks - 1 : track); ++k)
        if (track_ranges::start_damaged(info, k)) {
            std::fprintf(stderr, "The table of contents %s; %s is not written.\n",
                         info.track_start_damage[static_cast<std::size_t>(k)].c_str(), path.c_str());
            return -1;
        }
    // Without usable times a track ends at the next track's start sector, so a damaged next entry
    // stops this track as well.
    if (!edit_master && track_ranges::start_damaged(info, track + 1) && !track_ranges::times_usable(info)) {
        std::fprintf(stderr, "The table of contents %s, and no track times tell where track %d ends; %s is not written.\n",
                     info.track_start_damage[static_cast<std::size_t>(track) + 1].c_str(), track + 1, path.c_str());
        return -1;
    }
    // A track that lies within the sector the next one starts on, where no time parts them: it
    // and the next are left out (a damaged entry holds another's sector and says nothing of it).
    const auto within_next = [&info](std::size_t k) {
        const int t = static_cast<int>(k);
        return k + 1 < info.track_start.size() && !track_ranges::start_damaged(info, t)
               && !track_ranges::start_damaged(info, t + 1)
               && info.track_start[k + 1] <= (k == 0 ? info.toc.track_start : info.track_start[k]);
    };
    // Checks both the track before and this one, since either sharing a start sector with the
    // track after it involves this track.
    for (std::size_t k = track > 0 ? static_cast<std::size_t>(track) - 1 : 0; k <= static_cast<std::size_t>(track); ++k)
        if (!edit_master && within_next(k) && !track_ranges::times_usable(info)) {
            std::fprintf(stderr, "Track %zu starts on the same sector as track %zu and the area's track times cannot part "
                         "them; %s is not written.\n", k + 1, k + 2, path.c_str());
            return -1;
        }
    // The tracks the contradiction is about; the edit master holds them all.
    for (int k = track; k <= (edit_master ? tracks - 1 : track); ++k)
        if (const std::string contradiction = track_ranges::contradiction(info, k); !contradiction.empty()) {
            std::fprintf(stderr, "The table of contents contradicts itself: %s; %s is not written.\n", contradiction.c_str(),
                         path.c_str());
            return -1;
        }

    auto job = new_job(queue->handle, path, format);
    job->area = area;
    job->track = track;
    job->channel_count = info.toc.channel_count;
    job->dst_area = info.toc.is_dst();
    job->plain_dsd_output = plain_dsd_output;
    if (edit_master) {
        job->first_sector = info.toc.track_start;
        job->sector_count = info.toc.track_end - info.toc.track_start + 1;
        // Sets by_tracks only when there is a track list, so ranges and accounts are skipped for
        // an area without tracks.
        job->by_tracks = !info.track_start.empty();
        // Only an edit master keeps the sheet; a track job drops it.
        job->sheet = std::move(sheet);
    } else {
        const std::size_t k = static_cast<std::size_t>(track);
        // Track 0 starts at the area's first sector, so sectors before its listed start belong to
        // it. A track at 1000 with the next at 1500 spans 501 sectors, 1000 to 1500.
        job->first_sector = track == 0 ? info.toc.track_start : info.track_start[k];
        // Up to and including the next track's first sector, which may end this track's last
        // frame; the last track up to the area's last sector.
        if (k + 1 < info.track_start.size())
            job->sector_count = info.track_start[k + 1] - job->first_sector + 1;
        else
            job->sector_count = info.toc.track_end - job->first_sector + 1;
        job->by_tracks = true;
    }
    job->current_sector = job->first_sector;
    queue->jobs.push_back(std::move(job));
    return 0;
}

// Queues a plain sector range: first and count are not checked against the image, and no tracks
// are accounted.
int output_queue_add_range(output_queue* queue, std::uint32_t first, std::uint32_t count, const std::string& path,
                           const std::string& format_name)
{
    const output_format* format = output_format_find(format_name);
    if (!queue || queue->started || !format)
        return -1;
    auto job = new_job(queue->handle, path, format);
    job->first_sector = first;
    job->current_sector = first;
    job->sector_count = count;
    queue->jobs.push_back(std::move(job));
    return 0;
}

// Sums the jobs' sectors for progress and starts the worker. If the thread cannot be made, -1 is
// returned but started stays set, so the queue takes no more jobs and cannot start again.
int output_queue_start(output_queue* queue)
{
    if (!queue || queue->started)
        return -1;
    queue->job_count = static_cast<int>(queue->jobs.size());
    queue->current_job = 0;
    queue->total_sectors = 0;
    for (const auto& job : queue->jobs)
        queue->total_sectors += job->sector_count;
    queue->total_done = queue->item_sectors = queue->item_done = 0;
    queue->running = true;
    queue->started = true;
    try {
        queue->thread = std::thread([queue] { queue->run(); });
    } catch (const std::system_error&) {
        queue->running = false;
        return -1;
    }
    return 0;
}

// Only sets the flag; the worker sees it between blocks and between jobs, and discards the file
// under way.
void output_queue_interrupt(output_queue* queue)
{
    if (queue)
        queue->stop = true;
}

bool output_queue_is_running(const output_queue* queue)
{
    return queue && queue->running;
}

// join_mutex keeps two waiting callers from joining at once; returns 0 even when nothing was
// started.
int output_queue_wait(output_queue* queue)
{
    if (!queue)
        return -1;
    std::lock_guard lock(queue->join_mutex);
    if (queue->thread.joinable())
        queue->thread.join();
    return 0;
}

// Waits for the worker to end, by itself or after an interrupt, before freeing the queue.
int output_queue_destroy(output_queue* queue)
{
    if (!queue)
        return -1;
    output_queue_wait(queue);
    delete queue;
    return 0;
}

// The all_ flags are plain fields written by the worker, so the answer holds only after
// output_queue_wait; before start it is false.
bool output_queue_succeeded(const output_queue* queue)
{
    return queue && queue->started && queue->all_written && queue->all_decoded && queue->all_delivered;
}

} // namespace sacd
