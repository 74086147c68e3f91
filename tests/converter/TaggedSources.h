#pragma once

// Byte-built pieces of sources whose audio is followed by tags, as common taggers leave them:
// an ID3v1 tag, and a Musepack SV8 file of silent frames (APEv2 tags: TagFixtures.h).
#include "tests/support/TagFixtures.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vorn::test {

// An ID3v1 tag: "TAG", title, artist, album (30 bytes each), year, comment, genre.
inline std::string id3v1Tag(const std::string& title)
{
    std::string tag = "TAG";
    for (const std::string& field : {title, std::string("Band"), std::string("Album")})
        tag += field.substr(0, 30) + std::string(30 - std::min<size_t>(field.size(), 30), '\0');
    tag += "2020" + std::string(30, '\0') + '\xFF';
    return tag;
}

// The CRC-32 (reflected, polynomial 0xEDB88320) of the bytes, big-endian.
inline std::string crc32Be(const std::string& bytes)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (const unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    crc = ~crc;
    return std::string{char(crc >> 24), char(crc >> 16 & 0xFF), char(crc >> 8 & 0xFF), char(crc & 0xFF)};
}

// Silent Musepack SV8 frames (1152 samples each) at 44.1 kHz, stereo: the stream header
// declares the samples, one frame per audio packet, then the stream end. With seekTable, as an
// encoder writes it for seeking: a seek table offset after the stream header and, after the
// audio, a table of every 2^4th packet's place.
inline std::string mpcBytes(int frames = 40, bool seekTable = false)
{
    const auto varint = [](uint64_t n) {
        std::string out(1, char(n & 0x7F));
        while (n >>= 7)
            out.insert(out.begin(), char(0x80 | (n & 0x7F)));
        return out;
    };
    // The size counts the key, the size field and the payload.
    const auto packet = [&](const char* key, const std::string& payload) {
        for (size_t length = 1;; ++length) {
            const std::string size = varint(2 + length + payload.size());
            if (size.size() == length)
                return std::string(key, 2) + size + payload;
        }
    };
    const std::string stream = std::string(1, '\x08') + varint(uint64_t(frames) * 1152) + varint(0)
        + char(26)            // 44.1 kHz, 27 bands
        + char(0x10);         // 2 channels, no M/S, one frame per packet
    const std::string head = "MPCK" + packet("SH", crc32Be(stream) + stream);
    const std::string tail = packet("RG", std::string(9, '\0')) + packet("EI", std::string("\x20\x01\x11\x00", 4));
    const std::string audioPacket = packet("AP", std::string(4, '\0'));
    std::string audio;
    for (int i = 0; i < frames; ++i)
        audio += audioPacket;
    if (!seekTable)
        return head + tail + audio + packet("SE", "");

    // The table's places count from the file's start, its offset from the offset's own packet.
    constexpr int kSpacing = 4; // log2 of the packets between two places
    const size_t entries = (size_t(frames) + (1u << kSpacing) - 1) >> kSpacing;
    std::vector<bool> bits;
    const auto putBits = [&](uint64_t v, int n) {
        for (int i = n - 1; i >= 0; --i)
            bits.push_back((v >> i) & 1);
    };
    const auto putVarint = [&](uint64_t v) {
        for (const char byte : varint(v))
            putBits(static_cast<unsigned char>(byte), 8);
    };
    std::string offsetPacket;
    for (size_t sizeBytes = 4;; ++sizeBytes) {
        offsetPacket = packet("SO", varint(sizeBytes + tail.size() + audio.size()));
        if (offsetPacket.size() == sizeBytes)
            break;
    }
    const size_t audioAt = head.size() + offsetPacket.size() + tail.size();
    putVarint(entries);
    putBits(kSpacing, 4);
    for (size_t i = 0; i < std::min<size_t>(entries, 2); ++i)
        putVarint(audioAt + (i << kSpacing) * audioPacket.size());
    for (size_t i = 2; i < entries; ++i)
        putBits(1u << 12, 13); // places in step: no change from the two before
    std::string payload((bits.size() + 7) / 8, '\0');
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i])
            payload[i / 8] = char(payload[i / 8] | (0x80 >> (i % 8)));
    const std::string table = packet("ST", payload);
    return head + offsetPacket + tail + audio + table + packet("SE", "");
}

} // namespace vorn::test
