#pragma once

#include "platform/ui/ProgressOverlay.h"

#include <functional>

class QLabel;

// The tag editor's covering view while a multi-selection is read or a save runs: a title, a
// bar, the file name with "n / count", and Cancel.
class HVMetaProgressOverlay : public platform::ui::ProgressOverlay {
    Q_OBJECT
public:
    HVMetaProgressOverlay(QWidget* content, bool dark, std::function<void()> onCancel);

    // Bar from 0 to maxProgress at curProgress; the title; "<file name>\n<cur + 1> / <max>".
    void update(double maxProgress, double curProgress, const QString& title, const QString& fileName);

    QLabel* titleText() const { return title_; }
    QLabel* countText() const { return count_; }

private:
    void placeElements(int w, int h) override;

    QLabel* title_ = nullptr;
    QLabel* count_ = nullptr;
};
