#pragma once

#include <QTableWidget>

#include <cstdint>
#include <memory>

class HVConvertlistCellView;
class HVConvertlistCommands;
class HVGlobalData;
class QMenu;

// The convert list's table: one column of row views, a row menu and the select-all and
// delete keys.
class HVConvertlistTableView : public QTableWidget {
    Q_OBJECT
public:
    HVConvertlistTableView(HVGlobalData& globals, HVConvertlistCommands& commands, QWidget* parent = nullptr);

    HVConvertlistCellView* cellView(int row) const;
    int64_t rowPlayIndex() const { return rowPlayIndex_; }

    // The row menu for a point in the viewport, or none outside the rows.
    std::unique_ptr<QMenu> menuForEvent(const QPoint& viewportPos);

    void ConvertAction();
    void ConvertAllAction();
    void showInFinderOutputAction();
    void showInFinderAction();
    void deleteAction();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::string sourceOfRow(int64_t row, const char* key) const;

    HVGlobalData& globals_;
    HVConvertlistCommands& commands_;
    int64_t rowPlayIndex_ = -1;
};
