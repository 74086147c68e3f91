#pragma once

#include "app/HVPlaylistMenu.h"
#include "core/HVIndexSet.h"
#include "platform/foundation/NotificationCenter.h"

#include <QMenu>
#include <QPointer>
#include <QStringList>
#include <QTableView>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>

class HVPlaylistCellView;

// What the playlist table asks of its window controller: the rows and their cells, and what
// clicks, keys, drags, drops and menu choices do.
class HVPlaylistTableOwner {
public:
    virtual ~HVPlaylistTableOwner() = default;
    virtual int playlistRowCount() const = 0;
    virtual void playlistFillCell(HVPlaylistCellView& cell, int row) = 0;
    virtual void playlistSelectionChanged(const HVIndexSet& rows) = 0;
    virtual void playlistDragRows(const HVIndexSet& rows) = 0;
    virtual void playlistMoveRows(const HVIndexSet& rows, int dropRow) = 0;
    virtual void playlistDropFiles(const QStringList& paths) = 0;
    // -1 for a double click below the last row.
    virtual void playlistDoubleClick(int row) = 0;
    virtual void playlistSetRightButton(bool pending) = 0;
    virtual HVPlaylistMenuContext playlistMenuContext(int row) = 0;
    virtual void playlistMenuChoice(const HVPlaylistMenuItem& item, std::int64_t row, const HVPlaylistMenu& menu) = 0;
    virtual void playlistKey(HVPlaylistKey key) = 0;
};

// The playlist table: one column of HVPlaylistCellView rows made for the rows in view, row
// moves by drag and drop ("PlaylistItemType"), file drops, the context menu and the keys.
class HVPlaylistTableView : public QTableView {
    Q_OBJECT
public:
    static constexpr const char* kRowDragType = "PlaylistItemType";
    static constexpr int kRowHeight = 36;

    explicit HVPlaylistTableView(QWidget* parent = nullptr,
                                 platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter());
    ~HVPlaylistTableView() override;

    void setOwner(HVPlaylistTableOwner* owner) { owner_ = owner; }

    // Asks the owner for the rows again and selects `selection` (rows outside are dropped)
    // without reporting it as a change.
    void reloadData(const HVIndexSet& selection);
    // Selects `selection` (rows outside are dropped) without reporting it as a change.
    void selectRows(const HVIndexSet& selection);
    int rowCount() const;
    HVIndexSet selectedRows() const;
    // The row's cell, made and filled when it is not there yet; nullptr outside the rows.
    HVPlaylistCellView* viewForRow(int row);
    // The cell of the row when one was made.
    HVPlaylistCellView* cellAt(int row) const;
    // The cells made, in row order.
    void forEachCell(const std::function<void(int row, HVPlaylistCellView& cell)>& f) const;
    void scrollToRow(int row);

    // The row under a point of the viewport; -1 below the last row.
    int rowAtPoint(QPoint viewportPos) const { return rowAt(viewportPos.y()); }
    // The context menu for the row at the point (nullopt below the rows): a row that is not
    // selected becomes the only selected one.
    std::optional<HVPlaylistMenu> menuForEvent(QPoint viewportPos);
    // A right click: builds the menu and pops it up (not waiting for it).
    void rightMouseDown(QPoint viewportPos, QPoint globalPos);
    void chooseMenuItem(const HVPlaylistMenuItem& item);
    const std::optional<HVPlaylistMenu>& currentMenu() const { return menu_; }
    std::int64_t rowPlayIndex() const { return rowPlayIndex_; }
    QMenu* contextMenu() const { return contextMenu_; }

    // The drag data of rows, and the rows read back (nullopt for data that is not a row list).
    static QByteArray encodeRows(const HVIndexSet& rows);
    static std::optional<HVIndexSet> decodeRows(const QByteArray& data);
    // A drop of data on the table before the row (the row count for below the last row).
    bool acceptDrop(const QMimeData& data, bool fromThisTable, int dropRow);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Model;
    bool acceptsDrag(const QMimeData* data, const QObject* source) const;
    int dropRowAt(QPoint viewportPos) const;
    void realizeVisibleRows();
    void showContextNotification();

    platform::NotificationCenter& center_;
    platform::NotificationCenter::ObserverId observer_{};
    HVPlaylistTableOwner* owner_ = nullptr;
    Model* model_;
    // The rows that were given a cell since the last reload (a reload deletes the cells):
    // asking every row of a large list for its cell costs a look-up a row.
    std::set<int> cellRows_;
    bool reporting_ = true;  // selection changes go to the owner
    std::optional<HVPlaylistMenu> menu_;
    std::int64_t rowPlayIndex_ = -1;
    QPointer<QMenu> contextMenu_;
};
