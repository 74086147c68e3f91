/*
 * Tests the network sector input against a FakeSectorServer that records every request and answers
 * it through a handler. openNet opens a connection under a time limit and captures what the
 * opening writes to stderr, so tests can check those messages and print them when an assertion
 * fails. Handlers such as readReplies answer open, size and close normally and give one chosen
 * reply to every read, which lets cases send malformed, short, oversized or missing replies. Each
 * case then checks the count returned, that nothing was printed, that the call ended within a few
 * short limits, and whether the connection is used again. Further tests cover the time-limit
 * arithmetic, error texts, connecting by host name, and a stop that ends a wait under way.
 */
#include "libsacd/disc_info_text.h"
#include "libsacd/input_stop.h"
#include "libsacd/net_sector_input.h"
#include "libsacd/net_socket.h"
#include "libsacd/scarletbook_read.h"
#include "tests/sacd/FakeSectorServer.h"
#include "tests/sacd/SacdTestSupport.h"
#include "tests/support/SacdImage.h"

#include <gtest/gtest.h>

#include <netdb.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

using namespace sacd;
using namespace vorn::test;
using Then = SectorReply::Then;

namespace {

// Most exchanges get this total; timing checks allow a multiple of it (five for a read, ten for an
// open), so a silent server shows as a quick failure instead of a hang.
constexpr double kShortLimit = 0.2; // seconds

// Sets only the total limit; block keeps whatever net_timeout starts with.
net_timeout shortTimeout()
{
    net_timeout limit;
    limit.total = kShortLimit;
    return limit;
}

// The opened input, null when opening failed, together with what the opening wrote to stderr so
// failing assertions can print it.
struct Opened {
    std::unique_ptr<sector_input> input;
    std::string messages;
};

Opened openNet(const std::string& path, const net_timeout& limit = shortTimeout())
{
    Opened o;
    // The capture covers only the open, so messages from later calls are left to the tests that
    // make those calls.
    testing::internal::CaptureStderr();
    o.input = net_sector_input_open_with_timeout(path.c_str(), limit);
    o.messages = testing::internal::GetCapturedStderr();
    return o;
}

std::string sectors(int count, char fill)
{
    // The count is cast before multiplying so the byte count is computed in size_t; sectors(2,
    // 'x') is two whole sectors of 'x'.
    return std::string(static_cast<std::size_t>(count) * SECTOR_SIZE, fill);
}

// Answers open and close normally and every read with the given reply.
FakeSectorServer::Handler readReplies(SectorReply reply)
{
    // The reply is captured by value, so the handler keeps its own copy after readReplies returns.
    return [reply](const SectorRequest& r) -> SectorReply {
        if (r.kind == SECTOR_KIND_READ)
            return reply;
        // Open, size and close get a reply of their own kind with result 0, which the open
        // accepts; OpeningFailures shows that a nonzero result is refused.
        return {sectorResponse(r.kind, 0)};
    };
}

double seconds(std::chrono::steady_clock::time_point since)
{
    // Uses the steady clock so changes to the wall clock cannot distort the timing checks.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

} // namespace

// The four requests come from, in order, the open, the read, the size query and the close sent
// when the input is destroyed; each expected byte string is what that call puts on the wire.
TEST(NetSectorInput, RequestsOnTheWire)
{
    const std::string image = sectors(520, 'a');
    FakeSectorServer server(imageHandler(image));
    {
        Opened o = openNet(server.path());
        ASSERT_TRUE(o.input) << o.messages;
        std::vector<std::uint8_t> buffer(2 * SECTOR_SIZE);
        // Sectors 510 and 511 lie inside the 520-sector image, so both are read in full.
        EXPECT_EQ(o.input->read_sectors(510, buffer), 2);
        EXPECT_EQ(o.input->total_sectors(), 520u);
    }
    // The requests are read after the inner scope ends, so the close sent by the destructor is
    // among them.
    const std::vector<SectorRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].bytes, std::string("\x08\x01\x10\x00\x18\x00\x00", 7));
    EXPECT_EQ(requests[1].bytes, std::string("\x08\x03\x10\xFE\x03\x18\x02\x00", 8));
    EXPECT_EQ(requests[2].bytes, std::string("\x08\x04\x10\x00\x18\x00\x00", 7));
    EXPECT_EQ(requests[3].bytes, std::string("\x08\x02\x10\x00\x18\x00\x00", 7)); // close
}

