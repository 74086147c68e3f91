#include "app/HVSearchField.h"

#include <QKeyEvent>

namespace {

// X11/Wayland key codes (evdev + 8) of the US-layout positions.
constexpr quint32 kScanA = 38, kScanZ = 52, kScanX = 53, kScanC = 54, kScanV = 55;

} // namespace

HVSearchField::HVSearchField(QWidget* parent) : QLineEdit(parent)
{
    setClearButtonEnabled(true);
}

HVSearchField::Key HVSearchField::positionKey(const QKeyEvent& event)
{
    switch (event.nativeScanCode()) {
    case kScanA: return Key::A;
    case kScanZ: return Key::Z;
    case kScanX: return Key::X;
    case kScanC: return Key::C;
    case kScanV: return Key::V;
    case 0: break;  // synthesised events carry no position: use the key itself
    default: return Key::None;
    }
    switch (event.key()) {
    case Qt::Key_A: return Key::A;
    case Qt::Key_Z: return Key::Z;
    case Qt::Key_X: return Key::X;
    case Qt::Key_C: return Key::C;
    case Qt::Key_V: return Key::V;
    default: return Key::None;
    }
}

bool HVSearchField::performKeyEquivalent(QKeyEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return false;
    if (!(event->modifiers() & Qt::ControlModifier) || !hasFocus())
        return false;
    switch (positionKey(*event)) {
    case Key::A:
        if (!text().isEmpty())
            selectAll();
        return false;
    case Key::Z:
        if (!isUndoAvailable())
            return false;
        undo();
        return true;
    case Key::X:
        if (!hasSelectedText())
            return false;
        cut();
        return true;
    case Key::C:
        if (!hasSelectedText())
            return false;
        copy();
        return true;
    case Key::V:
        paste();
        return true;
    case Key::None: break;
    }
    return false;
}

bool HVSearchField::event(QEvent* event)
{
    // Before shortcuts run: take the keys handled here, leave the rest to the menus.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() & Qt::ControlModifier && positionKey(*key) != Key::None) {
            // Select All belongs to the field while it has the focus: left to the menu, the key
            // would select the playlist's rows as well.
            if (performKeyEquivalent(key) || positionKey(*key) == Key::A)
                event->accept();
            else
                event->ignore();
            return true;
        }
    }
    return QLineEdit::event(event);
}

void HVSearchField::keyPressEvent(QKeyEvent* event)
{
    if (event->modifiers() & Qt::ControlModifier && positionKey(*event) != Key::None) {
        // The shortcut override above already acted on the key.
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}
