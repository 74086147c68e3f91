#pragma once

#include "core/dsp/VornDSP.h"
#include "core/dsp/VornFilters.h"
#include "core/OutputPlan.h"
#include "core/StreamOpen.h"

#include <nlohmann/json.hpp>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

struct AVFormatContext;
struct AVCodecContext;
struct AVStream;
struct AVPacket;
struct AVFrame;
struct SwrContext;

// Source and target of the resampler.
struct AudioParams {
    int freq = 0;
    int channels = 2;
    AVChannelLayout channel_layout = AV_CHANNEL_LAYOUT_STEREO;
    int bitrate = 0;
    int sample_rate = 0;
    int codec_id = 0;
    AVSampleFormat fmt = AV_SAMPLE_FMT_S16;
};

// Where a stream's decoding from the input's start begins: the first sample decoded (output
// sample 0) on the stream's time line, counted in samples, and the time of its first packet.
struct StreamStart {
    std::int64_t origin = 0;
    std::optional<std::int64_t> firstPacket;
};

// Turns one audio file into blocks of interleaved stereo samples in the audio queue's format:
// demultiplex, decode (send/receive), resample to the output rate and format, and, in equaliser
// mode or for DSD sources, run the filter chain.
//
// Calling order per file: initCodec, loadFile (makes the output plan and sets the ready mark),
// getAudioInfo (another thread, for display; the start does not wait for it), then per queue
// buffer decodeAudio → getAudioBuffer → nextPacket; seekTime at any time; closeCodec at stop.
//
// Locks: the decoder's own lock (recursive) is held by every operation that touches the open
// input or the held block. In the engine's lock order it comes after the player's lock and
// before eqMutex.
class HVAudioDecoder {
public:
    static constexpr std::size_t kAudioBufferBytes = 4194304;  // resampler output
    static constexpr std::size_t kEQBufferFloats = 4194304;    // the filter chain's work copy
    static constexpr int kBandCount = 12;

    HVAudioDecoder();
    ~HVAudioDecoder();
    HVAudioDecoder(const HVAudioDecoder&) = delete;
    HVAudioDecoder& operator=(const HVAudioDecoder&) = delete;

    // Prepares a new file: target format from the modes now in force (kept for the whole file),
    // buffer size, cleared tags, artwork and resampler.
    void initCodec();
    // 0 ok, -1 the file cannot be opened, -2 no stream information, audio stream or decoder.
    // An opened file gets its output plan (rate, buffer sizes, filter chain) and the ready mark.
    long loadFile(const std::string& path);
    // Tags and artwork of the file, for display. -1 / -2 as loadFile; 0 for DSD files whose own tag gave tags; else the first read's result.
    long getAudioInfo(const std::string& path, nlohmann::json& metaDic, std::vector<std::uint8_t>& artWorkData);
    // Seconds; 0 when no input is open or the length is unknown.
    double duration() const;
    void seekTime(double seconds);
    // The packet to decode, or null at the end of the input.
    AVPacket* readPacket();
    // Bytes of the converted block now held (> 0), 0 when nothing came (end of input, a zero
    // buffer size, a resampler failure), -1 when decoding failed (the packet is dropped).
    long decodeAudio();
    // Marks the held block as handed on.
    void nextPacket();
    // Copies `length` bytes of the held block, through the filter chain when it applies.
    void getAudioBuffer(void* destination, long length);
    // Copies `length` bytes of the held block unchanged; the volume is not used.
    void doPCMEffect(void* destination, long length, float volume);
    // Closes the decoder and the input; posts "seekplay-notification" when isRestart is set.
    void closeCodec();
    // The stop flag of the input: ends a stream's running open or read at once, without the
    // decoder's lock (a stop from another thread); the next loadFile clears it.
    void interruptInput() { inputWatch_.stop(); }

    std::recursive_mutex& decoderLock() const { return mutex_; }

    const AVCodecContext* mAudioCodecContext() const { return mAudioCodecContext_; }
    bool isCodecReady() const { return isCodecReady_.load(); }
    void setIsCodecReady(bool v);
    bool isAudioCD() const { return isAudioCD_.load(); }
    void setIsAudioCD(bool v) { isAudioCD_.store(v); }
    bool isRestart() const { return isRestart_.load(); }
    void setIsRestart(bool v) { isRestart_.store(v); }
    bool isDSDFormat() const { return isDSDFormat_.load(); }
    void setIsDSDFormat(bool v) { isDSDFormat_.store(v); }
    bool isWMAFormat() const { return isWMAFormat_.load(); }
    void setIsWMAFormat(bool v) { isWMAFormat_.store(v); }
    bool isWvFormat() const { return isWvFormat_.load(); }

