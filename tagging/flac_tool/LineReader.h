#pragma once

#include <cstdio>
#include <string>

namespace vorn::flac_tool {

// Reads a text stream line by line with explicit lengths: zero bytes are kept as part of a
// line, and a line longer than the limit ends the reading however the stream goes on.
class LineReader {
public:
    enum class Status {
        Line,    // a line ended by "\n" or "\r\n" (not included)
        LastLine, // the stream ended after a line without "\n"
        TooLong, // more than maxLength bytes before a line end
        End,     // nothing more to read
        Error,   // the stream failed
    };

    LineReader(std::FILE* in, size_t maxLength) : in_(in), maxLength_(maxLength) {}

    Status next(std::string& line);

private:
    std::FILE* in_;
    size_t maxLength_;
};

} // namespace vorn::flac_tool
