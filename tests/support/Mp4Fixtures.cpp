/*
 * Builds, walks and edits MP4/M4A files for tests. tinyM4a assembles a minimal file by hand from
 * boxes (32-bit size, four-character type, payload): one sound track of three 100-byte chunks
 * whose offset table points into mdat, with options for tags, extra boxes, 64-bit sizes and
 * layout. children_of and find_path resolve dotted paths such as "moov.trak[2].mdia". replaceBox,
 * insertBefore and appendChild splice bytes in and add the size change to every enclosing box.
 * writeM4a makes real files with libavformat's ipod muxer, and the demux-based readers return
 * packets, covers or decoded samples.
 */
#include "tests/support/Mp4Fixtures.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <cstring>
#include <stdexcept>

namespace vorn::test::mp4 {

std::string be16(uint16_t v) { return {char(v >> 8), char(v)}; }
// Big-endian byte order: be32(0x01020304) gives the bytes 01 02 03 04.
std::string be32(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }
std::string be64(uint64_t v) { return be32(uint32_t(v >> 32)) + be32(uint32_t(v)); }

std::string box(std::string_view type, const std::string& payload)
{
    // The size counts the 8-byte header, so an empty payload gives a box of size 8.
    return be32(uint32_t(8 + payload.size())) + std::string(type) + payload;
}

std::string fullBox(std::string_view type, uint32_t versionFlags, const std::string& payload)
{
    // versionFlags holds the version in its top byte and 24 flag bits below it, so 1u << 24 means
    // version 1 with no flags.
    return box(type, be32(versionFlags) + payload);
}

std::vector<std::string> tinyChunks()
{
    std::vector<std::string> chunks;
    for (int c = 0; c < 3; ++c) {
        std::string bytes(100, '\0');
        // Byte i of chunk c is c*50 + i*7 + 1, truncated to a char. The three chunks differ, so a
        // test can tell them apart after the media has moved.
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(c * 50 + int(i) * 7 + 1);
        chunks.push_back(bytes);
    }
    return chunks;
}

namespace {

std::string moov_box(const TinyOptions& o, uint64_t mdatPayloadStart)
{
    // Version 1 stores the creation time, modification time and duration in 64 bits, and version 0
    // in 32 bits. Both use timescale 1000 and duration 300.
    std::string mvhd = o.mvhdVersion == 1
        ? fullBox("mvhd", 1u << 24, be64(1) + be64(2) + be32(1000) + be64(300) + std::string(80, '\0'))
        : fullBox("mvhd", 0, be32(1) + be32(2) + be32(1000) + be32(300) + std::string(80, '\0'));
    std::string tkhd = fullBox("tkhd", 7, be32(1) + be32(2) + be32(1) + be32(0) + be32(300) + std::string(60, '\0'));
    std::string mdhd = fullBox("mdhd", 0, be32(1) + be32(2) + be32(1000) + be32(300) + be16(21956) + be16(0));
    std::string hdlr = fullBox("hdlr", 0, be32(0) + "soun" + std::string(12, '\0') + std::string(1, '\0'));
    // The location is written with its terminating NUL only when it is non-empty.
    const std::string location = o.drefLocation.empty() ? std::string() : o.drefLocation + std::string(1, '\0');
    std::string dref = fullBox("dref", 0, be32(1) + fullBox("url ", o.drefFlags, location));
    // The sound sample entry holds 6 reserved bytes, data reference index 1, 8 reserved bytes, 2
    // channels, 16-bit samples, 4 bytes of zeros, and 44100 as a 16.16 fixed-point rate.
    std::string mp4a = box("mp4a", std::string(6, '\0') + be16(1) + std::string(8, '\0') + be16(2) + be16(16)
            + be32(0) + be32(44100u << 16));
    std::string stsd = fullBox("stsd", 0, be32(1) + mp4a);
    // These tables describe three samples of 100 duration units each, one sample per chunk, and a
    // fixed sample size of 100 bytes. That matches tinyChunks.
    std::string stts = fullBox("stts", 0, be32(1) + be32(3) + be32(100));
    std::string stsc = fullBox("stsc", 0, be32(1) + be32(1) + be32(1) + be32(1));
    std::string stsz = fullBox("stsz", 0, be32(100) + be32(3));
    std::string offsets;
    for (int c = 0; c < 3; ++c) {
        // mdatPayloadStart is the absolute file offset of the first chunk, so the entries are that
        // offset plus 0, 100 and 200.
        uint64_t at = mdatPayloadStart + uint64_t(c) * 100;
        offsets += o.co64 ? be64(at) : be32(uint32_t(at));
    }
    std::string stco = fullBox(o.co64 ? "co64" : "stco", 0, be32(3) + offsets);
    std::string stbl = box("stbl", stsd + stts + stsc + stsz + stco);
    std::string minf = box("minf", fullBox("smhd", 0, be32(0)) + (o.withDinf ? box("dinf", dref) : "") + stbl);
    std::string trak = box("trak", tkhd + box("mdia", mdhd + hdlr + minf));
    std::string udta;
    if (o.withTags) {
        std::string ihdlr = fullBox("hdlr", 0, be32(0) + "mdir" + "appl" + be32(0) + be32(0) + be16(0));
        std::string title = box("\xA9nam", fullBox("data", 1, be32(0) + "Tiny"));
        // The meta box here is the full-box form. The "Tiny" title item comes before extraItems
        // inside ilst, and extraMeta follows ilst inside meta.
        udta = fullBox("meta", 0, ihdlr + box("ilst", title + o.extraItems) + o.extraMeta);
    }
    // udta is added when tags or extra user data are asked for, with extraUserData placed before
    // the meta box.
    if (o.withTags || !o.extraUserData.empty()) udta = box("udta", o.extraUserData + udta);
    return box("moov", mvhd + trak + udta);
}

std::string mdat_box(const TinyOptions& o)
{
    std::string payload;
    for (const std::string& c : tinyChunks()) payload += c;
    // mediaFill adds that many extra payload bytes after the three chunks, so the box can be made
    // as large as a test needs.
    for (size_t i = 0; i < o.mediaFill; ++i) payload += char(i * 31 + (i >> 12));
    // In the 64-bit form, the 32-bit size is 1 and a 64-bit size that counts the 16-byte header
    // follows the type.
    if (o.mdat64) return be32(1) + "mdat" + be64(16 + payload.size()) + payload;
    // Size 0 means the box runs to the end of the file, so any trailing zeros also fall inside it.
    if (o.mdatToEnd) return be32(0) + "mdat" + payload;
    return box("mdat", payload);
}

// This is the header length that lies between mdat's start and the first chunk.
size_t mdat_header(const TinyOptions& o) { return o.mdat64 ? 16 : 8; }

} // namespace

std::string tinyM4a(const TinyOptions& o)
{
    std::string ftyp = box("ftyp", o.brand + be32(0) + "M4A " + "mp42" + "isom");
    std::string head = ftyp + o.extraFileLevel;
    std::string mdat = mdat_box(o);
    std::string file;
    if (o.mdatFirst) {
        std::string free8 = box("free", "");
        // When mdat comes first, the first chunk starts after the head, the 8-byte free box and
        // mdat's header, and moov goes at the end.
        uint64_t payload = head.size() + free8.size() + mdat_header(o);
        file = head + free8 + mdat + moov_box(o, payload);
    } else {
        // Offset entries have a fixed width, so moov's size does not depend on the offsets. A
        // first build finds that size, and a second build uses the real offset: a 28-byte head and
        // a 700-byte moov put the first chunk at 736.
        size_t moovSize = moov_box(o, 0).size();
        file = head + moov_box(o, head.size() + moovSize + mdat_header(o)) + mdat;
    }
    return file + std::string(o.trailingZeros, '\0');
}

namespace {

bool is_container(std::string_view type, std::string_view parent)
{
    static const char* const kinds[] = {"moov", "trak", "mdia", "minf", "stbl", "udta", "ilst", "dinf", "edts", "stsd",
        "dref", "mp4a", "avc1", "moof", "traf", "mfra"};
    for (const char* k : kinds)
        if (type == k) return true;
    // Each child of ilst is a tag item holding data boxes, so it is walked as a container. The
    // parent only matters for that case.
    return parent == "ilst" || type == "meta";
}

// Where the children of a container start: after its header and the fields before them.
size_t child_offset(std::string_view type)
{
    // A meta full box starts its children after 4 bytes of version and flags, and stsd and dref
    // after those plus a 4-byte entry count. mp4a starts after its 8-byte header plus
    // 6+2+8+2+2+4+4 = 28 bytes of fields, which gives 36.
    if (type == "meta") return 12;
    if (type == "stsd" || type == "dref") return 16;
    if (type == "mp4a") return 36;
    if (type == "avc1") return 86;
    return 8;
}

uint32_t rd32(const std::string& f, size_t at)
{
    // Each char is cast to uint8_t first, so bytes of 0x80 and above do not sign-extend. The
    // caller must make sure four bytes exist at at.
    return uint32_t(uint8_t(f[at])) << 24 | uint32_t(uint8_t(f[at + 1])) << 16 | uint32_t(uint8_t(f[at + 2])) << 8
        | uint8_t(f[at + 3]);
}

uint64_t rd64(const std::string& f, size_t at) { return uint64_t(rd32(f, at)) << 32 | rd32(f, at + 4); }

// offset and size cover the whole box, header included. childStart is where its first child would
// begin.
struct Box {
    std::string type;
    size_t offset;
    uint64_t size;
    size_t childStart;
};

std::vector<Box> children_of(const std::string& f, size_t begin, size_t end, std::string_view parentType)
{
    std::vector<Box> out;
    // Siblings are walked within [begin, end). Size 1 reads the 64-bit size after the type, and
    // size 0 extends the box to end. A box under 8 bytes, or one that overruns end, stops the
    // walk, so trailing junk just ends the list.
    for (size_t at = begin; at + 8 <= end;) {
        uint64_t size = rd32(f, at);
        std::string type = f.substr(at + 4, 4);
        if (size == 1) size = rd64(f, at + 8);
        if (size == 0) size = end - at;
        if (size < 8 || at + size > end) break;
        size_t childStart = at + child_offset(type);
        // A QuickTime-form meta has no version and flags: its first child follows its header.
        if (type == "meta" && size >= 16 && rd32(f, at + 8) != 0)
            childStart = at + 8;
        (void)parentType;
        out.push_back({type, at, size, childStart});
        at += size_t(size);
    }
    return out;
}

// Each part of the path is a four-character type with an optional 1-based [n] index and a '.'
// before the next part. For "moov.trak[2].mdia", the walk takes the second trak among moov's
// children, then the first mdia inside it. An empty path returns nullopt.
std::optional<Box> find_path(const std::string& f, std::string_view path)
{
    size_t begin = 0, end = f.size();
    std::string parent;
    std::optional<Box> found;
    while (!path.empty()) {
        std::string_view part = path.substr(0, 4);
        path.remove_prefix(std::min<size_t>(4, path.size()));
        int index = 1;
        if (!path.empty() && path[0] == '[') {
            size_t close = path.find(']');
            index = std::stoi(std::string(path.substr(1, close - 1)));
            path.remove_prefix(close + 1);
        }
        if (!path.empty() && path[0] == '.') path.remove_prefix(1);
        found.reset();
        for (const Box& b : children_of(f, begin, end, parent)) {
            if (b.type == part && --index == 0) {
                found = b;
                break;
            }
        }
        if (!found) return std::nullopt;
        // The walk fails when a later part has to descend into a box that is_container does not
        // recognise.
        if (!path.empty() && !is_container(found->type, parent)) return std::nullopt;
        parent = found->type;
        begin = found->childStart;
        end = found->offset + size_t(found->size);
    }
    return found;
}

} // namespace

std::optional<BoxRef> findBox(const std::string& file, std::string_view path)
{
    // The returned offset and size span the whole box, header included.
    auto b = find_path(file, path);
    if (!b) return std::nullopt;
    return BoxRef{b->offset, b->size};
}

namespace {

// The path of each atom from the top down to the atom at `path` itself.
std::vector<std::string> path_prefixes(std::string_view path)
{
    // For example, "moov.trak[2].mdia" gives "moov", "moov.trak[2]" and "moov.trak[2].mdia". Each
    // step scans past any [n] to the next dot, and adding 5 skips that dot and a four-character
    // name.
    std::vector<std::string> prefixes;
    for (size_t end = 4; end <= path.size();) {
        while (end < path.size() && path[end] != '.') ++end;
        prefixes.emplace_back(path.substr(0, end));
        end += 5;
    }
    return prefixes;
}

// Puts `bytes` in place of `removed` bytes at `at`, inside the atoms named by the prefixes.
std::string splice(std::string file, const std::vector<std::string>& enclosing, size_t at, size_t removed,
    const std::string& bytes)
{
    // Every enclosing box is found before anything changes, so its offset is still valid. Each
    // rewrite replaces 4 bytes with 4 bytes, so no offset moves until the final replace. Only the
    // 32-bit size field is rewritten: turning a 20-byte box into 32 bytes adds 12 to each
    // enclosing size.
    const int64_t growth = int64_t(bytes.size()) - int64_t(removed);
    std::vector<Box> boxes;
    for (const std::string& p : enclosing) {
        auto b = find_path(file, p);
        if (!b) throw std::runtime_error("no atom " + p);
        boxes.push_back(*b);
    }
    for (const Box& b : boxes) file.replace(b.offset, 4, be32(uint32_t(int64_t(b.size) + growth)));
    return file.replace(at, removed, bytes);
}

} // namespace

std::string replaceBox(const std::string& file, std::string_view path, const std::string& bytes)
{
    auto b = find_path(file, path);
    if (!b) throw std::runtime_error("no atom " + std::string(path));
    std::vector<std::string> enclosing = path_prefixes(path);
    // The box itself is dropped from the list because it is replaced whole, and the new bytes
    // bring their own header.
    enclosing.pop_back();
    return splice(file, enclosing, b->offset, size_t(b->size), bytes);
}

std::string insertBefore(const std::string& file, std::string_view path, const std::string& bytes)
{
    auto b = find_path(file, path);
    if (!b) throw std::runtime_error("no atom " + std::string(path));
    std::vector<std::string> enclosing = path_prefixes(path);
    enclosing.pop_back();
    // Inserting at the box's own offset makes the new bytes its preceding sibling, so only its
    // ancestors grow.
    return splice(file, enclosing, b->offset, 0, bytes);
}

std::string appendChild(const std::string& file, std::string_view path, const std::string& bytes)
{
    auto b = find_path(file, path);
    if (!b) throw std::runtime_error("no atom " + std::string(path));
    // The box itself stays in the list because it grows: the bytes go at its end and become its
    // last child.
    return splice(file, path_prefixes(path), b->offset + size_t(b->size), 0, bytes);
}

std::vector<std::pair<std::string, uint64_t>> childBoxes(const std::string& file, std::string_view path)
{
    size_t begin = 0, end = file.size();
    std::string parent;
    // An empty path lists the top-level boxes. A path that is not found gives an empty list.
    if (!path.empty()) {
        auto b = find_path(file, path);
        if (!b) return {};
        begin = b->childStart;
        end = b->offset + size_t(b->size);
        parent = b->type;
    }
    std::vector<std::pair<std::string, uint64_t>> out;
    for (const Box& b : children_of(file, begin, end, parent)) out.emplace_back(b.type, b.size);
    return out;
}

std::vector<uint64_t> chunkOffsets(const std::string& file)
{
    std::vector<uint64_t> out;
    bool co64 = false;
    // A path without [n] finds the first track only. stco is preferred, and co64 is read only when
    // stco is absent.
    auto b = find_path(file, "moov.trak.mdia.minf.stbl.stco");
    if (!b) {
        b = find_path(file, "moov.trak.mdia.minf.stbl.co64");
        co64 = true;
    }
    if (!b) return out;
    // The entry count follows the 8-byte header and 4 bytes of version and flags. The entries
    // follow it at 4 bytes each for stco and 8 bytes each for co64.
    uint32_t count = rd32(file, b->offset + 12);
    for (uint32_t i = 0; i < count; ++i)
        out.push_back(co64 ? rd64(file, b->offset + 16 + i * 8) : rd32(file, b->offset + 16 + i * 4));
    return out;
}

namespace {

void check(int ret, const char* what)
{
    // Every call lowers libav logging to errors only. A negative code becomes std::runtime_error
    // carrying av_strerror's text.
    av_log_set_level(AV_LOG_ERROR);
    if (ret < 0) {
        char text[128];
        av_strerror(ret, text, sizeof text);
        throw std::runtime_error(std::string(what) + ": " + text);
    }
}

} // namespace

// The order of steps matters. The ipod output context is created first. The encoder is opened
// before its parameters are copied to the stream. The cover stream, metadata and chapters are set
// before the header is written. The cover packet is written before any audio, then the encoder is
// flushed and the trailer written.
void writeM4a(const std::string& path, const M4aOptions& o)
{
    AVFormatContext* fmt = nullptr;
    check(avformat_alloc_output_context2(&fmt, nullptr, "ipod", path.c_str()), "output");
    const AVCodec* codec = avcodec_find_encoder_by_name(o.codec.c_str());
    if (!codec) throw std::runtime_error("no encoder " + o.codec);
    AVCodecContext* enc = avcodec_alloc_context3(codec);
    enc->sample_rate = 44100;
    av_channel_layout_default(&enc->ch_layout, 2);
    // The encoder's first supported sample format is used, or planar float when it lists none.
    enc->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    enc->time_base = {1, 44100};
    enc->bit_rate = 96000;
    // This flag puts the encoder's setup data in the stream parameters rather than in packets,
    // which a muxer that sets AVFMT_GLOBALHEADER needs.
    if (fmt->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    check(avcodec_open2(enc, codec, nullptr), "open encoder");
    AVStream* st = avformat_new_stream(fmt, nullptr);
    avcodec_parameters_from_context(st->codecpar, enc);
    st->time_base = enc->time_base;
    AVStream* pic = nullptr;
    if (!o.coverJpeg.empty()) {
        pic = avformat_new_stream(fmt, nullptr);
        pic->disposition = AV_DISPOSITION_ATTACHED_PIC;
        pic->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
        pic->codecpar->codec_id = AV_CODEC_ID_MJPEG;
        pic->codecpar->width = 16;
        pic->codecpar->height = 16;
        pic->time_base = {1, 90000};
    }
    if (!o.title.empty()) av_dict_set(&fmt->metadata, "title", o.title.c_str(), 0);
    // The chapter span is estimated as 4096 samples per frame for alac and 1024 otherwise. With 10
    // frames of 1024 and two chapters, that gives 0..5120 and 5120..10240 in units of 1/44100 s.
    const int64_t samples = int64_t(o.frames) * (o.codec == "alac" ? 4096 : 1024);
    for (std::size_t i = 0; i < o.chapters.size(); ++i) {
        auto* chapter = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
        if (!chapter) throw std::runtime_error("chapter");
        chapter->id = int64_t(i + 1);
        chapter->time_base = {1, 44100};
        chapter->start = samples * int64_t(i) / int64_t(o.chapters.size());
        chapter->end = samples * int64_t(i + 1) / int64_t(o.chapters.size());
        av_dict_set(&chapter->metadata, "title", o.chapters[i].c_str(), 0);
        auto* list = static_cast<AVChapter**>(av_realloc_array(fmt->chapters, fmt->nb_chapters + 1, sizeof(AVChapter*)));
        if (!list) throw std::runtime_error("chapter list");
        fmt->chapters = list;
        // Chapters are added to fmt's chapter list, so avformat_free_context frees them with it.
        fmt->chapters[fmt->nb_chapters++] = chapter;
    }
    check(avio_open(&fmt->pb, path.c_str(), AVIO_FLAG_WRITE), "avio_open");
    AVDictionary* opts = nullptr;
    // For example, faststart with movflags "frag_keyframe" gives "+faststart+frag_keyframe".
    const std::string flags = (o.faststart ? "+faststart" : "") + (o.movflags.empty() ? "" : "+" + o.movflags);
    if (!flags.empty()) av_dict_set(&opts, "movflags", flags.c_str(), 0);
    // frag_duration is given in microseconds.
    if (o.fragmentMicroseconds > 0) av_dict_set_int(&opts, "frag_duration", o.fragmentMicroseconds, 0);
    check(avformat_write_header(fmt, &opts), "header");
    av_dict_free(&opts);
    if (pic) {
        // The whole cover is sent as a single key packet on the attached-picture stream.
        AVPacket* p = av_packet_alloc();
        check(av_new_packet(p, int(o.coverJpeg.size())), "picture packet");
        std::memcpy(p->data, o.coverJpeg.data(), o.coverJpeg.size());
        p->stream_index = pic->index;
        p->flags |= AV_PKT_FLAG_KEY;
        check(av_interleaved_write_frame(fmt, p), "picture");
        av_packet_free(&p);
    }
    AVFrame* frame = av_frame_alloc();
    AVPacket* pkt = av_packet_alloc();
    int64_t pts = 0;
    auto drain = [&] {
        while (avcodec_receive_packet(enc, pkt) == 0) {
            av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
            pkt->stream_index = st->index;
            check(av_interleaved_write_frame(fmt, pkt), "write");
        }
    };
    // The encoder's fixed frame size is used, or 4096 samples when it takes any size.
    const int frameSize = enc->frame_size > 0 ? enc->frame_size : 4096;
    for (int n = 0; n < o.frames; ++n) {
        frame->nb_samples = frameSize;
        frame->format = enc->sample_fmt;
        av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout);
        frame->sample_rate = 44100;
        check(av_frame_get_buffer(frame, 0), "frame");
        // Planar formats fill each of the two channel planes. Packed formats fill one plane
        // holding both channels, hence the factor of 2 in the byte count.
        for (int ch = 0; ch < (av_sample_fmt_is_planar(enc->sample_fmt) ? 2 : 1); ++ch) {
            int bytes = frameSize * av_get_bytes_per_sample(enc->sample_fmt) * (av_sample_fmt_is_planar(enc->sample_fmt) ? 1 : 2);
            for (int i = 0; i < bytes; ++i) frame->data[ch][i] = uint8_t((i * 31 + n * 7 + ch) & 0x3F);
        }
        // Planar float gets a sawtooth instead: ((i + 13n) mod 100 - 50) / 50 × 0.3, which spans
        // -0.3 to 0.294.
        if (enc->sample_fmt == AV_SAMPLE_FMT_FLTP) {
            for (int ch = 0; ch < 2; ++ch) {
                float* f = reinterpret_cast<float*>(frame->data[ch]);
                for (int i = 0; i < frameSize; ++i) f[i] = 0.3f * float(((i + n * 13) % 100) - 50) / 50.0f;
            }
        }
        // pts counts samples in the encoder's 1/44100 time base. drain rescales each packet to the
        // stream's time base.
        frame->pts = pts;
        pts += frameSize;
        check(avcodec_send_frame(enc, frame), "send");
        av_frame_unref(frame);
        drain();
    }
    // A null frame flushes the encoder, and the drain collects its last packets before the
    // trailer.
    avcodec_send_frame(enc, nullptr);
    drain();
    check(av_write_trailer(fmt), "trailer");
    avio_closep(&fmt->pb);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&enc);
    avformat_free_context(fmt);
}

