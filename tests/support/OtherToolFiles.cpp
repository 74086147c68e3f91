/*
 * Builds audio files byte by byte from small field writers: le() and be() produce fixed-width
 * integers, and riffChunk, iff32 and iff64 wrap data in chunk headers padded to even length. The
 * PCM writers (WAV, RF64, AIFF, AIFF-C, Wave64, CAF, AU) all take their samples from pcm16Bytes,
 * so each carries the same PcmSpec signal in its own byte order. dstFrames codes a DsdAudio with
 * the DST encoder, and dstDffFile lays those frames out with per-frame CRCs and an index of
 * absolute file offsets. withStreamInfoSamples patches an existing Ogg FLAC file and recomputes
 * its first page's CRC.
 */
#include "tests/support/OtherToolFiles.h"

#include "tests/support/DstEncoder.h"

#include <algorithm>
#include <cstring>

namespace vorn::test {

// Emits the low `bytes` bytes of v, least significant first; higher bytes are dropped, so
// le(0x1234, 1) is the single byte 0x34.
std::string le(uint64_t v, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>(v >> (8 * i)));
    return out;
}

// The little-endian bytes reversed, so be(0x1234, 2) gives 0x12 then 0x34.
std::string be(uint64_t v, int bytes)
{
    std::string out = le(v, bytes);
    std::reverse(out.begin(), out.end());
    return out;
}

namespace {

// RIFF chunk: id, little-endian 32-bit size, data, pad byte when odd.
std::string riffChunk(const char* id, const std::string& data, std::optional<uint32_t> size = std::nullopt)
{
    // An explicit size replaces only the header field; the data and its pad byte are still written
    // in full, so a placeholder size can differ from what follows.
    return std::string(id, 4) + le(size.value_or(static_cast<uint32_t>(data.size())), 4) + data
         + (data.size() % 2 ? std::string(1, '\0') : std::string());
}

// IFF chunk with a big-endian 32-bit size.
std::string iff32(const char* id, const std::string& data)
{
    return std::string(id, 4) + be(data.size(), 4) + data + (data.size() % 2 ? std::string(1, '\0') : std::string());
}

// DSDIFF chunk with a big-endian 64-bit size.
std::string iff64(const char* id, const std::string& data)
{
    return std::string(id, 4) + be(data.size(), 8) + data + (data.size() % 2 ? std::string(1, '\0') : std::string());
}

std::string pcmFormat(const PcmSpec& spec)
{
    // Bytes per frame at 16 bits, e.g. 4 for stereo; the byte rate is sampleRate times this.
    const unsigned block = spec.channels * 2;
    return le(1, 2) + le(spec.channels, 2) + le(spec.sampleRate, 4) + le(spec.sampleRate * block, 4) + le(block, 2)
         + le(16, 2);
}

// An IEEE 754 80-bit extended value of a whole rate, as COMM holds it.
std::string extended(unsigned rate)
{
    // The exponent is the index of the rate's highest set bit: 44100 lies between 2^15 and 2^16,
    // so the loop stops at 15.
    int exponent = 0;
    while ((uint64_t{rate} >> exponent) > 1)
        ++exponent;
    // Shifting that bit up to bit 63 gives the mantissa with its explicit integer bit; for 44100
    // the biased exponent is 16383 + 15.
    const uint64_t mantissa = uint64_t{rate} << (63 - exponent);
    return be(16383 + exponent, 2) + be(mantissa, 8);
}

std::string aiffComm(const PcmSpec& spec, uint32_t frames)
{
    // Channels, frame count, 16 bits per sample and the 10-byte rate make the 18-byte COMM body.
    return be(spec.channels, 2) + be(frames, 4) + be(16, 2) + extended(spec.sampleRate);
}

unsigned char reversed(unsigned char b)
{
    // Mirrors the bit order, so bit 0 moves to bit 7; dsfFile uses it to move each byte's oldest
    // bit from the most to the least significant place.
    unsigned char r = 0;
    for (int i = 0; i < 8; ++i)
        r = static_cast<unsigned char>((r << 1) | ((b >> i) & 1));
    return r;
}

// CRC-32 (0x04C11DB7, most significant bit first, from 0): a DST frame's, an Ogg page's.
uint32_t crc32(const void* data, size_t n)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Starts from 0 and returns the register uninverted; each byte enters at the top and is
    // shifted out over eight steps.
    uint32_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        crc ^= uint32_t{bytes[i]} << 24;
        for (int b = 0; b < 8; ++b)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

std::string dsdiffProp(const DsdAudio& dsd, const char* compression, const char* name)
{
    std::string chnl = be(dsd.channels, 2);
    static const char* const kIds[] = {"SLFT", "SRGT", "C   ", "LFE ", "LS  ", "RS  "};
    // Channels past the sixth all get the same id.
    for (int c = 0; c < dsd.channels; ++c)
        chnl += c < 6 ? kIds[c] : "C000";
    // CMPR holds the four-character type, a one-byte name length and the name, padded to even
    // length.
    std::string cmpr = std::string(compression, 4) + static_cast<char>(std::strlen(name)) + name;
    if (cmpr.size() % 2)
        cmpr.push_back('\0');
    const std::string snd = std::string("SND ") + iff64("FS  ", be(2822400, 4)) + iff64("CHNL", chnl)
                          + iff64("CMPR", cmpr) + iff64("ABSS", be(0, 2) + be(0, 1) + be(0, 1) + be(0, 4))
                          + iff64("LSCO", be(0, 2));
    return iff64("PROP", snd);
}

std::string frm8(const std::string& chunks)
{
    // FRM8's 64-bit size counts the form type, FVER and the chunks, not its own 12-byte header.
    const std::string body = std::string("DSD ") + iff64("FVER", be(0x01050000, 4)) + chunks;
    return "FRM8" + be(body.size(), 8) + body;
}

} // namespace

