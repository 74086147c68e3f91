#pragma once

// Drives the real alert (QMessageBox) of a test from the event loop the alert runs: acts once on
// the first modal alert with at least `buttons` buttons; an alert still open after about three
// seconds is ended by its button `fallback`, so that a test fails instead of hanging.

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>

#include <functional>

namespace vorn::test {

class AlertDriver {
public:
    AlertDriver(int buttons, std::function<void(QMessageBox&)> act, int fallback)
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this, buttons, act = std::move(act), fallback] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || box->buttons().size() < buttons)
                return;
            if (++ticks_ == 1)
                act(*box);
            else if (ticks_ > 300)
                box->buttons().at(fallback)->click();
        });
        timer_.start();
    }
    // 1 when the act ended the alert; more when the alert outlived it.
    int ticks() const { return ticks_; }

    static void pressEscape(QWidget& widget)
    {
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(&widget, &esc);
    }

private:
    QTimer timer_;
    int ticks_ = 0;
};

} // namespace vorn::test
