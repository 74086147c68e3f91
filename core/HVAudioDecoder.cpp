#include "core/HVAudioDecoder.h"

#include "core/ScaledDuration.h"

#include "core/HVGlobalData.h"
#include "core/PacketGrid.h"
#include "core/StreamInfo.h"
#include "core/StreamOpen.h"
#include "platform/foundation/AsciiCase.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationNames.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/intreadwrite.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

namespace {

// The duration and seek scale of a scaled container (kAltTimeBase) apply to AAC and ALAC.
bool usesAltTimeBase(const AVCodecContext* ctx)
{
    return ctx && ctx->codec && (std::strcmp(ctx->codec->name, "aac") == 0 || std::strcmp(ctx->codec->name, "alac") == 0);
}

// WMA frames in ASF carry millisecond times that stop short of the decoder's own delay, and a
// decoder flushed inside the stream drops part of its first frame; a Musepack decoder keeps no
// state a flush can rebuild (its demultiplexers land on frame boundaries the decoder does not
// resynchronise on, giving nothing or a fraction of the samples after a seek): only a fresh
// decoder places each sample, by counting from the packet it starts at (PacketGrid.h), or from
// the file's start where the packets give no exact place.
bool placedByCountingFromStart(const AVCodecContext* ctx)
{
    switch (ctx ? ctx->codec_id : AV_CODEC_ID_NONE) {
    case AV_CODEC_ID_MUSEPACK7:
    case AV_CODEC_ID_MUSEPACK8:
    case AV_CODEC_ID_WMAV1:
    case AV_CODEC_ID_WMAV2:
    case AV_CODEC_ID_WMAPRO:
    case AV_CODEC_ID_WMALOSSLESS:
    case AV_CODEC_ID_WMAVOICE:
        return true;
    default:
        return false;
    }
}

// Samples a seek lands before its target, decoded and dropped. An MPEG audio frame leans on the
// frames before it (its bit reservoir reaches back up to 511 bytes, several frames at low bit
// rates, and its transform overlaps the previous frame), so the first frames decoded after a seek
// come out silent or wrong. Other lossy codecs overlap their transforms too (AAC), and some name a
// pre-roll of their own (Opus: 80 ms): the stream's pre-roll, and at least two frames.
std::int64_t seekPreroll(const AVCodecContext* ctx, const AVStream* stream)
{
    switch (ctx ? ctx->codec_id : AV_CODEC_ID_NONE) {
    case AV_CODEC_ID_MP1:
    case AV_CODEC_ID_MP2:
    case AV_CODEC_ID_MP3:
        return 10 * 1152;
    default:
        break;
    }
    const AVCodecDescriptor* descriptor = ctx ? avcodec_descriptor_get(ctx->codec_id) : nullptr;
    if (!descriptor || !(descriptor->props & AV_CODEC_PROP_LOSSY) || !stream)
        return 0;
    constexpr int kUnknownFrame = 1024;
    const int frame = ctx->frame_size > 0 ? ctx->frame_size
                      : stream->codecpar->frame_size > 0 ? stream->codecpar->frame_size
                                                         : kUnknownFrame;
    // A named pre-roll is what a decoder needs to sound right; to give the very samples of a
    // decode from the start it needs longer (Opus predicts each frame's band energies from the
    // frame before, which a jump leaves wrong until the error has decayed below the last bit).
    constexpr std::int64_t kExactAfterPreroll = 12;
    return std::max<std::int64_t>(kExactAfterPreroll * stream->codecpar->seek_preroll, 2 * static_cast<std::int64_t>(frame));
}

// An opened decoder context for the stream; null when it cannot be made. Its own messages are
// kept below the log's level: a damaged file would say one for every packet, and the player says
// a file's failure once, with its name.
AVCodecContext* openedDecoder(const AVStream* stream, const AVCodec* codec)
{
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (ctx && avcodec_parameters_to_context(ctx, stream->codecpar) >= 0) {
        ctx->pkt_timebase = stream->time_base;
        ctx->log_level_offset = AV_LOG_TRACE;
        if (avcodec_open2(ctx, codec, nullptr) >= 0)
            return ctx;
    }
    avcodec_free_context(&ctx);
    return nullptr;
}

// Where the first sample a decoder gives for the stream, read from the input's start, lies (the
// origin), as a sample count (at the stream's rate) on the stream's time line; and the time of the
// stream's first packet. The origin is read from the second frame: its time less the first
// frame's samples. The first frame's own time may be off by part of a tick where the container's ticks are coarser than a sample: a decoder that drops the stream's
// leading samples (an encoder's delay: AAC priming, Opus pre-skip) moves that frame's time by
// them, and Matroska rounds Opus' 6.5 ms delay to milliseconds one way for its first block and the
// other way for the rest. A single frame, or one without a time, gives its own time or that of
// the first packet (decoders that drop a priming packet, as Vorbis does, start later than the
// stream). nullopt when the input cannot be read again or gives no time within its first packets.
std::optional<StreamStart> readStreamStart(const std::string& path, int streamIndex)
{
    constexpr int kPacketsRead = 64;
    AVFormatContext* raw = nullptr;
    if (isStreamAddress(path) || openInput(&raw, path) < 0)
        return std::nullopt;
    const InputContext input(raw);
    if (findStreamInfo(raw) < 0 || streamIndex < 0 || static_cast<unsigned>(streamIndex) >= raw->nb_streams)
        return std::nullopt;
    const AVStream* stream = raw->streams[streamIndex];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> decoder(codec ? openedDecoder(stream, codec) : nullptr,
                                                                       [](AVCodecContext* c) { avcodec_free_context(&c); });
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
    if (!decoder || !packet || !frame)
        return std::nullopt;
    const int rate = decoder->sample_rate > 0 ? decoder->sample_rate : stream->codecpar->sample_rate;
    if (rate <= 0)
        return std::nullopt;
    const auto samples = [&](std::int64_t time) { return av_rescale_q(time, stream->time_base, AVRational{1, rate}); };
    std::optional<std::int64_t> firstPacket, firstFrame;
    std::int64_t firstFrameSamples = 0;
    for (int read = 0; read < kPacketsRead && av_read_frame(raw, packet.get()) >= 0; av_packet_unref(packet.get())) {
        if (packet->stream_index != streamIndex)
            continue;
        ++read;
        if (!firstPacket && packet->pts != AV_NOPTS_VALUE)
            firstPacket = packet->pts;
        if (avcodec_send_packet(decoder.get(), packet.get()) < 0)
            continue;
        while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
            const std::int64_t time = frame->best_effort_timestamp;
            if (firstFrameSamples == 0) {
                if (time == AV_NOPTS_VALUE) {
                    av_packet_unref(packet.get());
                    return firstPacket ? std::optional(StreamStart{samples(*firstPacket), firstPacket}) : std::nullopt;
                }
                firstFrame = samples(time);
                firstFrameSamples = frame->nb_samples;
                continue;
            }
            av_packet_unref(packet.get());
            return StreamStart{time != AV_NOPTS_VALUE ? samples(time) - firstFrameSamples : *firstFrame, firstPacket};
        }
    }
    if (firstFrame)
        return StreamStart{*firstFrame, firstPacket};
    return firstPacket ? std::optional(StreamStart{samples(*firstPacket), firstPacket}) : std::nullopt;
}

} // namespace

