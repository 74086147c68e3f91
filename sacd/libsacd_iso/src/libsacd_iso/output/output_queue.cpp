#include "output/output_queue.h"

#include "libdstdec/dst_decoder.h"
#include "libsacd/scarletbook_read.h"
#include "output/area_scan.h"
#include "output/extract_job.h"
#include "output/frame_assembly.h"
#include "output/output_format.h"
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

constexpr std::uint32_t BLOCK_SECTORS = 512;

} // namespace

struct output_queue {
    const disc_handle* handle = nullptr;
    output_queue_hooks hooks;
    int folder_fd = -1;   // output_queue_set_folder
    std::deque<std::unique_ptr<extract_job>> jobs;
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(BLOCK_SECTORS * SECTOR_SIZE);
    std::thread thread;
    std::mutex join_mutex;
    std::atomic<bool> stop{false};
    std::atomic<bool> running{false};
    bool started = false;
    bool all_written = true;   // read only after the thread was joined
    bool all_decoded = true;   // the same
    bool all_delivered = true; // the same: every frame read was written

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

void frame_decoded(std::uint8_t* data, std::size_t length, void* userdata)
{
    extract_job* job = static_cast<decode_target*>(userdata)->job;
    if (!job->io_failed && job->writer->write(*job, data, length) != 0)
        job->io_failed = true;
}

void frame_failed(int frame, int, const char* message, void* userdata)
{
    const auto* target = static_cast<decode_target*>(userdata);
    ++target->job->dst_frames_failed;
    const output_queue_hooks* hooks = target->hooks;
    if (hooks->frame_error)
        hooks->frame_error(frame, message, hooks->userdata);
    else
        std::fprintf(stderr, "\nERROR %s in frame: %d\n", message, frame);
}

} // namespace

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
    job.frames = assembly.records();
    job.guesses = assembly.guesses();
    if (!job.ranges)
        return;
    const area_info& info = handle->area[static_cast<std::size_t>(job.area)];
    const bool edit_master = (job.format->flags & OUTPUT_FLAG_EDIT_MASTER) != 0;
    const int last = edit_master ? static_cast<int>(info.track_start.size()) - 1 : job.track;
    job.accounts = account_tracks(info, job.time_offset, job.frames, edit_master ? 0 : job.track, last);
    job.sheet_differs = edit_master && !job.sheet.empty() && !same_places(job.sheet, job.accounts);
}

