/*
 * Builds DST-coded test discs, runs the driver entry points and reads their output back through
 * code separate from the writers. dstDisc encodes one continuous test signal, frame by frame, into
 * the tracks of an area and keeps each frame's source beside the disc. runDriver gives an entry a
 * writable argv, a zeroed info buffer and a callback that appends each progress report under a
 * lock. avRead opens a file with libavformat, gathers its tags and can decode the first stream to
 * interleaved floats. dstFramesOf and frameNumbers walk DSDIFF chunks to map each written frame
 * back to its place in an area.
 */
#include "tests/sacd/ExtractSupport.h"

#include "tests/support/DstEncoder.h"
#include "tests/support/TempDir.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <mutex>

namespace vorn::test {

DstDisc dstDisc(const std::vector<int>& framesPerTrack, int channels)
{
    DstDisc out;
    out.disc = sacdimage::stereoDisc();
    if (channels != 2) {
        out.disc.multichannel = sacdimage::multichannelArea(channels, channels == 6 ? 4 : channels == 5 ? 3 : 0);
        out.disc.twoChannel.reset();
    }
    // For another channel count the disc keeps only a multichannel area, so area refers to that
    // one and the two-channel area is dropped.
    sacdimage::Area& area = channels == 2 ? *out.disc.twoChannel : *out.disc.multichannel;
    area.frameFormat = 0;
    // New tracks are copies of the first track, so the area must already hold one, and its texts
    // and settings repeat in every added track.
    area.tracks.resize(framesPerTrack.size(), area.tracks.front());
    int total = 0;
    for (int n : framesPerTrack)
        total += n;
    // One signal, seeded with 5, spans all tracks, so frames stay distinct and every build gives
    // the same disc.
    const auto signal = dsdTestSignal(channels, total, 5);
    const std::size_t frameBytes = static_cast<std::size_t>(channels) * kDstBytesPerChannel;
    int frame = 0;
    for (std::size_t k = 0; k < framesPerTrack.size(); ++k) {
        area.tracks[k].frames.clear();
        for (int f = 0; f < framesPerTrack[k]; ++f, ++frame) {
            // frame counts on across tracks: with tracks {4, 5}, track 2's first frame is signal
            // frame 4, bytes 4 x frameBytes to 5 x frameBytes.
            std::vector<std::uint8_t> source(signal.begin() + static_cast<long>(frame * frameBytes),
                                             signal.begin() + static_cast<long>((frame + 1) * frameBytes));
            const auto encoded = dstEncodeFrame(dstDesignFrame(source, channels, DstDesign{}), source).bytes;
            area.tracks[k].frames.emplace_back(encoded.begin(), encoded.end());
            // dsd keeps the sources in area order, one entry per frame.
            out.dsd.push_back(std::move(source));
        }
    }
    return out;
}

namespace {

// Holds the reports of one run; collect appends to progress only while holding mutex.
struct RunState {
    std::mutex mutex;
    std::vector<Progress> progress;
};

// The six values are copied in the order of Progress's fields. Every pointer is dereferenced, so
// none may be null.
void collect(std::uint32_t* a, std::uint32_t* b, std::uint32_t* c, std::uint32_t* d, std::uint32_t* e,
             std::uint32_t* f, void* userdata)
{
    auto* state = static_cast<RunState*>(userdata);
    std::lock_guard lock(state->mutex);
    state->progress.push_back({*a, *b, *c, *d, *e, *f});
}

} // namespace

DriverRun runDriver(DriverMain main, const std::vector<std::string>& args)
{
    // The entry takes char*, so the arguments are copied into strings that live through the call
    // and can be written through.
    std::vector<std::string> copies = args;
    std::vector<char*> argv;
    for (auto& a : copies)
        argv.push_back(a.data());
    // argv ends with a null pointer that argc does not count, as a process's argv does.
    argv.push_back(nullptr);
    std::vector<char> info(66112, '\0');
    RunState state;
    DriverRun run;
    run.result = main(static_cast<int>(copies.size()), argv.data(), info.data(), collect, &state);
    // The buffer started all zero and is read up to its first zero byte, so an entry that writes
    // nothing leaves info empty.
    run.info = info.data();
    run.progress = std::move(state.progress);
    return run;
}

std::uint64_t be(const std::string& bytes, std::size_t at, int width)
{
    std::uint64_t v = 0;
    for (int i = 0; i < width; ++i)
        v = v << 8 | static_cast<unsigned char>(bytes.at(at + static_cast<std::size_t>(i)));
    return v;
}

// Reads the same range least significant first, starting from its last byte: 1C 00 00 00 with
// width 4 gives 28.
std::uint64_t le(const std::string& bytes, std::size_t at, int width)
{
    std::uint64_t v = 0;
    for (int i = width - 1; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(bytes.at(at + static_cast<std::size_t>(i)));
    return v;
}

AvFileInfo avRead(const std::string& path, bool decode)
{
    AvFileInfo info;
    AVFormatContext* fmt = nullptr;
    AVDictionary* options = nullptr;
    // Only the file protocol is allowed, so a path is never opened as a network address.
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const int opened = avformat_open_input(&fmt, path.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0)
        return info;
    // The context is owned only after a successful open and is closed on every later return.
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> format(
        fmt, [](AVFormatContext* f) { avformat_close_input(&f); });
    // Without stream info, or with no stream at all, opened stays false.
    if (avformat_find_stream_info(fmt, nullptr) < 0 || fmt->nb_streams < 1)
        return info;
    info.opened = true;
    // Only the first stream is described and decoded.
    const AVStream* stream = fmt->streams[0];
    info.codec = avcodec_get_name(stream->codecpar->codec_id);
    info.channels = stream->codecpar->ch_layout.nb_channels;
    info.sampleRate = stream->codecpar->sample_rate;
    // Format tags are read first, so a stream tag with the same lower-cased key replaces the
    // format tag.
    for (AVDictionary* dict : {fmt->metadata, stream->metadata}) {
        const AVDictionaryEntry* e = nullptr;
        // An empty key with AV_DICT_IGNORE_SUFFIX matches each entry in turn.
        while ((e = av_dict_get(dict, "", e, AV_DICT_IGNORE_SUFFIX))) {
            std::string key = e->key;
            std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
            info.metadata[key] = e->value;
        }
    }
    // Without decode, pcm stays empty.
    if (!decode)
        return info;

    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return info;
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> ctx(avcodec_alloc_context3(codec),
                                                                    [](AVCodecContext* c) { avcodec_free_context(&c); });
    avcodec_parameters_to_context(ctx.get(), stream->codecpar);
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0)
        return info;
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
    // Turns every ready frame into interleaved floats, taking one plane per channel, or plane 0
    // when the format is packed.
    auto drain = [&] {
        while (avcodec_receive_frame(ctx.get(), frame.get()) == 0) {
            const int channels = frame->ch_layout.nb_channels;
            const bool planar = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(frame->format));
            for (int i = 0; i < frame->nb_samples; ++i)
                for (int c = 0; c < channels; ++c)
                    info.pcm.push_back(planar ? reinterpret_cast<const float*>(frame->data[c])[i]
                                              : reinterpret_cast<const float*>(frame->data[0])[i * channels + c]);
        }
    };
    while (av_read_frame(fmt, packet.get()) >= 0) {
        // Packets of other streams are skipped, and a packet the decoder refuses is dropped
        // without draining.
        if (packet->stream_index == 0 && avcodec_send_packet(ctx.get(), packet.get()) >= 0)
            drain();
        // Each packet is released before av_read_frame fills it again.
        av_packet_unref(packet.get());
    }
    // A null packet puts the decoder into draining, so the last drain collects the frames it still
    // holds.
    avcodec_send_packet(ctx.get(), nullptr);
    drain();
    return info;
}