HVAudioDecoder::HVAudioDecoder()
    : mPacket_(av_packet_alloc()),
      mFrame_(av_frame_alloc()),
      mAudioBuffer2_(kAudioBufferBytes),
      mAudioEQBuffer_(kEQBufferFloats)
{
}

HVAudioDecoder::~HVAudioDecoder()
{
    closeInput();
    swr_free(&mSwrCtx_);
    av_frame_free(&mFrame_);
    av_packet_free(&mPacket_);
    av_channel_layout_uninit(&mAudioSrc_.channel_layout);
    av_channel_layout_uninit(&mAudioTgt_.channel_layout);
}

void HVAudioDecoder::setIsCodecReady(bool v)
{
    std::lock_guard lock(mutex_);
    isCodecReady_.store(v);
}

void HVAudioDecoder::initCodec()
{
    std::lock_guard lock(mutex_);
    HVGlobalData& g = HVGlobalData::theGlobalData();
    mAudioStreamIndex_ = -1;
    plan_ = {};
    mAudioBuffer_ = nullptr;
    mInBuffer_ = false;

    // The modes are read once here: the format and the way blocks are treated stay together
    // for the whole file, whatever the switches do during playback.
    const OutputFormat format = outputFormat(outputSettings(g), isDSDFormat_.load());
    const AVSampleFormat fmt = format.sampleFormat;
    path_ = format.path;
    av_channel_layout_uninit(&mAudioSrc_.channel_layout);
    mAudioSrc_ = AudioParams{};
    mAudioSrc_.fmt = fmt;
    av_channel_layout_uninit(&mAudioTgt_.channel_layout);
    mAudioTgt_ = AudioParams{};
    mAudioTgt_.fmt = fmt;

    mArtWork_.clear();
    mMetaDic_ = nlohmann::json::object();
    mArtWorkDone_ = false;
    swr_free(&mSwrCtx_);
    isRestart_ = false;
}