namespace {

template <typename F>
void demux(const std::string& path, F&& onOpen)
{
    AVFormatContext* fmt = nullptr;
    AVDictionary* opts = nullptr;
    // Only the file protocol is allowed while opening.
    av_dict_set(&opts, "protocol_whitelist", "file", 0);
    int ret = avformat_open_input(&fmt, path.c_str(), nullptr, &opts);
    av_dict_free(&opts);
    check(ret, "open input");
    // The stream-info probe runs before the callback, so streams and their parameters are filled
    // in.
    check(avformat_find_stream_info(fmt, nullptr), "stream info");
    onOpen(fmt);
    avformat_close_input(&fmt);
}

} // namespace

std::vector<std::string> audioPackets(const std::string& path)
{
    std::vector<std::string> packets;
    demux(path, [&](AVFormatContext* fmt) {
        AVPacket* p = av_packet_alloc();
        while (av_read_frame(fmt, p) >= 0) {
            // These are the compressed payloads of audio packets, in the order the demuxer reads
            // them.
            if (fmt->streams[p->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
                packets.emplace_back(reinterpret_cast<const char*>(p->data), size_t(p->size));
            av_packet_unref(p);
        }
        av_packet_free(&p);
    });
    return packets;
}

std::vector<std::string> coverImages(const std::string& path)
{
    std::vector<std::string> covers;
    demux(path, [&](AVFormatContext* fmt) {
        for (unsigned i = 0; i < fmt->nb_streams; ++i) {
            const AVStream* st = fmt->streams[i];
            // Covers come from the attached_pic of each stream marked as an attached picture. No
            // packets are read.
            if (st->disposition & AV_DISPOSITION_ATTACHED_PIC)
                covers.emplace_back(reinterpret_cast<const char*>(st->attached_pic.data), size_t(st->attached_pic.size));
        }
    });
    return covers;
}

std::string decodedAudio(const std::string& path)
{
    std::string samples;
    demux(path, [&](AVFormatContext* fmt) {
        const int stream = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        // A file with no audio stream gives an empty string.
        if (stream < 0) return;
        const AVCodec* codec = avcodec_find_decoder(fmt->streams[stream]->codecpar->codec_id);
        if (!codec) throw std::runtime_error("no decoder");
        AVCodecContext* dec = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(dec, fmt->streams[stream]->codecpar);
        check(avcodec_open2(dec, codec, nullptr), "open decoder");
        AVPacket* p = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        av_log_set_level(AV_LOG_QUIET); // a damaged file makes the decoder complain of every packet
        auto take = [&] {
            while (avcodec_receive_frame(dec, frame) == 0) {
                const bool planar = av_sample_fmt_is_planar(AVSampleFormat(frame->format));
                const int planes = planar ? frame->ch_layout.nb_channels : 1;
                // One frame's bytes per plane: samples × bytes per sample, times the channel count
                // when packed. A planar float stereo frame of 1024 samples gives two planes of
                // 4096 bytes, written plane after plane.
                const size_t bytes = size_t(frame->nb_samples) * size_t(av_get_bytes_per_sample(AVSampleFormat(frame->format)))
                    * size_t(planar ? 1 : frame->ch_layout.nb_channels);
                for (int c = 0; c < planes; ++c) samples.append(reinterpret_cast<const char*>(frame->extended_data[c]), bytes);
                av_frame_unref(frame);
            }
        };
        while (av_read_frame(fmt, p) >= 0) {
            // Packets from other streams, and packets the decoder rejects, are skipped, so a
            // damaged file yields fewer samples instead of an error.
            if (p->stream_index == stream && avcodec_send_packet(dec, p) == 0) take();
            av_packet_unref(p);
        }
        // A null packet flushes the decoder, and take collects its remaining frames.
        avcodec_send_packet(dec, nullptr);
        take();
        av_frame_free(&frame);
        av_packet_free(&p);
        avcodec_free_context(&dec);
    });
    return samples;
}

} // namespace vorn::test::mp4
