#include "libsacd/string_utils.h"

#include "libsacd/charset.h"

namespace sacd {

namespace {

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

std::string bounded_text_copy(std::string_view text, std::size_t start, std::size_t length)
{
    if (length >= 512 || start >= text.size())
        return {};
    const std::string wide = convert_charset(text.substr(start, length), "UTF-8", "WCHAR_T");
    std::string copy = convert_charset(wide, "WCHAR_T", "UTF-8");
    if (auto nul = copy.find('\0'); nul != std::string::npos)
        copy.resize(nul);
    return copy;
}

std::string replace_all(std::string_view text, std::string_view pattern, std::string_view replacement)
{
    if (pattern.empty())
        return std::string(text);
    std::string out;
    std::size_t pos = 0;
    for (std::size_t hit; (hit = text.find(pattern, pos)) != std::string_view::npos; pos = hit + pattern.size()) {
        out.append(text.substr(pos, hit - pos));
        out.append(replacement);
    }
    out.append(text.substr(pos));
    return out;
}

void collapse_blanks(std::string& text)
{
    std::size_t out = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ' && out > 0 && text[out - 1] == ' ')
            continue;
        text[out++] = text[i];
    }
    text.resize(out);
}

void trim_spaces(std::string& text)
{
    std::size_t end = text.size();
    while (end > 0 && is_space(text[end - 1]))
        --end;
    std::size_t begin = 0;
    while (begin < end && is_space(text[begin]))
        ++begin;
    text = text.substr(begin, end - begin);
}

void cut_utf8(std::string& text, std::size_t max_bytes)
{
    if (text.size() <= max_bytes)
        return;
    std::size_t cut = max_bytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    text.resize(cut);
}

} // namespace sacd
