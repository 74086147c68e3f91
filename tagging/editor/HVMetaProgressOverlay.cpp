/*
 * Progress overlay for tag saving: a title and a file-name-and-count label placed over the base
 * overlay's progress bar and cancel button, which gets the focus once shown.
 */
#include "tagging/editor/HVMetaProgressOverlay.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

HVMetaProgressOverlay::HVMetaProgressOverlay(QWidget* content, bool dark, std::function<void()> onCancel)
    : ProgressOverlay(content, QStringLiteral("metaProgressView"), dark, std::move(onCancel))
{
    title_ = textLabel(this, 14);
    count_ = textLabel(this, 12);
    showOverContent();
    cancelButton()->setFocus();
}

void HVMetaProgressOverlay::placeElements(int w, int h)
{
    progressBar()->setGeometry(fromBottomLeft(h, 20, h / 2 - 30, w - 40, 20));
    title_->setGeometry(fromBottomLeft(h, 20, h / 2 + 60, w - 40, 80));
    count_->setGeometry(fromBottomLeft(h, 20, h / 2 - 30, w - 40, 80));
    cancelButton()->setGeometry(fromBottomLeft(h, 120, h / 2 - 120, w - 240, 50));
}

void HVMetaProgressOverlay::update(double maxProgress, double curProgress, const QString& title,
                                   const QString& fileName)
{
    setProgress(maxProgress, curProgress);
    title_->setText(title);
    // The count is one-based: curProgress 0 of maxProgress 5 reads "1 / 5", under the file name.
    count_->setText(QStringLiteral("%1\n%2 / %3").arg(fileName).arg(qint64(curProgress) + 1).arg(qint64(maxProgress)));
}
