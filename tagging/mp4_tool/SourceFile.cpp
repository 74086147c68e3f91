/*
 * Wraps a read-only file descriptor with positioned reads, and adds big-endian readers that print
 * a message on a short read. The constructor opens the path through the platform layer. When this
 * process holds a lock on a file at that name, it refuses a descriptor whose identity differs.
 * readAt uses pread and leaves the file position alone. readSome seeks and then reads through
 * readHere, so it and vm_readX_noseek share and advance the same position.
 */
#include "tagging/mp4_tool/SourceFile.h"

#include "platform/foundation/FileReplace.h"
#include "platform/foundation/HeldNames.h"
#include "platform/foundation/NoLinkOpen.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace vorn::mp4_tool {

SourceFile::SourceFile(const std::string& path)
{
    // A temporary this process holds is read through its own descriptor, not by its name.
    fd_ = platform::openHeldName(path);
    // Only a regular file, never waited on (a FIFO put at the name is refused).
    if (fd_ < 0) fd_ = platform::openRegularFile(path);
    // On failure the object stays unopened with fd_ at -1, and every read then returns false or 0.
    if (fd_ < 0) {
        std::printf("VM error trying to fopen %s: %s\n", path.c_str(), std::strerror(errno));
        return;
    }
    // The file this process locked under the name, where it did: whatever is at the name now is
    // never read (and so never written from or over).
    struct stat read {};
    const auto locked = platform::lockedFileUnder(path);
    // A failed fstat is handled like a different file, so the descriptor is closed in that case
    // too.
    if (locked && (::fstat(fd_, &read) != 0 || platform::identityOf(read) != *locked)) {
        std::printf("VM error trying to fopen %s: another file took its place since it was locked\n", path.c_str());
        ::close(fd_);
        fd_ = -1;
    }
}

SourceFile::~SourceFile()
{
    if (fd_ >= 0) ::close(fd_);
}

// The source is left at -1, so its destructor closes nothing.
SourceFile::SourceFile(SourceFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

SourceFile& SourceFile::operator=(SourceFile&& other) noexcept
{
    if (this != &other) {
        // The old descriptor is closed first. Self-assignment is skipped, since it would close the
        // descriptor and then keep it.
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

bool SourceFile::readAt(uint64_t offset, void* buffer, size_t n) const
{
    if (fd_ < 0) return false;
    auto* out = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < n) {
        // Interrupted calls are retried. End of file (0) counts as failure because exactly n bytes
        // are required.
        ssize_t got = ::pread(fd_, out + done, n - done, off_t(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += size_t(got);
    }
    return true;
}

size_t SourceFile::readSome(uint64_t offset, void* buffer, size_t n) const
{
    if (fd_ < 0 || ::lseek(fd_, off_t(offset), SEEK_SET) < 0) return 0;
    return readHere(buffer, n);
}

size_t SourceFile::readHere(void* buffer, size_t n) const
{
    errno = 0; // a read that ends at the end of the file reports no error
    auto* out = static_cast<char*>(buffer);
    size_t done = 0;
    while (fd_ >= 0 && done < n) {
        const ssize_t got = ::read(fd_, out + done, n - done);
        if (got < 0 && errno == EINTR) continue;
        // End of file or an error stops the loop, and the bytes read so far are returned.
        if (got <= 0) break;
        done += size_t(got);
    }
    return done;
}

namespace {

size_t checked(const char* name, size_t expected, size_t got)
{
    // Only reports the short read; the caller still gets the short count.
    if (got != expected)
        std::printf("%s read failed, expect %u, got %u: %s\n", name, unsigned(expected), unsigned(got), std::strerror(errno));
    return got;
}

uint64_t read_value(const SourceFile& f, uint64_t offset, size_t width, const char* name)
{
    uint8_t b[8] = {};
    checked(name, width, f.readSome(offset, b, width));
    uint64_t v = 0;
    // Assembled big-endian. Bytes not read stay zero, so vm_read16 that reads only a byte 0x01
    // returns 0x0100.
    for (size_t i = 0; i < width; ++i) v = v << 8 | b[i];
    return v;
}

} // namespace

uint8_t vm_read8(const SourceFile& f, uint64_t offset) { return uint8_t(read_value(f, offset, 1, "vm_read8")); }
uint16_t vm_read16(const SourceFile& f, uint64_t offset) { return uint16_t(read_value(f, offset, 2, "vm_read16")); }
uint32_t vm_read32(const SourceFile& f, uint64_t offset) { return uint32_t(read_value(f, offset, 4, "vm_read32")); }
uint64_t vm_read64(const SourceFile& f, uint64_t offset) { return read_value(f, offset, 8, "vm_read64"); }

size_t vm_readX(const SourceFile& f, uint64_t offset, uint8_t* buffer, size_t n)
{
    return checked("vm_readX", n, f.readSome(offset, buffer, n));
}

size_t vm_readX_noseek(const SourceFile& f, uint8_t* buffer, size_t n)
{
    return checked("vm_readX_noseek", n, f.readHere(buffer, n));
}

bool write_all(int fd, const void* buffer, size_t n)
{
    auto* in = static_cast<const char*>(buffer);
    size_t done = 0;
    while (done < n) {
        ssize_t put = ::write(fd, in + done, n - done);
        if (put < 0 && errno == EINTR) continue;
        // A write that puts nothing is treated as failure, so the loop cannot spin.
        if (put <= 0) return false;
        done += size_t(put);
    }
    return true;
}

} // namespace vorn::mp4_tool
