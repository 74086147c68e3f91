/*
 * Writes small media files for tests through libavformat and libavcodec, as an AvSpec describes
 * them. Besides the audio stream, a file can hold a silent PCM stream, a picture before or after
 * the audio, a twin audio stream in its own program, and subtitle and data streams. All streams
 * are added and the header written before any packet. Picture, subtitle and data packets go out
 * first; then audio frames pass through a same-rate format converter into the encoder and, grouped
 * by PacketJoiner, into the file. The RAII wrappers free each library object when check throws.
 */
#include "tests/support/AvFixture.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace vorn::test {

namespace {

void check(int result, const std::string& what)
{
    // Negative results are library error codes, which av_strerror turns into text for the
    // exception.
    if (result < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(result, text, sizeof text);
        throw std::runtime_error("AV fixture: " + what + ": " + text);
    }
}

struct Output {
    AVFormatContext* ctx = nullptr;
    ~Output()
    {
        // Formats flagged AVFMT_NOFILE never opened pb, so only the others are closed before the
        // context is freed.
        if (ctx && !(ctx->oformat->flags & AVFMT_NOFILE))
            avio_closep(&ctx->pb);
        avformat_free_context(ctx);
    }
};
struct CodecCtx {
    AVCodecContext* ctx = nullptr;
    ~CodecCtx() { avcodec_free_context(&ctx); }
};
struct Swr {
    SwrContext* ctx = nullptr;
    ~Swr() { swr_free(&ctx); }
};
struct Frame {
    AVFrame* f = av_frame_alloc();
    ~Frame() { av_frame_free(&f); }
};
struct Packet {
    AVPacket* p = av_packet_alloc();
    ~Packet() { av_packet_free(&p); }
};

// The encoder's sample format closest to the source width: same size, integer first.
AVSampleFormat pickFormat(const AVCodec* codec, unsigned bits)
{
    // 24- and 32-bit sources both ask for 4-byte samples.
    const int want = bits == 16 ? 2 : 4;
    const AVSampleFormat* formats = codec->sample_fmts;
    if (!formats)
        return bits == 16 ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_S32;
    for (const AVSampleFormat* f = formats; *f != AV_SAMPLE_FMT_NONE; ++f) {
        const AVSampleFormat packed = av_get_packed_sample_fmt(*f);
        // The packed form of planar float is float too, so both float layouts are skipped and the
        // first integer format of the wanted size is chosen.
        if (av_get_bytes_per_sample(*f) == want && packed != AV_SAMPLE_FMT_FLT)
            return *f;
    }
    // With no integer format of that size, the encoder's first format is used, and the converter
    // below produces it.
    return formats[0];
}

void addPicture(AVFormatContext* ctx, const AvSpec& spec, AVStream*& stream)
{
    stream = avformat_new_stream(ctx, nullptr);
    if (!stream)
        throw std::runtime_error("AV fixture: picture stream");
    stream->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    stream->codecpar->codec_id = spec.pictureCodec == "png" ? AV_CODEC_ID_PNG : AV_CODEC_ID_MJPEG;
    stream->codecpar->width = 16;
    stream->codecpar->height = 16;
    stream->time_base = {1, 25};
    // A picture added after the audio is marked as an attached cover; one added before it stays a
    // plain video stream.
    if (!spec.videoFirst)
        stream->disposition |= AV_DISPOSITION_ATTACHED_PIC;
}

// Joins encoded frames into packets of up to `size` frames: one time, their summed duration.
class PacketJoiner {
public:
    PacketJoiner(AVFormatContext* out, AVStream* st, AVRational tb, int size, AVStream* twin)
        : out_(out), st_(st), twin_(twin), tb_(tb), size_(size)
    {
    }
    ~PacketJoiner() { av_packet_free(&joined_); }

