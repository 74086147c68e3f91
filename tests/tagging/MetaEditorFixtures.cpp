/*
 * Test helpers for the metadata editor. They write tagged audio of many formats, either by
 * hand-built bytes (FLAC, WAV, DSF, DFF) or through a libavformat muxer, and read files back
 * through libavformat as tags, packets or decoded sample counts. Other helpers parse raw Ogg
 * comment packets and ID3v2 frames from bytes, and rewrite an Ogg file's comment header with
 * renumbered, re-checksummed pages. The Ogg page helpers in the second anonymous namespace are
 * shared by setOggComments and chainOggFiles.
 */
#include "tests/tagging/MetaEditorFixtures.h"

#include "platform/foundation/AsciiCase.h"
#include "tests/support/AvFixture.h"
#include "tests/support/DsdFixtures.h"
#include "tests/support/FileLockHolder.h"
#include "tests/support/FlacFixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/WavFixture.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/base64.h>
}

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>

namespace vorn::test::metaedit {

namespace {

// An ID3v2.3 tag that holds the picture as the front cover.
std::string id3PictureTag(const std::string& picture)
{
    // Emits four groups of `bits` bits, highest first. With 8 this is a plain 32-bit size; with 7
    // it is a synchsafe size, so 200 becomes 0, 0, 1, 72.
    const auto bigEndian = [](uint32_t v, int bits) {
        std::string b;
        for (int shift = 3 * bits; shift >= 0; shift -= bits)
            b += char((v >> shift) & ((1u << bits) - 1));
        return b;
    };
    // A leading 0x89 byte, the first byte of the PNG signature, selects PNG. Anything else,
    // including an empty picture, is labelled JPEG.
    const std::string mime = !picture.empty() && picture[0] == '\x89' ? "image/png" : "image/jpeg";
    // Body layout: encoding byte 0, the NUL-terminated MIME type, picture type 3, an empty
    // NUL-terminated description, then the image bytes.
    const std::string body = std::string(1, '\0') + mime + '\0' + '\x03' + '\0' + picture;
    // A version 2.3 frame header: id, an 8-bit-per-byte size, then two zero flag bytes.
    const std::string frame = "APIC" + bigEndian(uint32_t(body.size()), 8) + std::string(2, '\0') + body;
    // Tag header for version 3.0 with no flags, followed by the synchsafe size of the single
    // frame.
    return std::string("ID3\x03\0\0", 6) + bigEndian(uint32_t(frame.size()), 7) + frame;
}

std::string id3Frames(const Tags& tags, const std::string& picture)
{
    // Keys with no entry here throw, so a case cannot silently lose a tag it asked for.
    static const std::map<std::string, std::string> kFrames = {
        {"title", "TIT2"}, {"artist", "TPE1"}, {"album", "TALB"}, {"album_artist", "TPE2"}, {"composer", "TCOM"},
        {"performer", "TPE3"}, {"genre", "TCON"}, {"disc", "TPOS"}, {"track", "TRCK"}, {"date", "TYER"},
        {"copyright", "TCOP"}, {"publisher", "TPUB"}};
    std::string frames;
    for (const auto& [key, value] : tags) {
        const auto found = kFrames.find(key);
        if (found == kFrames.end())
            throw std::runtime_error("no ID3 frame for " + key);
        // Frames come out in the order of `tags`, with one text frame per entry.
        frames += id3Frame(found->second, id3TextContent(value));
    }
    // The picture frame always follows the text frames.
    if (!picture.empty())
        frames += id3Frame("APIC", id3PictureContent(picture[0] == '\x89' ? "image/png" : "image/jpeg", picture));
    return frames;
}

} // namespace

// Returns the default Probe when the file does not open. `ok` is set only after stream info is
// found. Container tags are stored under lower-cased keys.
Probe probe(const std::string& path)
{
    Probe p;
    AVFormatContext* ic = nullptr;
    if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0)
        return p;
    if (avformat_find_stream_info(ic, nullptr) >= 0) {
        p.ok = true;
        const AVDictionaryEntry* e = nullptr;
        while ((e = av_dict_get(ic->metadata, "", e, AV_DICT_IGNORE_SUFFIX)))
            p.tags[platform::asciiLower(e->key)] = e->value;
        // The container loop leaves `e` null, so this loop starts again from the first entry.
        // emplace keeps a container value when a stream tag has the same lower-cased key.
        for (unsigned i = 0; i < ic->nb_streams; ++i)
            if (ic->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
                while ((e = av_dict_get(ic->streams[i]->metadata, "", e, AV_DICT_IGNORE_SUFFIX)))
                    p.tags.emplace(platform::asciiLower(e->key), e->value);
                // Only the first audio stream contributes tags.
                break;
            }
        AVPacket* pkt = av_packet_alloc();
        // Every packet is kept as raw bytes: audio packets go to `audio`, video packets (such as
        // attached pictures) go to `pictures`, and other kinds are dropped.
        while (av_read_frame(ic, pkt) >= 0) {
            const AVStream* st = ic->streams[pkt->stream_index];
            const std::string bytes(reinterpret_cast<const char*>(pkt->data), pkt->size);
            if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
                p.audio.push_back(bytes);
            else if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
                p.pictures.push_back(bytes);
            av_packet_unref(pkt);
        }
        av_packet_free(&pkt);
    }
    // Reached whether or not stream info was found, so the input is closed on both paths.
    avformat_close_input(&ic);
    return p;
}

