/*
 * Text for a terminal is walked one UTF-8 sequence or lone byte at a time. Every byte of a C0
 * control other than tab and line ends, of DEL, or of a C1 character becomes a lower-case hex
 * escape. writeForTerminal applies this only when the stream is a tty.
 */
#include "platform/foundation/TerminalText.h"

#include "platform/foundation/TextEncoding.h"

#include <unistd.h>

namespace platform {

namespace {

bool isC0OrDel(unsigned char c)
{
    // For example, 0x1B gives true, while 0x09 and 0x0A give false.
    return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F;
}

} // namespace

void appendByteEscape(std::string& out, unsigned char c)
{
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 0x0F];
}

std::string terminalText(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        char32_t character = c;
        std::size_t length = c < 0x80 ? 1 : text::utf8SequenceAt(bytes, i, character);
        // A byte that starts no UTF-8 sequence stands for itself, as an 8-bit terminal reads it.
        if (length == 0) {
            length = 1;
            character = c;
        }
        // A multi-byte lead byte is never C0, so C1 is caught by its decoded value: C2 85 decodes
        // to U+0085 and becomes "\xc2\x85", a lone 0x85 becomes "\x85", and C2 A0 is kept as it
        // is.
        const bool control = isC0OrDel(c) || (character >= 0x80 && character <= 0x9F);
        for (std::size_t k = 0; k < length; ++k) {
            if (control)
                appendByteEscape(out, static_cast<unsigned char>(bytes[i + k]));
            else
                out += bytes[i + k];
        }
        i += length;
    }
    return out;
}

bool writesToTerminal(std::FILE* stream)
{
    return stream && ::isatty(::fileno(stream)) == 1;
}

void writeForTerminal(std::FILE* stream, std::string_view bytes)
{
    if (writesToTerminal(stream)) {
        const std::string text = terminalText(bytes);
        std::fwrite(text.data(), 1, text.size(), stream);
    } else {
        std::fwrite(bytes.data(), 1, bytes.size(), stream);
    }
}

} // namespace platform
