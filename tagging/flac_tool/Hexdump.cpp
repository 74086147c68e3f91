/*
 * Writes bytes as a hex dump, 16 bytes to a line. Each line holds the prefix, the indent, an
 * eight-digit hex offset, sixteen hex values and sixteen characters.
 */
#include "tagging/flac_tool/Operations.h"

#include <cctype>

namespace vorn::flac_tool {

void flac_tool_hexdump(std::FILE* out, const std::string& prefix, const FLAC__byte* bytes, size_t count,
                       const char* indent)
{
    for (size_t line = 0; line < count; line += 16) {
        unsigned values[16];
        char chars[16];
        // A short last line is padded with 00 values and blank characters. A 20-byte block
        // therefore prints one full line, then a line at offset 00000010 with four real bytes and
        // twelve 00 values.
        for (size_t i = 0; i < 16; ++i) {
            if (line + i < count) {
                // The byte is unsigned, so isprint never receives a negative char value.
                const FLAC__byte b = bytes[line + i];
                values[i] = b;
                // printable in the run's character-classification locale
                chars[i] = (b >= 0x20 && std::isprint(b)) ? char(b) : '.';
            } else {
                values[i] = 0;
                chars[i] = ' ';
            }
        }
        std::fprintf(out,
                     "%s%s%08X: %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X "
                     "%c%c%c%c%c%c%c%c%c%c%c%c%c%c%c%c\n",
                     prefix.c_str(), indent, unsigned(line), values[0], values[1], values[2], values[3], values[4],
                     values[5], values[6], values[7], values[8], values[9], values[10], values[11], values[12],
                     values[13], values[14], values[15], chars[0], chars[1], chars[2], chars[3], chars[4], chars[5],
                     chars[6], chars[7], chars[8], chars[9], chars[10], chars[11], chars[12], chars[13], chars[14],
                     chars[15]);
    }
}

} // namespace vorn::flac_tool