// Counts the samples of every frame the best audio stream decodes to. Returns -1 when opening,
// probing, finding a stream or opening the decoder fails.
long long decodedSamples(const std::string& path)
{
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
        return -1;
    // From here each early return closes the input through this deleter.
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> input(raw, [](AVFormatContext* c) {
        avformat_close_input(&c);
    });
    if (avformat_find_stream_info(input.get(), nullptr) < 0)
        return -1;
    const AVCodec* codec = nullptr;
    const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (index < 0 || !codec)
        return -1;
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> decoder(avcodec_alloc_context3(codec), [](AVCodecContext* c) {
        avcodec_free_context(&c);
    });
    if (!decoder || avcodec_parameters_to_context(decoder.get(), input->streams[index]->codecpar) < 0
        || avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return -1;
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
    long long samples = 0;
    // Takes frames until the decoder stops returning success, that is, until it needs more input
    // or has finished.
    const auto drain = [&] {
        while (avcodec_receive_frame(decoder.get(), frame.get()) == 0)
            samples += frame->nb_samples;
    };
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        // Packets of other streams, and packets the decoder refuses, add nothing to the count.
        if (packet->stream_index == index && avcodec_send_packet(decoder.get(), packet.get()) == 0)
            drain();
        av_packet_unref(packet.get());
    }
    // A null packet starts draining, so the final drain collects the frames the decoder still
    // holds.
    avcodec_send_packet(decoder.get(), nullptr);
    drain();
    return samples;
}

