/*
 * Writes played audio into WAV files and keeps a text event log beside them. A process-wide
 * registry under a mutex records, for each capture path, its format and whether a sink holds it
 * open. open claims the first numbered variant that is either unused, so it is truncated, or free
 * with the same format, so it is appended to; the destructor releases the claim. Each write
 * appends data and paces through PacedClock. The 44-byte header is rewritten on open, drain, drop
 * and destruction so its sizes match the data.
 */
#include "platform/audio/WavSink.h"

#include "platform/foundation/Log.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>
#include <set>

namespace platform {

namespace {

// This is the size of the header that updateHeader writes; sample data starts right after it.
constexpr long kHeaderBytes = 44;

// Which capture files this process has used, and which are open right now.
struct CaptureUse {
    bool busy = false;
    AudioFormat format;
};

// Never destroyed: a queue's thread may close its sink while the process exits.
std::mutex& registryMutex()
{
    static auto* m = new std::mutex;
    return *m;
}
std::map<std::string, CaptureUse>& registry()
{
    static auto* r = new std::map<std::string, CaptureUse>;
    return *r;
}

struct Claim {
    std::string path;
    bool append = false;
};

Claim claimCapture(const std::string& basePath, const AudioFormat& format)
{
    std::lock_guard lock(registryMutex());
    // The loop tries variants 1, 2, 3, and so on, skipping paths that are busy or were recorded
    // with another format. It ends at the first path not yet in the registry, if not before.
    for (int n = 1;; ++n) {
        std::string path = wavCapturePath(basePath, n);
        // try_emplace inserts a default entry only for a new path, and fresh tells the two cases
        // apart.
        auto [it, fresh] = registry().try_emplace(path);
        if (fresh) {
            it->second = {true, format};
            return {path, false};
        }
        if (!it->second.busy && it->second.format == format) {
            it->second.busy = true;
            return {path, true};
        }
    }
}

void releaseCapture(const std::string& path)
{
    std::lock_guard lock(registryMutex());
    // Paths come from claimCapture, so the entry exists. Its format stays recorded so a later sink
    // can append to the file.
    registry()[path].busy = false;
}

// This writes little-endian bytes: byte i gets bits 8i to 8i+7. For example, 0x12345678 over 4
// bytes gives 78 56 34 12.
void putLE(unsigned char* p, std::uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

} // namespace

std::string wavEventLogPath(const std::string& basePath)
{
    return basePath + ".log";
}

void appendWavEventLog(const std::string& basePath, const std::string& line)
{
    static auto* logMutex = new std::mutex;
    static auto* started = new std::set<std::string>;
    std::lock_guard lock(*logMutex);
    const std::string path = wavEventLogPath(basePath);
    // insert reports whether this process has written the log before: the first line truncates the
    // file with "w", and later lines append.
    const bool fresh = started->insert(path).second;
    std::FILE* file = std::fopen(path.c_str(), fresh ? "w" : "a");
    if (!file) {
        platform::log("Could not write the audio event log " + path + ": " + std::strerror(errno));
        return;
    }
    std::fputs((line + "\n").c_str(), file);
    std::fclose(file);
}

std::string wavCapturePath(const std::string& basePath, int n)
{
    if (n <= 1)
        return basePath;
    const std::filesystem::path base(basePath);
    std::filesystem::path numbered = base;
    // For example, "out/cap.wav" with n 3 gives "out/cap.3.wav".
    numbered.replace_filename(base.stem().string() + "." + std::to_string(n) + base.extension().string());
    return numbered.string();
}

AudioStatus WavSink::open(const std::string& basePath, const AudioFormat& format, bool fastClock,
                          std::unique_ptr<AudioSink>& out)
{
    const Claim claim = claimCapture(basePath, format);
    std::FILE* file = nullptr;
    std::uint64_t dataBytes = 0;
    if (claim.append) {
        file = std::fopen(claim.path.c_str(), "r+b");
        if (file && std::fseek(file, 0, SEEK_END) == 0) {
            const long size = std::ftell(file);
            // The existing data length is the file size minus the header, and a file shorter than
            // a header counts as empty. If the seek fails, dataBytes stays 0.
            dataBytes = size > kHeaderBytes ? static_cast<std::uint64_t>(size - kHeaderBytes) : 0;
        }
    } else {
        file = std::fopen(claim.path.c_str(), "w+b");
    }
    if (!file) {
        platform::log("Could not open the capture file " + claim.path + ": " + std::strerror(errno));
        // Releasing the claim on failure lets a later open retry this path.
        releaseCapture(claim.path);
        return kAudioErrDeviceOpenFailed;
    }
    auto* sink = new WavSink(claim.path, file, format, dataBytes, fastClock);
    out.reset(sink);
    // The header is written at once, so a sink that never receives audio still leaves a complete
    // header.
    sink->updateHeader();
    return kAudioOk;
}

WavSink::WavSink(std::string path, std::FILE* file, const AudioFormat& format, std::uint64_t dataBytes, bool fastClock)
    : path_(std::move(path)), file_(file), format_(format), dataBytes_(dataBytes), clock_(format.sampleRate, fastClock)
{
}

WavSink::~WavSink()
{
    updateHeader();
    std::fclose(file_);
    releaseCapture(path_);
}

AudioStatus WavSink::write(const void* data, std::size_t frames)
{
    const std::size_t bytes = frames * format_.bytesPerFrame();
    // The seek is needed because updateHeader leaves the file position just after the header.
    if (std::fseek(file_, 0, SEEK_END) != 0 || std::fwrite(data, 1, bytes, file_) != bytes) {
        platform::log("Could not write the capture file " + path_ + ": " + std::strerror(errno));
        return kAudioErrHardware;
    }
    dataBytes_ += bytes;
    clock_.wrote(frames);
    return kAudioOk;
}

void WavSink::drain()
{
    updateHeader();
    clock_.restart();
}

void WavSink::drop()
{
    updateHeader();
    clock_.restart();
}

void WavSink::updateHeader()
{
    const bool isFloat = format_.sampleFormat == SampleFormat::Float32;
    // The RIFF size fields are 32 bits wide. The data size is capped so 36 + dataSize still fits;
    // past that, the file keeps growing but the header stops.
    const std::uint64_t limit = std::numeric_limits<std::uint32_t>::max() - kHeaderBytes;
    const std::uint64_t dataSize = dataBytes_ < limit ? dataBytes_ : limit;
    // This rounds to the nearest whole rate: 44100.4 gives 44100, and 22050.5 gives 22051.
    const auto rate = static_cast<std::uint32_t>(format_.sampleRate + 0.5);
    unsigned char h[kHeaderBytes] = {};
    std::memcpy(h, "RIFF", 4);
    // The RIFF size counts everything after its own 8 bytes: the 36 remaining header bytes plus
    // the data.
    putLE(h + 4, 36 + dataSize, 4);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    putLE(h + 16, 16, 4);
    // Format tag 3 marks IEEE float samples, and 1 marks integer PCM.
    putLE(h + 20, isFloat ? 3 : 1, 2);
    putLE(h + 22, format_.channelsPerFrame, 2);
    putLE(h + 24, rate, 4);
    putLE(h + 28, static_cast<std::uint64_t>(rate) * format_.bytesPerFrame(), 4);
    putLE(h + 32, format_.bytesPerFrame(), 2);
    putLE(h + 34, format_.bitsPerChannel(), 2);
    std::memcpy(h + 36, "data", 4);
    putLE(h + 40, dataSize, 4);
    if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(h, 1, sizeof h, file_) != sizeof h || std::fflush(file_) != 0)
        platform::log("Could not write the capture header of " + path_ + ": " + std::strerror(errno));
}

} // namespace platform
