#pragma once

#include <QString>
#include <QStringList>

#include <string>
#include <string_view>
#include <vector>

namespace platform::ui {

// File-system paths as Qt text and back, byte for byte. A file name need not be UTF-8: each byte
// that is not part of UTF-8 travels as the lone surrogate U+DC80..U+DCFF (which no decoded text
// holds) and comes back as the same byte. Such a text shows a replacement mark where the byte is.
QString pathToQString(std::string_view path);
std::string pathFromQString(const QString& text);
QStringList pathsToQStrings(const std::vector<std::string>& paths);
// Bytes as text for people to read: UTF-8 as it is; a text that is not (a file name from
// another system) read as undeclared text (platform::text::decodeUndeclaredText), so Latin-1
// letters show as letters, not as replacement marks. For showing only: it does not go back to
// the same bytes.
QString shownText(std::string_view bytes);

} // namespace platform::ui
