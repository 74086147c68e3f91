/*
 * Lets a multi-edit text field swap its text for the localized delete-all marker and back: the key
 * press stores the current text in the shared global data before showing the marker, and the key
 * release restores that text once a Backspace has cut the marker's closing ">".
 */
#include "tagging/editor/HVTextField.h"

#include "core/HVGlobalData.h"
#include "platform/ui/Localized.h"

#include <QKeyEvent>

HVTextField::HVTextField(HVGlobalData& globalData, QWidget* parent) : QLineEdit(parent), globalData_(globalData) {}

QString HVTextField::deleteAllMarker()
{
    return QStringLiteral("<%1>").arg(platform::ui::localized("Delete All"));
}

QString HVTextField::shortenedMarker()
{
    return QStringLiteral("<%1").arg(platform::ui::localized("Delete All"));
}

void HVTextField::keyPressEvent(QKeyEvent* event)
{
    const bool commandDelete = event->key() == Qt::Key_Backspace && (event->modifiers() & Qt::ControlModifier);
    if (commandDelete && globalData_.isMultiEditWindow()) {
        const QString marker = deleteAllMarker();
        // Pressing again while the marker shows leaves the stored text alone, so it is never
        // overwritten by the marker itself.
        if (text() != marker) {
            globalData_.setHVTEXTFIELD_prevSavedText(text().toStdString());
            setText(marker);
        }
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void HVTextField::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Backspace && globalData_.isMultiEditWindow() && text() == shortenedMarker())
        setText(QString::fromStdString(globalData_.HVTEXTFIELD_prevSavedText()));
    QLineEdit::keyReleaseEvent(event);
}
