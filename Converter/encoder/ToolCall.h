#pragma once

#include <memory>
#include <string>
#include <vector>

namespace converter {

// The argument vector of one in-process tool run: argc and a table of 100 pointers, entry i
// pointing to its own zero-terminated UTF-8 buffer of argc x 256 bytes.
class ToolArgv {
public:
    static constexpr int kMaxArgs = 100;
    static constexpr size_t kBytesPerArg = 256;

    // Copies the strings; valid() is false (and nothing is copied) for more than 100 strings,
    // an empty array, or a string that does not fit its buffer.
    explicit ToolArgv(const std::vector<std::string>& args);

    bool valid() const { return valid_; }
    int argc() const { return argc_; }
    char** argv() { return table_; }
    size_t bufferSize() const { return static_cast<size_t>(argc_) * kBytesPerArg; }

private:
    bool valid_ = false;
    int argc_ = 0;
    char* table_[kMaxArgs] = {};
    std::vector<std::unique_ptr<char[]>> buffers_;
};

} // namespace converter
