#include "libsacd/input_stop.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace sacd {

input_stop::input_stop() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

input_stop::~input_stop()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void input_stop::request()
{
    requested_ = true;
    if (fd_ >= 0) {
        const std::uint64_t one = 1;
        // Only a counter at its maximum refuses the write, and that is readable already.
        [[maybe_unused]] const ssize_t written = ::write(fd_, &one, sizeof one);
    }
}

} // namespace sacd
