#pragma once

// A thin TCP socket layer: every call is repeated when interrupted, and every wait is bounded
// by a time limit.

#include "libsacd/input_stop.h"

#include <sys/select.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace sacd {

// Results of the socket operations: 0 done, a positive system error number, or these.
inline constexpr int NET_TIMEOUT = -1;
inline constexpr int NET_CLOSED = -2;
inline constexpr int NET_STOPPED = -16;  // the timeout's stop was requested

// Block and total limits in seconds (negative = none); the start is set by mark_start.
struct net_timeout {
    double block = -1;
    double total = -1;
    double start = 0;
    const input_stop* stop = nullptr;   // none: only the limits end a wait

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

    // The serving side.
    int bind(const sockaddr* address, socklen_t length);
    int listen(int backlog);
    // Takes the next connection into connection; address and length (both may be none) receive
    // the peer's address.
    int accept(net_socket& connection, sockaddr* address, socklen_t* length, const net_timeout& limit);
    int shutdown(int how);
    int send_to(const void* data, std::size_t length, int flags, const sockaddr* address, socklen_t address_length,
                const net_timeout& limit, std::size_t& sent);
    int receive_from(void* data, std::size_t length, int flags, sockaddr* address, socklen_t* address_length,
                     const net_timeout& limit, std::size_t& received);
    // The port the socket is bound to, 0 when it has none.
    std::uint16_t local_port() const;

private:
    // Runs the transfer until it moves at least one byte, waiting for what when it would block.
    template <class Transfer>
    int transfer(Transfer call, std::size_t length, net_wait what, const net_timeout& limit, std::size_t& moved);

    int fd_ = -1;
};

// Connects over IPv4 to host (a dotted address or a name; "*" is the local host) at port. Returns the
// error text, or none when connected.
std::optional<std::string> net_connect_host(net_socket& socket, const char* host, std::uint16_t port,
                                            const net_timeout& limit);

// Creates an IPv4 stream socket bound to host (a dotted address or a name; "*" is every local
// address) at port (0: one the system picks). Returns the error text, or none when bound.
std::optional<std::string> net_bind_host(net_socket& socket, const char* host, std::uint16_t port);

// The name of the host at address. Returns the error text, or none with name set.
std::optional<std::string> net_host_by_address(const sockaddr* address, socklen_t length, std::string& name);

// Waits until a descriptor of the sets (each may be none) is ready, within limit; ready gets their
// count. 0, NET_TIMEOUT, or a system error number.
int net_select(int count, fd_set* read, fd_set* write, fd_set* except, const net_timeout& limit, int& ready);

// Text of a socket result: none for 0, "timeout", "closed", "stopped", "unknown error" for other negative
// results, and the system's text (or a shorter one of ours) for a system error number.
std::optional<std::string> net_error_text(int code);
// Text of a host lookup failure (a getaddrinfo result); "host not found" for an unknown name.
std::string net_host_error_text(int code);

} // namespace sacd
