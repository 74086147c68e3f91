/*
 * Draws a QLabel's text cut to the label's width with a trailing ellipsis, and leaves painting to
 * QLabel whenever the text fits.
 */
#include "app/HVElidedLabel.h"

#include <QPainter>
#include <QStyle>

QString HVElidedLabel::shownText() const
{
    // The room is the contents width minus the margin on both sides and any positive indent: width
    // 100, margin 2, indent -1 gives 96; a negative result is clamped to 0.
    const int width = contentsRect().width() - 2 * margin() - (indent() > 0 ? indent() : 0);
    return fontMetrics().elidedText(text(), Qt::ElideRight, std::max(width, 0));
}

QSize HVElidedLabel::minimumSizeHint() const
{
    return {0, QLabel::minimumSizeHint().height()};
}

void HVElidedLabel::paintEvent(QPaintEvent* event)
{
    const QString shown = shownText();
    // Text that fits, or no text, is painted by QLabel itself, which keeps its own handling of
    // alignment and formats.
    if (shown == text() || text().isEmpty()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    style()->drawItemText(&painter, area, QStyle::visualAlignment(layoutDirection(), alignment()), palette(), isEnabled(),
                          shown, foregroundRole());
}
