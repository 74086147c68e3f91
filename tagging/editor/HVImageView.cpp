/*
 * A QLabel well that shows one picture scaled to fit and lets it be cut, copied, pasted, dropped
 * or deleted, with each change kept on an undo stack. Each change goes through mayChange, which
 * shows refusal_ as an alert and stops the change when that text is not empty. Changes go through
 * changeImage as ImageChange commands and mark the art edited in the global data. setImage loads a
 * picture with no history.
 */
#include "tagging/editor/HVImageView.h"

#include "core/HVGlobalData.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/Localized.h"
#include "platform/ui/Modal.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPixmap>

#include <functional>

using platform::ui::localized;

namespace {

QImage imageOf(const QMimeData* mime)
{
    if (!mime)
        return {};
    if (mime->hasImage())
        return qvariant_cast<QImage>(mime->imageData());
    // Image data is preferred; otherwise the first local file that loads as an image is taken.
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile()) {
            QImage image(url.toLocalFile());
            if (!image.isNull())
                return image;
        }
    return {};
}

// One change of the well's image, as the undo stack keeps it.
class ImageChange : public QUndoCommand {
public:
    ImageChange(QImage before, QImage after, std::function<void(const QImage&)> show)
        : before_(std::move(before)), after_(std::move(after)), show_(std::move(show))
    {
    }
    void undo() override { show_(before_); }
    void redo() override { show_(after_); }

private:
    QImage before_;
    QImage after_;
    std::function<void(const QImage&)> show_;
};

} // namespace

HVImageView::HVImageView(HVGlobalData& globalData, QWidget* parent) : QLabel(parent), globalData_(globalData)
{
    setAlignment(Qt::AlignCenter);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    setFrameShape(QFrame::StyledPanel);
    setMinimumSize(120, 120);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
}

void HVImageView::setImage(const QImage& image)
{
    // A newly loaded picture starts a fresh history, so undo never goes back past it.
    changes_.clear();
    show(image);
}

void HVImageView::changeImage(const QImage& image)
{
    // Pushing runs the command's redo at once, which shows the new image.
    changes_.push(new ImageChange(image_, image, [this](const QImage& shown) { show(shown); }));
}

bool HVImageView::undo()
{
    if (!changes_.canUndo())
        return false;
    changes_.undo();
    return true;
}

void HVImageView::show(const QImage& image)
{
    image_ = image;
    showScaled();
}

// The image is scaled from the kept full-size copy each time, so shrinking and growing the well
// loses no detail.
void HVImageView::showScaled()
{
    if (image_.isNull()) {
        clear();
        return;
    }
    setPixmap(QPixmap::fromImage(image_.scaled(contentsRect().size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void HVImageView::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    showScaled();
}

QMenu* HVImageView::menuForEvent()
{
    auto* menu = new QMenu(this);
    menu->addAction(localized("Cut"), this, &HVImageView::doAlbumArtCut);
    menu->addAction(localized("Copy"), this, &HVImageView::doAlbumArtCopy);
    menu->addAction(localized("Paste"), this, &HVImageView::doAlbumArtPaste);
    return menu;
}

void HVImageView::contextMenuEvent(QContextMenuEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    QMenu* menu = menuForEvent();
    // The menu deletes itself once closed, as popup() does not wait for it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void HVImageView::copyToPasteboard()
{
    if (!image_.isNull())
        platform::ui::setClipboardImage(image_);
}

bool HVImageView::mayChange()
{
    if (refusal_.isEmpty())
        return true;
    platform::ui::showAlert(localized("The album art of this file cannot be changed."), refusal_);
    return false;
}

void HVImageView::doAlbumArtCut()
{
    // The picture is copied even when the change is refused, so a refused cut still acts as a
    // copy.
    copyToPasteboard();
    if (!mayChange())
        return;
    changeImage({});
    globalData_.setArtWorkDone(true);
}

// Copying leaves the well as it is: the files' art is no change of the user's.
void HVImageView::doAlbumArtCopy()
{
    copyToPasteboard();
}

void HVImageView::doAlbumArtPaste()
{
    const QImage pasted = platform::ui::clipboardImage();
    if (pasted.isNull())
        return;
    if (!mayChange())
        return;
    changeImage(pasted);
    globalData_.setArtWorkDone(true);
}

void HVImageView::keyPressEvent(QKeyEvent* event)
{
    platform::log("keycode=" + std::to_string(event->key()));
    if (event->modifiers() & Qt::ControlModifier) {
        switch (event->key()) {
        case Qt::Key_Z:
            // When nothing is left to undo, the key goes on to the QLabel.
            if (!undo()) {
                QLabel::keyPressEvent(event);
                return;
            }
            break;
        case Qt::Key_X: doAlbumArtCut(); break;
        case Qt::Key_C: doAlbumArtCopy(); break;
        case Qt::Key_V:
            doAlbumArtPaste();
            if (refusal_.isEmpty())
                globalData_.setArtWorkDone(true);
            break;
        default: QLabel::keyPressEvent(event); return;
        }
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete)
        doAlbumArtCut();
    // Other keys do nothing here and are not passed on.
    event->accept();
}

void HVImageView::dragEnterEvent(QDragEnterEvent* event)
{
    // A refused drop is still taken, so that its drop can say why.
    if (!imageOf(event->mimeData()).isNull())
        event->acceptProposedAction();
}

void HVImageView::dropEvent(QDropEvent* event)
{
    // The drop is accepted before the refusal check, so a refused drop is still taken and only
    // shows the alert.
    const QImage dropped = imageOf(event->mimeData());
    if (dropped.isNull())
        return;
    event->acceptProposedAction();
    if (!mayChange())
        return;
    changeImage(dropped);
    globalData_.setArtWorkDone(true);
}