std::string pcm16Bytes(const PcmSpec& spec, bool bigEndian)
{
    std::string out;
    // Each sample is cast to 16 bits, so negative values go out as two's complement.
    for (const int32_t s : pcmIntegers(spec))
        out += bigEndian ? be(static_cast<uint16_t>(s), 2) : le(static_cast<uint16_t>(s), 2);
    return out;
}

std::string recorderWav(const PcmSpec& spec, std::optional<uint32_t> dataSize)
{
    const std::string data = pcm16Bytes(spec, false);
    // The software name keeps its terminating NUL, making 19 bytes, so riffChunk adds a pad byte.
    const std::string info = "INFO" + riffChunk("ISFT", std::string("Field Recorder 2.1\0", 19));
    const std::string body = std::string("WAVE") + riffChunk("fmt ", pcmFormat(spec)) + riffChunk("LIST", info)
                           + riffChunk("data", data, dataSize);
    // When the stated data size differs from the real one, the RIFF size becomes the 0xFFFFFFFF
    // placeholder too; otherwise it counts the body from the form type on.
    const uint32_t riffSize = dataSize && *dataSize != data.size() ? 0xFFFFFFFFu : static_cast<uint32_t>(body.size());
    return "RIFF" + le(riffSize, 4) + body;
}

std::string rf64Wav(const PcmSpec& spec, const char* formId)
{
    const std::string data = pcm16Bytes(spec, false);
    // The form type, ds64 (8 + 28), fmt (8 + 16), the data header and the samples; the 28 matches
    // the ds64 body built next (8 + 8 + 8 + 4).
    const uint64_t riffSize = 4 + (8 + 28) + (8 + 16) + 8 + data.size();
    const std::string ds64 = le(riffSize, 8) + le(data.size(), 8) + le(spec.frames, 8) + le(0, 4);
    return std::string(formId, 4) + le(0xFFFFFFFFu, 4) + "WAVE" + riffChunk("ds64", ds64) + riffChunk("fmt ", pcmFormat(spec))
         + riffChunk("data", data, 0xFFFFFFFFu);
}

std::string editorAiff(const PcmSpec& spec, uint32_t commFrames)
{
    const std::string body = std::string("AIFF") + iff32("COMM", aiffComm(spec, commFrames))
                           + iff32("ANNO", "Sound editor export") + iff32("SSND", be(0, 4) + be(0, 4) + pcm16Bytes(spec, true));
    return "FORM" + be(body.size(), 4) + body;
}

std::string sowtAifc(const PcmSpec& spec, uint32_t commFrames)
{
    // AIFF-C's COMM adds the compression type and a name, here a zero length byte plus its pad
    // byte.
    const std::string comm = aiffComm(spec, commFrames) + "sowt" + std::string("\0\0", 2);
    const std::string body = std::string("AIFC") + iff32("FVER", be(0xA2805140u, 4)) + iff32("COMM", comm)
                           + iff32("SSND", be(0, 4) + be(0, 4) + pcm16Bytes(spec, false));
    return "FORM" + be(body.size(), 4) + body;
}

