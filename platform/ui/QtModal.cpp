/*
 * Shows alerts, open panels and save panels with QMessageBox and QFileDialog, and converts what
 * the user picks into the Modal result types. The file dialogs always use Qt's own widgets, not
 * native ones, so that runDialog can add accessory rows to their grid layout. For that reason,
 * acceptFilesAndFolders can also find the internal button box and views and replace what the
 * default button does. runDialog runs the dialog and returns either the paths collected by that
 * handler or the dialog's own selection, together with each pop-up field's chosen index.
 */
#include "platform/ui/QtModal.h"

#include "platform/ui/Localized.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileSystemModel>
#include <QListView>
#include <QTreeView>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QKeyEvent>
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
    // Warning falls through to the default return, so any value other than the two above maps to
    // the warning icon.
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
    // Every pattern goes into one filter string, so {"mp3", "flac"} gives the single filter "*.mp3
    // *.flac".
    return {patterns.join(' ')};
}

// Adds the accessory view and pop-up fields under the dialog's own controls. Needs the
// widget-based dialog: a native one has no layout to add to.
std::vector<QComboBox*> addAccessories(QFileDialog& dialog, QWidget* accessory,
                                       const std::vector<AccessoryField>& fields)
{
    std::vector<QComboBox*> boxes;
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    // If the layout is not a grid, nothing is added and no boxes are returned, so the result then
    // has no field choices.
    if (!grid)
        return boxes;
    int row = grid->rowCount();
    for (const AccessoryField& field : fields) {
        auto* box = new QComboBox(&dialog);
        box->addItems(field.choices);
        box->setCurrentIndex(field.selected);
        grid->addWidget(new QLabel(field.label, &dialog), row, 0);
        // Each field gets a new row under the dialog's rows, with the label in column 0 and the
        // box spanning the rest. Boxes are returned in field order, so fieldChoices lines up with
        // fields.
        grid->addWidget(box, row, 1, 1, grid->columnCount() - 1);
        boxes.push_back(box);
        ++row;
    }
    if (accessory)
        grid->addWidget(accessory, row, 0, 1, grid->columnCount());
    return boxes;
}

// Files and folders chosen together, or several folders: the default button takes whatever is
// selected in the list instead of opening a folder or insisting on one.
void acceptFilesAndFolders(QFileDialog& dialog, bool multiple, QStringList& chosen)
{
    // These object names are those of the widget-based QFileDialog's own children; if any is
    // missing, the stock behaviour stays unchanged.
    auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    auto* list = dialog.findChild<QListView*>(QStringLiteral("listView"));
    auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!buttons || !list || !tree)
        return;
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(list), static_cast<QAbstractItemView*>(tree)})
        view->setSelectionMode(multiple ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    // Disconnecting the dialog's own accept slot keeps it from opening the selected folder or
    // rejecting a selection that does not match the file mode.
    QObject::disconnect(buttons, &QDialogButtonBox::accepted, &dialog, nullptr);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&dialog, list, tree, &chosen] {
        // The tree view is the detail view and the list view the plain view, and whichever is
        // visible holds the user's selection.
        QAbstractItemView* view = tree->isVisible() ? static_cast<QAbstractItemView*>(tree) : list;
        auto* files = qobject_cast<QFileSystemModel*>(view->model());
        if (files && view->selectionModel())
            for (const QModelIndex& index : view->selectionModel()->selectedRows())
                chosen << files->filePath(index);
        if (chosen.isEmpty())
            chosen << dialog.directory().absolutePath();
        // Calling QDialog::done directly ends the dialog without QFileDialog's own checks on the
        // selection.
        static_cast<QDialog&>(dialog).done(QDialog::Accepted);
    });
}

// An alert that Esc and the window's close button end without a choice, whatever its buttons
// (the stock box has no escape button when it has several buttons of the reject role, and then
// can be ended by no other means than a button).
class AlertBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    // Skipping QMessageBox::closeEvent lets the window's close button always end the dialog.
    void closeEvent(QCloseEvent* event) override { QDialog::closeEvent(event); }
    void keyPressEvent(QKeyEvent* event) override
    {
        // Esc rejects the box even when QMessageBox has no escape button, so clickedButton matches
        // none of the added buttons.
        if (event->matches(QKeySequence::Cancel))
            reject();
        else
            QMessageBox::keyPressEvent(event);
    }
};

std::optional<PanelResult> runDialog(QFileDialog& dialog, QWidget* accessory,
                                     const std::vector<AccessoryField>& fields, const QStringList* chosen = nullptr)
{
    const auto boxes = addAccessories(dialog, accessory, fields);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // The paths gathered by the replacement accept handler win when there are any. Otherwise the
    // dialog's own selection is used.
    PanelResult result{chosen && !chosen->isEmpty() ? *chosen : dialog.selectedFiles(), {}};
    for (QComboBox* box : boxes)
        result.fieldChoices.push_back(box->currentIndex());
    return result;
}

} // namespace

int QtModal::runAlert(const AlertRequest& request)
{
    // With no active window the parent is null, and the box opens as a top-level window.
    AlertBox box(QApplication::activeWindow());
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
    // Reached when the box closed without a button being clicked, for example through Esc or the
    // close button.
    return kAlertNoChoice;
}

std::optional<PanelResult> QtModal::runOpenPanel(const OpenPanelRequest& request)
{
    QFileDialog dialog(QApplication::activeWindow(), request.message, request.startFolder);
    // The widget-based dialog is needed for both addAccessories and acceptFilesAndFolders to find
    // the layout and child widgets they use.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    const bool both = request.chooseFiles && request.chooseFolders;
    if (request.chooseFolders && !both) {
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
    } else {
        // Files, or files and folders: the file mode keeps the default button enabled on a file
        // and on a folder alike (the folder mode disables it on a file).
        dialog.setFileMode(request.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    }
    // ReadOnly hides the dialog's controls for creating folders.
    dialog.setOption(QFileDialog::ReadOnly, !request.canCreateFolders);
    if (!request.fileTypes.isEmpty())
        dialog.setNameFilters(filtersFor(request.fileTypes));
    if (!request.prompt.isEmpty())
        dialog.setLabelText(QFileDialog::Accept, request.prompt);
    QStringList chosen;
    // chosen is captured by reference in the handler, so it must stay alive until runDialog has
    // returned.
    if (both || (request.chooseFolders && request.multiple))
        acceptFilesAndFolders(dialog, request.multiple, chosen);
    // The accessory widget is built only here, on the thread that opens the panel. addAccessories
    // then gives it the dialog as its parent.
    QWidget* accessory = request.accessoryView ? request.accessoryView() : nullptr;
    return runDialog(dialog, accessory, request.fields, &chosen);
}

std::optional<PanelResult> QtModal::runSavePanel(const SavePanelRequest& request)
{
    QFileDialog dialog(QApplication::activeWindow(), request.message, request.startFolder);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::ReadOnly, !request.canCreateFolders);
    if (!request.fileTypes.isEmpty()) {
        dialog.setNameFilters(filtersFor(request.fileTypes));
        // The first type becomes the default suffix, so with types {"m3u8", "pls"} a typed name
        // "list" is saved as "list.m3u8".
        dialog.setDefaultSuffix(request.fileTypes.front());
    }
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
    if (!request.prompt.isEmpty())
        dialog.setLabelText(QFileDialog::Accept, request.prompt);
    return runDialog(dialog, nullptr, request.fields);
}

} // namespace platform::ui
