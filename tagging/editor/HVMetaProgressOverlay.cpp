#include "tagging/editor/HVMetaProgressOverlay.h"

#include "platform/ui/Localized.h"

#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kBarSteps = 1000;

// A frame given from the bottom-left corner of a view `height` high, in Qt's top-left form.
QRect fromBottomLeft(int height, int x, int y, int w, int h)
{
    return {x, height - y - h, std::max(w, 0), h};
}

QLabel* textLabel(QWidget* parent, int points)
{
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setFocusPolicy(Qt::NoFocus);
    QFont font = label->font();
    font.setPointSize(points);
    label->setFont(font);
    return label;
}

} // namespace

HVMetaProgressOverlay::HVMetaProgressOverlay(QWidget* content, bool dark, std::function<void()> onCancel)
    : QWidget(content)
{
    const int grey = dark ? 26 : 230; // white level 0.1 / 0.9, alpha 0.9
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(QStringLiteral("metaProgressView"));
    setStyleSheet(QStringLiteral("#metaProgressView { background-color: rgba(%1, %1, %1, 230); }").arg(grey));

    bar_ = new QProgressBar(this);
    bar_->setRange(0, kBarSteps);
    bar_->setValue(0);
    bar_->setTextVisible(false);
    title_ = textLabel(this, 14);
    count_ = textLabel(this, 12);
    cancel_ = new QPushButton(platform::ui::localized("Cancel"), this);
    connect(cancel_, &QPushButton::clicked, this, [onCancel = std::move(onCancel)] {
        if (onCancel)
            onCancel();
    });

    content->installEventFilter(this);
    placeElements();
    raise();
    show();
    cancel_->setFocus();
}

void HVMetaProgressOverlay::placeElements()
{
    const QWidget* content = parentWidget();
    const int w = content->width();
    const int h = content->height();
    setGeometry(0, 0, w, h);
    bar_->setGeometry(fromBottomLeft(h, 20, h / 2 - 30, w - 40, 20));
    title_->setGeometry(fromBottomLeft(h, 20, h / 2 + 60, w - 40, 80));
    count_->setGeometry(fromBottomLeft(h, 20, h / 2 - 30, w - 40, 80));
    cancel_->setGeometry(fromBottomLeft(h, 120, h / 2 - 120, w - 240, 50));
}

bool HVMetaProgressOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        placeElements();
    return QWidget::eventFilter(watched, event);
}

void HVMetaProgressOverlay::update(double maxProgress, double curProgress, const QString& title,
                                   const QString& fileName)
{
    const double fraction = maxProgress > 0 ? std::clamp(curProgress / maxProgress, 0.0, 1.0) : 0.0;
    bar_->setValue(static_cast<int>(std::lround(fraction * kBarSteps)));
    title_->setText(title);
    count_->setText(QStringLiteral("%1\n%2 / %3").arg(fileName).arg(qint64(curProgress) + 1).arg(qint64(maxProgress)));
}