    void add(AVPacket* pkt)
    {
        if (!joined_) {
            // The first packet of a group is cloned and keeps its pts and dts; later packets only
            // add their data and duration.
            joined_ = av_packet_clone(pkt);
            if (!joined_)
                throw std::runtime_error("AV fixture: packet copy");
        } else {
            const int old = joined_->size;
            check(av_grow_packet(joined_, pkt->size), "grow packet");
            std::copy(pkt->data, pkt->data + pkt->size, joined_->data + old);
            joined_->duration += pkt->duration;
        }
        // A group is written as soon as it reaches size_ packets. A smaller remainder waits for an
        // explicit flush.
        if (++count_ == size_)
            flush();
    }
    void flush()
    {
        if (!joined_)
            return;
        // Timestamps arrive in the encoder time base tb_ and are converted to the stream's time
        // base, which the muxer may have changed while writing the header.
        av_packet_rescale_ts(joined_, tb_, st_->time_base);
        joined_->stream_index = st_->index;
        // The twin copy is taken before the write, because av_interleaved_write_frame takes over
        // the packet it is given.
        AVPacket* copy = twin_ ? av_packet_clone(joined_) : nullptr;
        check(av_interleaved_write_frame(out_, joined_), "write audio");
        av_packet_free(&joined_);
        if (twin_) {
            if (!copy)
                throw std::runtime_error("AV fixture: packet copy");
            copy->stream_index = twin_->index;
            // The copy is freed before check can throw, so a failed twin write loses no packet.
            const int written = av_interleaved_write_frame(out_, copy);
            av_packet_free(&copy);
            check(written, "write twin audio");
        }
        count_ = 0;
    }

private:
    AVFormatContext* out_;
    AVStream* st_;
    AVStream* twin_;
    AVRational tb_;
    int size_;
    int count_ = 0;
    AVPacket* joined_ = nullptr;
};

void drain(AVCodecContext* enc, PacketJoiner& joiner, AVPacket* pkt)
{
    for (;;) {
        // EAGAIN means the encoder wants more input and EOF means it is fully flushed; either one
        // ends this drain without error.
        const int r = avcodec_receive_packet(enc, pkt);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return;
        check(r, "receive packet");
        joiner.add(pkt);
        av_packet_unref(pkt);
    }
}

AVStream* addSubtitles(AVFormatContext* ctx)
{
    AVStream* st = avformat_new_stream(ctx, nullptr);
    if (!st)
        throw std::runtime_error("AV fixture: subtitle stream");
    st->codecpar->codec_type = AVMEDIA_TYPE_SUBTITLE;
    st->codecpar->codec_id = AV_CODEC_ID_SUBRIP;
    st->time_base = {1, 1000};
    return st;
}

AVStream* addData(AVFormatContext* ctx)
{
    AVStream* st = avformat_new_stream(ctx, nullptr);
    if (!st)
        throw std::runtime_error("AV fixture: data stream");
    st->codecpar->codec_type = AVMEDIA_TYPE_DATA;
    st->codecpar->codec_id = AV_CODEC_ID_BIN_DATA;
    st->time_base = {1, 1000};
    return st;
}

// Packet n holds eight bytes of n, at n × 100 ms.
void writeData(AVFormatContext* ctx, AVStream* st, int packets)
{
    for (int n = 0; n < packets; n++) {
        Packet pkt;
        check(av_new_packet(pkt.p, 8), "data packet");
        std::fill(pkt.p->data, pkt.p->data + 8, static_cast<uint8_t>(n));
        pkt.p->stream_index = st->index;
        pkt.p->flags |= AV_PKT_FLAG_KEY;
        // For example, packet 3 sits at 300 ms, lasts 100 ms and holds eight bytes of value 3.
        pkt.p->pts = pkt.p->dts = av_rescale_q(n * 100, {1, 1000}, st->time_base);
        pkt.p->duration = av_rescale_q(100, {1, 1000}, st->time_base);
        check(av_interleaved_write_frame(ctx, pkt.p), "write data");
    }
}

// Cue n shows from n + 0.1 s to n + 0.6 s.
void writeSubtitles(AVFormatContext* ctx, AVStream* st, const std::vector<std::string>& cues)
{
    for (std::size_t n = 0; n < cues.size(); n++) {
        Packet pkt;
        check(av_new_packet(pkt.p, static_cast<int>(cues[n].size())), "subtitle packet");
        std::copy(cues[n].begin(), cues[n].end(), pkt.p->data);
        pkt.p->stream_index = st->index;
        pkt.p->flags |= AV_PKT_FLAG_KEY;
        // For example, cue 2 starts at 2100 ms and lasts 500 ms.
        pkt.p->pts = pkt.p->dts = av_rescale_q(static_cast<int64_t>(n) * 1000 + 100, {1, 1000}, st->time_base);
        pkt.p->duration = av_rescale_q(500, {1, 1000}, st->time_base);
        check(av_interleaved_write_frame(ctx, pkt.p), "write subtitle");
    }
}

} // namespace

