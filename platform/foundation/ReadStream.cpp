/*
 * Implements ReadStream as an istream over a streambuf that owns one descriptor and a 64 KiB
 * buffer. It reads with pread at an offset it tracks itself (start_ plus the get position), never
 * the descriptor's own file position. underflow refills from the end of the current window. A seek
 * inside the loaded window only moves the get pointer; any other seek empties the buffer so the
 * next read refills at the target.
 */
#include "platform/foundation/ReadStream.h"

#include "platform/foundation/HeldNames.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

constexpr std::size_t kBufferSize = std::size_t(1) << 16;

} // namespace

ReadStream::Buffer::Buffer(int fd) : fd_(fd), bytes_(kBufferSize)
{
    setg(bytes_.data(), bytes_.data(), bytes_.data());
}

ReadStream::Buffer::~Buffer()
{
    if (fd_ >= 0)
        ::close(fd_);
}

long long ReadStream::Buffer::size() const
{
    struct stat st {};
    return fd_ >= 0 && ::fstat(fd_, &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

ReadStream::Buffer::int_type ReadStream::Buffer::underflow()
{
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    if (fd_ < 0)
        return traits_type::eof();
    // The next read starts where the loaded window ends: with start_ 0 and 65536 bytes loaded, the
    // refill reads from 65536.
    const off_t at = start_ + (egptr() - eback());
    ssize_t n;
    while ((n = ::pread(fd_, bytes_.data(), bytes_.size(), at)) < 0 && errno == EINTR) {
    }
    start_ = at;
    // An error or end of file leaves an empty window at that offset, so a later read retries
    // there.
    setg(bytes_.data(), bytes_.data(), bytes_.data() + (n > 0 ? n : 0));
    return n > 0 ? traits_type::to_int_type(*gptr()) : traits_type::eof();
}

ReadStream::Buffer::pos_type ReadStream::Buffer::seekoff(off_type offset, std::ios_base::seekdir way,
                                                         std::ios_base::openmode which)
{
    const pos_type failed(off_type(-1));
    if (fd_ < 0 || !(which & std::ios_base::in))
        return failed;
    off_t base = start_ + (gptr() - eback());
    if (way == std::ios_base::beg)
        base = 0;
    else if (way == std::ios_base::end) {
        struct stat st {};
        if (::fstat(fd_, &st) != 0)
            return failed;
        base = st.st_size;
    }
    const off_t target = base + offset;
    if (target < 0)
        return failed;
    // A target anywhere from start_ up to and including the window's end reuses the loaded bytes;
    // any other target discards the window.
    if (target >= start_ && target <= start_ + (egptr() - eback()))
        setg(eback(), eback() + (target - start_), egptr());
    else {
        start_ = target;
        setg(bytes_.data(), bytes_.data(), bytes_.data());
    }
    return pos_type(target);
}

ReadStream::Buffer::pos_type ReadStream::Buffer::seekpos(pos_type position, std::ios_base::openmode which)
{
    return seekoff(off_type(position), std::ios_base::beg, which);
}

ReadStream::ReadStream(const std::string& path) : std::istream(nullptr), buffer_(openDescriptorForReading(path))
{
    rdbuf(&buffer_);
    if (!buffer_.isOpen())
        setstate(std::ios_base::failbit);
}

ReadStream::~ReadStream() = default;

} // namespace platform
