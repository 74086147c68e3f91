#pragma once

#include <QFrame>

class HVConvertlistCommands;
class HVConvertlistTableView;
class HVGlobalData;
class QMimeData;

// The frame around the convert list's table: takes files and folders dropped from the file
// manager and appends their music files to the convert list.
class HVConvertlistView : public QFrame {
    Q_OBJECT
public:
    HVConvertlistView(HVGlobalData& globals, HVConvertlistCommands& commands, QWidget* parent = nullptr);

    HVConvertlistTableView* table() const { return table_; }

    // Copy when the first URL is a music file or a folder.
    bool draggingEntered(const QMimeData& data) const;
    // Appends the dropped music files; always true.
    bool performDragOperation(const QMimeData& data);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    HVGlobalData& globals_;
    HVConvertlistCommands& commands_;
    HVConvertlistTableView* table_;
};
