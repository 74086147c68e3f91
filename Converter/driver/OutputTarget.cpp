#include "Converter/driver/OutputTarget.h"

#include "platform/foundation/HeldNames.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace driver {

namespace {

constexpr int kBufferSize = 1 << 16;

} // namespace

// One AVIOContext's view of the descriptor: its own position, so that a reader and the writer of
// one file never move each other.
struct OutputTarget::Io {
    int fd;
    bool seekable;
    int64_t position = 0;

    static int write(void* opaque, uint8_t* data, int size)
    {
        Io& io = *static_cast<Io*>(opaque);
        int done = 0;
        while (done < size) {
            const ssize_t n = io.seekable ? ::pwrite(io.fd, data + done, size - done, io.position)
                                          : ::write(io.fd, data + done, size - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return n < 0 ? AVERROR(errno) : AVERROR(EIO);
            done += static_cast<int>(n);
            io.position += n;
        }
        return done;
    }

    static int read(void* opaque, uint8_t* data, int size)
    {
        Io& io = *static_cast<Io*>(opaque);
        ssize_t n;
        while ((n = ::pread(io.fd, data, size, io.position)) < 0 && errno == EINTR) {
        }
        if (n < 0)
            return AVERROR(errno);
        if (n == 0)
            return AVERROR_EOF;
        io.position += n;
        return static_cast<int>(n);
    }

    static int64_t seek(void* opaque, int64_t offset, int whence)
    {
        Io& io = *static_cast<Io*>(opaque);
        if (!io.seekable)
            return AVERROR(ESPIPE);
        struct stat st {};
        switch (whence & ~AVSEEK_FORCE) {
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
        return io.position = offset;
    }

    // A context over the descriptor, for writing or for reading; nullptr when out of memory.
    static AVIOContext* context(int fd, bool seekable, bool writing)
    {
        auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
        auto* io = new Io{fd, seekable};
        AVIOContext* pb = buffer ? avio_alloc_context(buffer, kBufferSize, writing ? 1 : 0, io, writing ? nullptr : read,
                                                      writing ? write : nullptr, seek)
                                 : nullptr;
        if (!pb) {
            av_free(buffer);
            delete io;
            return nullptr;
        }
        pb->seekable = seekable ? AVIO_SEEKABLE_NORMAL : 0;
        return pb;
    }

    static void free(AVIOContext*& pb)
    {
        if (!pb)
            return;
        delete static_cast<Io*>(pb->opaque);
        av_freep(&pb->buffer);
        avio_context_free(&pb);
    }
};

int OutputTarget::open(AVFormatContext* muxer, const std::string& path, bool replaceExisting,
                       std::unique_ptr<OutputTarget>& target, std::string& error)
{
    std::unique_ptr<OutputTarget> made(new OutputTarget());
    made->muxer_ = muxer;
    made->path_ = path;
    int fd = platform::openHeldName(path);
    bool seekable = true;
    if (fd >= 0) {
        made->held_ = true;
        if (::ftruncate(fd, 0) != 0) {
            const int code = errno;
            ::close(fd);
            error = std::strerror(code);
            return AVERROR(code);
        }
    } else {
        // A device or a FIFO is written into; a regular file, or none, is replaced. Non-blocking,
        // so that a FIFO without a reader cannot hold the run here.
        fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0 && errno == ENXIO)
            fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        // A file this user may not write, or a folder, stays as it is.
        if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EISDIR)) {
            const int code = errno;
            error = std::strerror(code);
            return AVERROR(code);
        }
        struct stat st {};
        if (fd >= 0 && (::fstat(fd, &st) != 0 || S_ISREG(st.st_mode))) {
            ::close(fd);
            fd = -1;
        } else if (fd >= 0) {
            seekable = false;
            const int flags = ::fcntl(fd, F_GETFL);
            if (flags >= 0)
                ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        }
        if (fd < 0) {
            // Nothing at the name: the file is made here, never through a link, and written as it grows.
            const std::string folder = platform::folderOf(path);
            made->folderFd_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            made->name_ = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
            if (made->folderFd_ >= 0)
                fd = ::openat(made->folderFd_, made->name_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd >= 0 && ::fstat(fd, &made->made_) != 0) {
                ::close(fd);
                fd = -1;
            }
        }
        if (fd < 0) {
            made->replacement_.emplace(path, replaceExisting ? platform::FileReplacement::Existing::Replace
                                                             : platform::FileReplacement::Existing::Refuse);
            if (!made->replacement_->isOpen()) {
                const int code = errno ? errno : EIO;
                error = made->replacement_->error();
                return AVERROR(code);
            }
            fd = ::fcntl(made->replacement_->fd(), F_DUPFD_CLOEXEC, 0);
            if (fd < 0) {
                error = std::strerror(errno);
                return AVERROR(errno);
            }
        }
    }
    made->fd_ = fd;
    made->seekable_ = seekable;
    made->pb_ = Io::context(fd, seekable, true);
    if (!made->pb_) {
        error = "out of memory";
        return AVERROR(ENOMEM);
    }
    muxer->pb = made->pb_;
    made->defaultOpen_ = muxer->io_open;
    made->defaultClose_ = muxer->io_close2;
    muxer->opaque = made.get();
    muxer->io_open = ioOpen;
    muxer->io_close2 = ioClose;
    target = std::move(made);
    return 0;
}

OutputTarget::~OutputTarget()
{
    if (muxer_ && muxer_->pb == pb_)
        muxer_->pb = nullptr;
    Io::free(pb_);
    if (fd_ >= 0)
        ::close(fd_);
    if (folderFd_ >= 0)
        ::close(folderFd_);
}

int OutputTarget::ioOpen(AVFormatContext* s, AVIOContext** pb, const char* url, int flags, AVDictionary** options)
{
    auto& self = *static_cast<OutputTarget*>(s->opaque);
    // The muxer reading back what it wrote: the very file it writes, not the name.
    const bool same = url && (self.path_ == url || "file:" + self.path_ == url);
    if (same && (flags & AVIO_FLAG_READ) && !(flags & AVIO_FLAG_WRITE) && self.seekable_) {
        *pb = Io::context(self.fd_, true, false);
        return *pb ? 0 : AVERROR(ENOMEM);
    }
    return self.defaultOpen_(s, pb, url, flags, options);
}

int OutputTarget::ioClose(AVFormatContext* s, AVIOContext* pb)
{
    auto& self = *static_cast<OutputTarget*>(s->opaque);
    if (pb && pb != self.pb_ && pb->read_packet == Io::read) {
        Io::free(pb);
        return 0;
    }
    return self.defaultClose_ ? self.defaultClose_(s, pb) : avio_close(pb);
}

bool OutputTarget::finish(bool complete, bool runSucceeded, bool stopped, std::string& error)
{
    if (pb_)
        avio_flush(pb_);
    if (held_ && !platform::heldNameIsInPlace(path_)) {
        error = "another file took the place of the file made for the output while it was written";
        return false;
    }
    if (made_.st_ino != 0 && !(complete && (runSucceeded || stopped))) {
        // The file made here goes; one someone put in its place stays.
        struct stat now {};
        if (::fstatat(folderFd_, name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == made_.st_dev
            && now.st_ino == made_.st_ino)
            ::unlinkat(folderFd_, name_.c_str(), 0);
    }
    if (!replacement_)
        return true;
    if (!complete || (!runSucceeded && replacement_->targetExists())) {
        replacement_->discard();
        return true;
    }
    if (replacement_->commit(platform::FileReplacement::Flush::WhenReplacing))
        return true;
    error = replacement_->error();
    return false;
}

} // namespace driver
