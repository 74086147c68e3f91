/*
 * Wraps POSIX sockets. net_socket owns one descriptor, and each of its calls returns 0, a positive
 * errno, or a negative NET_ code. Blocking calls follow one pattern: try the system call, repeat
 * it on EINTR, and on EAGAIN wait in poll. The wait ends when the socket is ready, when
 * net_timeout runs out, or when a stop is requested. net_connect_host and net_bind_host resolve an
 * IPv4 address with getaddrinfo before creating the socket. Connecting switches the socket to
 * non-blocking, so that connect and later transfers are bounded by the same wait. The text helpers
 * turn result codes into messages.
 */
#include "libsacd/net_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netdb.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <climits>
#include <cstring>
#include <memory>
#include <system_error>

namespace sacd {

namespace {

// Uses steady_clock, so that a change of the wall clock cannot lengthen or shorten a limit.
double now_seconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// A negative value means no limit, which poll takes as -1, waiting without end. Rounding up keeps
// a short wait from becoming 0: for example, 0.0001 s becomes 1 ms rather than a poll that returns
// at once. Very long limits are clamped to INT_MAX ms.
int poll_timeout_ms(double seconds)
{
    if (seconds < 0)
        return -1;
    const double ms = std::ceil(seconds * 1000.0);
    return ms >= INT_MAX ? INT_MAX : static_cast<int>(ms);
}

bool would_block(int err)
{
    // Both are tested because POSIX lets the two values differ.
    return err == EAGAIN || err == EWOULDBLOCK;
}

struct addrinfo_deleter {
    void operator()(addrinfo* list) const { ::freeaddrinfo(list); }
};
using addrinfo_list = std::unique_ptr<addrinfo, addrinfo_deleter>;

// Looks up the IPv4 stream addresses of host ("*" or none: any) and port, and creates the socket
// for the first of them, which `address` then names (it lives as long as `list`).
std::optional<std::string> create_for_host(net_socket& socket, const char* host, std::uint16_t port,
                                           int flags, addrinfo_list& list, const addrinfo*& address)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    // AI_NUMERICSERV means the port is passed as decimal text and no service name is looked up.
    hints.ai_flags = AI_NUMERICSERV | flags;
    const std::string service = std::to_string(port);
    // A null node gives the wildcard address when AI_PASSIVE is set, and the loopback address when
    // it is not.
    const char* node = host && std::strcmp(host, "*") != 0 ? host : nullptr;
    addrinfo* found = nullptr;
    if (const int r = ::getaddrinfo(node, service.c_str(), &hints, &found); r != 0)
        return net_host_error_text(r);
    list.reset(found);
    address = list.get();
    // Only the first address found is used, and the socket takes its family, type and protocol.
    if (const int r = socket.create(address->ai_family, address->ai_socktype, address->ai_protocol); r != 0)
        return net_error_text(r);
    return std::nullopt;
}

} // namespace

void net_timeout::mark_start()
{
    start = now_seconds();
}

// Returns -1 only when neither limit is set, and never a value below 0. For example, block 5 and
// total 20 with 18 seconds elapsed gives min(5, 2) = 2. With total unset, block 5 after 3 seconds
// gives 2.
double net_timeout::remaining() const
{
    if (block < 0 && total < 0)
        return -1;
    const double elapsed = now_seconds() - start;
    if (block < 0)
        return std::max(total - elapsed, 0.0);
    if (total < 0)
        return std::max(block - elapsed, 0.0);
    return std::min(block, std::max(total - elapsed, 0.0));
}

int net_socket::create(int family, int type, int protocol)
{
    // Any descriptor already held is closed first. SOCK_CLOEXEC keeps the descriptor out of
    // programs this process starts.
    destroy();
    const int fd = ::socket(family, type | SOCK_CLOEXEC, protocol);
    if (fd < 0)
        return errno;
    fd_ = fd;
    return 0;
}

void net_socket::destroy()
{
    // Does nothing when no descriptor is held. Afterwards fd_ is -1, which every other call
    // checks.
    if (fd_ < 0)
        return;
    set_blocking();
    ::close(fd_);
    fd_ = -1;
}

int net_socket::set_blocking()
{
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) < 0)
        return errno;
    return 0;
}

int net_socket::set_nonblocking()
{
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags < 0 || ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK) < 0)
        return errno;
    return 0;
}

int net_socket::wait(net_wait what, const net_timeout& limit) const
{
    pollfd p[2]{};
    p[0].fd = fd_;
    p[0].events = what == net_wait::read ? POLLIN : POLLOUT;
    // The stop descriptor is polled for readability alongside the socket, so that a stop can end
    // the wait early.
    p[1].fd = limit.stop ? limit.stop->fd() : -1;   // poll passes over a negative descriptor
    p[1].events = POLLIN;
    const auto stopped = [&limit] { return limit.stop && limit.stop->requested(); };
    int n = 0;
    do {
        // Checked again on each EINTR retry, together with the time left, so interruptions cannot
        // stretch the wait past its limit.
        if (stopped())
            return NET_STOPPED;
        const double left = limit.remaining();
        if (left == 0)
            return NET_TIMEOUT;
        n = ::poll(p, 2, poll_timeout_ms(left));
    } while (n < 0 && errno == EINTR);
    // Checked after poll, so a stop takes precedence even when the socket also became ready.
    if (stopped())
        return NET_STOPPED;
    if (n < 0)
        return errno;
    if (n == 0)
        return NET_TIMEOUT;
    // A connect that ended in failure also wakes the wait; the caller reads its outcome.
    return 0;
}