void writeTagged(const std::string& path, const Tags& tags, const std::string& picture)
{
    // Lower-cased, so "song.FLAC" and "song.flac" take the same branch.
    const std::string ext = platform::asciiLower(std::filesystem::path(path).extension().string());
    PcmSpec pcm;
    pcm.frames = 4410;
    if (ext == ".flac") {
        // FLAC comment keys are written upper-cased: "title" becomes "TITLE".
        Tags upper;
        for (const auto& [k, v] : tags)
            upper.emplace_back(platform::asciiUpper(k), v);
        FlacPicture flacPicture;
        flacPicture.data = picture;
        flacPicture.mime = !picture.empty() && picture[0] == '\x89' ? "image/png" : "image/jpeg";
        writeFlac(path, pcm, upper, picture.empty() ? nullptr : &flacPicture);
    } else if (ext == ".wav") {
        // Only title and artist become INFO entries (NUL-terminated), and other keys are ignored.
        // The picture goes into a lower-case "id3 " chunk that holds no text frames.
        std::string info;
        for (const auto& [k, v] : tags)
            if (k == "title")
                info += riffChunk("INAM", v + '\0');
            else if (k == "artist")
                info += riffChunk("IART", v + '\0');
        // Without any INFO entry, no LIST chunk is written at all.
        const std::string list = info.empty() ? std::string() : riffChunk("LIST", "INFO" + info);
        writeFile(path, wavBytes(pcm, list + (picture.empty() ? std::string() : riffChunk("id3 ", id3PictureTag(picture)))));
    } else if (ext == ".dsf" || ext == ".dff") {
        DsdSpec dsd;
        dsd.bytesPerChannel = 4096;
        // DSF and DFF get no ID3 tag when there are neither tags nor a picture. Otherwise
        // id3Frames throws for any key it has no frame for.
        if (!tags.empty() || !picture.empty())
            dsd.tag = id3v2Tag(id3Frames(tags, picture));
        writeFile(path, ext == ".dsf" ? dsfBytes(dsd) : dffBytes(dsd));
    } else {
        AvSpec spec;
        spec.pcm = pcm;
        spec.tags = tags;
        spec.picture = picture;
        // Same first-byte test as above: PNG pictures use the png codec, all others mjpeg.
        spec.pictureCodec = !picture.empty() && picture[0] == '\x89' ? "png" : "mjpeg";
        if (ext == ".mp3") {
            spec.format = "mp3";
            spec.codec = "libmp3lame";
        } else if (ext == ".m4a") {
            spec.format = "ipod";
            spec.codec = "aac";
        } else if (ext == ".aiff" || ext == ".aif") {
            spec.format = "aiff";
            spec.codec = "pcm_s16be";
        } else if (ext == ".ogg") {
            // Ogg keeps the tags as the stream's comments, as every Ogg writer does.
            spec.format = "ogg";
            spec.codec = "libvorbis";
        } else if (ext == ".opus") {
            spec.format = "opus";
            spec.codec = "libopus";
            // Opus is given 48000 Hz with 4800 frames instead of the shared PCM settings.
            spec.pcm.sampleRate = 48000;
            spec.pcm.frames = 4800;
        } else {
            // Any other extension throws rather than writing an untagged file.
            throw std::runtime_error("no fixture writer for " + path);
        }
        writeAvFile(path, spec);
    }
}

std::vector<std::string> oggComments(const std::string& path)
{
    const std::string bytes = readFile(path);
    // The packets of the first stream, joined across pages, until the second is complete.
    std::vector<std::string> packets(1);
    // Packets are rebuilt from lacing values: a 255 continues the packet and a smaller value ends
    // it. The lacing values 255, 255, 10 make one 520-byte packet. The vector holds 3 entries once
    // two packets are complete.
    for (std::size_t page = 0; page + 27 <= bytes.size() && packets.size() < 3;) {
        if (bytes.compare(page, 4, "OggS") != 0)
            throw std::runtime_error("Ogg fixture: no page at " + std::to_string(page));
        const std::size_t segments = uint8_t(bytes[page + 26]);
        std::size_t data = page + 27 + segments;
        for (std::size_t i = 0; i < segments && packets.size() < 3; ++i) {
            const std::size_t length = uint8_t(bytes[page + 27 + i]);
            packets.back() += bytes.substr(data, length);
            data += length;
            if (length < 255)
                packets.emplace_back();
        }
        page = data;
    }
    if (packets.size() < 3)
        throw std::runtime_error("Ogg fixture: no comment packet");
    const std::string& tags = packets[1];
    // Bounds-checked little-endian read, so a truncated packet throws instead of reading past its
    // end.
    const auto le32 = [&](std::size_t at) {
        if (at + 4 > tags.size())
            throw std::runtime_error("Ogg fixture: comment packet cut short");
        return uint32_t(uint8_t(tags[at])) | uint32_t(uint8_t(tags[at + 1])) << 8
               | uint32_t(uint8_t(tags[at + 2])) << 16 | uint32_t(uint8_t(tags[at + 3])) << 24;
    };
    // Ogg FLAC: the comment block after its 4-byte block header.
    std::size_t at = tags.starts_with("OpusTags") ? 8 : tags.starts_with("\x03vorbis") ? 7
                     : packets[0].starts_with("\x7f" "FLAC") && !tags.empty() && (tags[0] & 0x7f) == 4 ? 4 : std::string::npos;
    // The offset skips the packet's own prefix: 8 bytes for "OpusTags", 7 for the Vorbis header
    // and 4 for an Ogg FLAC block header of type 4.
    if (at == std::string::npos)
        throw std::runtime_error("Ogg fixture: the second packet holds no comments");
    // Skips the vendor string with its length field: a 4-byte vendor moves `at` forward 8 bytes.
    at += 4 + le32(at);
    const uint32_t count = le32(at);
    at += 4;
    std::vector<std::string> comments;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t length = le32(at);
        // substr clamps a length that runs past the packet to what remains.
        comments.push_back(tags.substr(at + 4, length));
        at += 4 + length;
    }
    return comments;
}

