#pragma once

#include <QObject>
#include <QDBusVariant>
#include <QVariant>

namespace platform::ui {

// System sleep and appearance changes as signals on the main thread: logind's PrepareForSleep
// on the system bus and the desktop portal's colour scheme on the session bus.
class SystemEvents : public QObject {
    Q_OBJECT
public:
    explicit SystemEvents(QObject* parent = nullptr);

    // The desktop's current preference: the portal's colour scheme when it answers, else
    // whether the window colour of the application palette is dark (call before our own
    // palette is set to read the platform's).
    static bool isDarkAppearance();
    // Portal value of "org.freedesktop.appearance" "color-scheme": 1 prefers dark.
    static bool colorSchemeIsDark(const QVariant& value);

signals:
    void willSleep();
    void didWake();
    void appearanceChanged(bool dark);

public slots:
    void prepareForSleep(bool starting);
    void portalSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

private:
    void announceAppearance(bool dark);
    bool lastDark_ = false;
};

} // namespace platform::ui
