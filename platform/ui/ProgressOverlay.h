#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace platform::ui {

// A view covering `content` while a long task runs, keeping the content's size: a dimmed
// background, a bar and a Cancel button. Subclasses add their texts and place the elements.
class ProgressOverlay : public QWidget {
    Q_OBJECT
public:
    // The bar from 0 to `maxProgress` at `curProgress` (a maximum of 0 or less shows it empty).
    void setProgress(double maxProgress, double curProgress);
    // The filled part of the bar, 0 to 1.
    double progressFraction() const;

    QProgressBar* progressBar() const { return bar_; }
    QPushButton* cancelButton() const { return cancel_; }

protected:
    // `name` is the view's object name (its style sheet is keyed to it).
    ProgressOverlay(QWidget* content, const QString& name, bool dark, std::function<void()> onCancel);

    // Places the elements, raises and shows the view; the subclass's constructor ends with it.
    void showOverContent();
    // Lays the elements out over a content `width` by `height`.
    virtual void placeElements(int width, int height) = 0;

    // A frame given from the bottom-left corner of a view `height` high, in Qt's top-left form.
    static QRect fromBottomLeft(int height, int x, int y, int w, int h);
    // A centred, word-wrapped label of `points` that takes no focus.
    static QLabel* textLabel(QWidget* parent, int points, const QString& text = {});

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QProgressBar* bar_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

} // namespace platform::ui
