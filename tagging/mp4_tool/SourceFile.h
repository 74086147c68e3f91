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
    // Reads up to n bytes at offset, or at the file's position (which then advances); the count.
    size_t readSome(uint64_t offset, void* buffer, size_t n) const;
    size_t readHere(void* buffer, size_t n) const;

private:
    int fd_ = -1;
};

// Writes all bytes; retries short writes and interruptions, false on any error.
bool write_all(int fd, const void* buffer, size_t n);

// Readers at a file offset: each prints "<name> read failed, expect n, got m: <error>" on a
// short read and returns what it has (missing bytes read as zero).
uint8_t vm_read8(const SourceFile& f, uint64_t offset);
uint16_t vm_read16(const SourceFile& f, uint64_t offset);
uint32_t vm_read32(const SourceFile& f, uint64_t offset);
uint64_t vm_read64(const SourceFile& f, uint64_t offset);
// n bytes at an offset (the file's position then follows them), or at the current position.
size_t vm_readX(const SourceFile& f, uint64_t offset, uint8_t* buffer, size_t n);
size_t vm_readX_noseek(const SourceFile& f, uint8_t* buffer, size_t n);

} // namespace vorn::mp4_tool
