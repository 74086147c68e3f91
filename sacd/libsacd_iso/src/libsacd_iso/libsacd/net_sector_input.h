#pragma once

// The network sector input: 2048-byte sectors asked of a sector server over TCP. Each request
// and each response is one message in the Protocol Buffers wire format ended by a zero byte.

#include "libsacd/net_message.h"
#include "libsacd/net_socket.h"
#include "libsacd/sector_input.h"

#include <cstdint>
#include <memory>

namespace sacd {

inline constexpr std::uint32_t SECTOR_KIND_OPEN = 1;
inline constexpr std::uint32_t SECTOR_KIND_CLOSE = 2;
inline constexpr std::uint32_t SECTOR_KIND_READ = 3;
inline constexpr std::uint32_t SECTOR_KIND_SIZE = 4;

// Largest data field of a response, and so the most sectors one request asks for.
inline constexpr std::uint32_t NET_MAX_DATA = 1048576;
inline constexpr std::uint32_t NET_MAX_REQUEST_SECTORS = NET_MAX_DATA / SECTOR_SIZE;
// Largest response on the wire, framing included; a server that sends more is cut off.
inline constexpr std::size_t NET_MAX_RESPONSE = 1049600;

struct sector_request {
    std::uint32_t kind = 0;
    std::uint32_t first_sector = 0;
    std::uint32_t sector_count = 0;
};

struct sector_response {
    std::uint32_t kind = 0;
    std::int64_t result = 0;
    bool has_data = false;
    msg_bytes data; // the caller's buffer
};

extern const msg_field sector_request_fields[];
extern const msg_field sector_response_fields[];

// The request and its terminating zero byte.
bool net_encode_request(msg_ostream& stream, const sector_request& request);

// Limits of every exchange with the server when none are given.
net_timeout net_default_timeout();

// Opens "host:port" (the network form of an image path) and asks the server to open its disc.
// stop (none: no stop) ends an exchange under way at once and fails every later one.
std::unique_ptr<sector_input> net_sector_input_open(const char* path, const input_stop* stop = nullptr);
std::unique_ptr<sector_input> net_sector_input_open_with_timeout(const char* path, const net_timeout& limit);

} // namespace sacd
