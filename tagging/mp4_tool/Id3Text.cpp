/*
 * Converts between UTF-8 and the stored text of ID3v2 frames, and handles their terminators and
 * byte-order marks. Conversions go through the UTF-8, Latin-1 and big-endian UTF-16 helpers.
 * UTF-16 with a mark is written little-endian by swapping each byte pair after big-endian
 * conversion, and it is read back by swapping again.
 */
#include "tagging/mp4_tool/Id3Text.h"

#include "tagging/mp4_tool/Helpers.h"
#include "tagging/mp4_tool/Id32Tags.h"

#include <algorithm>

namespace vorn::mp4_tool {

namespace {

// Swaps each whole two-byte unit from `from` on; an odd trailing byte stays as it is.
void swap_units(std::vector<uint8_t>& bytes, size_t from)
{
    for (size_t i = from; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
}

} // namespace

size_t terminator_width(uint8_t encoding) { return encoding == kUtf16Bom || encoding == kUtf16Be ? 2 : 1; }

int bom_kind(const uint8_t* two)
{
    if (two[0] == 0xFF && two[1] == 0xFE) return 1;
    if (two[0] == 0xFE && two[1] == 0xFF) return 13;
    return 0;
}

std::optional<std::vector<uint8_t>> id3_text_from_utf8(std::string_view utf8, uint8_t encoding)
{
    const auto* in = reinterpret_cast<const uint8_t*>(utf8.data());
    std::vector<uint8_t> out;
    // Empty text needs no conversion, but with a mark it still gets FF FE so that its byte order
    // is stated.
    if (utf8.empty()) return encoding == kUtf16Bom ? std::vector<uint8_t>{0xFF, 0xFE} : out;
    if (encoding == kLatin1) {
        out.resize(utf8.size());
        const int n = utf8_to_latin1(out.data(), out.size(), in, utf8.size());
        if (n < 0) return std::nullopt;
        out.resize(size_t(n));
    } else if (encoding == kUtf16Bom || encoding == kUtf16Be) {
        out.resize(2 * utf8.size() + 2);
        const int n = utf8_to_utf16be(out.data(), out.size(), in, utf8.size());
        if (n < 0) return std::nullopt;
        out.resize(size_t(n));
        if (encoding == kUtf16Bom) {
            swap_units(out, 0);
            out.insert(out.begin(), {0xFF, 0xFE});
        }
    } else {
        out.assign(in, in + utf8.size());
        // Stored unchanged, but only when it is well-formed.
        std::vector<uint8_t> check(utf8.size() * 2 + 2);
        if (utf8_to_utf16be(check.data(), check.size(), in, utf8.size()) < 0) return std::nullopt;
    }
    return out;
}

std::string id3_text_to_utf8(const std::vector<uint8_t>& bytes, uint8_t encoding)
{
    if (bytes.empty()) return {};
    std::vector<uint8_t> out(bytes.size() * 2 + 4);
    int n = 0;
    if (encoding == kLatin1) {
        n = latin1_to_utf8(out.data(), out.size(), bytes.data(), bytes.size());
    } else if (encoding == kUtf16Bom || encoding == kUtf16Be) {
        std::vector<uint8_t> units = bytes;
        size_t from = 0;
        // Without a mark the text is read as big-endian. With FF FE the units after the mark are
        // swapped to big-endian. The mark itself is skipped either way.
        if (units.size() >= 2 && bom_kind(units.data())) {
            if (bom_kind(units.data()) == 1) swap_units(units, 2);
            from = 2;
        }
        n = utf16be_to_utf8(out.data(), out.size(), units.data() + from, units.size() - from);
    } else {
        return std::string(bytes.begin(), bytes.end());
    }
    // A failed or empty conversion gives an empty string.
    return n > 0 ? std::string(out.begin(), out.begin() + n) : std::string();
}

void terminate_single(std::vector<uint8_t>& text)
{
    if (text.empty() || text.back() != 0) text.push_back(0);
}

void terminate_utf16(std::vector<uint8_t>& text, uint8_t encoding)
{
    if (text.empty()) {
        if (encoding == kUtf16Bom) text = {0xFF, 0xFE};
        text.insert(text.end(), {0, 0});
        return;
    }
    const size_t n = text.size();
    if (n >= 2 && n % 2 == 0 && text[n - 1] == 0 && text[n - 2] == 0) return;
    // An odd length gets a pad byte first so the terminator is a whole unit: 3 bytes become 4,
    // then 6.
    if (n % 2) text.push_back(0);
    text.insert(text.end(), {0, 0});
}

const char* encoding_name(uint8_t encoding, const std::vector<uint8_t>& field)
{
    switch (encoding) {
    case kLatin1: return "latin1";
    case kUtf8: return "utf8";
    case kUtf16Be: return "utf16be";
    case kUtf16Bom: return field.size() >= 2 && bom_kind(field.data()) == 1 ? "utf16le" : "utf16be";
    default: return "unknown";
    }
}

} // namespace vorn::mp4_tool
