/*
 * Builds DSF and DSDIFF files byte by byte, plus ID3v2 tags to place after them. Both writers take
 * each channel's bits from channelBits, which gives either a constant filler byte or a first-order
 * sigma-delta sine. DSF stores those bits LSB first in 4096-byte blocks per channel, while DSDIFF
 * stores them MSB first, one byte per channel in turn. The ID3 helpers build a tag from the bottom
 * up: content builders feed id3Frame, the frames are joined and passed to id3v2Tag, and
 * id3Unsynchronised can be applied to the frames first.
 */
#include "tests/support/DsdFixtures.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace vorn::test {

namespace {

// Writes the low `bytes` bytes of v, least significant first, and drops the rest; le(out, 0x1234,
// 1) writes only 0x34.
void le(std::string& out, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>(v >> (8 * i)));
}

// Same as le but most significant byte first; be(out, 0x0102, 2) writes 01 02.
void be(std::string& out, uint64_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<char>(v >> (8 * i)));
}

// One channel's DSD bytes, most significant bit first (the DSDIFF order).
std::vector<unsigned char> channelBits(const DsdSpec& spec, unsigned channel)
{
    std::vector<unsigned char> bytes(spec.bytesPerChannel, 0x69);
    if (!spec.sine)
        return bytes;
    double integrator = 0;
    double out = 0;
    // Each channel's sine is shifted a quarter period further, so the channels carry different
    // bits.
    const double phase = channel * std::numbers::pi / 2;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        unsigned char b = 0;
        for (int bit = 0; bit < 8; ++bit) {
            const double t = static_cast<double>(i * 8 + bit) / spec.sampleRate;
            // The integrator sums the error between the half-amplitude sine and the last ±1
            // output, and its sign picks the next bit, so the density of 1 bits follows the sine;
            // bits enter b from the right, so the earliest sample ends in the top bit.
            integrator += 0.5 * std::sin(2 * std::numbers::pi * 1000 * t + phase) - out;
            out = integrator >= 0 ? 1.0 : -1.0;
            b = static_cast<unsigned char>((b << 1) | (out > 0));
        }
        bytes[i] = b;
    }
    return bytes;
}

// Mirrors the bit order, e.g. 0x03 becomes 0xC0, turning channelBits' MSB-first bytes into DSF's
// LSB-first order.
unsigned char reverseBits(unsigned char b)
{
    unsigned char r = 0;
    for (int i = 0; i < 8; ++i)
        r = static_cast<unsigned char>((r << 1) | ((b >> i) & 1));
    return r;
}

} // namespace

std::string dsfBytes(const DsdSpec& spec)
{
    constexpr std::size_t kBlock = 4096;
    // Rounds up to whole blocks: 4097 bytes per channel give 2 blocks, and the second is filled
    // out with the filler byte.
    const std::size_t blocks = (spec.bytesPerChannel + kBlock - 1) / kBlock;
    const std::size_t dataSize = blocks * kBlock * spec.channels;
    // Offset just past the data chunk: 28-byte DSD chunk, 52-byte fmt chunk, 12-byte data header,
    // then the data; the file size written next adds the tag.
    const uint64_t audioEnd = 28 + 52 + 12 + dataSize;

    std::string out = "DSD ";
    le(out, 28, 8);
    le(out, audioEnd + spec.tag.size(), 8);
    // With no tag or pointerToTag false the pointer is 0, but any tag bytes are still appended at
    // the end.
    le(out, spec.pointerToTag && !spec.tag.empty() ? audioEnd : 0, 8);
    out += "fmt ";
    le(out, 52, 8);
    le(out, 1, 4);                                   // format version
    le(out, 0, 4);                                   // DSD raw
    // Any channel count other than one is recorded as channel type 2.
    le(out, spec.channels == 1 ? 1 : 2, 4);          // channel type: mono or stereo
    le(out, spec.channels, 4);
    le(out, spec.sampleRate, 4);
    le(out, 1, 4);                                   // bits per sample: LSB first
    le(out, uint64_t{spec.bytesPerChannel} * 8, 8);  // samples per channel
    le(out, kBlock, 4);
    le(out, 0, 4);
    out += "data";
    le(out, 12 + dataSize, 8);
    std::vector<std::vector<unsigned char>> channels;
    for (unsigned c = 0; c < spec.channels; ++c)
        channels.push_back(channelBits(spec, c));
    // Each block holds 4096 bytes of channel 0, then 4096 of channel 1, and so on; positions past
    // bytesPerChannel take the filler byte.
    for (std::size_t b = 0; b < blocks; ++b)
        for (unsigned c = 0; c < spec.channels; ++c)
            for (std::size_t i = 0; i < kBlock; ++i) {
                const std::size_t at = b * kBlock + i;
                out.push_back(static_cast<char>(at < spec.bytesPerChannel ? reverseBits(channels[c][at]) : 0x69));
            }
    return out + spec.tag;
}

