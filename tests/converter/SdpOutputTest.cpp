#include "tests/converter/DriverHarness.h"
#include "tests/support/TempDir.h"
#include "tests/support/WavFixture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using vorn::test::DriverHarness;

namespace {

// A local UDP socket that takes the stream's packets; its port is free for the test.
class UdpReceiver {
public:
    UdpReceiver()
    {
        // The zeroed address has port 0, so bind takes any free port and getsockname reads back
        // which one; if any step fails, port_ stays 0, which the test asserts against.
        fd_ = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0
            && getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            port_ = ntohs(addr.sin_port);
    }
    ~UdpReceiver()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

} // namespace

TEST(SdpOutput, RtpOutputsAreDescribedOnStandardOutputOrInTheFile)
{
    vorn::test::TempDir dir;
    const std::string input = dir.file("in.wav");
    vorn::test::writeWav(input, 8000, 1, 0.2);
    UdpReceiver receiver;
    ASSERT_NE(receiver.port(), 0);
    const std::string url = "rtp://127.0.0.1:" + std::to_string(receiver.port());
    // Payload type 0 is the static RTP/AVP type for PCMU, which matches the pcm_mulaw codec chosen
    // in each run.
    const std::string media = "m=audio " + std::to_string(receiver.port()) + " RTP/AVP 0";

    DriverHarness h(vorn::test::Open::Everything);
    ASSERT_EQ(h.run({"halvoran", "-y", "-i", input, "-c:a", "pcm_mulaw", "-f", "rtp", url}), 0);
    EXPECT_NE(h.echo.find("SDP:\nv=0\r\n"), std::string::npos);
    EXPECT_NE(h.echo.find(media), std::string::npos);

    const std::string sdp = dir.file("s.sdp");
    ASSERT_EQ(h.run({"halvoran", "-y", "-sdp_file", sdp, "-i", input, "-c:a", "pcm_mulaw", "-f", "rtp", url}), 0);
    const std::string text = vorn::test::readFile(sdp);
    // rfind at position 0 checks that the file starts with the header, not merely that it contains
    // it.
    EXPECT_EQ(text.rfind("SDP:\nv=0\r\n", 0), 0u);
    EXPECT_NE(text.find(media), std::string::npos);
    EXPECT_EQ(h.echo.find("SDP:"), std::string::npos);

    // Not every output is RTP and no file is named: no description.
    ASSERT_EQ(h.run({"halvoran", "-y", "-i", input, "-c:a", "pcm_mulaw", "-f", "rtp", url, dir.file("o.wav")}), 0);
    EXPECT_EQ(h.echo.find("SDP:"), std::string::npos);
}
