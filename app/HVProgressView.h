#pragma once

#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;

// The view that covers the player window's content while an SACD image is being mounted or
// the music library is being imported: a bar, a text, for a mount the disc picture, and a
// Cancel button. It keeps the size of the view it covers.
class HVProgressView : public QWidget {
    Q_OBJECT
public:
    enum class Kind { IsoMount, LibraryImport };

    // Covers `content` and shows itself; `isoFileName` is the image's file name (mount only).
    HVProgressView(QWidget* content, Kind kind, const QString& isoFileName, bool dark, std::function<void()> onCancel);

    // The bar: minimum 0, the given maximum and value (a maximum of 0 or less shows an empty bar).
    void updateProgressBar(double maxProgress, double curProgress);
    // The filled part of the bar, 0 to 1.
    double progressFraction() const;

    Kind kind() const { return kind_; }
    QProgressBar* progressBar() const { return bar_; }
    QLabel* text() const { return text_; }
    QLabel* picture() const { return picture_; }  // null for the library view
    QPushButton* cancelButton() const { return cancel_; }

    // Switches the controls off or on, in order.
    static void setControlsEnabled(const std::vector<QWidget*>& controls, bool enabled);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeElements();

    Kind kind_;
    QProgressBar* bar_ = nullptr;
    QLabel* text_ = nullptr;
    QLabel* picture_ = nullptr;
    QPushButton* cancel_ = nullptr;
};