std::string dffBytes(const DsdSpec& spec)
{
    std::string body = "DSD ";
    body += "FVER";
    be(body, 4, 8);
    be(body, 0x01050000, 4);

    std::string prop = "SND ";
    prop += "FS  ";
    be(prop, 4, 8);
    be(prop, spec.sampleRate, 4);
    prop += "CHNL";
    // The CHNL size is a 2-byte count plus a 4-byte id per channel, so stereo gives 10.
    be(prop, 2 + 4 * spec.channels, 8);
    be(prop, spec.channels, 2);
    static const char* const kIds[] = {"SLFT", "SRGT", "C   ", "LFE ", "LS  ", "RS  "};
    for (unsigned c = 0; c < spec.channels; ++c)
        prop += c < 6 ? kIds[c] : "C000";
    const bool dst = !spec.dstFrames.empty();
    const std::string name = dst ? "DST Encoded" : "not compressed";
    // The CMPR content is the type, a length byte, the name, then padding to an even length; "DSD
    // " + 14 + "not compressed" is 19 bytes, padded to 20, and the size written includes that pad.
    std::string cmpr = dst ? "DST " : spec.compression;
    cmpr.push_back(static_cast<char>(name.size()));
    cmpr += name;
    if (cmpr.size() % 2)
        cmpr.push_back('\0');
    prop += "CMPR";
    be(prop, cmpr.size(), 8);
    prop += cmpr;
    // propChunks is appended as given, so it must hold whole chunks such as dsdiffChunk builds.
    prop += spec.propChunks;
    body += "PROP";
    be(body, prop.size(), 8);
    body += prop;

    if (dst) {
        std::string sound = "FRTE";
        // FRTE content is 6 bytes: a 4-byte frame count and a 2-byte rate of 75 frames a second.
        be(sound, 6, 8);
        be(sound, spec.dstFrames.size(), 4);
        be(sound, 75, 2);
        for (const std::string& frame : spec.dstFrames) {
            sound += "DSTF";
            be(sound, frame.size(), 8);
            sound += frame;
            // An odd frame gets a pad byte that its DSTF size field does not count.
            if (frame.size() % 2)
                sound.push_back('\0');
        }
        body += "DST ";
        be(body, sound.size(), 8);
        body += sound;
    } else {
        std::vector<std::vector<unsigned char>> channels;
        for (unsigned c = 0; c < spec.channels; ++c)
            channels.push_back(channelBits(spec, c));
        body += "DSD ";
        // The size is bytes per channel times channels; the bytes alternate channels one byte at a
        // time, MSB first, with no bit reversal as in DSF.
        be(body, uint64_t{spec.bytesPerChannel} * spec.channels, 8);
        for (std::size_t i = 0; i < spec.bytesPerChannel; ++i)
            for (unsigned c = 0; c < spec.channels; ++c)
                body.push_back(static_cast<char>(channels[c][i]));
    }

    // innerChunks lie inside FRM8 and count toward its size, while the tag follows the container
    // as trailing bytes.
    body += spec.innerChunks;
    std::string out = "FRM8";
    be(out, body.size(), 8);
    return out + body + spec.tag;
}

// The pad byte is not counted in the size: content "abc" gives a 12-byte header, 3 bytes and a
// pad, 16 in all, with size 3.
std::string dsdiffChunk(const std::string& id, const std::string& content)
{
    std::string out = id;
    be(out, content.size(), 8);
    out += content;
    if (content.size() % 2)
        out.push_back('\0');
    return out;
}

std::string id3TextContent(const std::string& text)
{
    return std::string(1, '\0') + text + std::string(1, '\0');
}

