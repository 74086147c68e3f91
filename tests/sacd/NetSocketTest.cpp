// The serving side of the socket layer (bind, listen, accept, select, shutdown, datagrams and
// the reverse lookup), exercised against the network sector client over the loopback device.
#include "libsacd/net_message.h"
#include "libsacd/net_sector_input.h"
#include "libsacd/net_socket.h"
#include "libsacd/scarletbook_read.h"
#include "tests/support/SacdImage.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace sacd;
namespace si = vorn::test::sacdimage;

namespace {

// Block and total get the same seconds and the clock starts at once, so each call builds its limit
// just before the call that uses it.
net_timeout limit(double seconds)
{
    net_timeout t;
    t.block = seconds;
    t.total = seconds;
    t.mark_start();
    return t;
}

// Messages read straight from a connection.
msg_istream connectionStream(net_socket& connection)
{
    msg_istream in;
    // Reads exactly count bytes from the socket; a null data pointer asks for a skip, so those
    // bytes go into a scratch buffer and are dropped.
    in.read = [](msg_istream& stream, std::uint8_t* data, std::size_t count) {
        auto* socket = static_cast<net_socket*>(stream.state);
        std::vector<std::uint8_t> skipped;
        if (!data) {
            skipped.resize(count);
            data = skipped.data();
        }
        // Each read may wait up to 5 s and succeeds only when receive_all returns 0.
        return socket->receive_all(data, count, limit(5)) == 0;
    };
    in.state = &connection;
    // No byte bound is set, so the decoder stops at the message's own end.
    in.bytes_left = SIZE_MAX;
    return in;
}

// A sector server made of the serving calls: one connection, the image's sectors.
void serveImage(net_socket& listener, const std::string& image)
{
    net_socket connection;
    sockaddr_in peer{};
    socklen_t peerLength = sizeof peer;
    // Accepts a single connection within 5 s; if none comes, the server thread returns and the
    // client's open fails.
    if (listener.accept(connection, reinterpret_cast<sockaddr*>(&peer), &peerLength, limit(5)) != 0)
        return;
    // One buffer sized to the largest response is reused for every reply.
    std::vector<std::uint8_t> reply(NET_MAX_RESPONSE);
    // Serves request by request until decoding fails, a reply cannot be sent, or a close has been
    // answered.
    for (;;) {
        sector_request request;
        msg_istream in = connectionStream(connection);
        // A decode failure, including the client closing the connection, ends the server.
        if (!msg_decode(in, sector_request_fields, &request))
            return;
        sector_response response;
        response.kind = request.kind;
        // The image's size in whole sectors.
        const std::uint32_t total = static_cast<std::uint32_t>(image.size() / SECTOR_SIZE);
        if (request.kind == SECTOR_KIND_SIZE)
            response.result = total;
        if (request.kind == SECTOR_KIND_READ) {
            // Clamps the count to the sectors left: with 100 sectors, first sector 98 and count 5
            // give 2; a first sector past the end gives 0.
            const std::uint32_t count =
                request.first_sector < total ? std::min(request.sector_count, total - request.first_sector) : 0;
            response.result = count;
            response.has_data = true;
            response.data.size = response.data.capacity = count * SECTOR_SIZE;
            // The reply data points straight into the image; the const_cast is there because the
            // data field holds a non-const pointer.
            response.data.bytes = reinterpret_cast<std::uint8_t*>(
                const_cast<char*>(image.data() + std::size_t{request.first_sector} * SECTOR_SIZE));
        }
        msg_ostream out = msg_ostream_from_buffer(reply);
        // A zero byte follows each encoded response; this is the terminator the client reads after
        // the fields.
        const std::uint8_t end = 0;
        if (!msg_encode(out, sector_response_fields, &response) || !msg_write(out, &end, 1) ||
            connection.send_all(reply.data(), out.bytes_written, limit(5)) != 0)
            return;
        // After answering close, both directions are shut down, so the client sees the end and
        // this thread returns.
        if (request.kind == SECTOR_KIND_CLOSE) {
            connection.shutdown(SHUT_RDWR);
            return;
        }
    }
}

} // namespace

TEST(NetSocket, AServerOfTheServingCallsFeedsTheSectorClient)
{
    const si::Image img = si::build(si::stereoDisc());
    net_socket listener;
    // Port 0 lets the system choose a free port, and local_port reads the chosen one back.
    ASSERT_EQ(net_bind_host(listener, "127.0.0.1", 0), std::nullopt);
    ASSERT_EQ(listener.listen(4), 0);
    const std::uint16_t port = listener.local_port();
    ASSERT_NE(port, 0);
    // The server handles one connection in its own thread, which is joined after the reader below
    // is closed.
    std::thread server([&] { serveImage(listener, img.bytes); });

    {
        const std::string path = "127.0.0.1:" + std::to_string(port);
        disc_reader_ptr reader = disc_reader_open(path.c_str());
        ASSERT_TRUE(reader);
        // The size request is answered with the image's sector count.
        EXPECT_EQ(disc_reader_total_sectors(reader.get()), img.sectors());
        disc_handle_ptr handle = disc_open(reader.get());
        ASSERT_TRUE(handle);
        EXPECT_EQ(handle->area_count, 1);
        std::vector<std::uint8_t> sectors(3 * SECTOR_SIZE);
        // Three sectors from the two-channel data start must match the image byte for byte.
        ASSERT_EQ(disc_reader_read_sectors(reader.get(), img.twoChannel.dataStart, sectors), 3);
        EXPECT_EQ(std::memcmp(sectors.data(), img.bytes.data() + std::size_t{img.twoChannel.dataStart} * SECTOR_SIZE,
                              sectors.size()),
                  0);
    }   // closing the reader ends the server's connection
    server.join();
}

