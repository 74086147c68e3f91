#pragma once

#include <QImage>
#include <QLabel>
#include <QUndoStack>

class HVGlobalData;
class QMenu;

// The album-art well: shows one image; Cut, Copy and Paste through its context menu and the
// Ctrl keys, Backspace or Delete cut, and an image dropped on it is taken. Every change marks
// the art for writing at the next save (artWorkDone). Ctrl+Z undoes the user's changes one by
// one, back to the image the window last showed.
class HVImageView : public QLabel {
    Q_OBJECT
public:
    explicit HVImageView(HVGlobalData& globalData, QWidget* parent = nullptr);

    QImage image() const { return image_; }
    // Shows the image (a null image empties the well) as the window's own state: does not mark a
    // change and forgets what could be undone.
    void setImage(const QImage& image);
    // The user's change to the image, undoable with Ctrl+Z (or undo()); does not mark a change.
    void changeImage(const QImage& image);
    // Takes back the last change; false when there is none.
    bool undo();

    // While set, the user's changes (cut, paste, a drop, Delete) are refused with this reason in an
    // alert, and copying still works; empty: they are taken.
    void setRefusal(const QString& reason) { refusal_ = reason; }
    const QString& refusal() const { return refusal_; }
    // Shows the refusal when there is one; true when the change may go on.
    bool mayChange();

    QMenu* menuForEvent();
    void doAlbumArtCut();
    void doAlbumArtCopy();
    void doAlbumArtPaste();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void copyToPasteboard();
    void show(const QImage& image);
    void showScaled();

    HVGlobalData& globalData_;
    QImage image_;
    QUndoStack changes_;
    QString refusal_;
};
