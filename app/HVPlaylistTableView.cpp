/*
 * Shows the playlist as a one-column Qt table whose rows are drawn by cell widgets; the data and
 * the actions belong to the owner. reloadData resets the model to the owner's row count, restores
 * a selection and creates cell widgets only for the rows in view, adding more as the view scrolls
 * or resizes; forEachCell reaches the cells made so far. A drag of the table's own rows carries a
 * JSON list of indexes and ends in the owner's playlistMoveRows, while dropped files go to
 * playlistDropFiles. A right click or the showcontext notification builds a menu for the row under
 * the pointer, and a chosen item is reported together with that row and menu. Selection changes
 * reach the owner only while reporting_ is set, and selections made by code clear it.
 */
#include "app/HVPlaylistTableView.h"

#include "app/HVDropTargets.h"
#include "app/HVPlaylistCellView.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationNames.h"

#include <QAbstractTableModel>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QItemSelection>

#include <algorithm>
#include <cstdio>
#include <vector>

// The rows as the table sees them: one column, its count taken from the owner at each reload
// (the list may grow on another thread meanwhile; the count changes only with a reset). The
// cells are index widgets, so the model holds no data of its own.
class HVPlaylistTableView::Model : public QAbstractTableModel {
public:
    explicit Model(HVPlaylistTableView* view) : QAbstractTableModel(view), view_(view) {}

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : count_;
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 1; }
    QVariant data(const QModelIndex&, int) const override { return {}; }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        // The invalid index stands for the empty space around the rows, so drops there are
        // accepted too.
        if (!index.isValid())
            return Qt::ItemIsDropEnabled;
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    }
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction | Qt::CopyAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    QStringList mimeTypes() const override { return {QString::fromLatin1(kRowDragType), QStringLiteral("text/uri-list")}; }
    QMimeData* mimeData(const QModelIndexList& indexes) const override
    {
        // Besides packing the row numbers, this tells the owner which rows a drag takes when Qt
        // asks for the drag data.
        HVIndexSet rows;
        for (const QModelIndex& i : indexes)
            if (i.isValid())
                rows.insert(static_cast<std::size_t>(i.row()));
        if (view_->owner_)
            view_->owner_->playlistDragRows(rows);
        auto* data = new QMimeData;
        data->setData(QString::fromLatin1(kRowDragType), encodeRows(rows));
        return data;
    }
    void reset()
    {
        // The recorded cell rows are cleared before the reset, because the rows they name are
        // replaced; a negative count from the owner gives an empty table.
        view_->cellRows_.clear();
        beginResetModel();
        count_ = view_->owner_ ? std::max(0, view_->owner_->playlistRowCount()) : 0;
        endResetModel();
    }

private:
    HVPlaylistTableView* view_;
    int count_ = 0;
};

HVPlaylistTableView::HVPlaylistTableView(QWidget* parent, platform::NotificationCenter& center)
    : QTableView(parent), center_(center), model_(new Model(this))
{
    setModel(model_);
    horizontalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Fixed row heights let realizeVisibleRows estimate the last visible row from kRowHeight.
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setDropIndicatorShown(true);
    // Scrolling creates the cells of the rows that come into view.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { realizeVisibleRows(); });
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (reporting_ && owner_)
            owner_->playlistSelectionChanged(selectedRows());
    });
    // The observer only queues the work, so the menu opens later from this view's event loop
    // rather than during the notification's delivery.
    observer_ = center_.addObserver(platform::notification::showcontext, [this](const platform::Notification&) {
        QMetaObject::invokeMethod(this, [this] { showContextNotification(); }, Qt::QueuedConnection);
    });
}

HVPlaylistTableView::~HVPlaylistTableView()
{
    // The observer's callback captures this, so it is removed before the view goes away.
    center_.removeObserver(observer_);
}

void HVPlaylistTableView::reloadData(const HVIndexSet& selection)
{
    // Reporting is off during the reset, so the cleared selection is not sent to the owner;
    // selectRows then restores the given selection without reporting it either.
    reporting_ = false;
    model_->reset();
    reporting_ = true;
    selectRows(selection);
    realizeVisibleRows();
}

void HVPlaylistTableView::selectRows(const HVIndexSet& selection)
{
    reporting_ = false;
    const auto count = static_cast<std::size_t>(rowCount());
    // One range per run of adjacent rows: Qt merges ranges row by row, so a range per row
    // would make a large selection quadratic.
    QItemSelection rows;
    // A run starting at or past the row count ends the loop, and a run crossing the end is cut at
    // the last row: runs 2–4 and 8–12 on ten rows select rows 2 to 4 and 8 to 9.
    for (const auto& [first, last] : selection.runs()) {
        if (first >= count)
            break;
        rows.select(model_->index(static_cast<int>(first), 0), model_->index(static_cast<int>(std::min(last, count - 1)), 0));
    }
    // ClearAndSelect replaces any earlier selection, so an empty set clears it.
    selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    reporting_ = true;
}