std::string w64File(const PcmSpec& spec)
{
    const std::string tail = std::string("\xf3\xac\xd3\x11\x8c\xd1\x00\xc0\x4f\x8e\xdb\x8a", 12);
    // Every chunk id is its four characters followed by the same 12-byte tail.
    const auto chunk = [&](const char* id, const std::string& data) {
        // The size counts the 24-byte header with the data, then the chunk is padded to a multiple
        // of 8: 10 data bytes make 34, padded to 40.
        std::string c = std::string(id, 4) + tail + le(24 + data.size(), 8) + data;
        return c + std::string((8 - c.size() % 8) % 8, '\0');
    };
    const std::string body = std::string("wave") + tail + chunk("fmt ", pcmFormat(spec)) + chunk("data", pcm16Bytes(spec, false));
    // The file header is 24 bytes as well, and its size counts them.
    return std::string("riff\x2e\x91\xcf\x11\xa5\xd6\x28\xdb\x04\xc1\x00\x00", 16) + le(24 + body.size(), 8) + body;
}

std::string cafFile(const PcmSpec& spec)
{
    double rate = spec.sampleRate;
    uint64_t rateBits = 0;
    // CAF holds the rate as a big-endian IEEE double; memcpy takes its bit pattern.
    std::memcpy(&rateBits, &rate, sizeof rate);
    // After the format id come flags 2, which mark the little-endian samples written below, then
    // bytes per packet (2 per channel), 1 frame per packet, the channel count and 16 bits.
    const std::string desc = be(rateBits, 8) + "lpcm" + be(2, 4) + be(2 * spec.channels, 4) + be(1, 4)
                           + be(spec.channels, 4) + be(16, 4);
    const auto chunk = [](const char* id, const std::string& data) { return std::string(id, 4) + be(data.size(), 8) + data; };
    // File version 1, flags 0; the data chunk opens with a 4-byte edit count of 0 before the
    // samples.
    return std::string("caff") + be(1, 2) + be(0, 2) + chunk("desc", desc) + chunk("free", std::string(64, '\0'))
         + chunk("data", be(0, 4) + pcm16Bytes(spec, false));
}

std::string auFile(const PcmSpec& spec)
{
    const std::string data = pcm16Bytes(spec, true);
    // The data offset 32 is the 24-byte header plus the 8-byte annotation; encoding 3 is 16-bit
    // linear PCM.
    return std::string(".snd") + be(32, 4) + be(data.size(), 4) + be(3, 4) + be(spec.sampleRate, 4) + be(spec.channels, 4)
         + std::string("export\0\0", 8) + data;
}

std::string withStreamInfoSamples(std::string ogg, uint64_t samples)
{
    // Skips the marker's own 4 bytes and the 4-byte metadata block header.
    const size_t info = ogg.find("fLaC") + 8; // the STREAMINFO block after its header
    // 36 bits from the low half of its 14th byte on.
    ogg[info + 13] = static_cast<char>((ogg[info + 13] & 0xF0) | ((samples >> 32) & 0x0F));
    // The low 32 bits of the count fill the next four bytes, big-endian.
    ogg.replace(info + 14, 4, be(samples & 0xFFFFFFFFu, 4));
    const auto segments = static_cast<unsigned char>(ogg[26]);
    // The first page's length is its 27-byte header, its segment table and the sum of the lacing
    // values.
    size_t pageSize = 27 + segments;
    for (size_t i = 0; i < segments; ++i)
        pageSize += static_cast<unsigned char>(ogg[27 + i]);
    // The CRC field must be zero while the checksum is taken over the whole page; the result is
    // then stored little-endian.
    ogg.replace(22, 4, std::string(4, '\0'));
    ogg.replace(22, 4, le(crc32(ogg.data(), pageSize), 4));
    return ogg;
}

DsdAudio dsdSignal(int channels, int frames, size_t shortBy)
{
    DsdAudio dsd;
    dsd.channels = channels;
    dsd.bytes = dsdTestSignal(channels, frames, 7);
    // With byte interleaving, trimming shortBy bytes per channel removes the last shortBy ×
    // channels bytes.
    dsd.bytes.resize(dsd.bytes.size() - shortBy * static_cast<size_t>(channels));
    return dsd;
}