std::vector<std::string> filesIn(const std::string& folder)
{
    std::vector<std::string> names;
    // The error_code overload makes an unreadable folder give an empty list instead of throwing.
    // Sorting makes the order independent of the directory's own order.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Only DSTF chunks inside top-level "DST " chunks are taken, in file order; FRTE and any other
// chunks are passed over.
std::vector<std::string> dstFramesOf(const std::string& path)
{
    const DsdiffFile f = readDsdiff(path);
    std::vector<std::string> frames;
    for (const Chunk& top : f.top)
        if (top.id == "DST ")
            for (const Chunk& c : f.inside(top))
                if (c.id == "DSTF")
                    frames.push_back(f.payload(c));
    return frames;
}

std::vector<long> frameNumbers(const std::string& path, const sacdimage::AreaLayout& layout)
{
    // A DST file contributes its DSTF payloads. A file with a top-level "DSD " chunk contributes
    // that data cut into pieces the size of the area's first frame.
    std::vector<std::string> frames = dstFramesOf(path);
    const DsdiffFile f = readDsdiff(path);
    for (const Chunk& top : f.top)
        if (top.id == "DSD ") {
            const std::string data = f.payload(top);
            // layout.frames.at(0) throws for an area with no frames, and a shorter last piece
            // matches no frame.
            for (std::size_t at = 0; at < data.size(); at += layout.frames.at(0).size())
                frames.push_back(data.substr(at, layout.frames[0].size()));
        }
    std::vector<long> numbers;
    for (const std::string& frame : frames) {
        // Each frame gets the index of the first equal frame in the area, so a duplicate frame
        // always reports its first place, or -1.
        const auto at = std::find(layout.frames.begin(), layout.frames.end(), frame);
        numbers.push_back(at == layout.frames.end() ? -1 : at - layout.frames.begin());
    }
    return numbers;
}

} // namespace vorn::test
