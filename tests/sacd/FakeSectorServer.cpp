/*
 * Runs a loopback TCP server on a background thread that reads requests made of varint-encoded
 * tag/value fields, records each one under a mutex, and answers with whatever reply the supplied
 * handler builds. The constructor binds a kernel-chosen port, listens and starts the thread, and
 * the destructor sets the stop flag and joins before closing the listener. Connections are served
 * one at a time, and every wait polls in short slices so that either the stop flag or the lifetime
 * deadline ends it. Free helpers encode replies in the same wire form, build a handler over an
 * in-memory sector image, and find a port with no listener.
 */
#include "tests/sacd/FakeSectorServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace vorn::test {

namespace {

constexpr double kLifetime = 20;  // seconds before the server stops by itself
constexpr int kPollMs = 10;
constexpr std::size_t kSectorSize = 2048;

double now()
{
    using namespace std::chrono;
    // Steady clock, so the deadline is unaffected by wall-clock changes; only differences between
    // readings matter.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

int loopbackSocket(std::uint16_t& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // sin_port stays zero, so bind picks a free port and getsockname writes the chosen one back
    // into address.
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        throw std::runtime_error("bind");
    }
    port = ntohs(address.sin_port);
    return fd;
}

} // namespace

FakeSectorServer::FakeSectorServer(Handler handler) : handler_(std::move(handler))
{
    listener_ = loopbackSocket(port_);
    if (::listen(listener_, 4) != 0) {
        ::close(listener_);
        throw std::runtime_error("listen");
    }
    // The deadline ends the thread even if the test never destroys the server.
    deadline_ = now() + kLifetime;
    thread_ = std::thread([this] { run(); });
}

FakeSectorServer::~FakeSectorServer()
{
    // run and every wait inside it check stop_ between short polls, so join returns once the
    // current step finishes.
    stop_ = true;
    thread_.join();
    ::close(listener_);
}

std::string FakeSectorServer::path() const
{
    return "127.0.0.1:" + std::to_string(port_);
}

std::vector<SectorRequest> FakeSectorServer::requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

bool FakeSectorServer::stopping() const
{
    return stop_ || now() > deadline_;
}

void FakeSectorServer::run()
{
    while (!stopping()) {
        pollfd p{listener_, POLLIN, 0};
        // A timeout or poll error just loops back to recheck stopping().
        if (::poll(&p, 1, kPollMs) <= 0)
            continue;
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        // A client that stops reading cannot block the server for long.
        timeval sendLimit{2, 0};
        ::setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);
        // Serving inline means a second client waits in the backlog until this connection is
        // closed.
        serve(connection);
        ::close(connection);
    }
}

bool FakeSectorServer::readByte(int connection, std::uint8_t& byte)
{
    while (!stopping()) {
        pollfd p{connection, POLLIN, 0};
        if (::poll(&p, 1, kPollMs) <= 0)
            continue;
        // recv returning 0 (peer closed) or an error both yield false.
        return ::recv(connection, &byte, 1, 0) == 1;
    }
    return false;
}

std::optional<SectorRequest> FakeSectorServer::readRequest(int connection)
{
    SectorRequest request;
    // Reads 7-bit groups, least significant first, and appends each raw byte to request.bytes; for
    // example 0x96 0x01 gives 0x16 | 1<<7 = 150. A value still unfinished after ten bytes fails.
    auto varint = [&](std::uint64_t& value) {
        value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            std::uint8_t byte = 0;
            if (!readByte(connection, byte))
                return false;
            request.bytes.push_back(static_cast<char>(byte));
            value |= std::uint64_t{byte & 0x7Fu} << shift;
            if ((byte & 0x80) == 0)
                return true;
        }
        return false;
    };
    for (;;) {
        std::uint64_t tag = 0, value = 0;
        if (!varint(tag))
            return std::nullopt;
        // A zero tag ends the request, matching the trailing zero byte sectorResponse writes.
        if (tag == 0)
            return request;
        // Only wire type 0 is accepted; unknown field numbers are read and dropped.
        if ((tag & 7) != 0 || !varint(value))
            return std::nullopt;
        switch (tag >> 3) {
        case 1: request.kind = value; break;
        case 2: request.first = value; break;
        case 3: request.count = value; break;
        default: break;
        }
    }
}

void FakeSectorServer::serve(int connection)
{
    while (!stopping()) {
        std::optional<SectorRequest> request = readRequest(connection);
        if (!request)
            return;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(*request);
        }
        // The handler runs outside the lock, so requests() is not blocked while a reply is built.
        const SectorReply reply = handler_(*request);
        // MSG_NOSIGNAL avoids SIGPIPE if the peer has gone; a short send or send timeout ends the
        // connection.
        if (::send(connection, reply.bytes.data(), reply.bytes.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(reply.bytes.size()))
            return;
        if (reply.then == SectorReply::Then::close)
            return;
        // Keeps the connection open without reading or replying until the server stops, so the
        // client sees a stall.
        if (reply.then == SectorReply::Then::stayQuiet) {
            while (!stopping())
                ::poll(nullptr, 0, kPollMs);
            return;
        }
    }
}

std::string wireVarint(std::uint64_t value)
{
    std::string bytes;
    do {
        // For example 300 encodes as 0xAC 0x02.
        auto byte = static_cast<std::uint8_t>(value & 0x7F);
        value >>= 7;
        if (value != 0)
            byte |= 0x80;
        bytes.push_back(static_cast<char>(byte));
    } while (value != 0);
    return bytes;
}

std::string wireTag(std::uint32_t field, std::uint32_t wireType)
{
    // For example field 3 with wire type 2 gives 26.
    return wireVarint(std::uint64_t{field} << 3 | wireType);
}

std::string sectorResponse(std::uint64_t kind, std::int64_t result, std::optional<std::string_view> data)
{
    // A negative result is converted to its unsigned form and so encodes as ten bytes.
    std::string bytes = wireTag(1, 0) + wireVarint(kind) + wireTag(2, 0) + wireVarint(static_cast<std::uint64_t>(result));
    if (data)
        bytes += wireTag(3, 2) + wireVarint(data->size()) + std::string(*data);
    bytes.push_back('\0');
    return bytes;
}

FakeSectorServer::Handler imageHandler(std::string_view image)
{
    // Only the view is captured, so the image's bytes must outlive the server using this handler.
    return [image](const SectorRequest& request) -> SectorReply {
        // A trailing partial sector is dropped by the integer division.
        const std::uint64_t sectors = image.size() / kSectorSize;
        switch (request.kind) {
        case 3: {
            // Clamps the range to the image: with 5 sectors, first 3 and count 10 become first 3,
            // count 2, returning bytes 6144 to 10239 with result 2.
            const std::uint64_t first = std::min(request.first, sectors);
            const std::uint64_t count = std::min(request.count, sectors - first);
            return {sectorResponse(3, static_cast<std::int64_t>(count),
                                   image.substr(first * kSectorSize, count * kSectorSize))};
        }
        case 4:
            return {sectorResponse(4, static_cast<std::int64_t>(sectors))};
        default:
            return {sectorResponse(request.kind, 0)};
        }
    };
}

std::uint16_t closedPort()
{
    // The socket is closed right after binding, so the port had no listener a moment ago.
    std::uint16_t port = 0;
    ::close(loopbackSocket(port));
    return port;
}

} // namespace vorn::test