int net_socket::connect(const sockaddr* address, socklen_t length, const net_timeout& limit)
{
    if (fd_ < 0)
        return EBADF;
    // An interrupted connect goes on in the background, like one in progress.
    if (::connect(fd_, address, length) == 0)
        return 0;
    const int err = errno;
    // On a non-blocking socket, connect usually reports EINPROGRESS. Waiting for writability then
    // bounds it, and SO_ERROR tells whether it succeeded.
    if (err != EINPROGRESS && err != EINTR && !would_block(err))
        return err;
    if (const int w = wait(net_wait::connect, limit); w != 0)
        return w;
    int outcome = 0;
    socklen_t size = sizeof outcome;
    if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &outcome, &size) < 0)
        return errno;
    // outcome is 0 on success, or the errno of the failed connect.
    return outcome;
}

template <class Transfer>
int net_socket::transfer(Transfer call, std::size_t length, net_wait what, const net_timeout& limit, std::size_t& moved)
{
    // moved is 0 on every failure path.
    moved = 0;
    if (fd_ < 0)
        return EBADF;
    for (;;) {
        const ssize_t n = call();
        if (n > 0) {
            moved = static_cast<std::size_t>(n);
            return 0;
        }
        if (n == 0)
            return length > 0 ? NET_CLOSED : 0;
        const int err = errno;
        if (err == EINTR)
            continue;
        // EPIPE can reach here because send adds MSG_NOSIGNAL, which turns a write to a closed
        // peer into an error instead of SIGPIPE.
        if (err == EPIPE)
            return NET_CLOSED;
        if (!would_block(err))
            return err;
        if (const int w = wait(what, limit); w != 0)
            return w;
    }
}

int net_socket::send(const void* data, std::size_t length, int flags, const net_timeout& limit, std::size_t& sent)
{
    return transfer([&] { return ::send(fd_, data, length, flags | MSG_NOSIGNAL); }, length, net_wait::write, limit,
                    sent);
}

int net_socket::receive(void* data, std::size_t length, int flags, const net_timeout& limit, std::size_t& received)
{
    return transfer([&] { return ::recv(fd_, data, length, flags); }, length, net_wait::read, limit, received);
}

int net_socket::send_to(const void* data, std::size_t length, int flags, const sockaddr* address,
                        socklen_t address_length, const net_timeout& limit, std::size_t& sent)
{
    return transfer([&] { return ::sendto(fd_, data, length, flags | MSG_NOSIGNAL, address, address_length); },
                    length, net_wait::write, limit, sent);
}

int net_socket::receive_from(void* data, std::size_t length, int flags, sockaddr* address,
                             socklen_t* address_length, const net_timeout& limit, std::size_t& received)
{
    return transfer([&] { return ::recvfrom(fd_, data, length, flags, address, address_length); }, length,
                    net_wait::read, limit, received);
}

int net_socket::bind(const sockaddr* address, socklen_t length)
{
    if (fd_ < 0)
        return EBADF;
    return ::bind(fd_, address, length) == 0 ? 0 : errno;
}

int net_socket::listen(int backlog)
{
    if (fd_ < 0)
        return EBADF;
    return ::listen(fd_, backlog) == 0 ? 0 : errno;
}

int net_socket::accept(net_socket& connection, sockaddr* address, socklen_t* length, const net_timeout& limit)
{
    if (fd_ < 0)
        return EBADF;
    for (;;) {
        const int fd = ::accept4(fd_, address, length, SOCK_CLOEXEC);
        if (fd >= 0) {
            // The old descriptor in connection is closed only once a new one is in hand.
            connection.destroy();
            connection.fd_ = fd;
            return 0;
        }
        const int err = errno;
        // ECONNABORTED means a queued connection went away before it was taken, so the loop moves
        // on to the next one.
        if (err == EINTR || err == ECONNABORTED)
            continue;
        if (!would_block(err))
            return err;
        if (const int w = wait(net_wait::read, limit); w != 0)
            return w;
    }
}

int net_socket::shutdown(int how)
{
    if (fd_ < 0)
        return EBADF;
    return ::shutdown(fd_, how) == 0 ? 0 : errno;
}

std::uint16_t net_socket::local_port() const
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (fd_ < 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    // Handles both IPv4 and IPv6 forms; any other family, or no socket, gives 0.
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    return 0;
}