void writeAvFile(const std::string& path, const AvSpec& spec)
{
    Output out;
    check(avformat_alloc_output_context2(&out.ctx, nullptr, spec.format.c_str(), path.c_str()), "output " + spec.format);
    if (spec.experimental)
        out.ctx->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    for (const auto& [key, value] : spec.tags)
        av_dict_set(&out.ctx->metadata, key.c_str(), value.c_str(), 0);

    if (spec.silentStreamChannels > 0) {
        // Created first, the silent stream takes index 0, ahead of the audio, and it never
        // receives packets.
        AVStream* silent = avformat_new_stream(out.ctx, nullptr);
        if (!silent)
            throw std::runtime_error("AV fixture: silent stream");
        silent->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
        silent->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
        silent->codecpar->sample_rate = static_cast<int>(spec.pcm.sampleRate);
        silent->codecpar->bits_per_coded_sample = 16;
        av_channel_layout_default(&silent->codecpar->ch_layout, spec.silentStreamChannels);
        silent->time_base = {1, silent->codecpar->sample_rate};
    }

    AVStream* picture = nullptr;
    if (!spec.picture.empty() && spec.videoFirst)
        addPicture(out.ctx, spec, picture);

    const AVCodec* codec = avcodec_find_encoder_by_name(spec.codec.c_str());
    if (!codec)
        throw std::runtime_error("AV fixture: no encoder " + spec.codec);
    CodecCtx enc;
    enc.ctx = avcodec_alloc_context3(codec);
    enc.ctx->sample_rate = static_cast<int>(spec.pcm.sampleRate);
    av_channel_layout_default(&enc.ctx->ch_layout, static_cast<int>(spec.pcm.channels));
    enc.ctx->sample_fmt = pickFormat(codec, spec.pcm.bits);
    enc.ctx->time_base = {1, enc.ctx->sample_rate};
    // 24-bit sources travel as 32-bit samples, and bits_per_raw_sample tells the encoder that only
    // 24 of those bits matter.
    if (spec.pcm.bits == 24)
        enc.ctx->bits_per_raw_sample = 24;
    // An explicit bitRate wins; otherwise the three lossy encoders named get 128 kbit/s.
    if (spec.bitRate > 0)
        enc.ctx->bit_rate = spec.bitRate;
    else if (spec.codec == "libmp3lame" || spec.codec == "aac" || spec.codec == "wmav2")
        enc.ctx->bit_rate = 128000;
    // Containers that keep codec headers globally need the encoder to put them in extradata
    // instead.
    if (out.ctx->oformat->flags & AVFMT_GLOBALHEADER)
        enc.ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    check(avcodec_open2(enc.ctx, codec, nullptr), "open encoder " + spec.codec);

    AVStream* audio = avformat_new_stream(out.ctx, nullptr);
    // Parameters come from the opened encoder, so the muxer learns its extradata and frame size.
    check(avcodec_parameters_from_context(audio->codecpar, enc.ctx), "audio parameters");
    audio->time_base = enc.ctx->time_base;
    for (const auto& [key, value] : spec.streamTags)
        av_dict_set(&audio->metadata, key.c_str(), value.c_str(), 0);
    AVStream* twin = nullptr;
    if (spec.twinProgram) {
        twin = avformat_new_stream(out.ctx, nullptr);
        if (!twin)
            throw std::runtime_error("AV fixture: twin stream");
        check(avcodec_parameters_copy(twin->codecpar, audio->codecpar), "twin parameters");
        twin->time_base = audio->time_base;
        for (const AVStream* st : {audio, twin}) {
            // Each of the two identical streams gets its own program, with an id one above its
            // stream index.
            AVProgram* program = av_new_program(out.ctx, st->index + 1);
            if (!program)
                throw std::runtime_error("AV fixture: program");
            av_program_add_stream_index(out.ctx, program->id, static_cast<unsigned>(st->index));
        }
    }
    if (!spec.picture.empty() && !spec.videoFirst)
        addPicture(out.ctx, spec, picture);
    AVStream* subtitles = spec.subtitles.empty() ? nullptr : addSubtitles(out.ctx);
    AVStream* data = spec.dataPackets > 0 ? addData(out.ctx) : nullptr;

    if (!(out.ctx->oformat->flags & AVFMT_NOFILE))
        check(avio_open(&out.ctx->pb, path.c_str(), AVIO_FLAG_WRITE), "open " + path);
    check(avformat_write_header(out.ctx, nullptr), "write header");

    Packet pkt;
    // The picture goes out as one key packet at time 0, before any audio.
    if (picture) {
        check(av_new_packet(pkt.p, static_cast<int>(spec.picture.size())), "picture packet");
        std::copy(spec.picture.begin(), spec.picture.end(), pkt.p->data);
        pkt.p->stream_index = picture->index;
        pkt.p->flags |= AV_PKT_FLAG_KEY;
        pkt.p->pts = pkt.p->dts = 0;
        check(av_interleaved_write_frame(out.ctx, pkt.p), "write picture");
    }
    if (subtitles)
        writeSubtitles(out.ctx, subtitles, spec.subtitles);
    if (data)
        writeData(out.ctx, data, spec.dataPackets);

    // Source: interleaved S16 or S32 (24-bit samples in the high bits).
    const bool s16 = spec.pcm.bits == 16 && !spec.pcm.isFloat;
    const AVSampleFormat srcFormat = s16 ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_S32;
    std::vector<int32_t> ints = pcmIntegers(spec.pcm);
    if (spec.silence)
        std::fill(ints.begin(), ints.end(), 0);
    std::vector<int16_t> shorts;
    // 16-bit samples are narrowed to int16_t. Other integer widths are moved to the top of 32
    // bits; a 24-bit sample, for example, is shifted left by 8.
    if (s16)
        shorts.assign(ints.begin(), ints.end());
    else if (!spec.pcm.isFloat)
        for (auto& v : ints)
            v = static_cast<int32_t>(static_cast<uint32_t>(v) << (32 - spec.pcm.bits));
    const uint8_t* src = s16 ? reinterpret_cast<const uint8_t*>(shorts.data()) : reinterpret_cast<const uint8_t*>(ints.data());
    const int srcBytesPerFrame = av_get_bytes_per_sample(srcFormat) * static_cast<int>(spec.pcm.channels);

    Swr swr;
    // Input and output share sample rate and layout, so only the sample format changes, for
    // example interleaved S16 to the encoder's planar format.
    check(swr_alloc_set_opts2(&swr.ctx, &enc.ctx->ch_layout, enc.ctx->sample_fmt, enc.ctx->sample_rate,
                              &enc.ctx->ch_layout, srcFormat, enc.ctx->sample_rate, 0, nullptr),
          "resampler");
    check(swr_init(swr.ctx), "resampler init");

    // A framesPerPacket below 1 counts as 1, so every encoded packet is written on its own.
    PacketJoiner joiner(out.ctx, audio, enc.ctx->time_base, std::max(spec.framesPerPacket, 1), twin);
    // Encoders without a fixed frame size take 4096 frames per call. With a frame size of 1152,
    // 10000 frames give eight full frames and a last one of 784.
    const int chunk = enc.ctx->frame_size > 0 ? enc.ctx->frame_size : 4096;
    int64_t pts = 0;
    for (std::size_t done = 0; done < spec.pcm.frames;) {
        const int n = static_cast<int>(std::min<std::size_t>(chunk, spec.pcm.frames - done));
        Frame frame;
        frame.f->nb_samples = n;
        frame.f->format = enc.ctx->sample_fmt;
        frame.f->sample_rate = enc.ctx->sample_rate;
        check(av_channel_layout_copy(&frame.f->ch_layout, &enc.ctx->ch_layout), "layout");
        check(av_frame_get_buffer(frame.f, 0), "frame buffer");
        // Interleaved input is a single plane, so the offset is `done` frames of srcBytesPerFrame
        // each.
        const uint8_t* in[] = {src + done * srcBytesPerFrame};
        check(swr_convert(swr.ctx, frame.f->data, n, in, n), "convert");
        // pts counts samples, matching the encoder time base of 1/sample_rate.
        frame.f->pts = pts;
        pts += n;
        done += static_cast<std::size_t>(n);
        check(avcodec_send_frame(enc.ctx, frame.f), "send frame");
        drain(enc.ctx, joiner, pkt.p);
    }
    // A null frame flushes the encoder. The joiner's flush then writes any partial group before
    // the trailer.
    check(avcodec_send_frame(enc.ctx, nullptr), "flush");
    drain(enc.ctx, joiner, pkt.p);
    joiner.flush();
    check(av_write_trailer(out.ctx), "trailer");
}

double durationOf(const std::string& path)
{
    AVFormatContext* ic = nullptr;
    if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0)
        return -1;
    avformat_find_stream_info(ic, nullptr);
    // ic->duration is in microseconds, so it is divided by 1e6 for seconds. An unknown duration
    // gives 0, while a file that cannot be opened gives -1.
    const double d = ic->duration == AV_NOPTS_VALUE ? 0 : ic->duration / 1e6;
    avformat_close_input(&ic);
    return d;
}

} // namespace vorn::test
