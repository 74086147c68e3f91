#pragma once

#include <QComboBox>

class HVGlobalData;
class HVTextField;

// An editable combo box of the tag editor: its text is an HVTextField (the delete-all marker
// included) and its list offers the values met so far.
class HVComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit HVComboBox(HVGlobalData& globalData, QWidget* parent = nullptr);

    QString text() const { return currentText(); }
    void setText(const QString& text) { setEditText(text); }
    // Replaces the list's items; the text stays.
    void setItems(const QStringList& items);
    HVTextField* textField() const;
};