void HVAudioDecoder::closeInput()
{
    avcodec_free_context(&mAudioCodecContext_);
    closeInputContext(&mInputFormatContext_);
    mAudioStream_ = nullptr;
    dropPacket();
}

void HVAudioDecoder::dropPacket()
{
    av_packet_unref(mPacket_);
    mPacketPending_ = false;
}

long HVAudioDecoder::loadFile(const std::string& path)
{
    const long r = openFile(path);
    if (r == 0)
        chooseOutput(mAudioStream_->codecpar->sample_rate);
    return r;
}

long HVAudioDecoder::openFile(const std::string& path)
{
    std::lock_guard lock(mutex_);
    closeInput();
    // A reopened file starts clean: no held block, nothing left in the resampler.
    swr_free(&mSwrCtx_);
    mInBuffer_ = false;
    isWvFormat_ = false;
    mDrainSent_ = false;
    mResamplerFlushed_ = false;
    mResamplerBacklog_ = false;
    resampled_ = {};
    av_frame_unref(mFrame_);  // nothing of a frame decoded before goes on being fed
    feedFrom_ = 0;
    seekTarget_ = -1;
    nextSample_.reset();
    packetClock_.reset();
    placingGrid_ = 0;
    streamStart_.reset();
    inputPath_ = path;
    inputWatch_.reset();
    if (platform::asciiLower(std::filesystem::path(path).extension().string()) == ".wma")
        isWMAFormat_ = true;

    if (openInput(&mInputFormatContext_, path, &inputWatch_) < 0) {
        platform::log("Could not load music file. " + path);
        return -1;
    }
    if (findStreamInfo(mInputFormatContext_) < 0) {
        platform::log("The file format was not supported. (avformat_find_stream_info)");
        closeInput();
        return -2;
    }
    inputWatch_.endOpen();  // a stream plays on as long as each read is answered
    const int index = firstAudioStream(mInputFormatContext_);
    if (index < 0) {
        platform::log("Not found aduio stream.");
        closeInput();
        return -2;
    }
    mAudioStream_ = mInputFormatContext_->streams[index];
    mAudioStreamIndex_ = index;

    const AVCodec* codec = avcodec_find_decoder(mAudioStream_->codecpar->codec_id);
    if (!codec) {
        platform::log("Not found audio codec.");
        closeInput();
        return -2;
    }
    if (codec->id == AV_CODEC_ID_WAVPACK)
        isWvFormat_ = true;
    mAudioCodecContext_ = openedDecoder(mAudioStream_, codec);
    if (!mAudioCodecContext_) {
        platform::log("Could not open audio codec.");
        closeInput();
        return -2;
    }
    if (mAudioCodecContext_->ticks_per_frame != 1)
        platform::log("WARNING:st.codec.ticks_per_frame=" + std::to_string(mAudioCodecContext_->ticks_per_frame));
    return 0;
}

double HVAudioDecoder::duration() const
{
    std::lock_guard lock(mutex_);
    if (!mInputFormatContext_ || mInputFormatContext_->duration == AV_NOPTS_VALUE || mInputFormatContext_->duration < 0)
        return 0.0;
    double seconds = static_cast<double>(mInputFormatContext_->duration) / AV_TIME_BASE;
    if (mAltTimeBase_ && usesAltTimeBase(mAudioCodecContext_))
        seconds /= kAltTimeBase;
    return seconds;
}

