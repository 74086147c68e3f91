#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

// The tag editor's covering view while a multi-selection is read or a save runs: a title, a
// bar, the file name with "n / count", and Cancel. It keeps the size of the view it covers.
class HVMetaProgressOverlay : public QWidget {
    Q_OBJECT
public:
    HVMetaProgressOverlay(QWidget* content, bool dark, std::function<void()> onCancel);

    // Bar from 0 to maxProgress at curProgress; the title; "<file name>\n<cur + 1> / <max>".
    void update(double maxProgress, double curProgress, const QString& title, const QString& fileName);

    QProgressBar* progressBar() const { return bar_; }
    QLabel* titleText() const { return title_; }
    QLabel* countText() const { return count_; }
    QPushButton* cancelButton() const { return cancel_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeElements();

    QProgressBar* bar_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* count_ = nullptr;
    QPushButton* cancel_ = nullptr;
};
