#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace platform {

// Appends the byte as "\xNN" (lower-case hex), the escape the log and terminal texts share.
void appendByteEscape(std::string& out, unsigned char c);

// Text from a file (a tag, a name) as a terminal may show it: the control characters that
// make a terminal act (C0 but tab, line feed and carriage return, DEL, and the C1 range U+0080 to U+009F in its
// UTF-8 form or as a lone byte) are written as "\xNN", one escape a byte; everything else stays.
std::string terminalText(std::string_view bytes);

// Whether the stream writes to a terminal.
bool writesToTerminal(std::FILE* stream);

// Writes the bytes to the stream, through terminalText when it is a terminal.
void writeForTerminal(std::FILE* stream, std::string_view bytes);

} // namespace platform