// Reads and passes on the job's sectors; false when the job failed or the queue was stopped.
bool output_queue::read_job(extract_job& job)
{
    const bool frames = (job.format->flags & (OUTPUT_FLAG_DSD | OUTPUT_FLAG_DST)) != 0;
    const bool edit_master = (job.format->flags & OUTPUT_FLAG_EDIT_MASTER) != 0;
    frame_assembly assembly(job.channel_count, job.ranges, edit_master ? frame_assembly::ALL_TRACKS : job.track);
    frame_assembly::sink sink;
    sink.deliver = [&job](const std::uint8_t* frame, std::size_t length) {
        if (job.decode_dst()) {
            ++job.dst_frames;
            return dst_decoder_decode(job.decoder, frame, length) == 0;
        }
        return job.writer->write(job, frame, length) == 0;
    };
    const std::uint32_t end = job.first_sector + job.sector_count;
    while (job.current_sector < end) {
        const std::uint32_t block = block_end(job.current_sector, end) - job.current_sector;
        const std::span<std::uint8_t> span(buffer.data(), std::size_t{block} * SECTOR_SIZE);
        const int got = disc_reader_read_sectors(handle->reader, job.current_sector, span);
        if (got != static_cast<int>(block)) {
            if (stop)
                return false;   // a stop ends the reading under way too; the stop is what is said
            std::fprintf(stderr, "Read error at sector %u of %s\n", job.current_sector + static_cast<std::uint32_t>(std::max(got, 0)),
                         job.path.c_str());
            return false;
        }
        bool ok = true;
        if (frames) {
            for (std::uint32_t i = 0; i < block && ok; ++i)
                ok = assembly.sector(buffer.data() + std::size_t{i} * SECTOR_SIZE, job.current_sector + i, sink);
            if (ok && job.current_sector + block == end) {
                ok = assembly.end(sink);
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
    decode_target target{&job, &hooks};
    if (job.decode_dst()) {
        job.decoder = dst_decoder_create(job.channel_count, frame_decoded, frame_failed, &target);
        if (!job.decoder) {
            std::fprintf(stderr, "Cannot create a DST decoder for %s\n", job.path.c_str());
            return false;
        }
    }
    if (!job.create_file(folder_fd)) {
        if (job.decoder)
            finish_decoding_jobs(job.decoder);
        job.decoder = nullptr;
        return false;
    }
    if (job.ranges) {
        job.time_offset = area_time_offset(*handle, handle->area[static_cast<std::size_t>(job.area)]);
        job.ranges->set_time_offset(job.time_offset);
    }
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
    ok = ok && !job.io_failed && job.writer->finish(job) == 0;
    if (!ok) {
        job.discard_file();
        return false;
    }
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
    if (k < area.track_start_time.size() && track_ranges::times_usable(area))
        message += "its start time " + track_time_text(frames_of(area.track_start_time[k])) + " is not among the time codes of "
                   "the frames of its first sector " + std::to_string(g.sector);
    else
        message += "no track times tell where it begins in its first sector " + std::to_string(g.sector);
    return message + "; it was taken to begin " + guess_text(g.start.how);
}

} // namespace

void output_queue::report_damage(const extract_job& job)
{
    std::vector<std::string> messages;
    const std::string lost = lost_frames_message(job.path, job.accounts);
    if (!lost.empty()) {
        all_delivered = false;
        messages.push_back(lost);
    }
    // Where frames were placed by a guess, the run says so; the account above tells whether any
    // frame was lost by it.
    if (job.ranges) {
        const area_info& area = handle->area[static_cast<std::size_t>(job.area)];
        for (const frame_assembly::guessed_start& g : job.guesses)
            messages.push_back(guess_message(job, g, area));
    }
    for (std::string& message : disagreement_messages(job.path, job.accounts))
        messages.push_back(std::move(message));
    if (job.sheet_differs) {
        all_delivered = false;
        messages.push_back("the CUE sheet of " + job.path + " no longer matches its audio: the image read differently "
                           "when the audio was written");
    }
    if (job.dst_frames_failed > 0) {
        all_decoded = false;
        messages.push_back(std::to_string(job.dst_frames_failed.load()) + " of " + std::to_string(job.dst_frames)
                           + " DST frames of " + job.path + " could not be decoded");
    }
    for (const std::string& message : messages) {
        std::fprintf(stderr, "\n%s\n", message.c_str());
        if (hooks.damaged)
            hooks.damaged(message, hooks.userdata);
    }
}

void output_queue::run()
{
    while (!jobs.empty() && !stop) {
        std::unique_ptr<extract_job> job = std::move(jobs.front());
        jobs.pop_front();
        item_sectors = job->sector_count;
        item_done = 0;
        ++current_job;
        if (hooks.track)
            hooks.track(job->path.c_str(), current_job, job_count, hooks.userdata);
        if (process(*job)) {
            report();
        } else {
            // A failed job's sectors never count as done, so the run cannot reach 100 %.
            total_done -= item_done;
            all_written = false;
        }
    }
    if (stop)
        all_written = false;
    jobs.clear();
    running = false;
}

output_queue* output_queue_create(const disc_handle* handle, const output_queue_hooks& hooks)
{
    if (!handle)
        return nullptr;
    auto* queue = new output_queue;
    queue->handle = handle;
    queue->hooks = hooks;
    return queue;
}

void output_queue_set_folder(output_queue* queue, int folder_fd)
{
    if (queue && !queue->started)
        queue->folder_fd = folder_fd;
}

int output_queue_add_track(output_queue* queue, int area, int track, const std::string& path,
                           const std::string& format_name, bool plain_dsd_output,
                           const std::vector<track_account>* sheet)
{
    const output_format* format = output_format_find(format_name);
    if (!queue || queue->started || !format || area < 0 || area >= queue->handle->area_count)
        return -1;
    const area_info& info = queue->handle->area[static_cast<std::size_t>(area)];
    const int tracks = static_cast<int>(info.track_start.size());
    if (track < 0 || (track >= tracks && !(format->flags & OUTPUT_FLAG_EDIT_MASTER)))
        return -1;
    const std::size_t next = static_cast<std::size_t>(track) + 1;
    if (!(format->flags & OUTPUT_FLAG_EDIT_MASTER) && next < info.track_start.size()
        && info.track_start[next] <= (track == 0 ? info.toc.track_start : info.track_start[next - 1])
        && !track_ranges::times_usable(info)) {
        // The track lies within the sector the next one starts on, and no time parts them.
        std::fprintf(stderr, "Track %d starts on the same sector as track %zu and the area's track times cannot part them; "
                     "%s is not written.\n", track + 1, next + 1, path.c_str());
        return -1;
    }
    if (const std::string contradiction = track_ranges::contradiction(info); !contradiction.empty()) {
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
    if (format->flags & OUTPUT_FLAG_EDIT_MASTER) {
        job->first_sector = info.toc.track_start;
        job->sector_count = info.toc.track_end - info.toc.track_start + 1;
        if (!info.track_start.empty())
            job->ranges.emplace(info);
        if (sheet)
            job->sheet = *sheet;
    } else {
        const std::size_t k = static_cast<std::size_t>(track);
        job->first_sector = track == 0 ? info.toc.track_start : info.track_start[k];
        // Up to and including the next track's first sector, which may end this track's last
        // frame; the last track up to the area's last sector.
        if (k + 1 < info.track_start.size())
            job->sector_count = info.track_start[k + 1] - job->first_sector + 1;
        else
            job->sector_count = info.toc.track_end - job->first_sector + 1;
        job->ranges.emplace(info);
    }
    job->current_sector = job->first_sector;
    queue->jobs.push_back(std::move(job));
    return 0;
}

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

void output_queue_interrupt(output_queue* queue)
{
    if (queue)
        queue->stop = true;
}

bool output_queue_is_running(const output_queue* queue)
{
    return queue && queue->running;
}

int output_queue_wait(output_queue* queue)
{
    if (!queue)
        return -1;
    std::lock_guard lock(queue->join_mutex);
    if (queue->thread.joinable())
        queue->thread.join();
    return 0;
}

int output_queue_destroy(output_queue* queue)
{
    if (!queue)
        return -1;
    output_queue_wait(queue);
    delete queue;
    return 0;
}

bool output_queue_succeeded(const output_queue* queue)
{
    return queue && queue->started && queue->all_written && queue->all_decoded && queue->all_delivered;
}

} // namespace sacd