void HVAudioDecoder::seekTime(double seconds)
{
    std::lock_guard lock(mutex_);
    if (!mInputFormatContext_)
        return;
    mInBuffer_ = false;
    dropPacket();
    if (mAltTimeBase_ && usesAltTimeBase(mAudioCodecContext_))
        seconds *= kAltTimeBase;
    // Land on a packet at or before the target; the decoded samples before it are dropped.
    // A stream that cannot seek that way keeps the plain seek and drops nothing.
    const int rate = mAudioCodecContext_ ? mAudioCodecContext_->sample_rate : 0;
    const std::int64_t target = rate > 0 && mAudioStream_ ? std::llround(std::max(seconds, 0.0) * rate) : -1;
    nextSample_.reset();
    packetClock_.reset();
    placingGrid_ = 0;
    if (target >= 0 && !streamStart_)
        streamStart_ = readStreamStart(inputPath_, static_cast<int>(mAudioStreamIndex_));
    if (target >= 0 && placedByCountingFromStart(mAudioCodecContext_) && (seekByPackets(target) || seekFromStart())) {
        seekTarget_ = target;
    } else {
        int r = -1;
        if (target >= 0) {
            const std::int64_t landing = std::max<std::int64_t>(target - seekPreroll(mAudioCodecContext_, mAudioStream_), 0);
            // Rounded down: in a coarse time base the landing stays at or before the target.
            const std::int64_t ts = av_rescale_q_rnd(landing + streamOrigin(), AVRational{1, rate}, mAudioStream_->time_base,
                                                     AV_ROUND_DOWN);
            r = av_seek_frame(mInputFormatContext_, static_cast<int>(mAudioStreamIndex_), ts, AVSEEK_FLAG_BACKWARD);
        }
        seekTarget_ = r >= 0 ? target : -1;
        if (r < 0)
            av_seek_frame(mInputFormatContext_, -1, static_cast<int64_t>(seconds * AV_TIME_BASE), AVSEEK_FLAG_FRAME);
        // Nothing decoded before the seek may play after it.
        if (mAudioCodecContext_)
            avcodec_flush_buffers(mAudioCodecContext_);
    }
    if (mSwrCtx_)
        swr_init(mSwrCtx_);
    mDrainSent_ = false;
    mResamplerFlushed_ = false;
    mResamplerBacklog_ = false;
    resampled_ = {};
    av_frame_unref(mFrame_);  // nothing of a frame decoded before goes on being fed
    feedFrom_ = 0;
}

bool HVAudioDecoder::rewindInput()
{
    if (av_seek_frame(mInputFormatContext_, static_cast<int>(mAudioStreamIndex_), 0, AVSEEK_FLAG_BACKWARD) >= 0)
        return true;
    // A demultiplexer that cannot go back to its start by itself (Musepack SV8 without a seek
    // table) reads the file anew.
    AVFormatContext* fresh = nullptr;
    if (isStreamAddress(inputPath_) || openInput(&fresh, inputPath_, &inputWatch_) < 0)
        return false;
    if (findStreamInfo(fresh) < 0 || mAudioStreamIndex_ >= static_cast<std::int64_t>(fresh->nb_streams) ||
        fresh->streams[mAudioStreamIndex_]->codecpar->codec_id != mAudioStream_->codecpar->codec_id) {
        closeInputContext(&fresh);
        return false;
    }
    closeInputContext(&mInputFormatContext_);
    mInputFormatContext_ = fresh;
    mAudioStream_ = fresh->streams[mAudioStreamIndex_];
    return true;
}

bool HVAudioDecoder::seekByPackets(std::int64_t target)
{
    const std::optional<PacketGrid> grid = packetGrid(mAudioStream_->codecpar);
    const int rate = mAudioCodecContext_->sample_rate;
    if (!grid || rate <= 0)
        return false;
    const std::int64_t landing = target - std::int64_t{grid->preroll} * grid->frame;
    if (landing <= 0)
        return false;  // as near the start, which gives the place for free
    const std::int64_t ts = av_rescale_q_rnd(landing, AVRational{1, rate}, mAudioStream_->time_base, AV_ROUND_DOWN) + firstPacketTime();
    // libavformat's Musepack SV8 reader times its seek table's second place as frame 1 (it is
    // the frame of the table's spacing): a landing before the third place reads from the start.
    if (mAudioStream_->codecpar->codec_id == AV_CODEC_ID_MUSEPACK8 && avformat_index_get_entries_count(mAudioStream_) > 2 &&
        ts < avformat_index_get_entry(mAudioStream_, 2)->timestamp)
        return false;
    if (av_seek_frame(mInputFormatContext_, static_cast<int>(mAudioStreamIndex_), ts, AVSEEK_FLAG_BACKWARD) < 0 || !renewDecoder())
        return false;
    placingGrid_ = grid->frame;
    return true;
}

bool HVAudioDecoder::seekFromStart()
{
    if (!rewindInput() || !renewDecoder())
        return false;
    nextSample_ = 0; // the first sample decoded is the file's first
    return true;
}

bool HVAudioDecoder::renewDecoder()
{
    AVCodecContext* fresh = openedDecoder(mAudioStream_, mAudioCodecContext_->codec);
    if (!fresh)
        return false;
    avcodec_free_context(&mAudioCodecContext_);
    mAudioCodecContext_ = fresh;
    return true;
}

