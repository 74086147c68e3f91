#pragma once

#include <istream>
#include <streambuf>
#include <string>
#include <vector>

namespace platform {

// A binary input stream over what a reader in this process takes for `path`
// (openDescriptorForReading in HeldNames.h): while the name is held, the held file, through a
// descriptor and a position of its own; else the regular file at the name, never waited on. One
// that cannot be opened is failed from the start, as an ifstream that cannot open its file.
class ReadStream : public std::istream {
public:
    explicit ReadStream(const std::string& path);
    ~ReadStream() override;
    ReadStream(const ReadStream&) = delete;
    ReadStream& operator=(const ReadStream&) = delete;

    // The size of the file read now; -1 when it is not open.
    long long size() const { return buffer_.size(); }

private:
    // Reads at positions of its own (pread), so that other readers of the descriptor's file never
    // move it.
    class Buffer : public std::streambuf {
    public:
        explicit Buffer(int fd);
        ~Buffer() override;
        Buffer(const Buffer&) = delete;
        Buffer& operator=(const Buffer&) = delete;
        bool isOpen() const { return fd_ >= 0; }
        long long size() const;

    protected:
        int_type underflow() override;
        pos_type seekoff(off_type offset, std::ios_base::seekdir way, std::ios_base::openmode which) override;
        pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

    private:
        int fd_;
        off_t start_ = 0;   // the file offset of the buffer's first byte
        std::vector<char> bytes_;
    };

    Buffer buffer_;
};

} // namespace platform
