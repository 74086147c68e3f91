#pragma once

// A sector server on 127.0.0.1 for tests, run on a thread of its own: it parses each request
// and sends what the handler replies. It stops when destroyed, and by itself after a few
// seconds, so a test that goes wrong cannot hang.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vorn::test {

struct SectorRequest {
    std::uint64_t kind = 0;
    std::uint64_t first = 0;
    std::uint64_t count = 0;
    std::string bytes; // as received, terminator included
};

struct SectorReply {
    enum class Then { keepOpen, close, stayQuiet };
    std::string bytes;
    Then then = Then::keepOpen;
};

class FakeSectorServer {
public:
    using Handler = std::function<SectorReply(const SectorRequest&)>;

    explicit FakeSectorServer(Handler handler);
    ~FakeSectorServer();
    FakeSectorServer(const FakeSectorServer&) = delete;
    FakeSectorServer& operator=(const FakeSectorServer&) = delete;

    // "127.0.0.1:<port>"
    std::string path() const;
    std::vector<SectorRequest> requests() const;

private:
    void run();
    void serve(int connection);
    bool readByte(int connection, std::uint8_t& byte);
    std::optional<SectorRequest> readRequest(int connection);
    bool stopping() const;

    Handler handler_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    double deadline_ = 0;
    mutable std::mutex mutex_;
    std::vector<SectorRequest> requests_;
    std::thread thread_;
};

// Wire encoding written independently of the library.
std::string wireVarint(std::uint64_t value);
std::string wireTag(std::uint32_t field, std::uint32_t wireType);
// kind and result as varints, data as bytes when given, then the terminator.
std::string sectorResponse(std::uint64_t kind, std::int64_t result, std::optional<std::string_view> data = {});

// A handler serving the sectors of an image (not copied: it must outlive the server).
FakeSectorServer::Handler imageHandler(std::string_view image);

// A loopback port where nothing listens.
std::uint16_t closedPort();

} // namespace vorn::test
