/*
 * Turns D-Bus signals into Qt signals. logind's PrepareForSleep on the system bus becomes
 * willSleep or didWake, and the portal's SettingChanged for the colour scheme becomes
 * appearanceChanged. The dark state is read once at construction into lastDark_, so
 * appearanceChanged fires only when a later value differs from the last one announced.
 * isDarkAppearance asks the portal with a blocking Read and falls back to the palette lightness.
 */
#include "platform/ui/SystemEvents.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QPalette>

namespace platform::ui {

namespace {

constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kPortalSettings = "org.freedesktop.portal.Settings";
constexpr const char* kAppearance = "org.freedesktop.appearance";
constexpr const char* kColorScheme = "color-scheme";

// The portal wraps the value in one or two variants depending on its version.
QVariant unwrap(QVariant value)
{
    // Unwraps repeatedly: a value nested in two QDBusVariants takes two passes, and a plain uint
    // leaves the loop at once.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

std::optional<bool> portalDark()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kPortalSettings, "Read");
    call << QString(kAppearance) << QString(kColorScheme);
    // Waits at most 2000 ms. An error reply, a timeout or an empty argument list yields nullopt,
    // so the palette decides.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return SystemEvents::colorSchemeIsDark(reply.arguments().front());
}

bool paletteDark()
{
    const QColor window = QApplication::palette().color(QPalette::Window);
    // lightness runs from 0 to 255. For example, the dark palette's Window (44, 44, 46) gives 45,
    // which is dark; the light palette's (236, 236, 236) gives 236, which is not.
    return window.lightness() < 128;
}

} // namespace

SystemEvents::SystemEvents(QObject* parent) : QObject(parent)
{
    QDBusConnection system = QDBusConnection::systemBus();
    if (system.isConnected())
        system.connect("org.freedesktop.login1", "/org/freedesktop/login1",
                       "org.freedesktop.login1.Manager", "PrepareForSleep", this,
                       SLOT(prepareForSleep(bool)));
    QDBusConnection session = QDBusConnection::sessionBus();
    if (session.isConnected())
        session.connect(kPortalService, kPortalPath, kPortalSettings, "SettingChanged",
                                      this, SLOT(portalSettingChanged(QString, QString, QDBusVariant)));
    // Seeds the comparison value, so a first SettingChanged that repeats the current state is not
    // announced.
    lastDark_ = isDarkAppearance();
}

bool SystemEvents::colorSchemeIsDark(const QVariant& value)
{
    return unwrap(value).toUInt() == 1;
}

bool SystemEvents::isDarkAppearance()
{
    if (auto dark = portalDark())
        return *dark;
    return paletteDark();
}

void SystemEvents::prepareForSleep(bool starting)
{
    if (starting)
        emit willSleep();
    else
        emit didWake();
}

void SystemEvents::portalSettingChanged(const QString& nameSpace, const QString& key,
                                        const QDBusVariant& value)
{
    if (nameSpace == QLatin1String(kAppearance) && key == QLatin1String(kColorScheme))
        announceAppearance(colorSchemeIsDark(value.variant()));
}

void SystemEvents::announceAppearance(bool dark)
{
    if (dark == lastDark_)
        return;
    lastDark_ = dark;
    emit appearanceChanged(dark);
}

} // namespace platform::ui