// Reads only an ID3v2 tag at the very start of the file. Each entry holds a frame id and its body,
// without the 10-byte header.
std::vector<std::pair<std::string, std::string>> id3Frames(const std::string& path)
{
    const std::string bytes = readFile(path);
    if (bytes.size() < 10 || bytes.compare(0, 3, "ID3") != 0)
        return {};
    // Keeps the low `bits` bits of each of four bytes: 0, 0, 2, 1 with 7 bits gives 2·128 + 1 =
    // 257.
    const auto number = [&](std::size_t at, int bits) {
        uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i)
            value = value << bits | (uint8_t(bytes.at(at + i)) & ((1u << bits) - 1));
        return value;
    };
    // Version 4 frame sizes are synchsafe; other versions use plain 32-bit sizes.
    const int frameBits = bytes[3] == 4 ? 7 : 8;
    // The tag's end is clamped to the file size.
    const std::size_t end = std::min<std::size_t>(bytes.size(), 10 + number(6, 7));
    std::vector<std::pair<std::string, std::string>> frames;
    // Stops at padding (a zero byte where a frame id would start) or when fewer than 10 bytes
    // remain.
    for (std::size_t at = 10; at + 10 <= end && bytes[at] != '\0';) {
        const std::size_t size = number(at + 4, frameBits);
        frames.emplace_back(bytes.substr(at, 4), bytes.substr(at + 10, size));
        at += 10 + size;
    }
    return frames;
}

namespace {

uint32_t oggCrc(const std::string& page)
{
    // MSB-first CRC with polynomial 0x04c11db7, starting value 0 and no final inversion, as Ogg
    // page checksums use.
    uint32_t crc = 0;
    for (const char c : page) {
        crc ^= uint32_t(uint8_t(c)) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 0x80000000u ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    return crc;
}

void putLe32(std::string& bytes, std::size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + std::size_t(i)] = char((value >> (8 * i)) & 0xff);
}

// The page with its CRC made anew.
std::string withCrc(std::string page)
{
    // The checksum is computed over the page with its own field zeroed, so the field must be
    // cleared first.
    putLe32(page, 22, 0);
    putLe32(page, 22, oggCrc(page));
    return page;
}

uint32_t le32At(const std::string& bytes, std::size_t at)
{
    uint32_t value = 0;
    // Walks from the highest byte down, so the first byte ends up least significant.
    for (int i = 3; i >= 0; --i)
        value = value << 8 | uint8_t(bytes.at(at + std::size_t(i)));
    return value;
}

std::string le32Bytes(uint32_t value)
{
    std::string bytes(4, '\0');
    putLe32(bytes, 0, value);
    return bytes;
}

// The file's pages, each whole (header, lacing and data).
std::vector<std::string> oggPages(const std::string& bytes)
{
    std::vector<std::string> pages;
    for (std::size_t at = 0; at < bytes.size();) {
        if (bytes.compare(at, 4, "OggS") != 0)
            throw std::runtime_error("Ogg fixture: no page at " + std::to_string(at));
        const std::size_t segments = uint8_t(bytes[at + 26]);
        // Page size is the 27-byte header, plus one lacing byte per segment, plus the sum of the
        // lacing values.
        std::size_t size = 27 + segments;
        for (std::size_t i = 0; i < segments; ++i)
            size += uint8_t(bytes[at + 27 + i]);
        pages.push_back(bytes.substr(at, size));
        at += size;
    }
    return pages;
}

} // namespace

