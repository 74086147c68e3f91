#pragma once

// A thin TCP socket layer: every call is repeated when interrupted, and every wait is bounded
// by a time limit.

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace sacd {

// Results of the socket operations: 0 done, a positive system error number, or these.
inline constexpr int NET_TIMEOUT = -1;
inline constexpr int NET_CLOSED = -2;

// Block and total limits in seconds (negative = none); the start is set by mark_start.
struct net_timeout {
    double block = -1;
    double total = -1;
    double start = 0;

    void mark_start();
    // Seconds a wait may take now; negative for no limit.
    double remaining() const;
};

enum class net_wait { read, write, connect };

class net_socket {
public:
    net_socket() = default;
    ~net_socket() { destroy(); }
    net_socket(const net_socket&) = delete;
    net_socket& operator=(const net_socket&) = delete;

    int create(int family, int type, int protocol);
    void destroy();
    int set_blocking();
    int set_nonblocking();
    int fd() const { return fd_; }

    int connect(const sockaddr* address, socklen_t length, const net_timeout& limit);
    // Returns at the first transfer of at least one byte; sent/received hold the count.
    int send(const void* data, std::size_t length, int flags, const net_timeout& limit, std::size_t& sent);
    int receive(void* data, std::size_t length, int flags, const net_timeout& limit, std::size_t& received);
    // Sends or receives all length bytes.
    int send_all(const void* data, std::size_t length, const net_timeout& limit);
    int receive_all(void* data, std::size_t length, const net_timeout& limit);

    int wait(net_wait what, const net_timeout& limit) const;

private:
    int fd_ = -1;
};

// Connects over IPv4 to host (a dotted address or a name; "*" is the local host) at port. Returns the
// error text, or none when connected.
std::optional<std::string> net_connect_host(net_socket& socket, const char* host, std::uint16_t port,
                                            const net_timeout& limit);

// Text of a socket result: none for 0, "timeout", "closed", "unknown error" for other negative
// results, and the system's text (or a shorter one of ours) for a system error number.
std::optional<std::string> net_error_text(int code);
// Text of a host lookup failure (a getaddrinfo result); "host not found" for an unknown name.
std::string net_host_error_text(int code);

} // namespace sacd