// Builds one image with two areas and reads it both from memory and through the fake server; the
// network path must give the same stderr, disc texts, area layout and bytes.
TEST(NetSectorInput, WholeImageReadsAsThroughTheFileInput)
{
    sacdimage::Disc disc = sacdimage::stereoDisc();
    disc.multichannel = sacdimage::multichannelArea();
    const sacdimage::Image image = sacdimage::build(disc);
    OpenedDisc local = openImage(image);
    ASSERT_TRUE(local.handle) << local.messages;

    FakeSectorServer server(imageHandler(image.bytes));
    testing::internal::CaptureStderr();
    // disc_reader_open picks the network input from the host:port form of the path.
    disc_reader_ptr reader = disc_reader_open(server.path().c_str());
    disc_handle_ptr handle = reader ? disc_open(reader.get()) : nullptr;
    const std::string messages = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(handle) << messages;
    // Identical messages mean the network path prints nothing of its own while opening.
    EXPECT_EQ(messages, local.messages);

    EXPECT_EQ(disc_info_text_string(*handle), disc_info_text_string(*local.handle));
    EXPECT_EQ(handle->area_count, local.handle->area_count);
    EXPECT_EQ(handle->two_channel_area, local.handle->two_channel_area);
    EXPECT_EQ(handle->multichannel_area, local.handle->multichannel_area);
    for (int a = 0; a < handle->area_count; ++a) {
        EXPECT_EQ(handle->area[a].track_start, local.handle->area[a].track_start);
        EXPECT_EQ(handle->area[a].track_length, local.handle->area[a].track_length);
        EXPECT_EQ(handle->area[a].texts, local.handle->area[a].texts);
    }

    // Every sector, in reads larger than one request may carry.
    const std::uint32_t total = disc_reader_total_sectors(reader.get());
    ASSERT_EQ(total, image.sectors());
    // The image must be larger than one request may carry, and the 700-sector buffer is larger
    // still, so the input has to split reads.
    ASSERT_GT(total, NET_MAX_REQUEST_SECTORS);
    std::string all;
    std::vector<std::uint8_t> buffer(700 * SECTOR_SIZE);
    // Advances by the count each read returned; the ASSERT_GT ends the test on a zero, so the loop
    // cannot spin forever.
    for (std::uint32_t first = 0; first < total;) {
        const int got = disc_reader_read_sectors(reader.get(), first, buffer);
        ASSERT_GT(got, 0);
        all.append(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(got) * SECTOR_SIZE);
        first += static_cast<std::uint32_t>(got);
    }
    EXPECT_EQ(all, image.bytes);
    // Each request on the wire stays within the per-request cap, however large the caller's
    // buffer.
    for (const SectorRequest& r : server.requests())
        EXPECT_LE(r.count, NET_MAX_REQUEST_SECTORS);
}