void setOggComments(const std::string& path, const std::string& vendor, const std::vector<std::string>& entries)
{
    std::vector<std::string> pages = oggPages(readFile(path));
    // The header packets after the identification page, and the pages they take.
    const bool opus = pages.at(0).find("OpusHead") != std::string::npos;
    const std::size_t wanted = opus ? 1 : 2;
    std::vector<std::string> packets(1);
    std::size_t headerPages = 1;
    // Reads pages from index 1 until the wanted packets are complete. headerPages then indexes the
    // first page after them.
    while (packets.size() <= wanted) {
        const std::string& page = pages.at(headerPages++);
        const std::size_t segments = uint8_t(page[26]);
        std::size_t data = 27 + segments;
        for (std::size_t i = 0; i < segments; ++i) {
            const std::size_t length = uint8_t(page[27 + i]);
            packets.back() += page.substr(data, length);
            data += length;
            if (length < 255)
                packets.emplace_back();
        }
    }
    // Drops the empty entry begun after the last complete packet.
    packets.pop_back();
    std::string comments = opus ? "OpusTags" : "\x03vorbis";
    comments += le32Bytes(uint32_t(vendor.size())) + vendor + le32Bytes(uint32_t(entries.size()));
    for (const std::string& entry : entries)
        comments += le32Bytes(uint32_t(entry.size())) + entry;
    // Vorbis comment packets end with a framing byte; Opus tag packets have none.
    if (!opus)
        comments += '\x01';
    // Only the comment packet is replaced; a Vorbis setup packet is written back unchanged.
    packets[0] = comments;
    // The lacing values of the packets, then as many pages of up to 255 of them as they take.
    std::string lacing, data;
    for (const std::string& packet : packets) {
        // A 300-byte packet laces as 255, 45. A 510-byte packet laces as 255, 255, 0, because the
        // closing value may be zero.
        lacing += std::string(packet.size() / 255, '\xff') + char(packet.size() % 255);
        data += packet;
    }
    // The serial is taken from the identification page, so the new pages belong to its stream.
    const uint32_t serial = le32At(pages[0], 14);
    std::string out = pages[0];
    // Numbering starts at 1, after the identification page.
    uint32_t sequence = 1;
    for (std::size_t segment = 0, at = 0; segment < lacing.size(); ++sequence) {
        const std::string pageLacing = lacing.substr(segment, 255);
        std::size_t size = 0;
        for (const char length : pageLacing)
            size += uint8_t(length);
        // The old first header page lends the fixed header fields. Flags, granule, serial,
        // sequence and checksum are then set anew.
        std::string page = pages[1].substr(0, 26);
        // Continued when the page before ended inside a packet.
        page[5] = segment > 0 && uint8_t(lacing[segment - 1]) == 255 ? '\x01' : '\0';
        page += char(pageLacing.size()) + pageLacing + data.substr(at, size);
        // A page on which no packet ends has no granule position.
        const bool ends = pageLacing.find_first_not_of('\xff') != std::string::npos;
        // Header pages on which a packet ends get granule 0.
        putLe32(page, 6, ends ? 0 : 0xffffffffu);
        putLe32(page, 10, ends ? 0 : 0xffffffffu);
        putLe32(page, 14, serial);
        putLe32(page, 18, sequence);
        out += withCrc(page);
        segment += pageLacing.size();
        at += size;
    }
    for (std::size_t p = headerPages; p < pages.size(); ++p) {
        std::string later = pages[p];
        // Later pages are renumbered to follow the new header pages. If the header now takes pages
        // 1 and 2, the first later page becomes 3, however many pages the header took before.
        putLe32(later, 18, uint32_t(sequence + p - headerPages));
        out += withCrc(later);
    }
    writeFile(path, out);
}

