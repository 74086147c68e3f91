#pragma once

#include <QImage>
#include <QLabel>

class HVGlobalData;
class QMenu;

// The album-art well: shows one image; Cut, Copy and Paste through its context menu and the
// Ctrl keys, Backspace or Delete cut, and an image dropped on it is taken. Every change marks
// the art for writing at the next save (artWorkDone).
class HVImageView : public QLabel {
    Q_OBJECT
public:
    explicit HVImageView(HVGlobalData& globalData, QWidget* parent = nullptr);

    QImage image() const { return image_; }
    // Shows the image (a null image empties the well); does not mark a change.
    void setImage(const QImage& image);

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
    void showScaled();

    HVGlobalData& globalData_;
    QImage image_;
};
