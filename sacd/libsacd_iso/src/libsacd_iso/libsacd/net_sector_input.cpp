/*
 * Reads sectors from a sector server over one TCP connection. net_sector_input_open_with_timeout
 * connects to "host:port" and then sends an open request. After that, read_sectors, total_sectors
 * and the destructor's close request each go through exchange. exchange encodes one sector_request
 * with net_encode_request, sends it, and decodes one sector_response straight from the socket
 * through socket_read and the shared socket_reader. The two field tables describe both messages to
 * the message layer. Any failed exchange destroys the socket, and every later exchange then fails
 * before sending anything.
 */
#include "libsacd/net_sector_input.h"

#include "libsacd/string_utils.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

namespace sacd {

// Each request field is a required 4-byte varint, so it is written even when it is zero. The empty
// entry ends the table.
const msg_field sector_request_fields[] = {
    {1, MSG_REQUIRED | MSG_VARINT, offsetof(sector_request, kind), 0, 4, 0, nullptr},
    {2, MSG_REQUIRED | MSG_VARINT, offsetof(sector_request, first_sector), 0, 4, 0, nullptr},
    {3, MSG_REQUIRED | MSG_VARINT, offsetof(sector_request, sector_count), 0, 4, 0, nullptr},
    {},
};

// result is 8 bytes wide so that a negative value survives decoding. The data field's size_offset
// is the signed distance from data back to has_data, which the decoder sets when the field
// arrives. Its data_size of NET_MAX_DATA caps one response's payload, and the capacity of the
// record's msg_bytes can cap it further.
const msg_field sector_response_fields[] = {
    {1, MSG_REQUIRED | MSG_VARINT, offsetof(sector_response, kind), 0, 4, 0, nullptr},
    {2, MSG_REQUIRED | MSG_VARINT, offsetof(sector_response, result), 0, 8, 0, nullptr},
    {3, MSG_OPTIONAL | MSG_BYTES, offsetof(sector_response, data),
     static_cast<std::int16_t>(offsetof(sector_response, has_data)) -
         static_cast<std::int16_t>(offsetof(sector_response, data)),
     NET_MAX_DATA, 0, nullptr},
    {},
};

bool net_encode_request(msg_ostream& stream, const sector_request& request)
{
    // msg_encode leaves the message open. This single zero byte reads as a zero tag, which is
    // where msg_decode stops reading fields.
    const std::uint8_t terminator = 0;
    return msg_encode(stream, sector_request_fields, &request) && msg_write(stream, &terminator, 1);
}

net_timeout net_default_timeout()
{
    net_timeout limit;
    // Only the total limit is set. block stays negative, so remaining() counts down from 20
    // seconds after each mark_start, with no separate cap per wait.
    limit.total = 20; // seconds for one connect or one request and its response
    return limit;
}

namespace {

// Bytes from the socket through a small buffer, so that a response is not received a byte at
// a time; large reads go straight to their destination.
class socket_reader {
public:
    // Returns 0 once count bytes have gone to data, or have been skipped when data is null.
    // Otherwise it returns the first nonzero socket result. Buffered bytes are served first. When
    // the buffer is empty and a read with a destination still needs at least 4096 bytes,
    // receive_all fills data directly and skips the buffer.
    int read(net_socket& socket, const net_timeout& limit, std::uint8_t* data, std::size_t count)
    {
        while (count > 0) {
            if (pos_ == end_) {
                pos_ = end_ = 0;
                if (data && count >= buffer_.size())
                    return socket.receive_all(data, count, limit);
                // receive returns as soon as some bytes arrive and sets end_ to their count, or to
                // 0 when it fails. A short refill is therefore normal, and an error leaves the
                // buffer empty.
                if (const int r = socket.receive(buffer_.data(), buffer_.size(), 0, limit, end_); r != 0)
                    return r;
            }
            // For example, with 100 bytes buffered and count 300, 100 are taken now and the loop
            // refills for the other 200.
            const std::size_t n = std::min(count, end_ - pos_);
            if (data) {
                std::memcpy(data, buffer_.data() + pos_, n);
                data += n;
            }
            pos_ += n;
            count -= n;
        }
        return 0;
    }
    // Called when the connection is dropped, so that bytes from the old connection are never
    // served later.
    void clear() { pos_ = end_ = 0; }

private:
    std::array<std::uint8_t, 4096> buffer_{};
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
};

// Input stream of one response: at most NET_MAX_RESPONSE bytes are taken for it.
struct socket_source {
    net_socket* socket;
    socket_reader* reader;
    const net_timeout* limit;
    // Counts the bytes of this response across all reads, skipped ones included.
    std::size_t taken = 0;
};

bool socket_read(msg_istream& stream, std::uint8_t* data, std::size_t count)
{
    auto& source = *static_cast<socket_source*>(stream.state);
    // The check is written as a subtraction so that taken + count cannot overflow. taken never
    // passes NET_MAX_RESPONSE, so the difference cannot wrap. A response that would exceed the
    // limit makes msg_decode fail before anything more is received.
    if (count > NET_MAX_RESPONSE - source.taken)
        return false;
    source.taken += count;
    return source.reader->read(*source.socket, *source.limit, data, count) == 0;
}

// With wrong_kind the response has still been fully decoded.
enum class exchange_result { done, request_failed, response_failed, wrong_kind };

class net_sector_input final : public sector_input {
public:
    explicit net_sector_input(const net_timeout& limit) : limit_(limit) {}

