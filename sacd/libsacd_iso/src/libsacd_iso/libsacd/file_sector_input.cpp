/*
 * Serves sectors from an image file or device opened read-only. The object owns the descriptor and
 * closes it when destroyed. Reads use pread at an explicit offset, so they never depend on the
 * descriptor's file position. Sizes come from fstat, or from seeking to the end for a device. The
 * stop argument is not used.
 */
#include "libsacd/file_sector_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <new>

namespace sacd {

namespace {

class file_sector_input final : public sector_input {
public:
    explicit file_sector_input(int fd) : fd_(fd) {}
    ~file_sector_input() override { ::close(fd_); }
    file_sector_input(const file_sector_input&) = delete;
    file_sector_input& operator=(const file_sector_input&) = delete;

    int read_sectors(std::uint32_t first_sector, std::span<std::uint8_t> buffer) override
    {
        // Only whole sectors are read. The count is capped at INT_MAX so the result fits the int
        // return.
        std::size_t sectors = buffer.size() / SECTOR_SIZE;
        if (sectors > INT_MAX)
            sectors = INT_MAX;
        const std::size_t wanted = sectors * SECTOR_SIZE;
        const off_t start = static_cast<off_t>(first_sector) * static_cast<off_t>(SECTOR_SIZE);
        std::size_t got = 0;
        // pread may return fewer bytes than asked, so the loop continues until all is read,
        // retrying on EINTR. At end of file it stops and reports only the whole sectors read.
        // Example: asking for 3 sectors with 2.5 left returns 2.
        while (got < wanted) {
            ssize_t n = ::pread(fd_, buffer.data() + got, wanted - got, start + static_cast<off_t>(got));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                // Any other error returns -1, even when some bytes were already read.
                return -1;
            }
            if (n == 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        return static_cast<int>(got / SECTOR_SIZE);
    }

    std::uint32_t total_sectors() const override
    {
        const auto sectors = size() / SECTOR_SIZE;
        // Clamps so that a size beyond the 32-bit range reads as the largest count.
        return sectors > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(sectors);
    }

    std::uint32_t partial_sector_bytes() const override
    {
        // Bytes past the last whole sector; 0 when the size cannot be told.
        return static_cast<std::uint32_t>(size() % SECTOR_SIZE);
    }

private:
    // In bytes; 0 when it cannot be told.
    unsigned long long size() const
    {
        struct stat st {};
        if (::fstat(fd_, &st) != 0)
            return 0;
        off_t bytes = st.st_size;
        if (!S_ISREG(st.st_mode)) {
            // Devices report no size through fstat.
            bytes = ::lseek(fd_, 0, SEEK_END);
            if (bytes < 0)
                return 0;
        }
        return static_cast<unsigned long long>(bytes);
    }

    int fd_;
};

} // namespace

std::unique_ptr<sector_input> file_sector_input_open(const char* path, const input_stop*)
{
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    // A nothrow allocation lets a failure close the descriptor and return none instead of
    // throwing.
    auto* input = new (std::nothrow) file_sector_input(fd);
    if (!input) {
        ::close(fd);
        std::fputs("sacdimage: Could not allocate memory.\n", stderr);
        return nullptr;
    }
    return std::unique_ptr<sector_input>(input);
}

} // namespace sacd
