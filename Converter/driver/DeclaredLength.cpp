#include "Converter/driver/DeclaredLength.h"

#include "core/AsfHeader.h"
#include "core/FileBytes.h"
#include "platform/foundation/HeldNames.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

namespace driver {

namespace {

using filebytes::bigEndian;
using filebytes::littleEndian;
using filebytes::readAt;

// Most an MP3 info frame names as encoder delay and padding (12 bits each), and the decoder's
// own delay.
constexpr int64_t kMp3Padding = 2 * 4095 + 529;
// Samples a Matroska segment's duration may name beyond a whole read: a long Vorbis block's
// padding and the millisecond it is rounded to.
constexpr int64_t kMatroskaEndSlack = 4096;
// Samples a lossy MPEG-4 track's last frame may hold beyond its audio.
constexpr int64_t kMpeg4FramePadding = 2048;
// An MP3 info frame's byte count may include an ID3v1 tag at the end.
constexpr int64_t kId3v1Size = 128;

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Where the ID3v2 tags at the file's start end.
int64_t afterLeadingTags(FILE* file)
{
    int64_t at = 0;
    for (std::string tag; !(tag = filebytes::id3TagAt(file, at)).empty();)
        at += static_cast<int64_t>(tag.size());
    return at;
}

DeclaredLength bytesUpTo(int64_t end, int64_t slack, const char* source)
{
    DeclaredLength d;
    d.audio_end = end;
    d.end_slack = slack;
    d.source = source;
    return d;
}

// A 32-bit data size: none when it is a placeholder.
DeclaredLength chunkEnd(int64_t data, uint64_t size, int64_t slack, const char* source)
{
    return is_placeholder_size(size) ? DeclaredLength{} : bytesUpTo(data + static_cast<int64_t>(size), slack, source);
}

// RIFF/WAVE: the data chunk, short by the partial frame (of the fmt chunk's block size) it ends
// in, which the demuxer does not hand out; a codec's last block (ADPCM) is handed out whole or
// cut. An RF64 or BW64 file (a WAV that may pass 4 GiB) leaves 0xFFFFFFFF there and names the
// size in its ds64 chunk.
DeclaredLength wavLength(FILE* file)
{
    const std::string riff = readAt(file, 0, 12);
    if (riff.size() < 12 || riff.compare(8, 4, "WAVE") != 0)
        return {};
    const bool riff32 = riff.compare(0, 4, "RIFF") == 0;
    if (!riff32 && riff.compare(0, 4, "RF64") != 0 && riff.compare(0, 4, "BW64") != 0)
        return {};
    uint64_t blockAlign = 1;
    uint64_t ds64Data = 0;
    for (const filebytes::Chunk& chunk : filebytes::chunksBetween(file, 12, INT64_MAX, 4, false)) {
        if (chunk.id == "ds64" && chunk.size >= 16)
            ds64Data = littleEndian(readAt(file, chunk.data + 8, 8));
        else if (chunk.id == "fmt " && chunk.size >= 16)
            blockAlign = std::max<uint64_t>(1, littleEndian(readAt(file, chunk.data + 12, 2)));
        else if (chunk.id == "data" && (riff32 || chunk.size != 0xFFFFFFFFu))
            return chunkEnd(chunk.data, chunk.size, static_cast<int64_t>(chunk.size % blockAlign), "data chunk");
        else if (chunk.id == "data")
            return ds64Data == 0 || ds64Data > INT64_MAX / 2
                       ? DeclaredLength{}
                       : bytesUpTo(chunk.data + static_cast<int64_t>(ds64Data), static_cast<int64_t>(ds64Data % blockAlign),
                                   "ds64 chunk");
    }
    return {};
}

// AIFF and AIFF-C: the SSND chunk (its COMM count may name a few frames more than it holds).
DeclaredLength aiffLength(FILE* file)
{
    const std::string form = readAt(file, 0, 12);
    if (form.size() < 12 || form.compare(0, 4, "FORM") != 0)
        return {};
    uint64_t frameBytes = 1;
    for (const filebytes::Chunk& chunk : filebytes::chunksBetween(file, 12, INT64_MAX, 4, true)) {
        if (chunk.id == "COMM" && chunk.size >= 8) {
            const std::string comm = readAt(file, chunk.data, 8);
            frameBytes = std::max<uint64_t>(1, bigEndian(std::string_view(comm).substr(0, 2))
                                                   * ((bigEndian(std::string_view(comm).substr(6, 2)) + 7) / 8));
        } else if (chunk.id == "SSND") {
            return chunkEnd(chunk.data, chunk.size, static_cast<int64_t>(frameBytes) - 1, "SSND chunk");
        }
    }
    return {};
}

// Sony Wave64: 16-byte GUIDs and 64-bit sizes that count the chunk's header.
DeclaredLength w64Length(FILE* file)
{
    static const char kData[16] = {'d', 'a', 't', 'a', '\xf3', '\xac', '\xd3', '\x11',
                                   '\x8c', '\xd1', '\x00', '\xc0', '\x4f', '\x8e', '\xdb', '\x8a'};
    const int64_t size = filebytes::fileLength(file);
    for (int64_t at = 40; at + 24 <= size;) {
        const std::string head = readAt(file, at, 24);
        const uint64_t length = littleEndian(std::string_view(head).substr(16, 8));
        if (head.compare(0, 16, std::string_view(kData, 16)) == 0)
            return length < 24 ? DeclaredLength{} : bytesUpTo(at + static_cast<int64_t>(length), 0, "data chunk");
        if (length < 24 || length > static_cast<uint64_t>(size - at))
            return {};
        at += static_cast<int64_t>((length + 7) & ~uint64_t(7));
    }
    return {};
}

// CAF: the data chunk; a size of -1 runs to the file's end, which declares nothing.
DeclaredLength cafLength(FILE* file)
{
    const int64_t size = filebytes::fileLength(file);
    for (int64_t at = 8; at + 12 <= size;) {
        const std::string head = readAt(file, at, 12);
        const uint64_t length = bigEndian(std::string_view(head).substr(4, 8));
        if (head.compare(0, 4, "data") == 0)
            return length == UINT64_MAX || length > INT64_MAX / 2 ? DeclaredLength{}
                                                                  : bytesUpTo(at + 12 + static_cast<int64_t>(length), 0, "data chunk");
        if (length > static_cast<uint64_t>(size - at - 12))
            return {};
        at += 12 + static_cast<int64_t>(length);
    }
    return {};
}

// Sun AU: the header's data offset and size (0xFFFFFFFF: unknown).
DeclaredLength auLength(FILE* file)
{
    const std::string head = readAt(file, 0, 12);
    if (head.size() < 12 || head.compare(0, 4, ".snd") != 0)
        return {};
    return chunkEnd(static_cast<int64_t>(bigEndian(std::string_view(head).substr(4, 4))),
                    bigEndian(std::string_view(head).substr(8, 4)), 0, "header");
}

// DSF: the data chunk, whose 64-bit size counts its header. Each channel's last block holds the
// rest of its samples and is padded to the block size, which the demuxer does not hand out.
DeclaredLength dsfLength(FILE* file)
{
    const int64_t size = filebytes::fileLength(file);
    uint64_t padding = 0;
    for (int64_t at = 0; at + 12 <= size;) {
        const std::string head = readAt(file, at, 12);
        const uint64_t length = littleEndian(std::string_view(head).substr(4, 8));
        const std::string fmt = head.compare(0, 4, "fmt ") == 0 && length >= 48 ? readAt(file, at + 12, 36) : std::string();
        if (fmt.size() == 36) {
            const uint64_t channels = littleEndian(std::string_view(fmt).substr(12, 4));
            const uint64_t samples = littleEndian(std::string_view(fmt).substr(24, 8));
            const uint64_t block = littleEndian(std::string_view(fmt).substr(32, 4));
            const uint64_t rest = block == 0 ? 0 : ((samples + 7) / 8) % block;
            padding = rest == 0 || channels > 64 ? 0 : (block - rest) * channels;
        }
        if (head.compare(0, 4, "data") == 0)
            return length < 12 || length > INT64_MAX / 2
                       ? DeclaredLength{}
                       : bytesUpTo(at + static_cast<int64_t>(length), static_cast<int64_t>(padding), "data chunk");
        if (length < 12 || length > static_cast<uint64_t>(size - at))
            return {};
        at += static_cast<int64_t>(length);
    }
    return {};
}

// DSDIFF: the "DSD " sound chunk of the FRM8 container; a "DST " sound chunk by the frames its
// FRTE chunk counts, as the chunks among its frames (CRCs, padding) are no packet's bytes, or,
// where it claims more than the file holds, by its end.
DeclaredLength dsdiffLength(FILE* file)
{
    const std::string form = readAt(file, 0, 16);
    if (form.size() < 16 || form.compare(0, 4, "FRM8") != 0)
        return {};
    for (const filebytes::Chunk& chunk : filebytes::chunksBetween(file, 16, INT64_MAX, 8, true)) {
        if (chunk.id == "DSD " && chunk.size <= INT64_MAX / 2)
            return bytesUpTo(chunk.data + static_cast<int64_t>(chunk.size), 0, "sound chunk");
        if (chunk.id != "DST ")
            continue;
        // A DST chunk that ends past the file's end is cut, wherever its frames stop.
        if (chunk.size <= INT64_MAX / 2 && chunk.data + static_cast<int64_t>(chunk.size) > filebytes::fileLength(file))
            return bytesUpTo(chunk.data + static_cast<int64_t>(chunk.size), 0, "sound chunk");
        const std::string frte = readAt(file, chunk.data, 18);
        if (frte.size() < 18 || frte.compare(0, 4, "FRTE") != 0 || bigEndian(std::string_view(frte).substr(4, 8)) < 6)
            return {};
        const uint64_t frames = bigEndian(std::string_view(frte).substr(12, 4));
        const uint64_t rate = bigEndian(std::string_view(frte).substr(16, 2));
        if (frames == 0 || rate == 0)
            return {};
        DeclaredLength d;
        d.length = static_cast<int64_t>(frames);
        d.unit = AVRational{1, static_cast<int>(rate)};
        d.source = "FRTE chunk";
        return d;
    }
    return {};
}

// MP3: the byte count of the info frame (Xing/Info, VBRI) that opens the audio, counted from
// that frame. Encoders differ in whether they count the tags around the audio, so a read may
// stop short of it by the tags before the frame and an ID3v1 tag.
DeclaredLength mp3Length(FILE* file)
{
    const int64_t at = afterLeadingTags(file);
    const std::string frame = readAt(file, at, 4 + 32 + 36);
    if (frame.size() < 4 + 32 + 36)
        return {};
    const auto b = [&](size_t i) { return static_cast<unsigned char>(frame[i]); };
    if (b(0) != 0xFF || (b(1) & 0xE0) != 0xE0)
        return {};
    const bool mpeg1 = (b(1) & 0x18) == 0x18;
    const bool mono = (b(3) & 0xC0) == 0xC0;
    const size_t sideInfo = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    const std::string_view f(frame);
    uint64_t bytes = 0;
    if (const std::string_view x = f.substr(4 + sideInfo, 16); x.substr(0, 4) == "Xing" || x.substr(0, 4) == "Info") {
        const uint64_t flags = bigEndian(x.substr(4, 4));
        if (flags & 2)
            bytes = bigEndian(x.substr((flags & 1) ? 12 : 8, 4));
    } else if (f.substr(4 + 32, 4) == "VBRI") {
        bytes = bigEndian(f.substr(4 + 32 + 10, 4));
    }
    if (bytes == 0)
        return {};
    return bytesUpTo(at + static_cast<int64_t>(bytes), at + kId3v1Size, "info frame");
}

// TTA: the frames its seek table lists after the header (and any ID3v2 tag before it); the
// demuxer hands out a frame cut short as if whole.
DeclaredLength ttaLength(FILE* file)
{
    const int64_t at = afterLeadingTags(file);
    const std::string head = readAt(file, at, 22);
    if (head.size() < 22 || head.compare(0, 4, "TTA1") != 0)
        return {};
    const uint64_t rate = littleEndian(std::string_view(head).substr(10, 4));
    const uint64_t samples = littleEndian(std::string_view(head).substr(14, 4));
    const uint64_t frameLength = rate * 256 / 245;
    if (frameLength == 0 || samples == 0)
        return {};
    const uint64_t frames = (samples + frameLength - 1) / frameLength;
    if (frames > (1u << 24))
        return {};
    const std::string table = readAt(file, at + 22, static_cast<size_t>(4 * frames));
    if (table.size() < 4 * frames)
        return bytesUpTo(INT64_MAX / 2, 0, "seek table"); // the file ends inside its own table
    int64_t end = at + 22 + static_cast<int64_t>(4 * frames) + 4;
    for (uint64_t i = 0; i < frames; ++i)
        end += static_cast<int64_t>(littleEndian(std::string_view(table).substr(4 * i, 4)));
    return bytesUpTo(end, 0, "seek table");
}

// ASF (WMA): the data object after the header object. Its packets have one size, and the last
// one's payload headers and padding are no packet's bytes; a broadcast file's sizes are not valid.
DeclaredLength asfLength(FILE* file)
{
    static constexpr std::string_view kDataGuid{"\x36\x26\xb2\x75\x8e\x66\xcf\x11\xa6\xd9\x00\xaa\x00\x62\xce\x6c", 16};
    const std::string header = readAt(file, 0, asfheader::kHeaderFixed);
    if (header.size() < asfheader::kHeaderFixed || header.compare(0, 16, asfheader::kHeaderGuid) != 0)
        return {};
    const uint64_t headerSize = littleEndian(std::string_view(header).substr(16, 8));
    if (headerSize > static_cast<uint64_t>(filebytes::fileLength(file)))
        return {};
    uint64_t packetSize = 0;
    bool broadcast = true;
    for (uint64_t at = asfheader::kHeaderFixed; at + asfheader::kObjectHead <= headerSize;) {
        const std::string head = readAt(file, static_cast<int64_t>(at), asfheader::kObjectHead + 80);
        const uint64_t size = littleEndian(std::string_view(head).substr(16, 8));
        if (size < asfheader::kObjectHead || size > headerSize - at)
            return {};
        if (head.compare(0, 16, asfheader::kFilePropertiesGuid) == 0 && size >= asfheader::kObjectHead + 80) {
            broadcast = (littleEndian(std::string_view(head).substr(asfheader::kObjectHead + 64, 4)) & 1) != 0;
            packetSize = littleEndian(std::string_view(head).substr(asfheader::kObjectHead + 72, 4));
        }
        at += size;
    }
    const std::string data = readAt(file, static_cast<int64_t>(headerSize), 50);
    if (broadcast || data.size() < 50 || data.compare(0, 16, kDataGuid) != 0)
        return {};
    const uint64_t size = littleEndian(std::string_view(data).substr(16, 8));
    if (size <= 50 || size > INT64_MAX / 2)
        return {};
    return bytesUpTo(static_cast<int64_t>(headerSize + size), static_cast<int64_t>(packetSize), "data object");
}

// The stream's duration as its header names it; none when it names none.
DeclaredLength headerLength(const AVStream* st, const char* source, int64_t slack = 0)
{
    if (st->duration == AV_NOPTS_VALUE || st->duration <= 0)
        return {};
    DeclaredLength d;
    d.length = st->duration;
    d.unit = st->time_base;
    d.slack = slack;
    d.source = source;
    return d;
}

// A FLAC stream in another container (Ogg): the samples its STREAMINFO counts (0: unknown).
DeclaredLength streamInfoLength(const AVCodecParameters* par)
{
    if (par->extradata_size < 34)
        return {};
    const std::string_view info(reinterpret_cast<const char*>(par->extradata), static_cast<size_t>(par->extradata_size));
    const std::string_view block = info.substr(0, 4) == "fLaC" ? info.substr(8) : info;
    if (block.size() < 34)
        return {};
    const uint64_t rate = bigEndian(block.substr(10, 3)) >> 4;
    const uint64_t samples = bigEndian(block.substr(13, 5)) & 0xFFFFFFFFFull;
    if (rate == 0 || samples == 0)
        return {};
    DeclaredLength d;
    d.length = static_cast<int64_t>(samples);
    d.unit = AVRational{1, static_cast<int>(rate)};
    d.source = "STREAMINFO";
    return d;
}

// Whether st is the file's one stream but its pictures and attachments.
bool onlyAudioStream(const AVFormatContext* ic, const AVStream* st)
{
    for (unsigned i = 0; i < ic->nb_streams; i++) {
        const AVStream* other = ic->streams[i];
        if (other != st && other->codecpar->codec_type != AVMEDIA_TYPE_ATTACHMENT
            && !(other->disposition & AV_DISPOSITION_ATTACHED_PIC))
            return false;
    }
    return true;
}

// Matroska and WebM: the segment's duration, which its info names in milliseconds (a muxer
// writes it once the last block is in); a last frame's padding and the rounding may fall short.
DeclaredLength segmentLength(const AVFormatContext* ic)
{
    if (ic->duration == AV_NOPTS_VALUE || ic->duration <= 0)
        return {};
    DeclaredLength d;
    d.length = ic->duration;
    d.unit = AVRational{1, AV_TIME_BASE};
    d.slack = kMatroskaEndSlack;
    d.source = "segment info";
    return d;
}

// The reader of the formats whose header is read from the file itself.
using ChunkReader = DeclaredLength (*)(FILE*);
ChunkReader chunkReader(std::string_view format)
{
    if (format == "wav")
        return wavLength;
    if (format == "aiff")
        return aiffLength;
    if (format == "w64")
        return w64Length;
    if (format == "caf")
        return cafLength;
    if (format == "au")
        return auLength;
    if (format == "dsf")
        return dsfLength;
    if (format == "tta")
        return ttaLength;
    if (format == "iff")
        return dsdiffLength;
    if (format == "asf")
        return asfLength;
    return nullptr;
}

DeclaredLength declaredLength(const AVFormatContext* ic, const AVStream* st, FILE* file)
{
    const std::string_view format = ic->iformat->name;
    const AVCodecParameters* par = st->codecpar;
    if (par->codec_type != AVMEDIA_TYPE_AUDIO || (st->disposition & AV_DISPOSITION_ATTACHED_PIC))
        return {};
    if (const ChunkReader read = chunkReader(format))
        return file ? read(file) : DeclaredLength{};
    if (format == "flac")
        return headerLength(st, "STREAMINFO");
    if (format == "ape" || format == "wv")
        return headerLength(st, "header");
    if (format == "mp3") {
        const DeclaredLength bytes = file ? mp3Length(file) : DeclaredLength{};
        return bytes.declaresBytes() ? bytes : headerLength(st, "info frame", kMp3Padding);
    }
    if (format == "ogg" && par->codec_id == AV_CODEC_ID_FLAC)
        return streamInfoLength(par);
    if (format.find("matroska") != std::string_view::npos)
        return onlyAudioStream(ic, st) ? segmentLength(ic) : DeclaredLength{};
    // An MPEG-4 track's sample table counts its samples: an ALAC track's exactly, a lossy
    // track's up to its last frame's padding (2048 samples, an HE-AAC frame).
    if (format.find("mp4") != std::string_view::npos)
        return headerLength(st, "sample table", par->codec_id == AV_CODEC_ID_ALAC ? 0 : kMpeg4FramePadding);
    return {};
}

} // namespace

bool is_placeholder_size(uint64_t size)
{
    return size == 0 || size == 0x7FFFFFFFu || (size <= 0xFFFFFFFFu && size > 0xFFFFFFFFu - 0x10000u);
}

int64_t DeclaredLength::samples(int sampleRate) const
{
    if (length < 0 || unit.num <= 0 || unit.den <= 0 || sampleRate <= 0)
        return -1;
    return av_rescale_q(length, unit, AVRational{1, sampleRate});
}

std::vector<DeclaredLength> declared_lengths(const AVFormatContext* ic, const char* path)
{
    // A source this process holds open is read from the file it holds, as the demuxer reads it.
    File file(path && *path && (chunkReader(ic->iformat->name) || std::strcmp(ic->iformat->name, "mp3") == 0)
                  ? platform::openForReading(path)
                  : nullptr);
    std::vector<DeclaredLength> lengths;
    for (unsigned i = 0; i < ic->nb_streams; i++)
        lengths.push_back(declaredLength(ic, ic->streams[i], file.get()));
    return lengths;
}

} // namespace driver
