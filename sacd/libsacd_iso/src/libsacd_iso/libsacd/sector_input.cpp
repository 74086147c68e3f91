/*
 * Chooses and opens the sector input for a path. A table maps each sector_input_kind to its
 * opener. select_sector_input picks the network kind only when the path names no existing file and
 * parses as a dotted IPv4 address with a port. The parse is strict: it must consume the whole
 * string, through two small helpers that each advance a string_view past what they accept.
 */
#include "libsacd/sector_input.h"

#include "libsacd/file_sector_input.h"
#include "libsacd/net_sector_input.h"

#include <sys/stat.h>

#include <charconv>
#include <string_view>

namespace sacd {

// Indexed by the numeric value of sector_input_kind, so the order here must match the enum: file
// 0, network 1.
const std::array<sector_input_open, 2> sector_input_table = {
    &file_sector_input_open, // sector_input_kind::file
    &net_sector_input_open,  // sector_input_kind::network
};

namespace {

// Parses a decimal number of 1 to max_digits digits no larger than max; advances text.
bool take_number(std::string_view& text, unsigned max_digits, unsigned max, unsigned& value)
{
    // Digits are counted before conversion so the digit limit holds even with leading zeros: with
    // max_digits 3, "0001" fails while "001" is read as 1.
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
        ++digits;
    if (digits == 0 || digits > max_digits)
        return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + digits, value);
    // At least one digit is known to be present here, so from_chars can fail only on overflow; the
    // range check then rejects a value such as 256 for an address part.
    if (ec != std::errc{} || value > max)
        return false;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return true;
}

bool take_char(std::string_view& text, char c)
{
    if (text.empty() || text.front() != c)
        return false;
    text.remove_prefix(1);
    return true;
}

} // namespace

bool is_network_sector_path(const char* path)
{
    if (!path)
        return false;
    std::string_view text(path);
    unsigned value = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0 && !take_char(text, '.'))
            return false;
        if (!take_number(text, 3, 255, value))
            return false;
    }
    if (!take_char(text, ':') || !take_number(text, 5, 65535, value) || value == 0)
        return false;
    return text.empty();
}

sector_input_kind select_sector_input(const char* path)
{
    struct stat st {};
    // stat is tried first, so an existing file whose name looks like an address is still read as a
    // file; a null path falls through to the file kind.
    if (path && ::stat(path, &st) != 0 && is_network_sector_path(path))
        return sector_input_kind::network;
    return sector_input_kind::file;
}

} // namespace sacd