AVPacket* HVAudioDecoder::readPacket()
{
    std::lock_guard lock(mutex_);
    if (mPacketPending_ || mInBuffer_)
        return mPacket_;
    if (!mInputFormatContext_)
        return nullptr;
    for (;;) {
        av_packet_unref(mPacket_);
        const int r = av_read_frame(mInputFormatContext_, mPacket_);
        if (r == AVERROR(EAGAIN))
            continue;
        if (r < 0)
            return nullptr;
        if (mPacket_->stream_index == mAudioStreamIndex_)
            break;
    }
    mPacketPending_ = true;
    return mPacket_;
}

bool HVAudioDecoder::makeResampler(const AVFrame* frame)
{
    const int outRate = static_cast<int>(plan_.rate);
    resamplerOutRate_ = outRate;
    swr_free(&mSwrCtx_);
    resampled_ = {};
    int r = swr_alloc_set_opts2(&mSwrCtx_, &mAudioTgt_.channel_layout, mAudioTgt_.fmt, outRate, const_cast<AVChannelLayout*>(&frame->ch_layout),
                                static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
    // A mono source goes to both channels at unity (the resampler's own mix is 3 dB down), so DAC
    // mode stays bit-exact.
    if (r >= 0 && frame->ch_layout.nb_channels == 1 && mAudioTgt_.channel_layout.nb_channels == 2) {
        static const double kBothAtUnity[] = {1.0, 1.0};
        r = swr_set_matrix(mSwrCtx_, kBothAtUnity, 1);
    }
    // The plain integer path uses the SoX engine; when it resamples it works in float, so that
    // it adds no dither of its own and the same file always gives the same samples.
    if (r >= 0 && path_ == OutputPath::Plain)
        r = av_opt_set(mSwrCtx_, "resampler", "soxr", 0);
    if (r >= 0 && path_ == OutputPath::Plain && frame->sample_rate != outRate)
        r = av_opt_set_sample_fmt(mSwrCtx_, "internal_sample_fmt", AV_SAMPLE_FMT_FLTP, 0);
    if (r >= 0)
        r = swr_init(mSwrCtx_);
    if (r < 0) {
        std::fprintf(stderr,
                     "Cannot create sample rate converter for conversion of %d Hz %s %d channels to %d Hz %s %d channels!\n",
                     frame->sample_rate, av_get_sample_fmt_name(static_cast<AVSampleFormat>(frame->format)),
                     frame->ch_layout.nb_channels, mAudioTgt_.freq, av_get_sample_fmt_name(mAudioTgt_.fmt),
                     mAudioTgt_.channels);
        swr_free(&mSwrCtx_);
        return false;
    }
    av_channel_layout_uninit(&mAudioSrc_.channel_layout);
    av_channel_layout_copy(&mAudioSrc_.channel_layout, &frame->ch_layout);
    mAudioSrc_.channels = frame->ch_layout.nb_channels;
    mAudioSrc_.freq = frame->sample_rate;
    mAudioSrc_.fmt = static_cast<AVSampleFormat>(frame->format);
    mAudioSrc_.bitrate = static_cast<int>(mAudioCodecContext_->bit_rate);
    return true;
}

int HVAudioDecoder::blockFrames() const
{
    const int bytesPerFrame = mAudioTgt_.channels * av_get_bytes_per_sample(mAudioTgt_.fmt);
    const long outBytes = std::min<long>(plan_.outBufferSize, static_cast<long>(kAudioBufferBytes));
    return static_cast<int>(std::max<long>(outBytes, 0) / bytesPerFrame);
}

long HVAudioDecoder::feedFrame()
{
    // At most half a block's worth of output a piece: the SoX engine must never hold more than
    // a block (its flush of more runs past the output it is given).
    const int outRate = std::max(resamplerOutRate_, 1);
    const int piece = static_cast<int>(
        std::max<std::int64_t>(std::int64_t{blockFrames()} * mAudioSrc_.freq / outRate / 2, 1));
    const auto format = static_cast<AVSampleFormat>(mFrame_->format);
    const bool planar = av_sample_fmt_is_planar(format);
    const int channels = mFrame_->ch_layout.nb_channels;
    const int step = av_get_bytes_per_sample(format) * (planar ? 1 : channels);
    std::vector<const std::uint8_t*> planes(static_cast<std::size_t>(planar ? channels : 1));
    long bytes = 0;
    while (bytes == 0 && feedFrom_ < mFrame_->nb_samples) {
        for (std::size_t i = 0; i < planes.size(); ++i)
            planes[i] = mFrame_->extended_data[i] + static_cast<std::ptrdiff_t>(feedFrom_) * step;
        const int count = std::min(piece, mFrame_->nb_samples - feedFrom_);
        feedFrom_ += count;
        bytes = convert(planes.data(), count);
    }
    mDecodedDataSize_ = bytes;
    return bytes;
}

long HVAudioDecoder::convert(const std::uint8_t** input, int inputFrames)
{
    const int bytesPerFrame = mAudioTgt_.channels * av_get_bytes_per_sample(mAudioTgt_.fmt);
    const int outCount = blockFrames();
    std::uint8_t* out[] = {mAudioBuffer2_.data()};
    int n = swr_convert(mSwrCtx_, out, outCount, input, inputFrames);
    if (n < 0) {
        std::fprintf(stderr, "swr_convert() failed\n");
        mResamplerBacklog_ = false;
        return 0;
    }
    if (input && !resampled_.padded)
        resampled_.in += inputFrames;
    // After the silence that follows a short source, nothing beyond the source's own length.
    if (resampled_.padded)
        n = static_cast<int>(std::clamp<std::int64_t>(resampled_.expected - resampled_.out, 0, n));
    resampled_.out += n;
    // A full block may leave more inside the resampler: it comes out before the next frame goes in.
    mResamplerBacklog_ = n == outCount;
    if (n == 0)
        return 0;
    mAudioBuffer_ = mAudioBuffer2_.data();
    mInBuffer_ = true;
    return static_cast<long>(n) * bytesPerFrame;
}

long HVAudioDecoder::receiveBlock()
{
    // Feed packets until the decoder gives a frame; at the end of the input drain the decoder,
    // then the resampler.
    for (;;) {
        const int r = avcodec_receive_frame(mAudioCodecContext_, mFrame_);
        if (r == 0)
            return 1;
        if (r == AVERROR_EOF)
            return 0;
        if (r != AVERROR(EAGAIN))
            return -1;
        if (mDrainSent_)
            return 0;
        AVPacket* packet = readPacket();
        if (!packet) {
            mDrainSent_ = true;
            avcodec_send_packet(mAudioCodecContext_, nullptr);
            continue;
        }
        if (packet->size <= 0) {
            dropPacket();
            continue;
        }
        const int s = avcodec_send_packet(mAudioCodecContext_, packet);
        if (s == AVERROR(EAGAIN))
            return 0; // the decoder is full although it had no frame: the packet stays for the next call
        if (s >= 0 && seekTarget_ >= 0 && !packetClock_ && packet->pts != AV_NOPTS_VALUE)
            packetClock_ = packet->pts;
        // The first packet a fresh decoder gets after a seek by packets places what follows.
        if (s >= 0 && placingGrid_ > 0 && packet->pts != AV_NOPTS_VALUE) {
            const std::int64_t at =
                av_rescale_q(packet->pts - firstPacketTime(), mAudioStream_->time_base, AVRational{1, mAudioCodecContext_->sample_rate});
            nextSample_ = (at + placingGrid_ / 2) / placingGrid_ * placingGrid_;
            placingGrid_ = 0;
        }
        dropPacket();
        if (s < 0)
            return -1;
    }
}

long HVAudioDecoder::decodeAudio()
{
    std::lock_guard lock(mutex_);
    if (mInBuffer_)
        return mDecodedDataSize_;
    mDecodedDataSize_ = 0;
    if (!mAudioCodecContext_)
        return 0;
    if (plan_.bufferSize <= 0) {
        swr_free(&mSwrCtx_);
        dropPacket();
        return 0;
    }

    // A frame that gives more than a block (a low source rate resampled far up) goes into the
    // resampler in pieces, and what a piece gave beyond a block is drained with empty input, a
    // block a call, before the next piece, so the resampler never holds more than a block.
    if (mSwrCtx_ && mResamplerBacklog_) {
        std::vector<const std::uint8_t*> none(static_cast<std::size_t>(std::max(mAudioSrc_.channels, 1)), nullptr);
        const long bytes = convert(none.data(), 0);
        mDecodedDataSize_ = bytes;
        if (bytes > 0)
            return bytes;
    }
    // The rest of a frame fed in pieces.
    if (mSwrCtx_ && feedFrom_ < mFrame_->nb_samples) {
        if (const long bytes = feedFrame(); bytes > 0)
            return bytes;
    }

    // Frames that lie wholly before a seek's target are decoded and dropped here.
    int skip = 0;
    for (;;) {
        av_frame_unref(mFrame_);
        const long got = receiveBlock();
        if (got < 0)
            return -1;
        if (got == 0) {
            seekTarget_ = -1;
            // End of input: what the resampler still holds is the file's tail.
            if (!mSwrCtx_ || mResamplerFlushed_)
                return 0;
            if (const long bytes = padShortSource(); bytes > 0)
                return mDecodedDataSize_ = bytes;
            const long bytes = convert(nullptr, 0);
            if (bytes == 0)
                mResamplerFlushed_ = true;
            mDecodedDataSize_ = bytes;
            return bytes;
        }
        if (seekTarget_ < 0)
            break;
        skip = samplesBeforeSeekTarget();
        if (skip < mFrame_->nb_samples)
            break;
    }

    if (mFrame_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || mFrame_->ch_layout.nb_channels <= 0) {
        const int channels = mFrame_->ch_layout.nb_channels > 0 ? mFrame_->ch_layout.nb_channels
                                                                : mAudioCodecContext_->ch_layout.nb_channels;
        av_channel_layout_uninit(&mFrame_->ch_layout);
        av_channel_layout_default(&mFrame_->ch_layout, channels);
    }
    if (mFrame_->sample_rate <= 0)
        mFrame_->sample_rate = mAudioCodecContext_->sample_rate;

    if (!mSwrCtx_ || mFrame_->format != mAudioSrc_.fmt || mFrame_->sample_rate != mAudioSrc_.freq ||
        av_channel_layout_compare(&mFrame_->ch_layout, &mAudioSrc_.channel_layout) != 0) {
        if (!makeResampler(mFrame_))
            return 0;
    }
    // The frame a seek landed in plays from the target on.
    feedFrom_ = skip;
    return feedFrame();
}

long HVAudioDecoder::padShortSource()
{
    // The resampler gives less than it took, or nothing, of audio shorter than its filter.
    const std::int64_t shortBelow = mAudioSrc_.freq / 50;
    if (resampled_.padded || resampled_.in <= 0 || resampled_.in >= shortBelow)
        return 0;
    resampled_.padded = true;
    resampled_.expected = av_rescale_rnd(resampled_.in, resamplerOutRate_, mAudioSrc_.freq, AV_ROUND_NEAR_INF);
    const int channels = std::max(mAudioSrc_.channels, 1);
    const int frames = static_cast<int>(shortBelow);
    std::uint8_t** silence = nullptr;
    if (av_samples_alloc_array_and_samples(&silence, nullptr, channels, frames, mAudioSrc_.fmt, 0) < 0)
        return 0;
    av_samples_set_silence(silence, 0, frames, channels, mAudioSrc_.fmt);
    const long bytes = convert(const_cast<const std::uint8_t**>(silence), frames);
    av_freep(&silence[0]);
    av_freep(&silence);
    return bytes;
}

std::int64_t HVAudioDecoder::streamOrigin() const
{
    if (streamStart_)
        return streamStart_->origin;
    const int rate = mAudioCodecContext_ ? mAudioCodecContext_->sample_rate : 0;
    if (!mAudioStream_ || mAudioStream_->start_time == AV_NOPTS_VALUE || rate <= 0)
        return 0;
    return av_rescale_q(mAudioStream_->start_time, mAudioStream_->time_base, AVRational{1, rate});
}
std::int64_t HVAudioDecoder::firstPacketTime() const
{
    return streamStart_ && streamStart_->firstPacket ? *streamStart_->firstPacket : 0;
}

int HVAudioDecoder::samplesBeforeSeekTarget()
{
    // The first frame after the seek is placed by its time stamp (a frame without one by the
    // first packet sent since the seek), the following ones by counting, since coarse time bases
    // and multi-frame packets give no exact times.
    const int rate = mFrame_->sample_rate > 0 ? mFrame_->sample_rate : mAudioCodecContext_->sample_rate;
    const std::int64_t time = mFrame_->best_effort_timestamp != AV_NOPTS_VALUE ? mFrame_->best_effort_timestamp
                                                                              : packetClock_.value_or(AV_NOPTS_VALUE);
    if (!nextSample_ && time != AV_NOPTS_VALUE && rate > 0) {
        // A decoder that has given nothing yet (a seek before the first decode) still drops the
        // stream's leading samples from its first frame, and moves that frame's time by them, in
        // the container's coarse ticks: the frame then starts that many samples after its packet.
        // The stream's first packet is the file's start: its frame is output sample 0 when
        // the decoder dropped the delay, and the delay's first sample when it did not.
        const std::int64_t padding = mAudioStream_->codecpar->initial_padding;
        const bool cut = padding > 0 && packetClock_ && time != *packetClock_;
        if (packetClock_ && streamStart_ && streamStart_->firstPacket == *packetClock_ && padding > 0)
            nextSample_ = cut ? 0 : -padding;
        else if (cut)
            nextSample_ = av_rescale_q(*packetClock_, mAudioStream_->time_base, AVRational{1, rate}) + padding - streamOrigin();
        else
            nextSample_ = av_rescale_q(time, mAudioStream_->time_base, AVRational{1, rate}) - streamOrigin();
    }
    if (!nextSample_) {
        seekTarget_ = -1; // a frame without a time cannot be placed: it plays as it comes
        return 0;
    }
    const std::int64_t start = *nextSample_;
    const int count = mFrame_->nb_samples;
    nextSample_ = start + count;
    const std::int64_t before = seekTarget_ - start;
    if (before >= count)
        return count;
    seekTarget_ = -1;
    return static_cast<int>(std::max<std::int64_t>(before, 0));
}

OutputPlan HVAudioDecoder::outputPlan() const
{
    std::lock_guard lock(mutex_);
    return plan_;
}

int HVAudioDecoder::upSampleRate() const
{
    return outputPlan().upSampleRate;
}

void HVAudioDecoder::nextPacket()
{
    mInBuffer_ = false;
}

void HVAudioDecoder::runEqualiser(float* samples, std::size_t frames)
{
    HVGlobalData& g = HVGlobalData::theGlobalData();
    std::lock_guard eq(HVGlobalData::eqMutex());
    DSP_->applyGain(samples, 2 * frames, g.preGain() - 0.4f);
    chainStages_.clear();
    const std::atomic<float>* gains = g.eqGain();
    for (int i = 0; i < kBandCount; ++i) {
        PEQ_[i]->setG(gains[i].load(std::memory_order_relaxed));
        chainStages_.push_back(PEQ_[i]->stage());
    }
    if (g.isBassGainOn()) {
        const float bass = g.bassGain();
        LSF_->setCenterFrequency(bass > 0 ? 140.0f + 0.25f * bass : 140.0f);
        LSF_->setG(bass);
        chainStages_.push_back(LSF_->stage());
    }
    platform::dsp::biquadCascadeStereo(chainStages_.data(), chainStages_.size(), samples, frames);
}

void HVAudioDecoder::getAudioBuffer(void* destination, long length)
{
    std::lock_guard lock(mutex_);
    if (length <= 0 || !mAudioBuffer_)
        return;
    // Never more than the block holds; the rest of the destination is silence.
    const auto held = static_cast<std::size_t>(std::max<long>(mDecodedDataSize_, 0));
    const auto n = std::min(static_cast<std::size_t>(length), held);
    auto* out = static_cast<std::uint8_t*>(destination);
    std::memset(out + n, 0, static_cast<std::size_t>(length) - n);

    HVGlobalData& g = HVGlobalData::theGlobalData();
    const bool floatBlock = mAudioTgt_.fmt == AV_SAMPLE_FMT_FLT;
    const bool dsd = isDSDFormat_.load();
    // A source rate outside the chain's table leaves the multiplier 0: the chain then runs over
    // no frame, so the block passes unchanged (no pre-gain either).
    const bool chain = path_ == OutputPath::Equaliser && floatBlock && !isWvFormat_ && !dsd && !isWMAFormat_ && plan_.upSampleRate > 0 &&
                       DSP_ && PEQ_[0];
    const bool dsdGain = path_ != OutputPath::Dac && dsd && floatBlock && g.dsdPreDB() > 0 && DSP_;
    if (!chain && !dsdGain) {
        std::memcpy(out, mAudioBuffer_, n);
        return;
    }
    float* work = mAudioEQBuffer_.data();
    std::memcpy(work, mAudioBuffer_, n);
    if (chain) {
        if (!g.isOSEQBypass())
            runEqualiser(work, n / (2 * sizeof(float)));
    } else {
        std::lock_guard eq(HVGlobalData::eqMutex());
        DSP_->applyGain(work, n / sizeof(float), static_cast<float>(g.dsdPreDB()) - 0.5f);
    }
    std::memcpy(out, work, n);
}

void HVAudioDecoder::doPCMEffect(void* destination, long length, float)
{
    std::lock_guard lock(mutex_);
    if (length <= 0 || !mAudioBuffer_)
        return;
    const auto n = std::min(static_cast<std::size_t>(length), static_cast<std::size_t>(std::max<long>(mDecodedDataSize_, 0)));
    std::memcpy(destination, mAudioBuffer_, n);
}

void HVAudioDecoder::closeCodec()
{
    {
        std::lock_guard lock(mutex_);
        closeInput();
        mInBuffer_ = false;
    }
    if (isRestart_)
        platform::NotificationCenter::defaultCenter().post(platform::notification::seekplay);
}
