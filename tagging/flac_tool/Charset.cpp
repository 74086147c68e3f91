/*
 * Converts text between a few named character sets by decoding each input character to a code
 * point and encoding it into the target. Input that cannot be read becomes the fallback character,
 * and characters the target cannot hold become "?". The Conversion result records which of these
 * happened. When either name is unknown, no decoding is done and every non-ASCII byte is masked.
 * utf8_encode_text and utf8_decode_text wrap this for the local character set taken from $CHARSET.
 */
#include "tagging/flac_tool/Charset.h"
#include "tagging/flac_tool/AsciiCompare.h"

#include "platform/foundation/TextEncoding.h"
#include "platform/foundation/UndeclaredText.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace vorn::flac_tool {
namespace {

// ISO 8859-2, code points of the bytes 0xA0..0xFF (0x00..0x9F map to themselves).
constexpr std::array<uint16_t, 96> kIso8859_2High = {
    0x00A0, 0x0104, 0x02D8, 0x0141, 0x00A4, 0x013D, 0x015A, 0x00A7, 0x00A8, 0x0160, 0x015E, 0x0164, 0x0179, 0x00AD, 0x017D, 0x017B,
    0x00B0, 0x0105, 0x02DB, 0x0142, 0x00B4, 0x013E, 0x015B, 0x02C7, 0x00B8, 0x0161, 0x015F, 0x0165, 0x017A, 0x02DD, 0x017E, 0x017C,
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7, 0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7, 0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7, 0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

// Unknown stands for any name that charsetByName does not recognise. convert_charset then takes
// its masking path.
enum class Charset { Unknown, Utf8, Ascii, Latin1, Latin2 };

Charset charsetByName(std::string_view name)
{
    if (equalsIgnoreCase(name, "UTF-8")) return Charset::Utf8;
    if (equalsIgnoreCase(name, "US-ASCII") || equalsIgnoreCase(name, "ANSI_X3.4-1968")) return Charset::Ascii;
    if (equalsIgnoreCase(name, "ISO-8859-1")) return Charset::Latin1;
    if (equalsIgnoreCase(name, "ISO-8859-2")) return Charset::Latin2;
    return Charset::Unknown;
}

// This bound sizes the output reservation: UTF-8 encoding writes at most 6 bytes for code points
// up to 0x7FFFFFFF, and the other targets write one byte per character.
size_t maxBytesPerChar(Charset c) { return c == Charset::Utf8 ? 6 : 1; }

// No decoder yields this value for a real character. UTF-8 decoding tops out at 0x7FFFFFFF, and
// the ISO 8859-2 table at 0x02DD.
constexpr uint32_t kInvalid = 0xFFFFFFFF;

// Decodes one character at text[pos]; returns the bytes used (at least 1) and sets cp, or kInvalid.
size_t decodeUtf8(std::string_view text, size_t pos, uint32_t& cp)
{
    const auto b = uint8_t(text[pos]);
    if (b < 0x80) {
        cp = b;
        return 1;
    }
    size_t len;
    uint32_t value, minimum;
    // 0x80 to 0xBF are continuation bytes, and 0xC0 or 0xC1 could only start overlong 2-byte
    // forms. Each is rejected on its own, consuming one byte.
    if (b < 0xC2) { cp = kInvalid; return 1; }
    else if (b < 0xE0) { len = 2; value = b & 0x1F; minimum = 0x80; }
    else if (b < 0xF0) { len = 3; value = b & 0x0F; minimum = 0x800; }
    else if (b < 0xF8) { len = 4; value = b & 0x07; minimum = 0x10000; }
    else if (b < 0xFC) { len = 5; value = b & 0x03; minimum = 0x200000; }
    else if (b < 0xFE) { len = 6; value = b & 0x01; minimum = 0x4000000; }
    else { cp = kInvalid; return 1; }
    // For a sequence cut off by the end of the text, only the lead byte is consumed, so the bytes
    // after it are decoded again on their own.
    if (pos + len > text.size()) { cp = kInvalid; return 1; }
    for (size_t i = 1; i < len; ++i) {
        const auto c = uint8_t(text[pos + i]);
        // A byte that is not a continuation is not consumed here, so it is read as the start of
        // the next character.
        if ((c & 0xC0) != 0x80) { cp = kInvalid; return 1; }
        value = (value << 6) | (c & 0x3F);
    }
    // Overlong forms consume their full length but are invalid. For example, E0 80 80 decodes to
    // 0, which is below 0x800.
    cp = value < minimum ? kInvalid : value;
    return len;
}

size_t decode(Charset c, std::string_view text, size_t pos, uint32_t& cp)
{
    const auto b = uint8_t(text[pos]);
    switch (c) {
    case Charset::Utf8: return decodeUtf8(text, pos, cp);
    case Charset::Ascii: cp = b < 0x80 ? b : kInvalid; return 1;
    case Charset::Latin1: cp = b; return 1;
    // For example, 0xA1 indexes kIso8859_2High[1], which is U+0104.
    case Charset::Latin2: cp = b < 0xA0 ? b : kIso8859_2High[b - 0xA0]; return 1;
    case Charset::Unknown: break;
    }
    cp = kInvalid;
    return 1;
}

// Appends cp in the target; false when the target cannot hold it.
bool encode(Charset c, uint32_t cp, std::string& out)
{
    switch (c) {
    case Charset::Utf8: {
        if (cp > 0x7FFFFFFF)
            return false;
        if (cp < 0x80) { out += char(cp); return true; }
        // For example, U+00E9 has length 2. The loop writes 0x80|0x29 = 0xA9 and leaves cp = 3,
        // then the lead byte 0xC0|3 = 0xC3 gives C3 A9.
        size_t len = cp < 0x800 ? 2 : cp < 0x10000 ? 3 : cp < 0x200000 ? 4 : cp < 0x4000000 ? 5 : 6;
        static constexpr uint8_t kLead[] = {0, 0, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
        char buf[6];
        for (size_t i = len - 1; i > 0; --i) {
            buf[i] = char(0x80 | (cp & 0x3F));
            cp >>= 6;
        }
        buf[0] = char(kLead[len] | cp);
        out.append(buf, len);
        return true;
    }
    case Charset::Ascii:
        if (cp >= 0x80) return false;
        out += char(cp);
        return true;
    case Charset::Latin1:
        if (cp >= 0x100) return false;
        out += char(cp);
        return true;
    case Charset::Latin2:
        if (cp < 0xA0) { out += char(cp); return true; }
        // The reverse mapping is a linear search of the table. Code points from 0xA0 to 0xFF that
        // are not in the table, such as 0xA1, cannot be encoded.
        for (size_t i = 0; i < kIso8859_2High.size(); ++i)
            if (kIso8859_2High[i] == cp) {
                out += char(0xA0 + i);
                return true;
            }
        return false;
    case Charset::Unknown: break;
    }
    return false;
}

} // namespace

std::string local_charset()
{
    const char* charset = std::getenv("CHARSET");
    return charset ? charset : "UTF-8";
}

Conversion convert_charset(std::string_view text, std::string_view fromName, std::string_view toName, char fallback)
{
    Conversion conv;
    const Charset from = charsetByName(fromName), to = charsetByName(toName);
    // Bytes below 0x80 are copied as they are, and every other byte becomes `fallback`, whatever
    // the real encoding.
    if (from == Charset::Unknown || to == Charset::Unknown) {
        conv.text.reserve(text.size());
        for (char ch : text)
            conv.text += uint8_t(ch) >= 0x80 ? fallback : ch;
        conv.result = ConversionResult::UnknownCharset;
        return conv;
    }
    // Guards the size computed for the reservation below, text.size() * maxBytesPerChar + 1,
    // against overflow. On overflow the result is Failed and the text is empty.
    if (text.size() > (std::numeric_limits<size_t>::max() - 1) / maxBytesPerChar(to)) {
        conv.result = ConversionResult::Failed;
        return conv;
    }
    conv.text.reserve(text.size() * maxBytesPerChar(to) + 1);
    for (size_t pos = 0; pos < text.size();) {
        uint32_t cp;
        pos += decode(from, text, pos, cp);
        // The fallback byte is treated as a code point and encoded into the target like any other.
        // If the target cannot hold it, it too becomes "?".
        if (cp == kInvalid) {
            cp = uint8_t(fallback);
            conv.result = ConversionResult::InvalidInput;
        }
        // InvalidInput takes precedence over Replaced, so a text with both kinds of trouble
        // reports InvalidInput.
        if (!encode(to, cp, conv.text)) {
            conv.text += '?';
            if (conv.result != ConversionResult::InvalidInput)
                conv.result = ConversionResult::Replaced;
        }
    }
    conv.text.shrink_to_fit();
    return conv;
}

// Under a UTF-8 local character set, text that is not UTF-8 (a tag file or a comment another
// system wrote) names no encoding: it is read by the one rule for such text, and written out as
// the bytes it is, instead of losing its letters to the fallback character.
Conversion utf8_encode_text(std::string_view text)
{
    const std::string local = local_charset();
    Conversion conv = convert_charset(text, local, "UTF-8", '#');
    // The undeclared-text rule applies only when the local set is UTF-8 and the input did not
    // decode. Every other outcome, including Replaced, keeps the plain conversion.
    if (conv.result == ConversionResult::InvalidInput && charsetByName(local) == Charset::Utf8)
        return {platform::text::decodeUndeclaredText(text), ConversionResult::Exact};
    return conv;
}

Conversion utf8_decode_text(std::string_view text)
{
    const std::string local = local_charset();
    Conversion conv = convert_charset(text, "UTF-8", local, '?');
    // Under a UTF-8 local set, invalid UTF-8 is returned byte for byte instead of with "?" in
    // place of the bad bytes.
    if (conv.result == ConversionResult::InvalidInput && charsetByName(local) == Charset::Utf8)
        return {std::string(text), ConversionResult::Exact};
    return conv;
}

} // namespace vorn::flac_tool
