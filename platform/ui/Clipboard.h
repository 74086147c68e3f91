/*
 * Free functions to get and set the clipboard's text and image.
 */
#pragma once

#include <QImage>
#include <QString>

namespace platform::ui {

void setClipboardText(const QString& text);
QString clipboardText();
void setClipboardImage(const QImage& image);
QImage clipboardImage();

} // namespace platform::ui
