#pragma once

#include <QColor>
#include <QRectF>
#include <QSlider>

#include <functional>

// The bar of a level slider (HVSliderKnob) or of the position slider (HVTimeSliderKnob):
// the whole track and its filled part, both 9 high with corner radius 3.
struct HVSliderBar {
    QRectF track;
    QRectF filled;
};
// L = w − 5, f = (value − minimum) / (maximum − minimum); filled length f·L, or for the
// position slider the smaller of L and f·L + 6.
HVSliderBar sliderBarRects(const QRectF& bar, double value, double minimum, double maximum, bool timeSlider);
QColor sliderFillColor(bool dark);

// The bar of an equaliser band (HVEQKnob): the accent-coloured track (x, y, 4, h) and the
// grey part from the top down to the knob, (x, y, 4, g·H) with g = (value − maximum) /
// (minimum − maximum) and H = control height − 8.
HVSliderBar eqBarRects(const QRectF& bar, double value, double minimum, double maximum, double controlHeight);

// A horizontal slider drawn as a flat bar without knob (volume and level sliders). Having no
// knob to grab, a press moves the value to the pressed place (a user action, reported through
// actionTriggered like a drag, the wheel and the keys) and then tracks the mouse.
class HVSliderKnob : public QSlider {
    Q_OBJECT
public:
    explicit HVSliderKnob(QWidget* parent = nullptr, bool timeSlider = false);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool timeSlider_;
};

// The playback position slider: pressing it holds the time display, releasing it seeks; a
// step by the wheel or the keys seeks at once.
class HVTimeSlider : public HVSliderKnob {
    Q_OBJECT
public:
    explicit HVTimeSlider(QWidget* parent = nullptr);
    // The player window's setSliderLock and doSeek (to sliderPosition()).
    std::function<void()> onSliderLock;
    std::function<void()> onSeek;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool held_ = false;  // between a press and its release
};

// A vertical equaliser band with the knob picture "Eqknob" / "EqknobDark".
class HVEQKnob : public QSlider {
    Q_OBJECT
public:
    explicit HVEQKnob(QWidget* parent = nullptr);
    // Picks the knob picture for the current appearance; called before every redraw.
    void setKnobImage();
    QString knobImage() const { return knobImage_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString knobImage_;
};