std::vector<std::vector<uint8_t>> dstFrames(const DsdAudio& dsd)
{
    // A frame spans kDstBytesPerChannel bytes of each channel; trailing bytes that fill no whole
    // frame are not coded.
    const size_t frameBytes = static_cast<size_t>(kDstBytesPerChannel) * static_cast<size_t>(dsd.channels);
    std::vector<std::vector<uint8_t>> frames;
    for (size_t at = 0; at + frameBytes <= dsd.bytes.size(); at += frameBytes) {
        const std::vector<uint8_t> frame(dsd.bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                         dsd.bytes.begin() + static_cast<std::ptrdiff_t>(at + frameBytes));
        frames.push_back(dstEncodeFrame(dstDesignFrame(frame, dsd.channels, DstDesign{}), frame).bytes);
    }
    return frames;
}

std::string dsfFile(const DsdAudio& dsd)
{
    constexpr size_t kBlock = 4096;
    const size_t perChannel = dsd.bytesPerChannel();
    // Blocks per channel, rounded up: 5000 bytes per channel need 2 blocks, the second padded with
    // 3192 zero bytes.
    const size_t blocks = (perChannel + kBlock - 1) / kBlock;
    // The data chunk size counts its 12-byte header and every padded block of every channel.
    const uint64_t dataSize = 12 + blocks * kBlock * static_cast<size_t>(dsd.channels);
    // DSD chunk size 28, the total file size (28, the 52-byte fmt chunk, the data chunk) and a
    // metadata pointer of 0.
    std::string out = "DSD " + le(28, 8) + le(28 + 52 + dataSize, 8) + le(0, 8);
    // The sample count is perChannel × 8 because each byte holds eight 1-bit samples, so it leaves
    // out the block padding.
    out += "fmt " + le(52, 8) + le(1, 4) + le(0, 4) + le(dsd.channels == 1 ? 1 : 2, 4) + le(dsd.channels, 4)
         + le(2822400, 4) + le(1, 4) + le(perChannel * 8, 8) + le(kBlock, 4) + le(0, 4);
    out += "data" + le(dataSize, 8);
    for (size_t b = 0; b < blocks; ++b)
        for (int c = 0; c < dsd.channels; ++c)
            for (size_t i = 0; i < kBlock; ++i) {
                const size_t at = b * kBlock + i;
                // For each block index, channel 0's whole block comes first, then the next
                // channel's; each byte is taken from the interleaved source at at × channels + c
                // and bit-reversed.
                out.push_back(at < perChannel ? static_cast<char>(reversed(dsd.bytes[at * dsd.channels + c])) : '\0');
            }
    return out;
}

std::string dffFile(const DsdAudio& dsd)
{
    return frm8(dsdiffProp(dsd, "DSD ", "not compressed")
                + iff64("DSD ", std::string(dsd.bytes.begin(), dsd.bytes.end())));
}

std::string dstDffFile(const DsdAudio& dsd, const std::vector<std::vector<uint8_t>>& frames)
{
    const std::string prop = dsdiffProp(dsd, "DST ", "DST Encoded");
    // Where the DST chunk's content starts in the file: FRM8 header, form type, FVER, PROP, DST header.
    const uint64_t contentAt = 12 + 4 + 12 + 4 + prop.size() + 12;
    std::string sound = iff64("FRTE", be(frames.size(), 4) + be(75, 2));
    std::string index;
    // Source bytes per frame, used to find each frame's CRC input; the max keeps the divisor at
    // least 1 when there are no frames.
    const size_t frameBytes = dsd.bytes.size() / std::max<size_t>(1, frames.size());
    for (size_t f = 0; f < frames.size(); ++f) {
        // sound.size() is read before the DSTF chunk is appended, so the entry gives that chunk's
        // absolute data offset, past its 12-byte header, and the frame's size.
        index += be(contentAt + sound.size() + 12, 8) + be(frames[f].size(), 4);
        sound += iff64("DSTF", std::string(frames[f].begin(), frames[f].end()));
        // DSTC holds the CRC of the frame's uncoded DSD bytes, not of the DST data.
        sound += iff64("DSTC", be(crc32(dsd.bytes.data() + f * frameBytes, frameBytes), 4));
    }
    return frm8(prop + iff64("DST ", sound) + iff64("DSTI", index));
}

} // namespace vorn::test
