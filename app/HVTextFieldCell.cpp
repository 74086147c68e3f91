/*
 * Centres a table cell's text vertically by shrinking the cell rectangle before the standard
 * delegate paints it.
 */
#include "app/HVTextFieldCell.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

QRectF HVTextFieldCell::adjustedFrameToVerticallyCenterText(const QRectF& frame, double ascent, double descent)
{
    // E.g. a 24-high cell with ascent 12 and descent 4 gives an inset of floor(4) = 4 at top and
    // bottom; a font taller than the cell gives a negative inset.
    const double inset = std::floor((frame.height() - (ascent + descent)) * 0.5);
    return frame.adjusted(0, inset, 0, -inset);
}

void HVTextFieldCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem centred = option;
    const QFontMetricsF metrics(option.font);
    centred.rect = adjustedFrameToVerticallyCenterText(option.rect, metrics.ascent(), metrics.descent()).toRect();
    QStyledItemDelegate::paint(painter, centred, index);
}