int HVPlaylistTableView::rowCount() const
{
    return model_->rowCount();
}

HVIndexSet HVPlaylistTableView::selectedRows() const
{
    // Read from the selection's ranges: a list of the selected indexes costs a model index a row.
    HVIndexSet rows;
    // Ranges with a negative top or with the bottom above the top are skipped.
    for (const QItemSelectionRange& range : selectionModel()->selection())
        if (range.top() >= 0 && range.bottom() >= range.top())
            rows.insertRun(static_cast<std::size_t>(range.top()), static_cast<std::size_t>(range.bottom()));
    return rows;
}

HVPlaylistCellView* HVPlaylistTableView::cellAt(int row) const
{
    if (row < 0 || row >= rowCount())
        return nullptr;
    // Gives the cell already placed on the row, or null when no cell has been made for it.
    return qobject_cast<HVPlaylistCellView*>(indexWidget(model_->index(row, 0)));
}

HVPlaylistCellView* HVPlaylistTableView::viewForRow(int row)
{
    // A cell needs an owner to fill it; an existing cell is reused and only filled again.
    if (row < 0 || row >= rowCount() || !owner_)
        return nullptr;
    HVPlaylistCellView* cell = cellAt(row);
    if (!cell) {
        cell = new HVPlaylistCellView(nullptr, center_);
        cell->setAutoFillBackground(true);
        // Clicks on the texts belong to the table (selection, drags); the badge button keeps its own.
        for (QLabel* l : {cell->imagePlay(), cell->labelArtist(), cell->labelTitle(), cell->labelTime(), cell->imageFormat()})
            l->setAttribute(Qt::WA_TransparentForMouseEvents);
        setIndexWidget(model_->index(row, 0), cell);
        // The row is recorded so that forEachCell can reach its cell without asking every row.
        cellRows_.insert(row);
    }
    // Filling runs for new and existing cells alike, so calling this also refreshes a row already
    // shown.
    owner_->playlistFillCell(*cell, row);
    return cell;
}

void HVPlaylistTableView::forEachCell(const std::function<void(int row, HVPlaylistCellView& cell)>& f) const
{
    for (const int r : cellRows_)
        if (HVPlaylistCellView* cell = cellAt(r))
            f(r, *cell);
}

void HVPlaylistTableView::scrollToRow(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    // A reload leaves the layout pending; the scroll needs it done.
    executeDelayedItemsLayout();
    scrollTo(model_->index(row, 0));
    // Once the scroll is done, the rows now in view get their cells.
    realizeVisibleRows();
}

void HVPlaylistTableView::realizeVisibleRows()
{
    const int count = rowCount();
    if (count == 0)
        return;
    // rowAt gives -1 outside the rows, so the first row then counts as 0. When the viewport
    // reaches past the last row, the last row is estimated from the fixed height: first 0, a
    // height of 200 and kRowHeight 40 give min(count - 1, 6).
    const int first = std::max(0, rowAt(0));
    int last = rowAt(viewport()->height() - 1);
    if (last < 0)
        last = std::min(count - 1, first + viewport()->height() / kRowHeight + 1);
    // Only rows without a cell are filled here, so existing cells keep their contents.
    for (int r = first; r <= last && r < count; ++r)
        if (!cellAt(r))
            viewForRow(r);
}

void HVPlaylistTableView::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    realizeVisibleRows();
}