    // The target of this file (fixed by initCodec) and the chain built by getAudioInfo.
    AVSampleFormat targetFormat() const { return mAudioTgt_.fmt; }
    int upSampleRate() const;
    // The output plan the file was loaded with (rate, chain multiplier, buffer sizes); every block
    // of the file is made by it.
    OutputPlan outputPlan() const;
    const VornPeakingEQFilter* PEQ(int band) const { return PEQ_[band].get(); }
    const VornLowShelvingFilter* LSF() const { return LSF_.get(); }

private:
    void closeInput();
    void dropPacket();
    bool makeResampler(const AVFrame* frame);
    long convert(const std::uint8_t** input, int inputFrames);
    // Frames of one output block.
    int blockFrames() const;
    // Feeds the held frame from feedFrom_ on, a piece at a time, until a piece gives a block.
    long feedFrame();
    long receiveBlock();
    std::int64_t streamOrigin() const;
    // The time of the stream's first packet (stream time base; 0 when unknown): where a decode
    // from the start counts its first sample, for the codecs placed by counting.
    std::int64_t firstPacketTime() const;
    // Rewinds the input to its start with a fresh decoder, the following samples counted from
    // the file's first; false when that cannot be done (the decoder is then unchanged).
    bool seekFromStart();
    // Lands a fresh decoder on the packet at or before the target less its pre-roll, for the
    // codecs whose packets lie on a grid of frames (PacketGrid.h); the first packet sent then
    // places the samples. False when that cannot be done (the decoder is then unchanged).
    bool seekByPackets(std::int64_t target);
    // A fresh decoder in place of the one in use; false when none can be made (the old one stays).
    bool renewDecoder();
    // The input back at its start: by a seek, else opened anew; false when neither works.
    bool rewindInput();
    int samplesBeforeSeekTarget();
    // At the end of a source shorter than a fiftieth of a second: silence after it, so that the
    // resampler gives all of it (the output stops at the source's own length). The bytes of the
    // block it gave; 0 when it has nothing to do.
    long padShortSource();
    void runEqualiser(float* samples, std::size_t frames);
    long openFile(const std::string& path);
    // The file's output plan (OutputPlan.h) and its chain, published as the rate and buffer
    // sizes in use; then the ready mark, for which the queue waits.
    void chooseOutput(int sourceRate);
    void buildChain(float fs);

    mutable std::recursive_mutex mutex_;
    AVFormatContext* mInputFormatContext_ = nullptr;
    AVCodecContext* mAudioCodecContext_ = nullptr;
    AVStream* mAudioStream_ = nullptr;
    AVPacket* mPacket_ = nullptr;
    bool mPacketPending_ = false; // mPacket holds a packet not yet sent to the decoder
    AVFrame* mFrame_ = nullptr;
    AudioParams mAudioSrc_;
    AudioParams mAudioTgt_;
    OutputPath path_ = OutputPath::Plain;  // how getAudioBuffer treats blocks
    SwrContext* mSwrCtx_ = nullptr;
    std::vector<std::uint8_t> mArtWork_;
    bool mArtWorkDone_ = false;
    nlohmann::json mMetaDic_ = nlohmann::json::object();
    std::atomic<bool> mAltTimeBase_{false};
    std::int64_t mAudioStreamIndex_ = -1;
    long mDecodedDataSize_ = 0;
    const std::uint8_t* mAudioBuffer_ = nullptr;
    std::vector<std::uint8_t> mAudioBuffer2_;
    std::vector<float> mAudioEQBuffer_;
    std::atomic<bool> mInBuffer_{false};
    bool mDrainSent_ = false;     // the end of input was sent to the decoder
    bool mResamplerFlushed_ = false;
    bool mResamplerBacklog_ = false;  // the last block filled the output: the resampler may hold more
    int feedFrom_ = 0;                // samples of the held frame already fed to the resampler
    // What went through the resampler since it was set up (or the last seek), for a short source.
    struct Resampled {
        std::int64_t in = 0, out = 0;  // source frames fed, output frames given
        bool padded = false;           // silence followed the source
        std::int64_t expected = 0;     // with padded: the output frames of the source's own length
    };
    Resampled resampled_;
    int resamplerOutRate_ = 0;
    // After a seek: the target as a sample count from the stream's origin (-1: none), and where
    // the next decoded frame starts, once a frame has been placed.
    std::int64_t seekTarget_ = -1;
    std::optional<std::int64_t> nextSample_;
    // The time of the first packet sent since the seek: the start of frames that carry none.
    std::optional<std::int64_t> packetClock_;
    // After a seek by packets: the frame length the first packet's time is rounded to; 0 once placed.
    int placingGrid_ = 0;
    // Read once per opened file, at its first seek.
    std::optional<StreamStart> streamStart_;
    std::string inputPath_;
    std::atomic<bool> isCodecReady_{false};
    std::atomic<bool> isAudioCD_{false};
    std::atomic<bool> isDSDFormat_{false};
    std::atomic<bool> isWMAFormat_{false};
    std::atomic<bool> isRestart_{false};
    std::atomic<bool> isWvFormat_{false};
    InputWatch inputWatch_;
    std::unique_ptr<VornDSP> DSP_;
    std::array<std::unique_ptr<VornPeakingEQFilter>, kBandCount> PEQ_;
    std::unique_ptr<VornLowShelvingFilter> LSF_;
    std::vector<platform::dsp::BiquadStage> chainStages_;
    OutputPlan plan_;
};
