/*
 * Draws the flat bar sliders and the equaliser bands. sliderBarRects and eqBarRects compute the
 * track and filled rectangles from a slider's value, and the paint events only place the bar, call
 * them and fill the results with rounded corners. HVTimeSlider uses held_ to keep actionTriggered
 * from seeking between press and release, so a drag seeks once on release while wheel and key
 * steps seek at once.
 */
#include "app/HVSliderKnob.h"

#include "core/HVGlobalData.h"
#include "platform/ui/NamedImage.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionSlider>

#include <algorithm>

namespace {

constexpr double kBarHeight = 9;
constexpr double kBarRadius = 3;
constexpr double kEqBarWidth = 4;
constexpr double kEqBarRadius = 4;
const QColor kGrey(160, 160, 160);
const QColor kEqAccent(10, 160, 160);

double fraction(double value, double from, double to)
{
    // An empty range gives 0, so a slider whose minimum equals its maximum shows no filled part
    // instead of dividing by zero.
    return to == from ? 0.0 : (value - from) / (to - from);
}

void fillRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& colour)
{
    // A zero or negative size, as for a value at the minimum, draws nothing.
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter.fillPath(path, colour);
}

} // namespace

HVSliderBar sliderBarRects(const QRectF& bar, double value, double minimum, double maximum, bool timeSlider)
{
    // The 5 taken here cancels the 5 that paintEvent adds, so the track is the widget width less
    // 4; e.g. a 104-wide widget gives a 100-long track from x=2.
    const double length = bar.width() - 5;
    const double f = fraction(value, minimum, maximum);
    double filled = f * length;
    if (timeSlider)
        filled = std::min(length, filled + 6);
    return {QRectF(bar.x(), bar.y(), length, kBarHeight), QRectF(bar.x(), bar.y(), filled, kBarHeight)};
}

QColor sliderFillColor(bool dark)
{
    return dark ? QColor(40, 100, 100) : QColor(60, 60, 60);
}

HVSliderBar eqBarRects(const QRectF& bar, double value, double minimum, double maximum, double controlHeight)
{
    const double h = controlHeight - 8;
    // Measured from maximum toward minimum, so g grows as the value falls: at maximum g=0 and no
    // grey shows, at minimum g=1 and grey covers the whole bar.
    const double g = fraction(value, maximum, minimum);
    return {QRectF(bar.x(), bar.y(), kEqBarWidth, bar.height()), QRectF(bar.x(), bar.y(), kEqBarWidth, g * h)};
}

HVSliderKnob::HVSliderKnob(QWidget* parent, bool timeSlider)
    : QSlider(Qt::Horizontal, parent), timeSlider_(timeSlider)
{
    setMinimumHeight(int(kBarHeight) + 4);
}

void HVSliderKnob::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bar(2, (height() - kBarHeight) / 2, width() - 4 + 5, kBarHeight);
    const HVSliderBar rects = sliderBarRects(bar, value(), minimum(), maximum(), timeSlider_);
    fillRounded(painter, rects.track, kBarRadius, kGrey);
    fillRounded(painter, rects.filled, kBarRadius, sliderFillColor(HVGlobalData::theGlobalData().isDarkMode()));
}

void HVSliderKnob::mousePressEvent(QMouseEvent* event)
{
    // Jump to the pressed place, then track as usual (the knob is now under the mouse).
    if (event->button() == Qt::LeftButton && width() > 0) {
        // Maps the press over the whole widget width; e.g. range 0..100 over 200 pixels, a press
        // at x=50 gives 25. triggerAction reports it as a SliderMove, as a drag would be.
        setSliderPosition(QStyle::sliderValueFromPosition(minimum(), maximum(), int(event->position().x()), width()));
        triggerAction(SliderMove);
    }
    QSlider::mousePressEvent(event);
}

HVTimeSlider::HVTimeSlider(QWidget* parent) : HVSliderKnob(parent, true)
{
    connect(this, &QAbstractSlider::actionTriggered, this, [this] {
        // Skipped while held, so dragging does not seek at every step; wheel and key actions
        // arrive unheld and lock, then seek at once.
        if (held_)
            return;
        if (onSliderLock)
            onSliderLock();
        if (onSeek)
            onSeek();
    });
}

void HVTimeSlider::mousePressEvent(QMouseEvent* event)
{
    // Set before the base press, whose jump emits actionTriggered; otherwise that jump would
    // already seek.
    held_ = true;
    if (onSliderLock)
        onSliderLock();
    HVSliderKnob::mousePressEvent(event);
}

void HVTimeSlider::mouseReleaseEvent(QMouseEvent* event)
{
    // The base release runs first, then held_ clears and one seek goes to the final position.
    QSlider::mouseReleaseEvent(event);
    held_ = false;
    if (onSeek)
        onSeek();
}

HVEQKnob::HVEQKnob(QWidget* parent) : QSlider(Qt::Vertical, parent)
{
    setKnobImage();
}

void HVEQKnob::setKnobImage()
{
    knobImage_ = HVGlobalData::theGlobalData().isDarkMode() ? QStringLiteral("EqknobDark") : QStringLiteral("Eqknob");
    platform::ui::rememberImageName(this, knobImage_);
}

void HVEQKnob::paintEvent(QPaintEvent*)
{
    setKnobImage();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QStyleOptionSlider option;
    initStyleOption(&option);
    // Only the handle's vertical centre is taken from the style; the picture is drawn on it, at
    // most 22 wide and 16 high.
    const QRect knob = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    const double x = (width() - kEqBarWidth) / 2;
    const QRectF bar(x, 4, kEqBarWidth, height() - 8);
    const HVSliderBar rects = eqBarRects(bar, value(), minimum(), maximum(), height());
    fillRounded(painter, rects.track, kEqBarRadius, kEqAccent);
    fillRounded(painter, rects.filled, kEqBarRadius, kGrey);
    const QSize knobSize(std::min(width(), 22), 16);
    const QRect knobRect(QPoint((width() - knobSize.width()) / 2, knob.center().y() - knobSize.height() / 2), knobSize);
    // The pixmap is requested at device-pixel size so it stays sharp on high-density screens.
    painter.drawPixmap(knobRect, platform::ui::namedPixmap(knobImage_, knobSize * devicePixelRatioF()));
}
