#include "Converter/driver/OutputTarget.h"

#include "platform/foundation/DescriptorIo.h"
#include "platform/foundation/HeldNames.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace driver {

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
    made->pb_ = platform::descriptorIo(fd, seekable, true, false, made->replacement_.has_value());
    if (!made->pb_) {
        error = "out of memory";
        return AVERROR(ENOMEM);
    }
    muxer->pb = made->pb_;
    // Whole buffers, not one write a packet: the library flushes at every packet of an I/O
    // context of ours (it sets no smallest write). A -flush_packets the run names still holds.
    muxer->flush_packets = 0;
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
    platform::freeDescriptorIo(pb_);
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
        *pb = platform::descriptorIo(self.fd_, true, false, false);
        return *pb ? 0 : AVERROR(ENOMEM);
    }
    return self.defaultOpen_(s, pb, url, flags, options);
}

int OutputTarget::ioClose(AVFormatContext* s, AVIOContext* pb)
{
    auto& self = *static_cast<OutputTarget*>(s->opaque);
    if (pb != self.pb_ && platform::freeDescriptorIo(pb))
        return 0;
    return self.defaultClose_ ? self.defaultClose_(s, pb) : avio_close(pb);
}

bool OutputTarget::finish(bool complete, bool runSucceeded, std::string& error)
{
    if (pb_)
        avio_flush(pb_);
    if (held_ && !platform::heldNameIsInPlace(path_)) {
        error = "another file took the place of the file made for the output while it was written";
        return false;
    }
    if (made_.st_ino != 0 && !(complete && runSucceeded)) {
        // The file made here goes; one someone put in its place stays.
        struct stat now {};
        if (::fstatat(folderFd_, name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == made_.st_dev
            && now.st_ino == made_.st_ino)
            ::unlinkat(folderFd_, name_.c_str(), 0);
    }
    if (!replacement_)
        return true;
    if (!complete || !runSucceeded) {
        replacement_->discard();
        return true;
    }
    if (replacement_->commit(platform::FileReplacement::Flush::WhenReplacing))
        return true;
    error = replacement_->error();
    return false;
}

} // namespace driver
