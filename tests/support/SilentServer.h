#pragma once

#include "core/StreamOpen.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>

namespace vorn::test {

// A loopback stream server that completes connections (the kernel's backlog) and never answers.
class SilentServer {
public:
    SilentServer()
    {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(fd_, 8) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            throw std::runtime_error("no loopback socket");
        url_ = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/live.mp3";
    }
    ~SilentServer() { close(fd_); }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    const std::string& url() const { return url_; }
    // A client has connected (and waits for an answer).
    bool connected() const
    {
        pollfd p{fd_, POLLIN, 0};
        return poll(&p, 1, 0) == 1;
    }

private:
    int fd_ = -1;
    std::string url_;
};

// The stream time-out set for a scope.
class ScopedStreamTimeout {
public:
    explicit ScopedStreamTimeout(std::chrono::milliseconds timeout) { setStreamTimeout(timeout); }
    ~ScopedStreamTimeout() { setStreamTimeout(before_); }
    ScopedStreamTimeout(const ScopedStreamTimeout&) = delete;
    ScopedStreamTimeout& operator=(const ScopedStreamTimeout&) = delete;

private:
    std::chrono::milliseconds before_ = streamTimeout();
};

} // namespace vorn::test
