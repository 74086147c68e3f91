/*
 * Rebuilds the text one UTF-8 sequence at a time: each malformed byte gets its own replacement,
 * control characters become a space, NUL is dropped, and everything else is copied unchanged.
 */
#include "platform/foundation/NameText.h"

#include "platform/foundation/TextEncoding.h"

namespace platform {

std::string nameText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        char32_t c = 0;
        const std::size_t length = text::utf8SequenceAt(text, at, c);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            ++at;
            continue;
        }
        if (c >= 0x20 && (c < 0x7F || c > 0x9F))
            out.append(text.substr(at, length));
        else if (c != 0)
            out += ' ';
        at += length;
    }
    return out;
}

} // namespace platform
