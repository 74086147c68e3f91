#pragma once

#include <QLabel>

// A one-line label whose text, when it does not fit, is drawn cut at a character boundary with an
// ellipsis at its end; text() stays the whole text.
class HVElidedLabel : public QLabel {
public:
    using QLabel::QLabel;

    // The text as drawn at the label's present width.
    QString shownText() const;
    // A layout may give it less room than its text takes: the text is then elided.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
