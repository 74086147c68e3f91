/*
 * Builds minimal PNG, JPEG and GIF files in memory for tests. Each file holds only the header
 * fields that carry size and colour data, followed by an end marker. The local helpers append
 * big-endian integers and length-prefixed PNG chunks, and the three public builders call them in
 * file order.
 */
#include "tests/tagging/ImageBytes.h"

namespace vorn::test {
namespace {

void be32(std::string& s, uint32_t v)
{
    // Most significant byte first: 0x01020304 appends the bytes 01, 02, 03, 04.
    for (int shift = 24; shift >= 0; shift -= 8)
        s += char((v >> shift) & 0xFF);
}

void be16(std::string& s, uint32_t v)
{
    s += char((v >> 8) & 0xFF);
    s += char(v & 0xFF);
}

void pngChunk(std::string& s, const char* type, const std::string& data)
{
    be32(s, uint32_t(data.size()));
    s += type;
    s += data;
    be32(s, 0); // the reader does not check the CRC
}

} // namespace

std::string pngBytes(uint32_t width, uint32_t height, uint8_t bitDepth, uint8_t colourType, int paletteEntries)
{
    std::string s("\x89PNG\r\n\x1a\n", 8);
    std::string ihdr;
    be32(ihdr, width);
    be32(ihdr, height);
    ihdr += char(bitDepth);
    ihdr += char(colourType);
    // The three zero bytes fill the compression, filter and interlace fields that close the IHDR
    // chunk.
    ihdr += std::string(3, '\0');
    pngChunk(s, "IHDR", ihdr);
    pngChunk(s, "tEXt", "Comment\0x");
    if (paletteEntries >= 0)
        pngChunk(s, "PLTE", std::string(size_t(paletteEntries) * 3, '\x7f'));
    pngChunk(s, "IDAT", std::string(10, '\0'));
    pngChunk(s, "IEND", "");
    return s;
}

std::string jpegBytes(uint16_t width, uint16_t height, uint8_t marker, uint8_t components, bool frameAfterScan)
{
    std::string s("\xFF\xD8", 2);
    s += "\xFF\xE0";
    be16(s, 16);
    s += std::string("JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 14);
    if (frameAfterScan) {
        s += "\xFF\xDA";
        be16(s, 8);
        s += std::string(6, '\0');
    }
    s += '\xFF';
    s += char(marker);
    // The length counts itself, the precision byte, height, width and component count (8 bytes),
    // plus 3 bytes per component: 17 for three components.
    be16(s, 8 + 3 * components);
    s += char(8);
    be16(s, height);
    be16(s, width);
    s += char(components);
    for (uint8_t c = 0; c < components; ++c)
        s += std::string("\x01\x11\x00", 3);
    s += "\xFF\xD9";
    return s;
}

std::string gifBytes(uint16_t width, uint16_t height, uint8_t flags)
{
    std::string s = "GIF89a";
    // GIF stores width and height little-endian, unlike the big-endian PNG and JPEG fields above.
    s += char(width & 0xFF);
    s += char(width >> 8);
    s += char(height & 0xFF);
    s += char(height >> 8);
    s += char(flags);
    s += std::string("\0\0", 2);
    s += std::string(6, '\0');
    s += ';';
    return s;
}

} // namespace vorn::test