// Each case gives one reply to a two-sector read at sector 7, then checks the count, the silence
// on stderr, the elapsed time and whether the connection is used again.
TEST(NetSectorInput, ReadRepliesAreCheckedAgainstTheRequest)
{
    const std::string two = sectors(2, 'x');
    const std::string flood = wireTag(9, 0) + wireVarint(1);
    std::string tooMuch; // unknown fields beyond the size any response may have, then a reply
    while (tooMuch.size() <= NET_MAX_RESPONSE)
        tooMuch += flood;
    tooMuch += sectorResponse(3, 2, two);
    // Kind 3 is accepted as the read reply. The count is capped by what was asked and by whole
    // sectors that arrived: 5 claimed with one sector sent gives 1, 9 claimed for 2 asked gives 2,
    // and 3000 bytes hold one whole sector. Wrong kinds, wrong wire types, too much data, closes
    // and silence leave givesUp true.
    const struct {
        const char* what;
        SectorReply reply;
        int expected;
        bool givesUp = true; // the connection is dropped after the reply
    } cases[] = {
        {"a plain reply", {sectorResponse(3, 2, two)}, 2, false},
        {"unknown fields are skipped",
         {wireTag(9, 0) + wireVarint(300) + wireTag(10, 2) + wireVarint(3) + "abc" + sectorResponse(3, 2, two)}, 2, false},
        {"more sectors claimed than arrived", {sectorResponse(3, 5, sectors(1, 'x'))}, 1, false},
        {"more sectors claimed than asked", {sectorResponse(3, 9, two)}, 2, false},
        {"a partial sector is not counted", {sectorResponse(3, 2, two.substr(0, 3000))}, 1, false},
        {"a negative result", {sectorResponse(3, -1, two)}, 0, false},
        {"a reply of another kind", {sectorResponse(4, 2, two)}, 0},
        {"no data", {sectorResponse(3, 2)}, 0, false},
        {"no result", {wireTag(1, 0) + wireVarint(3) + wireTag(3, 2) + wireVarint(two.size()) + two + '\0'}, 0},
        {"data longer than asked", {sectorResponse(3, 3, sectors(3, 'x'))}, 0},
        {"result sent as bytes",
         {wireTag(1, 0) + wireVarint(3) + wireTag(2, 2) + wireVarint(1) + "\x02" + wireTag(3, 2) + wireVarint(two.size()) +
          two + '\0'}, 0},
        {"result sent as fixed32",
         {wireTag(1, 0) + wireVarint(3) + wireTag(3, 2) + wireVarint(two.size()) + two + wireTag(2, 5) +
          std::string("\x02\x00\x00\x00\x00", 5)}, 0},
        {"data sent as a varint", {wireTag(1, 0) + wireVarint(3) + wireTag(2, 0) + wireVarint(2) + wireTag(3, 0) + wireVarint(2) + '\0'}, 0},
        {"an unknown field of a group wire type", {wireTag(9, 3) + sectorResponse(3, 2, two)}, 0},
        {"closed in the middle of the data", {sectorResponse(3, 2, two).substr(0, 1000), Then::close}, 0},
        {"closed before the terminator", {sectorResponse(3, 2, two).substr(0, 4103), Then::close}, 0},
        {"a reply longer than any response may be", {tooMuch}, 0},
        {"no reply at all", {std::string(), Then::stayQuiet}, 0},
        {"half a reply, then silence", {sectorResponse(3, 2, two).substr(0, 10), Then::stayQuiet}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh server and input, so a connection dropped in one case cannot
        // affect the next.
        FakeSectorServer server(readReplies(c.reply));
        Opened o = openNet(server.path());
        ASSERT_TRUE(o.input) << o.messages;
        std::vector<std::uint8_t> buffer(2 * SECTOR_SIZE, 0);
        const auto start = std::chrono::steady_clock::now();
        testing::internal::CaptureStderr();
        EXPECT_EQ(o.input->read_sectors(7, buffer), c.expected);
        // Bad replies fail quietly, with nothing written to stderr.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        // Even the cases where the server stays silent end within five short limits, because the
        // total limit bounds the wait.
        EXPECT_LT(seconds(start), 5 * kShortLimit);
        if (c.expected > 0) {
            // The 'x' fill in the first byte shows the data reached the caller's buffer.
            EXPECT_EQ(buffer[0], 'x');
        }
        // A connection given up is not asked again, so a late reply cannot answer a later request.
        const std::size_t asked = server.requests().size();
        // A second read sends one more request, unless the first read gave the connection up.
        o.input->read_sectors(7, buffer);
        EXPECT_EQ(server.requests().size(), c.givesUp ? asked : asked + 1);
    }
}

// The handler answers the open itself with the case's reply; each failure must leave a null input
// and exactly the given message.
TEST(NetSectorInput, OpeningFailures)
{
    const struct {
        const char* what;
        SectorReply reply;
        const char* message;
    } cases[] = {
        {"result not zero", {sectorResponse(1, 5)}, "Response result non-zero or disc opened\n"},
        {"a reply of another kind", {sectorResponse(3, 0)}, "Response result non-zero or disc opened\n"},
        {"no kind", {wireTag(2, 0) + wireVarint(0) + '\0'}, "Failed to decode response\n"},
        {"no reply at all", {std::string(), Then::stayQuiet}, "Failed to decode response\n"},
        {"closed after the request", {std::string(), Then::close}, "Failed to decode response\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The handler captures c by reference; that is fine here because the server is destroyed
        // at the end of the same iteration.
        FakeSectorServer server([&c](const SectorRequest&) { return c.reply; });
        const auto start = std::chrono::steady_clock::now();
        Opened o = openNet(server.path());
        EXPECT_FALSE(o.input);
        EXPECT_EQ(o.messages, c.message);
        // Silence or a close during the open still ends within ten short limits.
        EXPECT_LT(seconds(start), 10 * kShortLimit);
    }

    // A closed port, no port, port 0, a port past 65535 and junk after the number all fail with
    // the same message.
    const struct {
        std::string path;
    } unreachable[] = {
        {"127.0.0.1:" + std::to_string(closedPort())},
        {"127.0.0.1"},
        {"127.0.0.1:0"},
        {"127.0.0.1:65536"},
        {"127.0.0.1:80x"},
    };
    for (const auto& u : unreachable) {
        Opened o = openNet(u.path);
        EXPECT_FALSE(o.input) << u.path;
        EXPECT_EQ(o.messages, "Failed to connect\n") << u.path;
    }
}

TEST(NetSectorInput, DiscReaderOpensTheNetworkFormThroughTheNetworkInput)
{
    const std::string path = "127.0.0.1:" + std::to_string(closedPort());
    testing::internal::CaptureStderr();
    // A failed network open adds the reader's own line after the network input's message.
    EXPECT_FALSE(disc_reader_open(path.c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to connect\nsacdimage: Can't open " + path + " for reading\n");
}

// For size replies, a value past 32 bits clamps to UINT32_MAX, while a negative size, a wrong kind
// and silence all give 0.
TEST(NetSectorInput, TotalSectors)
{
    const struct {
        const char* what;
        SectorReply reply;
        std::uint32_t expected;
    } cases[] = {
        {"a size", {sectorResponse(4, 123456)}, 123456},
        {"a size beyond 32 bits", {sectorResponse(4, std::int64_t{1} << 40)}, UINT32_MAX},
        {"a negative size", {sectorResponse(4, -5)}, 0},
        {"a reply of another kind", {sectorResponse(3, 10)}, 0},
        {"no reply at all", {std::string(), Then::stayQuiet}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSectorServer server([&c](const SectorRequest& r) -> SectorReply {
            // Only the size request gets the case's reply; the others are answered normally so the
            // open succeeds.
            return r.kind == SECTOR_KIND_SIZE ? c.reply : SectorReply{sectorResponse(r.kind, 0)};
        });
        Opened o = openNet(server.path());
        ASSERT_TRUE(o.input) << o.messages;
        EXPECT_EQ(o.input->total_sectors(), c.expected);
    }
}

// -1 marks a limit as unset, and both unset gives -1; results never drop below 0. Worked cases: a
// total of 10 after 4 s leaves 6; a block of 3 alone after 1 s leaves 2; a block of 3 with a total
// of 10 after 8 s leaves 2, the total's remainder.
TEST(NetSocket, TimeLimitRemaining)
{
    const struct {
        double block, total, elapsed, expected;
    } cases[] = {
        {-1, -1, 5, -1}, {-1, 10, 4, 6}, {-1, 10, 12, 0}, {3, -1, 1, 2},
        {3, -1, 4, 0},   {3, 10, 4, 3},  {3, 10, 8, 2},   {3, 10, 11, 0},
    };
    for (const auto& c : cases) {
        net_timeout limit;
        limit.block = c.block;
        limit.total = c.total;
        limit.mark_start();
        // Moving the start back by the elapsed seconds makes that time count as passed without
        // sleeping; the 0.05 tolerance covers the test's own running time.
        limit.start -= c.elapsed;
        EXPECT_NEAR(limit.remaining(), c.expected, 0.05) << c.block << " " << c.total << " " << c.elapsed;
    }
}

// Zero has no text. The library's own codes and errno values map to short texts: reset and abort
// both read as closed and ETIMEDOUT as timeout. Unlisted errno values such as ENOENT use the
// system's text, and an unknown negative code reads as unknown error.
TEST(NetSocket, ErrorTexts)
{
    EXPECT_FALSE(net_error_text(0));
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {NET_TIMEOUT, "timeout"},         {NET_CLOSED, "closed"},          {-3, "unknown error"},
        {NET_STOPPED, "stopped"},
        {EACCES, "permission denied"},    {EADDRINUSE, "address already in use"},
        {ECONNRESET, "closed"},           {ECONNABORTED, "closed"},        {EISCONN, "already connected"},
        {ETIMEDOUT, "timeout"},           {ECONNREFUSED, "connection refused"},
        {ENOENT, "No such file or directory"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(net_error_text(c.code).value_or(""), c.text) << c.code;
    // Resolver errors are looked up in a separate table from errno.
    EXPECT_EQ(net_host_error_text(EAI_NONAME), "host not found");
}

TEST(NetSocket, ConnectHostByNameAndRefusal)
{
    FakeSectorServer server(imageHandler({}));
    const std::string path = server.path();
    // The port is the number after the colon in the server's path.
    const auto port = static_cast<std::uint16_t>(std::stoi(path.substr(path.find(':') + 1)));
    net_timeout limit = shortTimeout();
    limit.mark_start();
    {
        net_socket socket;
        // Resolving localhost by name reaches the fake server; success is an empty optional and
        // leaves the socket open.
        EXPECT_FALSE(net_connect_host(socket, "localhost", port, limit));
        EXPECT_GE(socket.fd(), 0);
    }
    net_socket refused;
    // A refused connection comes back as text rather than a code.
    EXPECT_EQ(net_connect_host(refused, "127.0.0.1", closedPort(), limit).value_or(""), "connection refused");
}

TEST(NetSectorInput, AStopEndsTheExchangeUnderWayAndFailsTheLaterOnes)
{
    FakeSectorServer server(readReplies({{}, Then::stayQuiet}));
    input_stop stop;
    net_timeout limit;
    limit.total = 30;   // longer than the test may take: only the stop can end the read
    limit.stop = &stop;
    Opened o = openNet(server.path(), limit);
    ASSERT_TRUE(o.input) << o.messages;

    std::vector<std::uint8_t> buffer(SECTOR_SIZE);
    const auto asked = std::chrono::steady_clock::now();
    std::thread stopper([&] {
        // Stops once the server has the read, so the stop meets a wait under way.
        while (server.requests().size() < 2 && seconds(asked) < 20)
            std::this_thread::yield();
        stop.request();
    });
    // The read fails with 0 once the stop ends the wait, long before the 30 s limit would.
    EXPECT_EQ(o.input->read_sectors(0, buffer), 0);
    stopper.join();
    EXPECT_LT(seconds(asked), 10.0);
    const auto later = std::chrono::steady_clock::now();
    // After a stop, later exchanges fail at once without waiting.
    EXPECT_EQ(o.input->total_sectors(), 0u);
    o.input.reset();   // the close request is not waited for either
    EXPECT_LT(seconds(later), 1.0);
}
