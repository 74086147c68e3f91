#pragma once

#include <QLineEdit>

class QKeyEvent;

// The playlist search field. Ctrl stands for the Command key: Ctrl+A, Z, X, C and V are
// handled here while the field has the focus, the keys being found by their position so
// they work with any keyboard layout. Ctrl+A never reaches the menus from the field.
class HVSearchField : public QLineEdit {
    Q_OBJECT
public:
    explicit HVSearchField(QWidget* parent = nullptr);

    enum class Key { None, A, Z, X, C, V };
    // The key at the position of A, Z, X, C or V on a US keyboard.
    static Key positionKey(const QKeyEvent& event);

    // Handles a Ctrl key press; true when the event was used up (it then goes no further).
    bool performKeyEquivalent(QKeyEvent* event);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};
