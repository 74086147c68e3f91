/*
 * Builds one row of the convert list: an 18-pixel icon label, a plain-text source label that takes
 * the spare width, and a progress bar that starts hidden. setBackground records the row colour and
 * fills the row with it, picking a text colour that contrasts with it.
 */
#include "Converter/ui/HVConvertlistCellView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>

HVConvertlistCellView::HVConvertlistCellView(QWidget* parent)
    : QWidget(parent),
      imageConvert_(new QLabel(this)),
      labelSourceFile_(new QLabel(this)),
      prograssConvert_(new QProgressBar(this))
{
    setObjectName(QStringLiteral("MainCell"));
    setAutoFillBackground(true);
    imageConvert_->setFixedSize(18, 18);
    imageConvert_->setScaledContents(true);
    labelSourceFile_->setTextFormat(Qt::PlainText);
    // The Ignored horizontal policy stops a long path from widening the row; the label gets
    // whatever width the layout leaves it.
    labelSourceFile_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    prograssConvert_->setFixedWidth(120);
    prograssConvert_->setMaximumHeight(12);
    prograssConvert_->setTextVisible(false);
    // A range of 0 to 1 at value 0 draws an empty bar until a caller gives it a real range.
    prograssConvert_->setRange(0, 1);
    prograssConvert_->setValue(0);
    prograssConvert_->hide();

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->setSpacing(6);
    layout->addWidget(imageConvert_);
    layout->addWidget(labelSourceFile_, 1);
    layout->addWidget(prograssConvert_);
}

void HVConvertlistCellView::setBackground(const QColor& colour)
{
    background_ = colour;
    // The lightness test below puts light text on a dark row, for example lightness 40, and dark
    // text on rows of 128 and above.
    QPalette p = palette();
    p.setColor(QPalette::Window, colour);
    // Text stays readable on the light and the dark row colours.
    p.setColor(QPalette::WindowText, colour.lightness() < 128 ? QColor(230, 230, 230) : QColor(30, 30, 30));
    setPalette(p);
}