std::string id3TextContent(const std::string& utf8, int encoding)
{
    std::string units;
    // Encoding 1 writes each unit little-endian and 2 big-endian, so the byte-order mark 0xFEFF
    // comes out as FF FE.
    const auto put16 = [&](char32_t unit) {
        const char hi = static_cast<char>(unit >> 8), lo = static_cast<char>(unit & 0xff);
        units += encoding == 1 ? std::string{lo, hi} : std::string{hi, lo};
    };
    if (encoding == 1 || encoding == 2) {
        if (encoding == 1)
            put16(0xfeff);
        for (std::size_t i = 0; i < utf8.size();) {
            const auto c = static_cast<unsigned char>(utf8[i]);
            // The lead byte alone sets the number of continuation bytes, without validation; "é"
            // (C3 A9) gives extra 1 and code (0xC3 & 0x1F) << 6 | 0x29 = 0xE9.
            const int extra = c < 0x80 ? 0 : c < 0xe0 ? 1 : c < 0xf0 ? 2 : 3;
            char32_t code = extra == 0 ? c : c & (0x3f >> extra);
            for (int k = 1; k <= extra && i + k < utf8.size(); ++k)
                code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3f);
            i += 1 + extra;
            // Code points above the BMP become a surrogate pair: U+1F600 gives 0xF600, split into
            // D83D and DE00.
            if (code >= 0x10000) {
                put16(0xd800 + ((code - 0x10000) >> 10));
                put16(0xdc00 + ((code - 0x10000) & 0x3ff));
            } else {
                put16(code);
            }
        }
        // The UTF-16 terminator is a two-byte zero unit.
        put16(0);
        return std::string(1, static_cast<char>(encoding)) + units;
    }
    // Encodings 0 and 3, and any other value, copy the bytes as given and end them with a single
    // NUL.
    return std::string(1, static_cast<char>(encoding)) + utf8 + std::string(1, '\0');
}

std::string id3LanguageTextContent(const std::string& text)
{
    return std::string(1, '\0') + "eng" + std::string(1, '\0') + text;
}

std::string id3PictureContent(const std::string& mime, const std::string& picture, int pictureType)
{
    return std::string(1, '\0') + mime + std::string(1, '\0') + static_cast<char>(pictureType) + std::string(1, '\0') + picture;
}

std::string id3Frame(const std::string& id, const std::string& content, int version)
{
    const auto size = static_cast<uint32_t>(content.size());
    // Ids longer than the version's width are cut to 3 or 4 characters.
    if (version == 2) {
        std::string out = id.substr(0, 3);
        be(out, size, 3);
        return out + content;
    }
    std::string out = id.substr(0, 4);
    if (version == 4) {
        // Synchsafe: 7 bits per byte with the high bit clear; size 200 becomes 00 00 01 48, and
        // sizes of 2^28 or more lose their upper bits.
        for (int shift = 21; shift >= 0; shift -= 7)
            out.push_back(static_cast<char>((size >> shift) & 0x7f));
    } else {
        be(out, size, 4);
    }
    out += std::string(2, '\0');
    return out + content;
}

std::string id3v2Tag(const std::string& frames, int version, int flags)
{
    std::string out = "ID3";
    // Header: major version, revision 0, flags, then a synchsafe size of the frames alone,
    // excluding these 10 header bytes.
    out.push_back(static_cast<char>(version));
    out.push_back('\0');
    out.push_back(static_cast<char>(flags));
    const auto size = static_cast<uint32_t>(frames.size());
    for (int shift = 21; shift >= 0; shift -= 7)
        out.push_back(static_cast<char>((size >> shift) & 0x7f));
    return out + frames;
}

std::string id3Unsynchronised(const std::string& bytes)
{
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out.push_back(bytes[i]);
        const bool ff = static_cast<unsigned char>(bytes[i]) == 0xff;
        // FF E0 becomes FF 00 E0 and a trailing FF becomes FF 00, while FF 10 stays as it is.
        if (ff && (i + 1 == bytes.size() || bytes[i + 1] == '\0' || (static_cast<unsigned char>(bytes[i + 1]) & 0xe0) == 0xe0))
            out.push_back('\0');
    }
    return out;
}

} // namespace vorn::test
