/*
 * Fills a line byte by byte with getc until a newline, the end of the stream, a stream error or
 * the length limit stops it.
 */
#include "tagging/flac_tool/LineReader.h"

namespace vorn::flac_tool {

LineReader::Status LineReader::next(std::string& line)
{
    line.clear();
    for (;;) {
        const int c = std::getc(in_);
        if (c == EOF) {
            if (std::ferror(in_))
                return Status::Error;
            return line.empty() ? Status::End : Status::LastLine;
        }
        if (c == '\n') {
            // A line of a file written with CRLF line ends.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            return Status::Line;
        }
        // The limit is checked before a byte is stored, so maxLength bytes fit. The next byte that
        // is not a newline gives TooLong, and that byte is consumed and lost.
        if (line.size() == maxLength_)
            return Status::TooLong;
        line.push_back(char(c));
    }
}

} // namespace vorn::flac_tool
