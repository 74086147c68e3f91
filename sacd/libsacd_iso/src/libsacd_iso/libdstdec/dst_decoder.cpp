/*
 * Decodes DST frames on a pool of threads and delivers the results in input order.
 * dst_decoder_decode numbers each frame and appends it to the decode list, whose lock value counts
 * the queued jobs. Decode threads take jobs from its head, decode them and insert them into the
 * write list, sorted by frame number. The write lock's value is the number at that list's head,
 * and the single write thread waits until it equals the next number due. finish_decoding_jobs ends
 * the stream with an end job and then a stop marker, while dst_decoder_cancel cancels the threads
 * and frees whatever is still queued.
 */
#include "dst_decoder.h"

#include "buffer_pool.h"
#include "yarn.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>
#include <unistd.h>

namespace {

// Carries one frame through both lists; input is released after decoding and output after
// delivery.
struct dst_job {
    int64_t frame_nr = 0;        // -1: stop marker for the decode threads
    int error = 0;
    bool has_data = false;       // false: the end job
    bool failed = false;         // no output could be made
    pool_buffer* input = nullptr;
    pool_buffer* output = nullptr;
    dst_job* next = nullptr;
};

} // namespace

struct dst_decoder {
    int max_threads = 1;
    int cthreads = 0;
    int channels = 0;
    buffer_pool input_pool{};
    buffer_pool output_pool{};
    yarn_lock* decode_have = nullptr;   // value: jobs on the decode list
    dst_job* decode_head = nullptr;
    // Points at the link the next job goes into, so appends take constant time; it is reset to
    // &decode_head whenever the list empties.
    dst_job** decode_tail = &decode_head;
    yarn_lock* write_lock = nullptr;    // value: frame number at the head of the write list, -1 empty
    dst_job* write_head = nullptr;
    thread_registry* registry = nullptr;
    yarn_thread* write_thread = nullptr;
    std::vector<yarn_thread*> decode_threads;   // records until the threads are joined
    int64_t next_frame = 0;
    frame_decoded_callback_t frame_decoded_callback = nullptr;
    frame_error_callback_t frame_error_callback = nullptr;
    void* userdata = nullptr;
    dst_frame_decode_t decode = dst_decode_frame;
    // Set by any thread and never cleared; once set, dst_decoder_decode refuses new frames and
    // finishing returns -1.
    std::atomic<bool> failed{false};
};