QByteArray HVPlaylistTableView::encodeRows(const HVIndexSet& rows)
{
    // The rows become a compact JSON array of numbers, such as [1,3,4], which decodeRows reads
    // back.
    QJsonArray array;
    for (std::size_t r : rows)
        array.append(static_cast<qint64>(r));
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<HVIndexSet> HVPlaylistTableView::decodeRows(const QByteArray& data)
{
    const QJsonDocument doc = QJsonDocument::fromJson(data);
    if (!doc.isArray())
        return std::nullopt;
    HVIndexSet rows;
    for (const QJsonValue& v : doc.array()) {
        const double d = v.toDouble(-1);
        // Any entry that is not a whole number from 0 to 2e9 rejects the whole list: [1, 2.5] and
        // [-1] give nullopt, and so does a document that is not an array.
        if (!v.isDouble() || d < 0 || d > 2e9 || d != static_cast<double>(static_cast<qint64>(d)))
            return std::nullopt;
        rows.insert(static_cast<std::size_t>(d));
    }
    return rows;
}

bool HVPlaylistTableView::acceptsDrag(const QMimeData* data, const QObject* source) const
{
    if (!data)
        return false;
    // Row lists are taken only from this same table; any other data must pass the playlist's drop
    // rules.
    if (data->hasFormat(QString::fromLatin1(kRowDragType)))
        return source == this;
    return HVDropRules::playlistViewAccepts(*data);
}

int HVPlaylistTableView::dropRowAt(QPoint viewportPos) const
{
    // A point below the rows drops at the end; a point in a row's lower half drops after that row,
    // and one in its upper half drops before it.
    const int row = rowAt(viewportPos.y());
    if (row < 0)
        return rowCount();
    return viewportPos.y() > visualRect(model_->index(row, 0)).center().y() ? row + 1 : row;
}

bool HVPlaylistTableView::acceptDrop(const QMimeData& data, bool fromThisTable, int dropRow)
{
    if (!owner_)
        return false;
    if (data.hasFormat(QString::fromLatin1(kRowDragType))) {
        // Row lists come only from this table.
        const auto rows = fromThisTable ? decodeRows(data.data(QString::fromLatin1(kRowDragType))) : std::nullopt;
        if (!rows)
            return false;
        owner_->playlistMoveRows(*rows, dropRow);
        return true;
    }
    if (!HVDropRules::playlistViewAccepts(data))
        return false;
    owner_->playlistDropFiles(HVDropRules::playlistViewPaths(data));
    return true;
}

void HVPlaylistTableView::dragEnterEvent(QDragEnterEvent* event)
{
    if (acceptsDrag(event->mimeData(), event->source()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void HVPlaylistTableView::dragMoveEvent(QDragMoveEvent* event)
{
    // The base call moves the drop indicator; the acceptance and the choice between move and copy
    // are then set here over its result.
    QTableView::dragMoveEvent(event);
    if (acceptsDrag(event->mimeData(), event->source())) {
        event->setDropAction(event->source() == this ? Qt::MoveAction : Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void HVPlaylistTableView::dropEvent(QDropEvent* event)
{
    const bool fromThis = event->source() == this;
    if (event->mimeData() && acceptDrop(*event->mimeData(), fromThis, dropRowAt(event->position().toPoint()))) {
        // The model removes nothing after a move: the owner has rearranged the list already.
        event->setDropAction(fromThis ? Qt::MoveAction : Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
    // The base dropEvent is not called, so the state is reset and the viewport repainted here to
    // clear the drop indicator.
    setState(QAbstractItemView::NoState);
    viewport()->update();
}

void HVPlaylistTableView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // A double click below the rows passes -1 to the owner.
    if (owner_)
        owner_->playlistDoubleClick(rowAt(event->position().toPoint().y()));
    event->accept();
}

void HVPlaylistTableView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        // Right clicks do not reach the base class, so they start no drag there; menuForEvent
        // handles the selection instead.
        rightMouseDown(event->position().toPoint(), event->globalPosition().toPoint());
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}

void HVPlaylistTableView::keyPressEvent(QKeyEvent* event)
{
    char line[32];
    std::snprintf(line, sizeof line, "press key : 0x%x", static_cast<unsigned>(event->key()));
    platform::log(line);
    if (owner_)
        owner_->playlistKey(playlistKeyAction(event->key()));
    // Every key stops here, the ones without an effect too.
    event->accept();
}

std::optional<HVPlaylistMenu> HVPlaylistTableView::menuForEvent(QPoint viewportPos)
{
    const int row = rowAtPoint(viewportPos);
    if (row < 0 || !owner_)
        return std::nullopt;
    // A selected row keeps the whole selection; any other row becomes the only selected row, and
    // the current index moves to it without changing the selection again.
    if (!selectionModel()->isRowSelected(row, QModelIndex())) {
        selectionModel()->select(model_->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        selectionModel()->setCurrentIndex(model_->index(row, 0), QItemSelectionModel::NoUpdate);
    }
    // The row and the built menu are kept so that chooseMenuItem can report them when an item is
    // picked later.
    rowPlayIndex_ = row;
    menu_ = buildPlaylistMenu(owner_->playlistMenuContext(row));
    return menu_;
}

void HVPlaylistTableView::rightMouseDown(QPoint viewportPos, QPoint globalPos)
{
    // The owner is marked as in a right click while menuForEvent may change the selection.
    if (owner_)
        owner_->playlistSetRightButton(true);
    const auto menu = menuForEvent(viewportPos);
    // The pending mark only guards the selection change of this click.
    if (owner_)
        owner_->playlistSetRightButton(false);
    if (!menu)
        return;
    // An earlier menu is deleted through the event loop rather than at once.
    if (contextMenu_)
        contextMenu_->deleteLater();
    contextMenu_ = makePlaylistQMenu(*menu, this, [this](const HVPlaylistMenuItem& item) { chooseMenuItem(item); });
    // The menu frees itself when it closes; popup returns at once, and the choice arrives later
    // through chooseMenuItem.
    contextMenu_->setAttribute(Qt::WA_DeleteOnClose);
    contextMenu_->popup(globalPos);
}

void HVPlaylistTableView::chooseMenuItem(const HVPlaylistMenuItem& item)
{
    // Without a stored menu, nothing is reported.
    if (owner_ && menu_)
        owner_->playlistMenuChoice(item, rowPlayIndex_, *menu_);
}

void HVPlaylistTableView::showContextNotification()
{
    // The menu opens at the pointer's current position, for the row that lies under it.
    const QPoint global = QCursor::pos();
    rightMouseDown(viewport()->mapFromGlobal(global), global);
}
