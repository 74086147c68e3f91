/*
 * Moves each input file's demuxing onto a thread of its own. start_readers makes a packet queue
 * and a reader per file, receive_packet takes packets off that queue on the run's thread, and
 * stop_reader shuts sending, drains, joins and frees, in that order. A reader's read error or end
 * of file becomes the queue's receive error, so the consumer sees it only after the packets queued
 * before it.
 */
#include "Converter/driver/ReaderThreads.h"

#include "Converter/driver/LogSilence.h"
#include "platform/foundation/StopSignals.h"

extern "C" {
#include <libavutil/time.h>
}

#include <cstring>
#include <optional>
#include <system_error>

namespace driver {

namespace {

// The queue holds AVPacket pointers, so its free function gets a pointer to one.
void freeQueuedPacket(void* msg)
{
    av_packet_free(static_cast<AVPacket**>(msg));
}

void readerBody(DriverInputFile* file, bool silent)
{
    std::optional<ThreadLogSilence> silence;
    if (silent)
        silence.emplace(); // a silenced run's readers log nothing either
    const platform::StopInterruptsThread interruptible; // a stop signal interrupts a stalled read
    AVFormatContext* ic = file->demuxer;
    int flags = file->non_blocking ? AV_THREAD_MESSAGE_NONBLOCK : 0;
    for (;;) {
        AVPacket* pkt = av_packet_alloc();
        int ret = pkt ? av_read_frame(ic, pkt) : AVERROR(ENOMEM);
        // A demuxer with nothing ready yet is polled again after 10 ms.
        if (ret == AVERROR(EAGAIN)) {
            av_packet_free(&pkt);
            av_usleep(10000);
            continue;
        }
        // Made refcounted so that the packet owns its data on the consumer's thread instead of
        // pointing into the demuxer's buffers.
        if (ret >= 0)
            ret = av_packet_make_refcounted(pkt);
        if (ret < 0) {
            av_packet_free(&pkt);
            av_thread_message_queue_set_err_recv(file->packet_queue, ret);
            return;
        }
        ret = av_thread_message_queue_send(file->packet_queue, &pkt, flags);
        // A full queue switches this reader to blocking sends for the rest of the run, so the
        // warning is logged once.
        if (flags && ret == AVERROR(EAGAIN)) {
            flags = 0;
            ret = av_thread_message_queue_send(file->packet_queue, &pkt, flags);
            av_log(ic, AV_LOG_WARNING,
                   "Thread message queue blocking; consider raising the thread_queue_size option (current value: "
                   "%d)\n",
                   file->queue_length);
        }
        if (ret < 0) {
            // AVERROR_EOF here is the send error set by stop_reader, so a stop is not logged.
            if (ret != AVERROR_EOF) {
                char err[128];
                av_strerror(ret, err, sizeof err);
                av_log(ic, AV_LOG_ERROR, "Unable to send packet to main thread: %s\n", err);
            }
            av_packet_free(&pkt);
            av_thread_message_queue_set_err_recv(file->packet_queue, ret);
            return;
        }
    }
}

} // namespace

int start_readers(DriverRunState& state)
{
    for (auto& file : state.input_files) {
        AVFormatContext* ic = file->demuxer;
        // Non-blocking for an input whose I/O is not seekable, or one that has no I/O context and
        // is not lavfi.
        file->non_blocking = ic->pb ? !(ic->pb->seekable) : strcmp(ic->iformat->name, "lavfi") != 0;
        int ret = av_thread_message_queue_alloc(&file->packet_queue, static_cast<unsigned>(file->queue_length),
                                                sizeof(AVPacket*));
        if (ret < 0)
            return ret;
        av_thread_message_queue_set_free_func(file->packet_queue, freeQueuedPacket);
        try {
            file->reader_thread = std::thread(readerBody, file.get(), state.silent_log && !state.access.silence_library);
            file->reader_joined = 0;
        } catch (const std::system_error& e) {
            state.log(AV_LOG_ERROR, "pthread_create failed: %s. Try to increase `ulimit -v` or decrease `ulimit -s`.\n",
                      strerror(e.code().value()));
            av_thread_message_queue_free(&file->packet_queue);
            return AVERROR(e.code().value());
        }
    }
    return 0;
}

void stop_reader(DriverInputFile& file)
{
    if (!file.packet_queue)
        return;
    // Senders now fail with AVERROR_EOF, which wakes a reader blocked on a full queue and ends its
    // loop.
    av_thread_message_queue_set_err_send(file.packet_queue, AVERROR_EOF);
    AVPacket* pkt = nullptr;
    while (av_thread_message_queue_recv(file.packet_queue, &pkt, AV_THREAD_MESSAGE_NONBLOCK) >= 0)
        av_packet_free(&pkt);
    // Joined before the queue is freed, because the reader may still be using the queue until it
    // returns.
    if (file.reader_thread.joinable())
        file.reader_thread.join();
    file.reader_joined = 1;
    av_thread_message_queue_free(&file.packet_queue);
}

void stop_readers(DriverRunState& state)
{
    for (auto& file : state.input_files)
        stop_reader(*file);
}

int receive_packet(DriverInputFile& file, AVPacket* pkt)
{
    AVPacket* queued = nullptr;
    const int ret = av_thread_message_queue_recv(file.packet_queue, &queued,
                                                 file.non_blocking ? AV_THREAD_MESSAGE_NONBLOCK : 0);
    if (ret < 0)
        return ret;
    // The reference moves into the caller's packet, and the emptied packet taken from the queue is
    // freed.
    av_packet_move_ref(pkt, queued);
    av_packet_free(&queued);
    return 0;
}

} // namespace driver
