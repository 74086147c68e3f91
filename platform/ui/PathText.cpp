/*
 * Converts file-system paths, which are raw bytes, into Qt strings and back without losing any
 * byte. Valid UTF-8 is decoded directly. Otherwise each decodable sequence becomes its code point,
 * and each byte that cannot be decoded becomes a lone surrogate that pathFromQString turns back
 * into that byte.
 */
#include "platform/ui/PathText.h"

#include "platform/foundation/TextEncoding.h"
#include "platform/foundation/UndeclaredText.h"

namespace platform::ui {

namespace {

constexpr char16_t kByteSurrogate = 0xDC00;

} // namespace

QString pathToQString(std::string_view path)
{
    // Fast path: the whole path is UTF-8, so no byte needs escaping.
    if (text::isValidUtf8(path))
        return QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
    QString out;
    out.reserve(static_cast<qsizetype>(path.size()));
    for (std::size_t at = 0; at < path.size();) {
        char32_t c = 0;
        if (const std::size_t length = text::utf8SequenceAt(path, at, c)) {
            out += QString::fromUcs4(&c, 1);
            at += length;
        } else {
            // A byte that utf8SequenceAt rejects, say 0xE9, becomes U+DCE9; a single byte is
            // consumed, so decoding resumes right after it.
            out += QChar(static_cast<char16_t>(kByteSurrogate + static_cast<unsigned char>(path[at++])));
        }
    }
    return out;
}

std::string pathFromQString(const QString& text)
{
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        // Only a well-formed high and low pair is joined into one code point; a lone surrogate
        // falls through to the other branches.
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            text::appendUtf8(out, QChar::surrogateToUcs4(unit, text[i + 1].unicode()));
            ++i;
        } else if (unit >= kByteSurrogate + 0x80 && unit <= kByteSurrogate + 0xFF) {
            out += static_cast<char>(unit - kByteSurrogate);
        } else {
            // Any other lone surrogate cannot be written as UTF-8, so it becomes U+FFFD and does
            // not come back as the same bytes.
            text::appendUtf8(out, QChar::isSurrogate(unit) ? U'\uFFFD' : char32_t{unit});
        }
    }
    return out;
}

QStringList pathsToQStrings(const std::vector<std::string>& paths)
{
    QStringList out;
    for (const std::string& path : paths)
        out << pathToQString(path);
    return out;
}

QString shownText(std::string_view bytes)
{
    return QString::fromStdString(text::decodeUndeclaredText(bytes));
}

} // namespace platform::ui
