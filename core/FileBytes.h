#pragma once

// Byte reads shared by the tag readers of files.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace filebytes {

// The file's length in bytes, -1 when it cannot be told.
inline int64_t fileLength(FILE* file)
{
    return fseeko(file, 0, SEEK_END) == 0 ? ftello(file) : -1;
}

// Up to size bytes at the offset, never more than the file holds.
inline std::string readAt(FILE* file, int64_t offset, size_t size)
{
    const int64_t length = fileLength(file);
    if (offset < 0 || offset > length || fseeko(file, offset, SEEK_SET) != 0)
        return {};
    std::string bytes(std::min<uint64_t>(size, static_cast<uint64_t>(length - offset)), '\0');
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    return bytes;
}

inline uint64_t bigEndian(std::string_view bytes)
{
    uint64_t v = 0;
    for (const char c : bytes)
        v = (v << 8) | static_cast<unsigned char>(c);
    return v;
}

} // namespace filebytes
