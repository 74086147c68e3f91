#include "app/HVProgressView.h"

#include "platform/ui/Localized.h"
#include "platform/ui/NamedImage.h"

#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <cmath>

using platform::ui::localized;

namespace {

// The bar's steps over its whole length.
constexpr int kBarSteps = 1000;

// A frame given from the bottom-left corner of a view `height` high, in Qt's top-left form.
QRect fromBottomLeft(int height, int x, int y, int w, int h)
{
    return {x, height - y - h, std::max(w, 0), h};
}

QLabel* textLabel(QWidget* parent, const QString& text, int points)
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

} // namespace

HVProgressView::HVProgressView(QWidget* content, Kind kind, const QString& isoFileName, bool dark,
                               std::function<void()> onCancel)
    : QWidget(content), kind_(kind)
{
    const int grey = dark ? 26 : 230;  // white level 0.1 / 0.9
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(QStringLiteral("progressView"));
    setStyleSheet(QStringLiteral("#progressView { background-color: rgba(%1, %1, %1, 230); }").arg(grey));

    bar_ = new QProgressBar(this);
    bar_->setRange(0, kBarSteps);
    bar_->setValue(0);
    bar_->setTextVisible(false);

    if (kind == Kind::IsoMount) {
        picture_ = new QLabel(this);
        picture_->resize(50, 50);
        platform::ui::setImage(picture_, dark ? QStringLiteral("IsosacdDark") : QStringLiteral("Isosacd"));
        text_ = textLabel(this,
                          QStringLiteral("%1\n%2").arg(isoFileName, localized("Mounting SACD ISO RAW Image.\n"
                                                                              "Please wait a moment..")),
                          11);
    } else {
        text_ = textLabel(this, localized("Importing iTunes Playlist.\nPlease wait a moment..."), 16);
    }
    cancel_ = new QPushButton(localized("Cancel"), this);
    connect(cancel_, &QPushButton::clicked, this, [onCancel = std::move(onCancel)] {
        if (onCancel)
            onCancel();
    });

    content->installEventFilter(this);
    placeElements();
    raise();
    show();
}

void HVProgressView::placeElements()
{
    const QWidget* content = parentWidget();
    const int w = content->width();
    const int h = content->height();
    setGeometry(0, 0, w, h);
    bar_->setGeometry(fromBottomLeft(h, 20, h / 2, w - 40, 20));
    if (picture_) {
        picture_->setGeometry(fromBottomLeft(h, 40, h / 2 + 40, 50, 50));
        text_->setGeometry(fromBottomLeft(h, 110, h / 2 + 30, w - 170, 60));
    } else {
        text_->setGeometry(fromBottomLeft(h, 20, h / 2 + 40, w - 40, 50));
    }
    cancel_->setGeometry(fromBottomLeft(h, 120, h / 2 - 60, w - 240, 50));
}

bool HVProgressView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        placeElements();
    return QWidget::eventFilter(watched, event);
}

void HVProgressView::updateProgressBar(double maxProgress, double curProgress)
{
    const double fraction = maxProgress > 0 ? std::clamp(curProgress / maxProgress, 0.0, 1.0) : 0.0;
    bar_->setValue(static_cast<int>(std::lround(fraction * kBarSteps)));
}

double HVProgressView::progressFraction() const
{
    return static_cast<double>(bar_->value()) / kBarSteps;
}

void HVProgressView::setControlsEnabled(const std::vector<QWidget*>& controls, bool enabled)
{
    for (QWidget* control : controls)
        if (control)
            control->setEnabled(enabled);
}
