/*
 * Shows the convert list as a single-column table whose rows hold cell widgets. A right-click
 * selects the row under the pointer, records it in rowPlayIndex_ and opens a menu whose actions
 * pass to the controller's commands. Ctrl+A selects all rows, and Delete or Backspace removes the
 * selected ones. The show-in-finder actions read the recorded row's entry from the global convert
 * list.
 */
#include "Converter/ui/HVConvertlistTableView.h"

#include "Converter/ui/HVConvertlistCellView.h"
#include "Converter/ui/HVConvertlistCommands.h"
#include "core/ConvertListEntry.h"
#include "core/HVGlobalData.h"
#include "platform/ui/DesktopServices.h"
#include "platform/ui/Localized.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>

using platform::ui::localized;
using platform::ui::uiText;

HVConvertlistTableView::HVConvertlistTableView(HVGlobalData& globals, HVConvertlistCommands& commands,
                                               QWidget* parent)
    : QTableWidget(parent), globals_(globals), commands_(commands)
{
    setColumnCount(1);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(24);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setDragEnabled(false);  // rows cannot be dragged
    setAcceptDrops(false);  // drops go to the surrounding list view
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row views cover their rows and paint the selection themselves.
}

HVConvertlistCellView* HVConvertlistTableView::cellView(int row) const
{
    // qobject_cast yields null for an empty cell or for a widget that is not a row view.
    return qobject_cast<HVConvertlistCellView*>(cellWidget(row, 0));
}

std::unique_ptr<QMenu> HVConvertlistTableView::menuForEvent(const QPoint& viewportPos)
{
    // rowAt gives -1 below the last row, so a click there opens no menu.
    const int row = rowAt(viewportPos.y());
    if (row < 0)
        return nullptr;
    // A click on the current row while it is selected keeps a multi-row selection. Any other click
    // selects just that row, so Convert and Remove act on the row the menu was opened on.
    if (row != currentRow() || !selectionModel()->isRowSelected(row, QModelIndex()))
        selectRow(row);
    // The row is kept after the menu closes; the show-in-finder actions read it later.
    rowPlayIndex_ = row;
    auto menu = std::make_unique<QMenu>(QStringLiteral("PlayItem"));
    // Each action's trigger is tied to this table as context, so a member pointer is never called
    // on a destroyed table.
    const auto add = [&](const char* text, Qt::Key key, void (HVConvertlistTableView::*action)()) {
        QAction* a = menu->addAction(localized(text));
        a->setShortcut(QKeySequence(key));
        connect(a, &QAction::triggered, this, [this, action] { (this->*action)(); });
    };
    add(uiText("Convert"), Qt::Key_C, &HVConvertlistTableView::ConvertAction);
    add(uiText("Convert All"), Qt::Key_A, &HVConvertlistTableView::ConvertAllAction);
    menu->addSeparator();
    add(uiText("Show in Finder"), Qt::Key_S, &HVConvertlistTableView::showInFinderOutputAction);
    menu->addSeparator();
    add(uiText("Remove"), Qt::Key_R, &HVConvertlistTableView::deleteAction);
    return menu;
}

void HVConvertlistTableView::contextMenuEvent(QContextMenuEvent* event)
{
    if (auto menu = menuForEvent(viewport()->mapFromGlobal(event->globalPos())))
        menu->exec(event->globalPos());
}

void HVConvertlistTableView::keyPressEvent(QKeyEvent* event)
{
    // The keypad flag is masked off so that only a plain Control press matches; Ctrl+Shift+A falls
    // through to the default handling.
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_A && modifiers == Qt::ControlModifier) {
        commands_.selectConvertlistAll();
        return;
    }
    // Delete and Backspace both remove the selected rows, whatever modifiers are held.
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        deleteAction();
        return;
    }
    QTableWidget::keyPressEvent(event);
}

void HVConvertlistTableView::ConvertAction()
{
    commands_.convertSelectedFiles();
}

void HVConvertlistTableView::ConvertAllAction()
{
    commands_.convertAllFiles();
}

std::string HVConvertlistTableView::sourceOfRow(int64_t row, const char* key) const
{
    if (row < 0)
        return {};
    // The recorded row indexes the global convert list directly. A null entry, a non-object entry,
    // a missing key or a non-string value gives an empty string.
    const auto entry = globals_.convertList()->at(static_cast<size_t>(row));
    if (!entry || !entry->is_object() || !entry->contains(key) || !(*entry)[key].is_string())
        return {};
    return (*entry)[key].get<std::string>();
}

void HVConvertlistTableView::showInFinderOutputAction()
{
    // The file manager shows the place; nothing is opened with its default program.
    std::string target = sourceOfRow(rowPlayIndex_, ConvertListEntry::output);
    // The output directory is used when the row has no output path yet, or when no row was
    // recorded (-1).
    if (target.empty())
        target = commands_.getOutputDirectory();
    if (!target.empty())
        platform::ui::revealFile(QString::fromStdString(target));
}

void HVConvertlistTableView::showInFinderAction()
{
    // There is no fallback here: a row without a source string reveals nothing.
    const std::string source = sourceOfRow(rowPlayIndex_, ConvertListEntry::source);
    if (!source.empty())
        platform::ui::revealFile(QString::fromStdString(source));
}

void HVConvertlistTableView::deleteAction()
{
    commands_.removeSelectedPlaylist();
}
