/*
 * Computes an MD5 digest with libavutil's av_md5_sum and writes each of its 16 bytes as two
 * lower-case hex digits, high nibble first.
 */
#include "platform/foundation/Md5.h"

extern "C" {
#include <libavutil/md5.h>
}

namespace platform {

std::string md5Hex(std::string_view bytes)
{
    uint8_t digest[16];
    av_md5_sum(digest, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(32);
    for (uint8_t b : digest) {
        out.push_back(hex[b >> 4]);
        out.push_back(hex[b & 15]);
    }
    return out;
}

} // namespace platform
