#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct AVFormatContext;

// Protocols an input may use: a local path reads files only, so a playlist row such as
// "concat:…", "subfile,…" or a playlist that names URLs cannot reach other sources or the
// network; a stream address gets the network protocols only.
inline constexpr const char* kLocalProtocols = "file";

// The one list of stream addresses: the schemes that name a stream (compared without case),
// and the protocols a stream's input may use, each scheme's own and those under it (rtsp:// is
// read by a demuxer over rtp, udp and tcp; https over tls and tcp).
inline constexpr std::string_view kStreamSchemes[] = {"http://", "https://", "ftp://", "rtp://", "rtsp://", "udp://"};
inline constexpr const char* kStreamProtocols = "http,https,ftp,rtp,udp,tcp,tls,crypto";

// The text begins (any case) with one of kStreamSchemes.
inline bool hasStreamScheme(std::string_view text)
{
    for (std::string_view scheme : kStreamSchemes) {
        if (text.size() >= scheme.size() &&
            std::equal(scheme.begin(), scheme.end(), text.begin(), [](char a, char b) {
                return a == std::tolower(static_cast<unsigned char>(b));
            }))
            return true;
    }
    return false;
}

// Whether opening the address for reading would have the FFmpeg libraries listen for any sender:
// a udp:// or rtp:// address (any case) binds its port on every interface unless its host is a
// numeric multicast group, which it binds instead (an empty host, "0.0.0.0", a unicast address
// and a name alike listen).
inline bool listensForAnyone(std::string_view address)
{
    const auto lower = [](std::string_view text) {
        std::string out(text);
        for (char& c : out)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return out;
    };
    const std::string head = lower(address.substr(0, 6));
    const std::size_t start = head.starts_with("udp://") || head.starts_with("rtp://") ? 6 : 0;
    if (start == 0)
        return false;
    std::string_view authority = address.substr(start);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    std::string host;
    if (authority.starts_with('[')) {
        host = std::string(authority.substr(1, authority.find(']') - 1));
        in6_addr v6 {};
        return ::inet_pton(AF_INET6, host.c_str(), &v6) != 1 || !IN6_IS_ADDR_MULTICAST(&v6);
    }
    host = std::string(authority.substr(0, authority.find(':')));
    in_addr v4 {};
    return ::inet_pton(AF_INET, host.c_str(), &v4) != 1 || !IN_MULTICAST(ntohl(v4.s_addr));
}

// YES for a stream address (HVGlobalData::checkInternetUrl).
bool isStreamAddress(const std::string& path);

// Closes an input openInput opened (avformat_close_input, and the I/O of a held name).
void closeInputContext(AVFormatContext** context);

// Owns an opened input and closes it (closeInputContext).
struct CloseInput {
    void operator()(AVFormatContext* context) const;
};
using InputContext = std::unique_ptr<AVFormatContext, CloseInput>;

// How long a stream input may wait for the network, in its open and in every read, before the
// wait fails (AVERROR(ETIMEDOUT)); 5 s unless set.
void setStreamTimeout(std::chrono::milliseconds timeout);
std::chrono::milliseconds streamTimeout();

// What ends the waits of one input: its stop flag, and for a stream the time-out over its whole
// open (the open, the probing and the reads that follow until endOpen()), so that a server that
// answers a byte at a time cannot hold it. It must outlive the input.
class InputWatch {
public:
    void stop() { stop_.store(true); }
    // Ready for the next open: no stop, no deadline.
    void reset();
    // The open is done: from now on only the stop and each read's own time-out end a wait.
    void endOpen() { deadline_.store(kNone); }
    void startOpen();
    bool ended() const;

private:
    static constexpr std::int64_t kNone = INT64_MAX;
    std::atomic<bool> stop_{false};
    std::atomic<std::int64_t> deadline_{kNone};  // steady clock, nanoseconds
};

// avformat_open_input with the protocol whitelist for the path; FFmpeg's result. A stream
// address also gets the stream time-out for every wait; with `watch`, any wait of the open and of
// later reads ends as soon as it is stopped, and for a stream once the whole open took longer
// than the time-out. A local path that is not a regular file (a FIFO, a device, a folder) is
// refused, so no open waits for a writer (AVERROR(EINVAL)); it is read through the descriptor it
// was checked on (platform::openLocalDemuxer), never opened again by its name. A
// local name this process holds (platform/foundation/HeldNames.h), and any file the input opens
// by such a name, is read from the held file.
int openInput(AVFormatContext** context, const std::string& path, InputWatch* watch = nullptr);

// Index of the first audio stream with a sample rate, -1 when there is none (a stream probed
// without a rate cannot be played).
int firstAudioStream(const AVFormatContext* context);