namespace {

// Inserts a job into the write list after every job with an equal or lower number.
void queue_for_writing(dst_decoder* d, dst_job* job)
{
    if (lock_acquire(d->write_lock)) {
        d->failed = true;
        return;
    }
    dst_job** link = &d->write_head;
    while (*link && (*link)->frame_nr <= job->frame_nr)
        link = &(*link)->next;
    job->next = *link;
    *link = job;
    // No release follows, so the update also ends the hold; setting the value to the head's number
    // wakes the write thread when that is the frame it waits for.
    if (lock_update(d->write_lock, TO, d->write_head->frame_nr))
        d->failed = true;
}

// Decodes into a fresh output buffer; without a frame state no output is made and the job is
// marked failed.
void decode_job(dst_decoder* d, dst_job* job, dst_frame_state* state)
{
    if (state) {
        job->output = buffer_pool_get_space(&d->output_pool);
        if (job->output) {
            job->error = d->decode(job->input->data, job->output->data,
                                   static_cast<int>(job->input->len),
                                   static_cast<int>(job->frame_nr), state);
            // Set to the full length even on a decode error, since dst_decode_frame fills the
            // output either way.
            job->output->len = static_cast<size_t>(d->channels) * DST_BYTES_PER_CHANNEL;
        }
    }
    job->failed = job->output == nullptr;
    // Returning the input buffer frees a slot for the next dst_decoder_decode call.
    if (buffer_pool_drop_space(job->input))
        d->failed = true;
    job->input = nullptr;
}

struct frame_state_deleter {
    void operator()(dst_frame_state* state) const
    {
        dst_frame_state_free(state);
        delete state;
    }
};
using frame_state_ptr = std::unique_ptr<dst_frame_state, frame_state_deleter>;

// The thread's frame decoder state, none when it cannot be made. Freed also when the thread is
// cancelled.
frame_state_ptr make_frame_state(int channels)
{
    auto* state = new (std::nothrow) dst_frame_state;
    if (state && dst_frame_state_init(state, channels, 64) != 0) {
        delete state;
        return nullptr;
    }
    return frame_state_ptr(state);
}

void decode_thread(void* arg)
{
    auto* d = static_cast<dst_decoder*>(arg);
    const frame_state_ptr state = make_frame_state(d->channels);
    if (!state)
        d->failed = true;   // jobs still pass through, marked failed, so nothing waits forever

    for (;;) {
        if (lock_acquire(d->decode_have) || lock_wait(d->decode_have, NOT_TO_BE, 0)) {
            d->failed = true;
            break;
        }
        dst_job* job = d->decode_head;
        if (!dst_invariant(job != nullptr, "job != NULL")) {
            lock_release(d->decode_have);
            d->failed = true;
            break;
        }
        // The stop marker is left on the list, so every remaining thread also finds it and exits.
        if (job->frame_nr == -1) {
            lock_release(d->decode_have);
            break;
        }
        // Unlinks the head and lowers the count; the update also releases the lock, so this thread
        // decodes while others take jobs.
        d->decode_head = job->next;
        if (!d->decode_head)
            d->decode_tail = &d->decode_head;
        if (lock_update(d->decode_have, BY, -1))
            d->failed = true;
        job->next = nullptr;

        if (job->has_data)
            decode_job(d, job, state.get());
        // Every job goes to the write list, the end job included, so the writer meets it in number
        // order.
        queue_for_writing(d, job);
    }
}

void write_thread(void* arg)
{
    auto* d = static_cast<dst_decoder*>(arg);
    // n is the next frame number due; the wait holds until the write list's head carries it.
    for (int64_t n = 0;; ++n) {
        if (lock_acquire(d->write_lock) || lock_wait(d->write_lock, TO_BE, n)) {
            d->failed = true;
            return;
        }
        dst_job* job = d->write_head;
        d->write_head = job->next;
        // Setting the value to the new head's number, or to -1 when the list is empty, also
        // releases the lock before the callbacks run.
        lock_update(d->write_lock, TO, d->write_head ? d->write_head->frame_nr : -1);

        // The error callback runs before the frame's data, which is still delivered unless the job
        // failed.
        if (job->error != 0 && d->frame_error_callback)
            d->frame_error_callback(static_cast<int>(n), job->error, dst_error_text(job->error),
                                    d->userdata);
        // The end job is numbered after every frame, so the loop stops only once all frames are
        // delivered.
        if (!job->has_data) {
            delete job;
            break;
        }
        // A job with no output is skipped, so its frame is missing from the stream and the decoder
        // is marked failed.
        if (job->failed)
            d->failed = true;
        else
            d->frame_decoded_callback(job->output->data, job->output->len, d->userdata);
        if (job->output && buffer_pool_drop_space(job->output))
            d->failed = true;
        delete job;
    }

    // After the end job, both lists must be empty and the decode count zero, otherwise the decoder
    // is marked failed; the write value is then reset to -1.
    bool drained = false;
    if (lock_acquire(d->decode_have) == 0) {
        drained = dst_invariant(d->decode_head == nullptr && peek_lock(d->decode_have) == 0,
                                "dst_decoder->decode_head == NULL && peek_lock(dst_decoder->decode_have) == 0");
        lock_release(d->decode_have);
    }
    if (lock_acquire(d->write_lock) == 0) {
        drained = dst_invariant(d->write_head == nullptr, "dst_decoder->write_head == NULL") && drained;
        lock_update(d->write_lock, TO, -1);
    }
    if (!drained)
        d->failed = true;
}

void append_for_decoding(dst_decoder* d, dst_job* job)
{
    if (lock_acquire(d->decode_have)) {
        d->failed = true;
        return;
    }
    *d->decode_tail = job;
    // Advancing the tail and then raising the count by one wakes a waiting decode thread.
    d->decode_tail = &job->next;
    if (lock_update(d->decode_have, BY, 1))
        d->failed = true;
}

// Starts one more decode thread while fewer than max_threads run; false when none runs.
bool ensure_decode_thread(dst_decoder* d)
{
    // Threads start on demand, one per submitted frame, until max_threads is reached; with
    // max_threads 4, the first four frames each start one. A failed start still returns true when
    // earlier threads are running.
    if (d->cthreads < d->max_threads) {
        if (yarn_thread* thread = thread_start(d->registry, decode_thread, d)) {
            d->decode_threads.push_back(thread);
            ++d->cthreads;
        } else {
            d->failed = true;
        }
    }
    return d->cthreads > 0;
}

// Frees the decoder; false when a pool missed buffers or the registry still held threads.
bool destroy_decoder(dst_decoder* d)
{
    bool ok = true;
    if (d->output_pool.free_count)
        ok = buffer_pool_free(&d->output_pool) >= 0 && ok;
    if (d->input_pool.free_count)
        ok = buffer_pool_free(&d->input_pool) >= 0 && ok;
    lock_destroy(d->decode_have);
    lock_destroy(d->write_lock);
    ok = thread_registry_destroy(d->registry) == 0 && ok;
    delete d;
    return ok;
}

} // namespace

