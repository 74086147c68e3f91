#pragma once

#include <QLineEdit>

class HVGlobalData;

// A text field of the tag editor. In multi-edit, Ctrl+Backspace puts the delete-all marker in
// place of the text (the save then empties that tag in every selected file), and one Backspace
// on the marker brings the text back that the window's last marker replaced.
class HVTextField : public QLineEdit {
    Q_OBJECT
public:
    explicit HVTextField(HVGlobalData& globalData, QWidget* parent = nullptr);

    // "<Delete All>" in the current language, and the same without its closing ">".
    static QString deleteAllMarker();
    static QString shortenedMarker();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    HVGlobalData& globalData_;
};
