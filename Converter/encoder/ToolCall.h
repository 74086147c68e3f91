#pragma once

#include "Converter/encoder/TagTexts.h"

#include <memory>
#include <optional>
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

// A vector with the tags its output carries from the source (`carried`, however many) and the
// global "-metadata" values that do not fit their argument buffers taken out into an ffmetadata
// file read as one more input, whose tags keep the precedence of "-metadata" over the tags the
// output takes from its inputs (a value of the vector over a carried one): `args` is the vector
// to run and `fileText` the file's content (empty when nothing is carried and every value fits,
// and the vector is unchanged). nullopt when a value of a stream or chapter does not fit, which
// no file can carry: the run is refused rather than a tag cut.
struct CarriedTags {
    std::vector<std::string> args;
    std::string fileText;
};
std::optional<CarriedTags> carryLongTags(const std::vector<std::string>& args, const std::string& tagFile,
                                         const TagTexts& carried = {});

} // namespace converter
