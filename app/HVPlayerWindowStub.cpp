/*
 * Builds a plain main window titled "Vorn Player" with the default artwork centred, optionally
 * carrying the given menu bar, and owns it for the object's lifetime. Show, raise and close go
 * straight to that window, while open and playlist requests only write log lines. An event filter
 * on the window turns its Close event into the closeplayer notification.
 */
#include "app/HVPlayerWindowStub.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationNames.h"
#include "platform/ui/NamedImage.h"

#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QVBoxLayout>

HVPlayerWindowStub::HVPlayerWindowStub(QMenuBar* mainMenu)
{
    auto* main = new QMainWindow;
    // window_ owns the main window from here on, so it is destroyed together with this object.
    window_.reset(main);
    main->setWindowTitle(QStringLiteral("Vorn Player"));
    // With a null menu the window has no menu bar; otherwise QMainWindow takes ownership of the
    // menu bar.
    if (mainMenu)
        main->setMenuBar(mainMenu);
    auto* art = new QLabel;
    art->setFixedSize(256, 256);
    platform::ui::setImage(art, QStringLiteral("Defaultart"));
    auto* centre = new QWidget;
    auto* layout = new QVBoxLayout(centre);
    layout->addWidget(art, 0, Qt::AlignCenter);
    main->setCentralWidget(centre);
    main->resize(420, 360);
    // Routes the window's own events, Close among them, through eventFilter below.
    main->installEventFilter(this);
}

HVPlayerWindowStub::~HVPlayerWindowStub() = default;

QWidget* HVPlayerWindowStub::window() const
{
    return window_.get();
}

void HVPlayerWindowStub::showWindow()
{
    window_->show();
    window_->raise();
}

void HVPlayerWindowStub::close()
{
    window_->close();
}

void HVPlayerWindowStub::openAudioFormApp(const std::string& path)
{
    platform::log("openAudioFormApp: " + path);
}

void HVPlayerWindowStub::addPlayistFromArray(const QStringList& paths)
{
    for (const QString& path : paths)
        platform::log("addPlayistFromArray: " + path.toStdString());
}

void HVPlayerWindowStub::changeDarkModeOnOff() {}

bool HVPlayerWindowStub::eventFilter(QObject* watched, QEvent* event)
{
    // Only the watched window's Close posts closeplayer; the event still goes on to
    // QObject::eventFilter, which returns false, so the close itself proceeds.
    if (watched == window_.get() && event->type() == QEvent::Close)
        platform::NotificationCenter::defaultCenter().post(platform::notification::closeplayer);
    return QObject::eventFilter(watched, event);
}
