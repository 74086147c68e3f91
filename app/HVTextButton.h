#pragma once

#include <QLabel>

// A text that acts as a button: a click emits clicked().
class HVTextButton : public QLabel {
    Q_OBJECT
public:
    explicit HVTextButton(QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};