    ~net_sector_input() override
    {
        // A close request is sent only while the socket is still open, and its outcome is ignored.
        // After a dropped connection or a failed connect, fd is -1 and nothing is sent.
        if (socket_.fd() >= 0) {
            sector_response ignored;
            static_cast<void>(exchange({SECTOR_KIND_CLOSE, 0, 0}, ignored));
        }
    }
    net_sector_input(const net_sector_input&) = delete;
    net_sector_input& operator=(const net_sector_input&) = delete;

    // Splits path at its first colon. The host comes from the text before it. The port is the
    // rest, which must be a whole decimal number from 1 to 65535. For example, "server:8000"
    // connects to port 8000, while "server:80x" and "server:0" are refused. A copy of limit_ gets
    // its own start, so the total limit counts from this connect. A failed connect destroys the
    // socket, leaving fd at -1.
    bool connect(const char* path)
    {
        const std::string_view text(path);
        const std::size_t colon = text.find(':');
        if (colon == std::string_view::npos)
            return false;
        const std::string host = bounded_text_copy(text, 0, colon);
        const std::string_view port_text = text.substr(colon + 1);
        unsigned port = 0;
        const auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
        if (ec != std::errc{} || end != port_text.data() + port_text.size() || port == 0 || port > 65535)
            return false;
        net_timeout limit = limit_;
        limit.mark_start();
        if (net_connect_host(socket_, host.c_str(), static_cast<std::uint16_t>(port), limit)) {
            socket_.destroy();
            return false;
        }
        return true;
    }

    // Asks the server to open its disc; writes the failure text.
    bool open_disc()
    {
        sector_response response;
        switch (exchange({SECTOR_KIND_OPEN, 0, 0}, response)) {
        // wrong_kind falls through to the check below, which refuses it by its kind; its
        // connection is already dropped.
        case exchange_result::done:
        case exchange_result::wrong_kind:
            break;
        case exchange_result::request_failed:
            std::fputs("Failed to encode request\n", stderr);
            return false;
        case exchange_result::response_failed:
            std::fputs("Failed to decode response\n", stderr);
            return false;
        }
        // The server reports success with a result of 0; any other value fails the open.
        if (response.result != 0 || response.kind != SECTOR_KIND_OPEN) {
            std::fputs("Response result non-zero or disc opened\n", stderr);
            return false;
        }
        return true;
    }

    // Splits the read into requests of at most NET_MAX_REQUEST_SECTORS sectors, 1048576 / 2048 =
    // 512. Each request is written at its own offset in buffer. For example, a buffer of 1300
    // sectors makes requests for 512, 512 and 276. The loop stops at the first short chunk and
    // returns the number of whole sectors filled in a row. Bytes past the last whole sector of
    // buffer are never touched.
    int read_sectors(std::uint32_t first_sector, std::span<std::uint8_t> buffer) override
    {
        // Capped at INT_MAX so that the count fits the int result.
        const std::size_t sectors = std::min<std::size_t>(buffer.size() / SECTOR_SIZE, INT_MAX);
        std::size_t done = 0;
        while (done < sectors) {
            const std::uint64_t first = std::uint64_t{first_sector} + done;
            // Sectors past UINT32_MAX cannot be named in a 32-bit request, so the read ends short
            // there.
            if (first > UINT32_MAX)
                break;
            const auto count = static_cast<std::uint32_t>(
                std::min<std::size_t>(sectors - done, NET_MAX_REQUEST_SECTORS));
            const std::uint32_t got =
                read_chunk(static_cast<std::uint32_t>(first), count, buffer.data() + done * SECTOR_SIZE);
            done += got;
            if (got < count)
                break;
        }
        return static_cast<int>(done);
    }

