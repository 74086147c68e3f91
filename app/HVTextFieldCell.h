#pragma once

#include <QRectF>
#include <QStyledItemDelegate>

// A table text cell whose text is centred vertically.
class HVTextFieldCell : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The rectangle inset by floor((height − (ascent + descent)) × 0.5) at top and bottom.
    static QRectF adjustedFrameToVerticallyCenterText(const QRectF& frame, double ascent, double descent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
