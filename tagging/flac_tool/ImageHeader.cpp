/*
 * Recognises PNG, GIF and JPEG data by its leading bytes and reads width, height, bits per pixel
 * and palette size from each format's header. read_image_header dispatches on the MIME strings
 * that detect_image_mime_type returns. Each reader checks lengths against size before reading and
 * gives nullopt when the data runs out.
 */
#include "tagging/flac_tool/ImageHeader.h"

#include <cstring>

namespace vorn::flac_tool {
namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// be32 and be16 read big-endian values, as in PNG chunks and JPEG segments; le16 reads
// little-endian, as in the GIF screen size.
uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint32_t be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t le16(const uint8_t* p) { return uint32_t(p[1]) << 8 | p[0]; }

// The minimum also covers the bytes the caller reads next: 6 for detection and 14 for
// read_gif_header.
bool isGif(const uint8_t* data, size_t size, size_t minimum)
{
    return size >= minimum && (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0);
}

bool isJpegStartOfFrame(uint8_t marker)
{
    switch (marker) {
    case 0xC0: case 0xC1: case 0xC2: case 0xC3: case 0xC5: case 0xC6: case 0xC7:
    case 0xC9: case 0xCA: case 0xCB: case 0xCD: case 0xCE: case 0xCF:
        return true;
    default:
        return false;
    }
}

} // namespace

std::string detect_image_mime_type(const uint8_t* data, size_t size)
{
    if (size >= 8 && std::memcmp(data, kPngSignature, 8) == 0)
        return "image/png";
    if (isGif(data, size, 6))
        return "image/gif";
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xD8)
        return "image/jpeg";
    return {};
}

std::optional<ImageInfo> read_png_header(const uint8_t* data, size_t size)
{
    if (size < 8 || std::memcmp(data, kPngSignature, 8) != 0)
        return std::nullopt;
    ImageInfo info;
    bool needPalette = false;
    size_t pos = 8;
    // Each chunk takes 12 bytes plus its data: a 4-byte length, a 4-byte type, the data and a
    // 4-byte check value. An IHDR with 13 data bytes at position 8 therefore moves pos to 33.
    while (size - pos > 12) {
        const uint32_t length = be32(data + pos);
        const uint8_t* type = data + pos + 4;
        const size_t left = size - pos - 12; // bytes after length, type and check value
        if (length > left)
            return std::nullopt;
        const uint8_t* chunk = data + pos + 8;
        if (std::memcmp(type, "IHDR", 4) == 0 && length == 13) {
            info.width = be32(chunk);
            info.height = be32(chunk + 4);
            const uint32_t bitDepth = chunk[8];
            // Depth is the bit depth times 1, 3, 2 or 4 for colour types 0, 2, 4 and 6, so 8-bit
            // type 6 gives 32. Type 3 keeps scanning for PLTE, and any other type returns depth 0.
            switch (chunk[9]) {
            case 0: info.depth = bitDepth; return info;
            case 2: info.depth = bitDepth * 3; return info;
            case 4: info.depth = bitDepth * 2; return info;
            case 6: info.depth = bitDepth * 4; return info;
            case 3: info.depth = 24; needPalette = true; break;
            default: return info;
            }
        } else if (needPalette && std::memcmp(type, "PLTE", 4) == 0) {
            // Each palette entry is three bytes, so a 768-byte PLTE gives 256 colours. If the data
            // ends before a PLTE appears, the result is nullopt.
            info.colors = length / 3;
            return info;
        }
        pos += 12 + size_t(length);
    }
    return std::nullopt;
}

std::optional<ImageInfo> read_jpeg_header(const uint8_t* data, size_t size)
{
    if (size <= 2 || data[0] != 0xFF || data[1] != 0xD8)
        return std::nullopt;
    size_t pos = 2;
    for (;;) {
        // Skips to the next 0xFF and past any run of 0xFF fill bytes, leaving pos on the marker.
        while (pos < size && data[pos] != 0xFF)
            ++pos;
        while (pos < size && data[pos] == 0xFF)
            ++pos;
        if (pos >= size)
            return std::nullopt;
        const uint8_t marker = data[pos++];
        if (marker == 0xD9 || marker == 0xDA)
            return std::nullopt;
        if (size - pos < 2)
            return std::nullopt;
        const uint32_t length = be16(data + pos);
        if (isJpegStartOfFrame(marker)) {
            // With pos on the length, bytes pos+2 to pos+7 hold the precision, height, width and
            // component count. Requiring length >= 8 keeps those bytes inside the data. Eight-bit,
            // three-component data gives depth 24.
            if (length < 8 || length > size - pos)
                return std::nullopt;
            ImageInfo info;
            info.height = be16(data + pos + 3);
            info.width = be16(data + pos + 5);
            info.depth = uint32_t(data[pos + 2]) * data[pos + 7];
            return info;
        }
        if (length < 2 || length > size - pos)
            return std::nullopt;
        // The segment length counts its own two bytes, so pos lands on the next segment.
        pos += length;
    }
}

std::optional<ImageInfo> read_gif_header(const uint8_t* data, size_t size)
{
    if (!isGif(data, size, 14))
        return std::nullopt;
    ImageInfo info;
    info.width = le16(data + 6);
    info.height = le16(data + 8);
    info.depth = 24;
    // The low three bits n of byte 10 give 2^(n+1) colours, so 7 gives 256.
    info.colors = 1u << ((data[10] & 7) + 1);
    return info;
}

std::optional<ImageInfo> read_image_header(const std::string& mimeType, const uint8_t* data, size_t size)
{
    if (mimeType == "image/png")
        return read_png_header(data, size);
    if (mimeType == "image/jpeg")
        return read_jpeg_header(data, size);
    if (mimeType == "image/gif")
        return read_gif_header(data, size);
    return std::nullopt;
}

} // namespace vorn::flac_tool
