#pragma once

extern "C" {
#include <libavutil/error.h>
}

#include <cstring>
#include <string>

namespace driver {

// FFmpeg's text for an error code, cut to fit size bytes with its terminating zero.
inline std::string error_text(int code, size_t size = AV_ERROR_MAX_STRING_SIZE)
{
    std::string buf(size, '\0');
    av_strerror(code, buf.data(), buf.size());
    buf.resize(strlen(buf.c_str()));
    return buf;
}

} // namespace driver
