#pragma once

#include <unistd.h>

#include <utility>

namespace platform {

// A file descriptor closed when it goes out of scope (-1: none).
struct Descriptor {
    explicit Descriptor(int value) : fd(value) {}
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    // Closes now; whether the close reported no error.
    bool close() { return ::close(std::exchange(fd, -1)) == 0; }
    int fd;
};

} // namespace platform
