/*
 * Base view that covers a content widget with a translucent panel holding a progress bar and a
 * Cancel button while a long task runs. It is a child of the content, and it watches the content's
 * resize events so that it always spans the content's full area, while subclasses lay out the
 * elements in placeElements. Progress is stored in the bar as an integer from 0 to 1000 and read
 * back as a fraction.
 */
#include "platform/ui/ProgressOverlay.h"

#include "platform/ui/Localized.h"

#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace platform::ui {

namespace {

// The bar's steps over its whole length.
constexpr int kBarSteps = 1000;

} // namespace

ProgressOverlay::ProgressOverlay(QWidget* content, const QString& name, bool dark,
                                 std::function<void()> onCancel)
    : QWidget(content)
{
    const int grey = dark ? 26 : 230; // white level 0.1 / 0.9, alpha 0.9
    // A plain QWidget paints a style-sheet background only with this attribute set.
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(name);
    // The ID selector applies only to the widget with this object name, so the bar and button keep
    // their own style.
    setStyleSheet(QStringLiteral("#%1 { background-color: rgba(%2, %2, %2, 230); }").arg(name).arg(grey));

    bar_ = new QProgressBar(this);
    bar_->setRange(0, kBarSteps);
    bar_->setValue(0);
    bar_->setTextVisible(false);
    cancel_ = new QPushButton(localized("Cancel"), this);
    // The callback is moved into the slot, and an empty one makes Cancel do nothing.
    connect(cancel_, &QPushButton::clicked, this, [onCancel = std::move(onCancel)] {
        if (onCancel)
            onCancel();
    });
    content->installEventFilter(this);
}

void ProgressOverlay::showOverContent()
{
    place();
    // Raising keeps the overlay above sibling widgets of the content, including ones added after
    // it.
    raise();
    show();
}

void ProgressOverlay::place()
{
    const QWidget* content = parentWidget();
    setGeometry(0, 0, content->width(), content->height());
    placeElements(content->width(), content->height());
}

bool ProgressOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    // The base result is returned so the resize still reaches the content.
    return QWidget::eventFilter(watched, event);
}

void ProgressOverlay::setProgress(double maxProgress, double curProgress)
{
    // With a maximum of 200, a value of 50 gives 0.25 and bar value 250, while 300 is clamped to 1
    // and gives 1000.
    const double fraction = maxProgress > 0 ? std::clamp(curProgress / maxProgress, 0.0, 1.0) : 0.0;
    bar_->setValue(static_cast<int>(std::lround(fraction * kBarSteps)));
}

double ProgressOverlay::progressFraction() const
{
    return static_cast<double>(bar_->value()) / kBarSteps;
}

QRect ProgressOverlay::fromBottomLeft(int height, int x, int y, int w, int h)
{
    // With height 400, y 20 and h 30, the rectangle's top is 350. A negative width becomes 0, but
    // the height is passed through unchanged.
    return {x, height - y - h, std::max(w, 0), h};
}

QLabel* ProgressOverlay::textLabel(QWidget* parent, int points, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setFocusPolicy(Qt::NoFocus);
    QFont font = label->font();
    font.setPointSize(points);
    label->setFont(font);
    return label;
}

} // namespace platform::ui