std::string pictureEntry(const std::string& picture, const std::string& mime, uint32_t type, const std::string& description)
{
    // Fields are written big-endian in FLAC picture block order. Width, height, depth and colour
    // count are fixed at 16, 16, 24 and 0 whatever the image is.
    const auto be = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    const std::string block = be(type) + be(uint32_t(mime.size())) + mime + be(uint32_t(description.size())) + description
                              + be(16) + be(16) + be(24) + be(0) + be(uint32_t(picture.size())) + picture;
    // AV_BASE64_SIZE counts a terminating NUL, and the resize below drops it.
    std::string encoded(AV_BASE64_SIZE(block.size()), '\0');
    av_base64_encode(encoded.data(), int(encoded.size()), reinterpret_cast<const uint8_t*>(block.data()), int(block.size()));
    encoded.resize(encoded.size() - 1);
    return "METADATA_BLOCK_PICTURE=" + encoded;
}

void chainOggFiles(const std::string& path, const std::vector<std::string>& parts)
{
    std::string out;
    for (std::size_t part = 0; part < parts.size(); ++part) {
        for (std::string page : oggPages(readFile(parts[part]))) {
            // Each part gets its own serial, a fixed base plus its index, so the chained streams
            // stay distinct. The checksum is then redone.
            putLe32(page, 14, uint32_t(0x5e41a000 + part));
            out += withCrc(page);
        }
    }
    writeFile(path, out);
}

// Walks ID3v2 tags that follow one another from `offset`. Each entry holds a frame id and the
// whole frame, header included.
std::vector<std::pair<std::string, std::string>> id3RawFrames(const std::string& path, std::size_t offset)
{
    const std::string bytes = readFile(path);
    std::vector<std::pair<std::string, std::string>> frames;
    const auto number = [&](std::size_t at, std::size_t count, int bits) {
        uint32_t value = 0;
        for (std::size_t i = 0; i < count; ++i)
            value = value << bits | (uint8_t(bytes.at(at + i)) & ((1u << bits) - 1));
        return value;
    };
    while (offset + 10 <= bytes.size() && bytes.compare(offset, 3, "ID3") == 0) {
        const int version = bytes[offset + 3];
        // Version 2 frames have 3-character ids and 6-byte headers with 3-byte sizes.
        const std::size_t idSize = version == 2 ? 3 : 4, headerSize = version == 2 ? 6 : 10;
        const std::size_t end = offset + 10 + number(offset + 6, 4, 7);
        for (std::size_t at = offset + 10; at + headerSize <= end && bytes[at] != '\0';) {
            const std::size_t size = version == 2 ? number(at + 3, 3, 8) : number(at + 4, 4, version == 4 ? 7 : 8);
            frames.emplace_back(bytes.substr(at, idSize), bytes.substr(at, headerSize + size));
            at += headerSize + size;
        }
        // The next tag counts only if it starts exactly where this one ends.
        offset = end;
    }
    return frames;
}

bool someoneWaitsForTheLockOf(const std::string& path, int holder)
{
    // Passes this process's own id, the path and `holder` to hasOpenForWriting.
    return vorn::test::hasOpenForWriting(::getpid(), path, holder);
}

std::vector<std::string> folderNames(const std::string& folder)
{
    std::vector<std::string> names;
    // Only file names are kept, without the folder part. directory_iterator throws if the folder
    // cannot be opened.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Sorted, so the result does not depend on the order the directory lists entries in.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace vorn::test::metaedit
