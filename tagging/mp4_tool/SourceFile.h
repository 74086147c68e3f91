#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vorn::mp4_tool {

// A file opened for reading; reads are positioned and report short reads.
class SourceFile {
public:
    SourceFile() = default;
    // Prints "VM error trying to fopen ..." when the file cannot be opened.
    explicit SourceFile(const std::string& path);
    ~SourceFile();
    SourceFile(SourceFile&& other) noexcept;
    SourceFile& operator=(SourceFile&& other) noexcept;
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // Reads exactly n bytes at offset; false on a short read or an error.
    bool readAt(uint64_t offset, void* buffer, size_t n) const;

private:
    int fd_ = -1;
};

// Writes all bytes; retries short writes and interruptions, false on any error.
bool write_all(int fd, const void* buffer, size_t n);

} // namespace vorn::mp4_tool
