/*
 * Thin wrappers that set or read the text and image of the system clipboard through
 * QGuiApplication::clipboard(), which needs an application object.
 */
#include "platform/ui/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace platform::ui {

void setClipboardText(const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
}

QString clipboardText()
{
    return QGuiApplication::clipboard()->text();
}

void setClipboardImage(const QImage& image)
{
    QGuiApplication::clipboard()->setImage(image);
}

QImage clipboardImage()
{
    return QGuiApplication::clipboard()->image();
}

} // namespace platform::ui