    std::uint32_t total_sectors() const override
    {
        sector_response response;
        // A failed exchange or a negative result reads as 0. A result above 32 bits is clamped to
        // UINT32_MAX.
        if (exchange({SECTOR_KIND_SIZE, 0, 0}, response) != exchange_result::done || response.result < 0)
            return 0;
        return static_cast<std::uint32_t>(std::min<std::int64_t>(response.result, UINT32_MAX));
    }

private:
    // Sectors of one request that arrived: no more than asked, than the data holds, or than
    // the server claims.
    std::uint32_t read_chunk(std::uint32_t first, std::uint32_t count, std::uint8_t* out)
    {
        sector_response response;
        // The data field decodes straight into the caller's buffer. Its capacity is count sectors,
        // at most 512 × 2048 = NET_MAX_DATA bytes.
        response.data = {0, count * static_cast<std::uint32_t>(SECTOR_SIZE), out};
        if (exchange({SECTOR_KIND_READ, first, count}, response) != exchange_result::done ||
            !response.has_data || response.result <= 0)
            return 0;
        // Only whole sectors count, so 5000 bytes give 2. The min then takes the smallest of
        // result, arrived and count. For example, result 3, 2 arrived and count 4 gives 2.
        const std::uint32_t arrived = response.data.size / static_cast<std::uint32_t>(SECTOR_SIZE);
        return static_cast<std::uint32_t>(
            std::min<std::int64_t>({response.result, std::int64_t{arrived}, std::int64_t{count}}));
    }

    // One request and its response. A failed exchange drops the connection, so a late reply
    // can never be taken for the answer to a later request.
    exchange_result exchange(const sector_request& request, sector_response& response) const
    {
        if (socket_.fd() < 0)
            return exchange_result::request_failed;
        // Each exchange gets a fresh start, so the total limit covers only this request and its
        // response.
        net_timeout limit = limit_;
        limit.mark_start();

        // A request that does not fit in these bytes fails to encode and is reported as
        // request_failed.
        std::uint8_t bytes[16];
        msg_ostream out = msg_ostream_from_buffer(bytes);
        if (!net_encode_request(out, request) || socket_.send_all(bytes, out.bytes_written, limit) != 0) {
            drop();
            return exchange_result::request_failed;
        }
        socket_source source{&socket_, &reader_, &limit};
        msg_istream in;
        in.read = &socket_read;
        in.state = &source;
        // bytes_left is left unbounded. socket_read's NET_MAX_RESPONSE check is what bounds the
        // response.
        in.bytes_left = SIZE_MAX;
        if (!msg_decode(in, sector_response_fields, &response)) {
            drop();
            return exchange_result::response_failed;
        }
        // A response to another request means the two sides are out of step.
        if (response.kind != request.kind) {
            drop();
            return exchange_result::wrong_kind;
        }
        return exchange_result::done;
    }

    // Drops the connection; every later exchange fails.
    void drop() const
    {
        // destroy sets fd to -1, which exchange checks first. Clearing reader_ drops any bytes
        // received on the old connection.
        socket_.destroy();
        reader_.clear();
    }

    net_timeout limit_;
    // These are mutable because exchange is const for total_sectors, yet it sends, receives and
    // may drop the connection.
    mutable net_socket socket_;
    mutable socket_reader reader_;
};

} // namespace

std::unique_ptr<sector_input> net_sector_input_open(const char* path, const input_stop* stop)
{
    // The default 20-second total limit, with the caller's stop attached.
    net_timeout limit = net_default_timeout();
    limit.stop = stop;
    return net_sector_input_open_with_timeout(path, limit);
}

std::unique_ptr<sector_input> net_sector_input_open_with_timeout(const char* path, const net_timeout& limit)
{
    // nothrow new lets a failed allocation return null with a message instead of throwing.
    std::unique_ptr<net_sector_input> input(new (std::nothrow) net_sector_input(limit));
    if (!input) {
        std::fputs("sacdimage: Could not allocate memory.\n", stderr);
        return nullptr;
    }
    // On each failure, the unique_ptr destroys input. Its destructor sends a close request only if
    // the socket is still open, as after a server's nonzero open result.
    if (!path || !input->connect(path)) {
        std::fputs("Failed to connect\n", stderr);
        return nullptr;
    }
    if (!input->open_disc())
        return nullptr;
    return input;
}

} // namespace sacd
