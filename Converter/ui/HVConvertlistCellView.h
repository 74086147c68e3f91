#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;

// The view of one convert-list row: status icon, source path and the row's progress bar.
class HVConvertlistCellView : public QWidget {
    Q_OBJECT
public:
    explicit HVConvertlistCellView(QWidget* parent = nullptr);

    QLabel* imageConvert() const { return imageConvert_; }
    QLabel* labelSourceFile() const { return labelSourceFile_; }
    QProgressBar* prograssConvert() const { return prograssConvert_; }

    void setBackground(const QColor& colour);
    QColor background() const { return background_; }

private:
    QLabel* imageConvert_;
    QLabel* labelSourceFile_;
    QProgressBar* prograssConvert_;
    QColor background_;
};
