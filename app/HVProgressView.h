#pragma once

#include "platform/ui/ProgressOverlay.h"

#include <functional>
#include <vector>

class QLabel;

// The view that covers the player window's content while an SACD image is being mounted or
// the music library is being imported: a bar, a text, for a mount the disc picture, and a
// Cancel button.
class HVProgressView : public platform::ui::ProgressOverlay {
    Q_OBJECT
public:
    enum class Kind { IsoMount, LibraryImport };

    // Covers `content` and shows itself; `isoFileName` is the image's file name (mount only).
    HVProgressView(QWidget* content, Kind kind, const QString& isoFileName, bool dark, std::function<void()> onCancel);

    // The bar: minimum 0, the given maximum and value (a maximum of 0 or less shows an empty bar).
    void updateProgressBar(double maxProgress, double curProgress) { setProgress(maxProgress, curProgress); }

    Kind kind() const { return kind_; }
    QLabel* text() const { return text_; }
    QLabel* picture() const { return picture_; }  // null for the library view

    // Switches the controls off or on, in order.
    static void setControlsEnabled(const std::vector<QWidget*>& controls, bool enabled);

private:
    void placeElements(int w, int h) override;

    Kind kind_;
    QLabel* text_ = nullptr;
    QLabel* picture_ = nullptr;
};
