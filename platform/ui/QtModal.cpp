#include "platform/ui/QtModal.h"

#include "platform/ui/Localized.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace platform::ui {

namespace {

QMessageBox::Icon iconFor(AlertStyle style)
{
    switch (style) {
    case AlertStyle::Informational: return QMessageBox::Information;
    case AlertStyle::Critical: return QMessageBox::Critical;
    case AlertStyle::Warning: break;
    }
    return QMessageBox::Warning;
}

QStringList filtersFor(const QStringList& types)
{
    if (types.isEmpty())
        return {};
    QStringList patterns;
    for (const QString& type : types)
        patterns << QStringLiteral("*.%1").arg(type);
    return {patterns.join(' ')};
}

// Adds the accessory view and pop-up fields under the dialog's own controls. Needs the
// widget-based dialog: a native one has no layout to add to.
std::vector<QComboBox*> addAccessories(QFileDialog& dialog, QWidget* accessory,
                                       const std::vector<AccessoryField>& fields)
{
    std::vector<QComboBox*> boxes;
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    if (!grid)
        return boxes;
    int row = grid->rowCount();
    for (const AccessoryField& field : fields) {
        auto* box = new QComboBox(&dialog);
        box->addItems(field.choices);
        box->setCurrentIndex(field.selected);
        grid->addWidget(new QLabel(field.label, &dialog), row, 0);
        grid->addWidget(box, row, 1, 1, grid->columnCount() - 1);
        boxes.push_back(box);
        ++row;
    }
    if (accessory)
        grid->addWidget(accessory, row, 0, 1, grid->columnCount());
    return boxes;
}

std::optional<PanelResult> runDialog(QFileDialog& dialog, QWidget* accessory,
                                     const std::vector<AccessoryField>& fields)
{
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    const auto boxes = addAccessories(dialog, accessory, fields);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    PanelResult result{dialog.selectedFiles(), {}};
    for (QComboBox* box : boxes)
        result.fieldChoices.push_back(box->currentIndex());
    return result;
}

} // namespace

int QtModal::runAlert(const AlertRequest& request)
{
    QMessageBox box(QApplication::activeWindow());
    box.setIcon(iconFor(request.style));
    box.setText(request.message);
    box.setInformativeText(request.informativeText);
    const QStringList titles = request.buttons.isEmpty() ? QStringList{localized("OK")} : request.buttons;
    std::vector<QPushButton*> buttons;
    for (const QString& title : titles)
        buttons.push_back(box.addButton(title, buttons.empty() ? QMessageBox::AcceptRole
                                                               : QMessageBox::RejectRole));
    box.setDefaultButton(buttons.front());
    box.exec();
    for (size_t i = 0; i < buttons.size(); ++i)
        if (box.clickedButton() == buttons[i])
            return static_cast<int>(i);
    return 0;
}

std::optional<PanelResult> QtModal::runOpenPanel(const OpenPanelRequest& request)
{
    QFileDialog dialog(QApplication::activeWindow(), request.message, request.startFolder);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (request.chooseFolders && !request.chooseFiles) {
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
    } else {
        // Files and folders together: a folder chosen in the list is taken as it is.
        dialog.setFileMode(request.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    }
    dialog.setOption(QFileDialog::ReadOnly, !request.canCreateFolders);
    if (!request.fileTypes.isEmpty())
        dialog.setNameFilters(filtersFor(request.fileTypes));
    if (!request.prompt.isEmpty())
        dialog.setLabelText(QFileDialog::Accept, request.prompt);
    QWidget* accessory = request.accessoryView ? request.accessoryView() : nullptr;
    return runDialog(dialog, accessory, request.fields);
}

std::optional<PanelResult> QtModal::runSavePanel(const SavePanelRequest& request)
{
    QFileDialog dialog(QApplication::activeWindow(), request.message, request.startFolder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::ReadOnly, !request.canCreateFolders);
    if (!request.fileTypes.isEmpty()) {
        dialog.setNameFilters(filtersFor(request.fileTypes));
        dialog.setDefaultSuffix(request.fileTypes.front());
    }
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
    if (!request.prompt.isEmpty())
        dialog.setLabelText(QFileDialog::Accept, request.prompt);
    return runDialog(dialog, nullptr, request.fields);
}

} // namespace platform::ui
