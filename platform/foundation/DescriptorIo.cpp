/*
 * Adapts a file descriptor to FFmpeg's AVIOContext and sends demuxer opens through it. The Io
 * record stored as the context's opaque carries the descriptor, a position of its own and the
 * write-back progress; writeAt, readAt and seekTo use pwrite and pread at that position for a
 * seekable descriptor, so the descriptor's file offset is left alone, and plain read and write
 * otherwise. Contexts made here are recognised by their callbacks, so freeDescriptorIo frees only
 * those. The open functions try a name this process holds first and otherwise leave the url to the
 * library; what they open with custom I/O must be closed with closeDemuxer, since
 * avformat_close_input does not free a custom pb.
 */
#include "platform/foundation/DescriptorIo.h"

#include "platform/foundation/HeldNames.h"
#include "platform/foundation/NoLinkOpen.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

constexpr int kBufferSize = 1 << 16;

// How much a writer that hands its bytes to the disk as it goes writes between two hand-offs.
constexpr int64_t kWriteBackStep = 8 << 20;

struct Io {
    int fd;
    bool seekable;
    bool owned;
    // Set only for a seekable writer (see descriptorIo), where sync_file_range over byte offsets
    // applies.
    bool writeBack = false;
    int64_t position = 0;
    int64_t handedOff = 0; // bytes before this have gone to the disk's queue
};

int writeAt(void* opaque, uint8_t* data, int size)
{
    Io& io = *static_cast<Io*>(opaque);
    int done = 0;
    while (done < size) {
        // A partial write loops for the rest; position advances by what was written, so pwrite
        // continues at the next byte.
        const ssize_t n = io.seekable ? ::pwrite(io.fd, data + done, size - done, io.position)
                                      : ::write(io.fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes is reported as an I/O error rather than retried forever.
        if (n <= 0)
            return n < 0 ? AVERROR(errno) : AVERROR(EIO);
        done += static_cast<int>(n);
        io.position += n;
    }
    // Starts the disk's writing of what is written, without waiting for it, so that a durable
    // commit later waits only for the last bytes.
    if (io.writeBack && io.position - io.handedOff >= kWriteBackStep
        && ::sync_file_range(io.fd, io.handedOff, io.position - io.handedOff, SYNC_FILE_RANGE_WRITE) == 0)
        io.handedOff = io.position;
    // With the 8 MiB step, writes totalling 9 MiB from offset 0 hand off 0 to 9 MiB and move
    // handedOff to 9 MiB; a failed hand-off leaves handedOff, so a later write tries the whole
    // range again.
    return done;
}

int readAt(void* opaque, uint8_t* data, int size)
{
    Io& io = *static_cast<Io*>(opaque);
    ssize_t n;
    // Only EINTR is retried; a short read is returned as it is.
    while ((n = io.seekable ? ::pread(io.fd, data, size, io.position) : ::read(io.fd, data, size)) < 0 && errno == EINTR) {
    }
    if (n < 0)
        return AVERROR(errno);
    if (n == 0)
        return AVERROR_EOF;
    io.position += n;
    return static_cast<int>(n);
}

int64_t seekTo(void* opaque, int64_t offset, int whence)
{
    Io& io = *static_cast<Io*>(opaque);
    if (!io.seekable)
        return AVERROR(ESPIPE);
    struct stat st {};
    // AVSEEK_FORCE is masked off; each case below works the same with or without it.
    switch (whence & ~AVSEEK_FORCE) {
    // Asks for the size only; the position stays where it was.
    case AVSEEK_SIZE: return ::fstat(io.fd, &st) == 0 ? st.st_size : AVERROR(errno);
    case SEEK_SET: break;
    case SEEK_CUR: offset += io.position; break;
    case SEEK_END:
        if (::fstat(io.fd, &st) != 0)
            return AVERROR(errno);
        offset += st.st_size;
        break;
    default: return AVERROR(EINVAL);
    }
    if (offset < 0)
        return AVERROR(EINVAL);
    // For example SEEK_CUR by -100 at position 40 gives -60 and EINVAL; a target past the end is
    // accepted and becomes the position.
    return io.position = offset;
}

bool isOurs(const AVIOContext* pb)
{
    // Only descriptorIo installs readAt or writeAt, so a context the library made is never taken
    // for one of ours.
    return pb && (pb->read_packet == readAt || pb->write_packet == writeAt);
}

} // namespace

AVIOContext* descriptorIo(int fd, bool seekable, bool writing, bool owned, bool writeBack)
{
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
    // Write-back needs all three: a writer of a non-seekable descriptor asking for it gets none.
    auto* io = new Io{fd, seekable, owned, writeBack && seekable && writing};
    AVIOContext* pb = buffer ? avio_alloc_context(buffer, kBufferSize, writing ? 1 : 0, io, writing ? nullptr : readAt,
                                                  writing ? writeAt : nullptr, seekTo)
                             : nullptr;
    if (!pb) {
        // Undoes everything made so far; an owned descriptor is closed here too, as the header
        // promises.
        av_free(buffer);
        if (owned)
            ::close(fd);
        delete io;
        return nullptr;
    }
    pb->seekable = seekable ? AVIO_SEEKABLE_NORMAL : 0;
    return pb;
}