int dst_processor_count()
{
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

dst_decoder* dst_decoder_create(int channels, frame_decoded_callback_t frame_decoded_callback,
                                frame_error_callback_t frame_error_callback, void* userdata)
{
    return dst_decoder_create_with(channels, frame_decoded_callback, frame_error_callback, userdata,
                                   dst_decoder_options{});
}

dst_decoder* dst_decoder_create_with(int channels, frame_decoded_callback_t frame_decoded_callback,
                                     frame_error_callback_t frame_error_callback, void* userdata,
                                     const dst_decoder_options& options)
{
    if (!dst_invariant(frame_decoded_callback != nullptr, "frame_decoded_callback"))
        return nullptr;
    if (channels < 1 || channels > DST_MAX_CHANNELS) {
        std::fprintf(stderr, "libdstdec: unsupported channel count %d\n", channels);
        return nullptr;
    }
    auto* d = new (std::nothrow) dst_decoder;
    if (!d) {
        yarn_fail(ENOMEM);
        return nullptr;
    }
    d->channels = channels;
    d->frame_decoded_callback = frame_decoded_callback;
    d->frame_error_callback = frame_error_callback;
    d->userdata = userdata;
    if (options.decode)
        d->decode = options.decode;
    // A max_threads of 0 or less falls back to the processor count.
    d->max_threads = options.max_threads > 0 ? options.max_threads : dst_processor_count();
    d->decode_have = lock_create(0);
    d->write_lock = lock_create(-1);
    d->registry = thread_registry_create();
    // The input pool holds 2 x max_threads + 2 buffers, for example 10 with four threads, which
    // bounds how many frames the caller can queue ahead of delivery. The write thread starts here;
    // decode threads start on demand.
    if (!d->decode_have || !d->write_lock || !d->registry ||
        buffer_pool_init(&d->input_pool, DST_DECODER_BUFFER_SIZE, 2 * int64_t{d->max_threads} + 2) ||
        buffer_pool_init(&d->output_pool, DST_DECODER_BUFFER_SIZE, -1) ||
        !(d->write_thread = thread_start(d->registry, write_thread, d))) {
        destroy_decoder(d);
        return nullptr;
    }
    return d;
}

int dst_decoder_decode(dst_decoder* d, const uint8_t* frame, size_t length)
{
    if (length > DST_DECODER_BUFFER_SIZE) {
        std::fprintf(stderr, "libdstdec: frame of %zu bytes is longer than %zu\n", length,
                     DST_DECODER_BUFFER_SIZE);
        return -1;
    }
    if (d->failed)
        return -1;
    auto* job = new (std::nothrow) dst_job;
    if (!job) {
        yarn_fail(ENOMEM);
        d->failed = true;
        return -1;
    }
    job->input = buffer_pool_get_space(&d->input_pool);
    if (!job->input || !ensure_decode_thread(d)) {
        if (job->input)
            buffer_pool_drop_space(job->input);
        delete job;
        d->failed = true;
        return -1;
    }
    // An empty frame is still queued; the default decoder then reports a read error and outputs
    // 0x55 bytes.
    if (length > 0)
        std::memcpy(job->input->data, frame, length);
    job->input->len = length;
    job->has_data = true;
    // Numbered only after every step that can fail, so the numbers have no gaps.
    job->frame_nr = d->next_frame++;
    append_for_decoding(d, job);
    return 0;
}

int finish_decoding_jobs(dst_decoder* d)
{
    auto* end = new (std::nothrow) dst_job;
    if (!end) {
        // Without an end job the write thread cannot stop; nothing safe is left to free.
        yarn_fail(ENOMEM);
        return -1;
    }
    // Numbered after the last frame, so the writer stops only once every earlier frame is
    // delivered.
    end->frame_nr = d->next_frame++;
    if (ensure_decode_thread(d))
        append_for_decoding(d, end);
    else
        queue_for_writing(d, end);   // no decode thread to pass it on

    // Once the writer returns, every frame has been delivered and the writer has checked both
    // lists.
    if (thread_join(d->write_thread))
        d->failed = true;

    auto* stop = new (std::nothrow) dst_job;
    // The stop marker becomes the only job, with a count of 1. Decode threads never remove it, so
    // each one exits, and thread_join_all collects them all; that count must match cthreads.
    if (stop && lock_acquire(d->decode_have) == 0) {
        stop->frame_nr = -1;
        d->decode_head = stop;
        d->decode_tail = &stop->next;
        lock_update(d->decode_have, BY, 1);
        const long caught = thread_join_all(d->registry);
        if (!dst_invariant(caught == d->cthreads, "caught == dst_decoder->cthreads"))
            d->failed = true;
        d->cthreads = 0;
        d->decode_threads.clear();
    } else {
        yarn_fail(ENOMEM);
        d->failed = true;
        delete stop;
        return -1;
    }
    // Deleted only after every decode thread has been joined, because they read it until then.
    delete stop;
    const bool failed = d->failed;
    return destroy_decoder(d) && !failed ? 0 : -1;
}

namespace {

// Frees a list of jobs and gives their buffers back; false when a buffer was not in use.
bool free_jobs(dst_job* job)
{
    bool ok = true;
    while (job) {
        dst_job* next = job->next;
        for (pool_buffer* buffer : {job->input, job->output})
            if (buffer)
                ok = buffer_pool_drop_space(buffer) == 0 && ok;
        delete job;
        job = next;
    }
    return ok;
}

} // namespace

int dst_decoder_cancel(dst_decoder* d)
{
    // Each thread ends at its next wait, where it holds no job; so every job is on a list.
    bool ok = true;
    for (yarn_thread* thread : d->decode_threads)
        ok = thread_cancel(thread) == 0 && ok;
    d->decode_threads.clear();
    d->cthreads = 0;
    if (d->write_thread)
        ok = thread_cancel(d->write_thread) == 0 && ok;
    d->write_thread = nullptr;
    // No thread is left, so the lists are taken without their locks.
    ok = free_jobs(d->decode_head) && ok;
    ok = free_jobs(d->write_head) && ok;
    d->decode_head = d->write_head = nullptr;
    const bool failed = d->failed;
    return destroy_decoder(d) && ok && !failed ? 0 : -1;
}
