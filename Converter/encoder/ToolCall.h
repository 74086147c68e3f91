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

    // The buffer each argument of a vector of argc arguments gets.
    static size_t bufferSize(size_t argc) { return argc * kBytesPerArg; }

    bool valid() const { return valid_; }
    int argc() const { return argc_; }
    char** argv() { return table_; }
    size_t bufferSize() const { return bufferSize(static_cast<size_t>(argc_)); }

private:
    bool valid_ = false;
    int argc_ = 0;
    char* table_[kMaxArgs] = {};
    std::vector<std::unique_ptr<char[]>> buffers_;
};

// Cuts the value of every "-metadata" argument (also its ":s:..." forms) on a character boundary
// so that it fits its buffer in the vector; tag texts have no other limit.
void fitMetadataArguments(std::vector<std::string>& args);

} // namespace converter
