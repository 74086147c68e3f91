/*
 * An editable combo box whose line edit is an HVTextField, its list filled by setItems.
 */
#include "tagging/editor/HVComboBox.h"

#include "tagging/editor/HVTextField.h"

HVComboBox::HVComboBox(HVGlobalData& globalData, QWidget* parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setLineEdit(new HVTextField(globalData, this));
}

void HVComboBox::setItems(const QStringList& items)
{
    const QString text = currentText();
    // Clearing the items also clears the edit text, so the text is saved before and set again
    // after.
    clear();
    addItems(items);
    setEditText(text);
}

HVTextField* HVComboBox::textField() const
{
    return static_cast<HVTextField*>(lineEdit());
}