int net_socket::send_all(const void* data, std::size_t length, const net_timeout& limit)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // send returns after moving at least one byte, so the loop advances by each partial count.
    // Every call shares limit, so a total limit covers the whole buffer rather than each part.
    while (length > 0) {
        std::size_t sent = 0;
        if (const int r = send(bytes, length, 0, limit, sent); r != 0)
            return r;
        bytes += sent;
        length -= sent;
    }
    return 0;
}

int net_socket::receive_all(void* data, std::size_t length, const net_timeout& limit)
{
    auto* bytes = static_cast<std::uint8_t*>(data);
    // Same loop as send_all. A peer that closes partway through yields NET_CLOSED from receive.
    while (length > 0) {
        std::size_t received = 0;
        if (const int r = receive(bytes, length, 0, limit, received); r != 0)
            return r;
        bytes += received;
        length -= received;
    }
    return 0;
}

std::optional<std::string> net_connect_host(net_socket& socket, const char* host, std::uint16_t port,
                                            const net_timeout& limit)
{
    addrinfo_list list;
    const addrinfo* address = nullptr;
    if (auto error = create_for_host(socket, host, port, 0, list, address))
        return error;
    // Non-blocking, so that connect below returns at once and its wait is bounded by limit. The
    // socket stays non-blocking afterwards, which lets transfer wait under a limit.
    if (const int r = socket.set_nonblocking(); r != 0)
        return net_error_text(r);
    if (const int r = socket.connect(address->ai_addr, address->ai_addrlen, limit); r != 0)
        return net_error_text(r);
    return std::nullopt;
}

std::optional<std::string> net_bind_host(net_socket& socket, const char* host, std::uint16_t port)
{
    addrinfo_list list;
    const addrinfo* address = nullptr;
    if (auto error = create_for_host(socket, host, port, AI_PASSIVE, list, address))
        return error;
    const int reuse = 1;
    ::setsockopt(socket.fd(), SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    if (const int r = socket.bind(address->ai_addr, address->ai_addrlen); r != 0)
        return net_error_text(r);
    return std::nullopt;
}

std::optional<std::string> net_host_by_address(const sockaddr* address, socklen_t length, std::string& name)
{
    char host[NI_MAXHOST];
    // NI_NAMEREQD makes the lookup fail, rather than return the numeric address, when no name is
    // known.
    if (const int r = ::getnameinfo(address, length, host, sizeof host, nullptr, 0, NI_NAMEREQD); r != 0)
        return net_host_error_text(r);
    name = host;
    return std::nullopt;
}

int net_select(int count, fd_set* read, fd_set* write, fd_set* except, const net_timeout& limit, int& ready)
{
    ready = 0;
    // select changes the sets; each try starts from the caller's.
    const fd_set read_in = read ? *read : fd_set{}, write_in = write ? *write : fd_set{},
                 except_in = except ? *except : fd_set{};
    for (;;) {
        const double left = limit.remaining();
        if (left == 0)
            return NET_TIMEOUT;
        timeval wait{};
        // A positive left is split into seconds and microseconds: for example, 2.25 gives 2 s and
        // 250000 µs. A negative left passes a null timeout, so select waits without end.
        if (left > 0) {
            wait.tv_sec = static_cast<time_t>(left);
            wait.tv_usec = static_cast<suseconds_t>((left - static_cast<double>(wait.tv_sec)) * 1e6);
        }
        if (read)
            *read = read_in;
        if (write)
            *write = write_in;
        if (except)
            *except = except_in;
        const int n = ::select(count, read, write, except, left > 0 ? &wait : nullptr);
        if (n > 0) {
            ready = n;
            return 0;
        }
        if (n == 0)
            return NET_TIMEOUT;
        if (errno != EINTR)
            return errno;
    }
}

std::optional<std::string> net_error_text(int code)
{
    switch (code) {
    case 0: return std::nullopt;
    case NET_TIMEOUT: return "timeout";
    case NET_CLOSED: return "closed";
    case NET_STOPPED: return "stopped";
    case EACCES: return "permission denied";
    case EADDRINUSE: return "address already in use";
    case ECONNABORTED:
    // A reset or aborted connection reads as "closed", the same as NET_CLOSED, and ETIMEDOUT reads
    // as "timeout".
    case ECONNRESET: return "closed";
    case EISCONN: return "already connected";
    case ETIMEDOUT: return "timeout";
    case ECONNREFUSED: return "connection refused";
    default:
        if (code < 0)
            return "unknown error";
        // generic_category gives the system's text for a positive error number.
        return std::error_code(code, std::generic_category()).message();
    }
}

std::string net_host_error_text(int code)
{
    switch (code) {
    case 0: return {};
    case EAI_NONAME:
    case EAI_NODATA: return "host not found";
    // EAI_SYSTEM keeps its reason in errno, so the text comes from there. Other failures are
    // described by gai_strerror.
    case EAI_SYSTEM: return std::error_code(errno, std::generic_category()).message();
    default: return ::gai_strerror(code);
    }
}

} // namespace sacd