TEST(NetSocket, WaitsEndInTimeoutsAndClosedPeersInClosed)
{
    net_socket listener;
    ASSERT_EQ(net_bind_host(listener, "127.0.0.1", 0), std::nullopt);
    ASSERT_EQ(listener.listen(1), 0);
    // The listener is non-blocking, so accept and select return on their limits instead of
    // blocking.
    ASSERT_EQ(listener.set_nonblocking(), 0);

    // Nobody connects: accept and select time out.
    net_socket none;
    // Nobody has connected, so accept gives up after 0.05 s.
    EXPECT_EQ(listener.accept(none, nullptr, nullptr, limit(0.05)), NET_TIMEOUT);
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(listener.fd(), &readable);
    int ready = -1;
    EXPECT_EQ(net_select(listener.fd() + 1, &readable, nullptr, nullptr, limit(0.05), ready), NET_TIMEOUT);
    // No descriptor was ready.
    EXPECT_EQ(ready, 0);

    // A client connects: select reports the listener, accept gives the peer's address, whose
    // name the reverse lookup finds; a shutdown reaches the client as closed.
    net_socket client;
    ASSERT_EQ(net_connect_host(client, "127.0.0.1", listener.local_port(), limit(5)), std::nullopt);
    FD_SET(listener.fd(), &readable);   // the sets say what is ready on return
    EXPECT_EQ(net_select(listener.fd() + 1, &readable, nullptr, nullptr, limit(5), ready), 0);
    EXPECT_EQ(ready, 1);
    EXPECT_TRUE(FD_ISSET(listener.fd(), &readable));
    net_socket connection;
    sockaddr_in peer{};
    socklen_t peerLength = sizeof peer;
    ASSERT_EQ(listener.accept(connection, reinterpret_cast<sockaddr*>(&peer), &peerLength, limit(5)), 0);
    // The peer is the loopback address the client connected from.
    EXPECT_EQ(peer.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
    std::string name;
    EXPECT_EQ(net_host_by_address(reinterpret_cast<sockaddr*>(&peer), peerLength, name), std::nullopt);
    EXPECT_FALSE(name.empty());

    ASSERT_EQ(connection.send_all("pong", 4, limit(5)), 0);
    // Shutting down the write side sends end of stream after the four bytes.
    ASSERT_EQ(connection.shutdown(SHUT_WR), 0);
    char got[5] = {};
    EXPECT_EQ(client.receive_all(got, 4, limit(5)), 0);
    EXPECT_STREQ(got, "pong");
    std::size_t received = 0;
    // The client then reads closed instead of waiting for more.
    EXPECT_EQ(client.receive(got, 1, 0, limit(5), received), NET_CLOSED);

    // A port in use cannot be bound again.
    net_socket second;
    // Listening again keeps the port in use while the second socket tries to bind it.
    ASSERT_EQ(listener.listen(1), 0);
    EXPECT_EQ(net_bind_host(second, "127.0.0.1", listener.local_port()), "address already in use");
}

TEST(NetSocket, DatagramsCarryTheirSendersAddress)
{
    net_socket a, b;
    for (net_socket* s : {&a, &b}) {
        // Each datagram socket binds the loopback address with port 0, so the system picks its
        // port.
        ASSERT_EQ(s->create(AF_INET, SOCK_DGRAM, 0), 0);
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(s->bind(reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
        ASSERT_EQ(s->set_nonblocking(), 0);
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The datagram goes to the port the system chose for b.
    to.sin_port = htons(b.local_port());
    std::size_t sent = 0;
    ASSERT_EQ(a.send_to("hello", 5, 0, reinterpret_cast<sockaddr*>(&to), sizeof to, limit(5), sent), 0);
    EXPECT_EQ(sent, 5u);

    char buffer[16] = {};
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    std::size_t received = 0;
    ASSERT_EQ(b.receive_from(buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength, limit(5),
                             received),
              0);
    EXPECT_EQ(std::string(buffer, received), "hello");
    // The sender's address carries a's own port.
    EXPECT_EQ(ntohs(from.sin_port), a.local_port());
    // Nothing more arrives.
    EXPECT_EQ(b.receive_from(buffer, sizeof buffer, 0, nullptr, nullptr, limit(0.05), received), NET_TIMEOUT);
}
