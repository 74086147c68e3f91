#pragma once

#include "core/StreamOpen.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vorn::test {

// A stream socket listening on a free loopback port; url becomes the stream's address on it.
inline int listenOnLoopback(std::string& url)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(fd, 8) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (fd >= 0)
            close(fd);
        throw std::runtime_error("no loopback socket");
    }
    url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/live.mp3";
    return fd;
}

// A loopback stream server that completes connections (the kernel's backlog) and never answers.
class SilentServer {
public:
    SilentServer() { fd_ = listenOnLoopback(url_); }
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

// A loopback HTTP server that answers every connection with the headers of an audio stream and
// then one byte of noise per `pace`, each read answered well within any time-out, until it is
// destroyed.
class TrickleServer {
public:
    explicit TrickleServer(std::chrono::milliseconds pace) : pace_(pace)
    {
        fd_ = listenOnLoopback(url_);
        thread_ = std::thread([this] { serve(); });
    }
    ~TrickleServer()
    {
        stop_ = true;
        thread_.join();
        close(fd_);
    }
    TrickleServer(const TrickleServer&) = delete;
    TrickleServer& operator=(const TrickleServer&) = delete;

    const std::string& url() const { return url_; }

private:
    void serve()
    {
        std::vector<int> clients;
        unsigned char next = 0x5a;
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(pace_.count())) == 1) {
                const int client = accept(fd_, nullptr, nullptr);
                if (client >= 0) {
                    char request[4096];
                    [[maybe_unused]] const auto got = recv(client, request, sizeof request, 0);
                    static const char headers[] = "HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n";
                    [[maybe_unused]] const auto sent = send(client, headers, sizeof headers - 1, MSG_NOSIGNAL);
                    clients.push_back(client);
                }
            }
            for (const int client : clients) {
                next = static_cast<unsigned char>(next * 13 + 7);
                [[maybe_unused]] const auto sent = send(client, &next, 1, MSG_NOSIGNAL);
            }
        }
        for (const int client : clients)
            close(client);
    }

    int fd_ = -1;
    std::chrono::milliseconds pace_;
    std::string url_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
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