bool freeDescriptorIo(AVIOContext*& pb)
{
    if (!isOurs(pb))
        return false;
    const Io* io = static_cast<Io*>(pb->opaque);
    if (io->owned)
        ::close(io->fd);
    delete io;
    // Frees the buffer through the context's field, since FFmpeg may have replaced the one
    // allocated in descriptorIo; avio_context_free does not free it.
    av_freep(&pb->buffer);
    avio_context_free(&pb);
    return true;
}

AVIOContext* heldReadIo(const std::string& path, bool& held)
{
    const int fd = openHeldForReading(path, held);
    return fd < 0 ? nullptr : descriptorIo(fd, true, false, true);
}

namespace {

using IoOpen = int (*)(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**);

// The library's own io_open, which every context starts with.
IoOpen libraryOpen()
{
    // Taken once from a throwaway context; nullptr when none could be allocated, which
    // openHeldOrNamed reports as ENOSYS.
    static const IoOpen open = [] {
        AVFormatContext* context = avformat_alloc_context();
        const IoOpen f = context ? context->io_open : nullptr;
        avformat_free_context(context);
        return f;
    }();
    return open;
}

// The local file a url names; empty for another protocol.
std::string localName(const char* url)
{
    const char* protocol = url ? avio_find_protocol_name(url) : nullptr;
    if (!protocol || std::strcmp(protocol, "file") != 0)
        return {};
    // "file:/music/a.flac" gives "/music/a.flac"; a plain "/music/a.flac" is returned as it is.
    return std::strncmp(url, "file:", 5) == 0 ? url + 5 : url;
}

} // namespace

namespace {

// avformat_open_input reading through `pb` (freed here when the open fails).
int openOnIo(AVFormatContext** context, AVIOContext* pb, const char* url, const AVInputFormat* format,
             AVDictionary** options)
{
    // A caller's own context is used as given; one is made only when *context is null.
    if (!*context && !(*context = avformat_alloc_context())) {
        freeDescriptorIo(pb);
        return AVERROR(ENOMEM);
    }
    (*context)->pb = pb;
    (*context)->flags |= AVFMT_FLAG_CUSTOM_IO;
    const int result = avformat_open_input(context, url, format, options);
    if (result < 0)
        freeDescriptorIo(pb);  // the library freed the context, not its caller's I/O
    return result;
}

} // namespace

int openDemuxer(AVFormatContext** context, const char* url, const AVInputFormat* format, AVDictionary** options)
{
    const std::string name = localName(url);
    bool isHeld = false;
    AVIOContext* held = name.empty() ? nullptr : heldReadIo(name, isHeld);
    // A held name that cannot be opened is an error, and the library is not asked to open the name
    // instead.
    if (isHeld && !held)
        return AVERROR(errno ? errno : EIO);
    if (held)
        return openOnIo(context, held, url, format, options);
    // Not a local file, or a name not held: the library opens the url itself.
    return avformat_open_input(context, url, format, options);
}

int openLocalDemuxer(AVFormatContext** context, const std::string& path, const AVInputFormat* format,
                     AVDictionary** options)
{
    // "file:" names the file after it; a name of another protocol is no file's and is not found.
    const std::string local = localName(path.c_str());
    const std::string& name = local.empty() ? path : local;
    bool held = false;
    int fd = openHeldForReading(name, held);
    // A name not held is opened here as a regular file instead (openRegularFile).
    if (!held)
        fd = openRegularFile(name);
    if (fd < 0)
        return AVERROR(errno ? errno : EIO);
    AVIOContext* pb = descriptorIo(fd, true, false, true);
    if (!pb)
        return AVERROR(ENOMEM);
    return openOnIo(context, pb, path.c_str(), format, options);
}

void closeDemuxer(AVFormatContext** context)
{
    // Taken before closing, since avformat_close_input frees the context but leaves a custom pb to
    // its caller; freeDescriptorIo ignores a pb that is not ours.
    AVIOContext* pb = *context && ((*context)->flags & AVFMT_FLAG_CUSTOM_IO) ? (*context)->pb : nullptr;
    avformat_close_input(context);
    freeDescriptorIo(pb);
}

int openHeldOrNamed(AVFormatContext* s, AVIOContext** pb, const char* url, int flags, AVDictionary** options)
{
    const IoOpen open = libraryOpen();
    if (!open)
        return AVERROR(ENOSYS);
    const std::string name = localName(url);
    // The library closes what its io_open gave with avio_close, so the held file is opened by it.
    if (!name.empty() && (flags & AVIO_FLAG_READ) && !(flags & AVIO_FLAG_WRITE)) {
        bool held = false;
        const int fd = openHeldForReading(name, held);
        if (held && fd < 0)
            return AVERROR(errno ? errno : EIO);
        if (held) {
            // For a held descriptor 7 the library opens "file:/proc/self/fd/7", getting a
            // descriptor of its own that avio_close can close; ours is closed right after.
            const int result = open(s, pb, ("file:/proc/self/fd/" + std::to_string(fd)).c_str(), flags, options);
            ::close(fd);
            return result;
        }
    }
    // Writes, urls of other protocols and names not held go to the library's own io_open.
    return open(s, pb, url, flags, options);
}

} // namespace platform
