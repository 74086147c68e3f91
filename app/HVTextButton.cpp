/*
 * Makes a label act as a button that emits clicked on a left press.
 */
#include "app/HVTextButton.h"

#include <QMouseEvent>

HVTextButton::HVTextButton(QWidget* parent) : QLabel(parent)
{
    setCursor(Qt::PointingHandCursor);
}

void HVTextButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit clicked();
    QLabel::mousePressEvent(event);
}
