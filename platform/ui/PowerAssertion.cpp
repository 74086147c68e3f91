/*
 * Keeps the display or the system awake through D-Bus inhibitors, using the desktop ScreenSaver
 * service on the session bus and logind on the system bus. Each inhibitor taken is stored in a
 * mutex-guarded map under a process-local id, which callers use to release it. A ScreenSaver
 * inhibitor is a cookie that must be handed back with UnInhibit. A logind inhibitor is a file
 * descriptor that ends when its last copy is destroyed, so removing it from the map is enough to
 * release it.
 */
#include "platform/ui/PowerAssertion.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>

#include <map>
#include <mutex>
#include <variant>

namespace platform::ui {

namespace {

// Limits each D-Bus call, so an unresponsive service stalls the caller for at most three seconds
// instead of the default timeout.
constexpr int kCallTimeoutMs = 3000;

struct ScreenSaverCookie {
    std::uint32_t cookie;
};

// A logind inhibitor lasts as long as its file descriptor stays open.
using Held = std::variant<ScreenSaverCookie, QDBusUnixFileDescriptor>;

// Guards held and nextId, which createPowerAssertion and releasePowerAssertion may use from
// different threads.
std::mutex heldMutex;
std::map<std::uint32_t, Held> held;
// Starts at 1 and skips 0 when it wraps, so 0 is never a valid id.
std::uint32_t nextId = 1;

QString applicationName()
{
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("Vorn Player") : name;
}

std::optional<Held> inhibitDisplay(const QString& reason)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // With no session bus or no ScreenSaver service, nullopt lets the caller fall back to logind.
    if (!bus.isConnected())
        return std::nullopt;
    QDBusInterface screenSaver("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                               "org.freedesktop.ScreenSaver", bus);
    if (!screenSaver.isValid())
        return std::nullopt;
    screenSaver.setTimeout(kCallTimeoutMs);
    QDBusReply<std::uint32_t> reply = screenSaver.call("Inhibit", applicationName(), reason);
    if (!reply.isValid())
        return std::nullopt;
    return Held{ScreenSaverCookie{reply.value()}};
}

std::optional<Held> inhibitSleep(const QString& reason)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return std::nullopt;
    QDBusInterface login("org.freedesktop.login1", "/org/freedesktop/login1",
                         "org.freedesktop.login1.Manager", bus);
    if (!login.isValid())
        return std::nullopt;
    login.setTimeout(kCallTimeoutMs);
    QDBusReply<QDBusUnixFileDescriptor> reply =
        login.call("Inhibit", QStringLiteral("idle:sleep"), applicationName(), reason,
                   QStringLiteral("block"));
    // A reply can succeed yet carry an invalid descriptor, and such a descriptor would hold
    // nothing.
    if (!reply.isValid() || !reply.value().isValid())
        return std::nullopt;
    return Held{reply.value()};
}

void release(const Held& item)
{
    // Only the cookie variant needs a call; the descriptor variant is released when item is
    // destroyed.
    if (const auto* cookie = std::get_if<ScreenSaverCookie>(&item)) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return;
        QDBusInterface screenSaver("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                   "org.freedesktop.ScreenSaver", bus);
        screenSaver.setTimeout(kCallTimeoutMs);
        screenSaver.call("UnInhibit", cookie->cookie);
    }
    // A logind descriptor closes when its last copy goes away.
}

} // namespace

std::uint32_t createPowerAssertion(PowerAssertionKind kind, const QString& reason)
{
    std::optional<Held> item = kind == PowerAssertionKind::PreventDisplaySleep
                                   ? inhibitDisplay(reason)
                                   : inhibitSleep(reason);
    // Falling back means a display request may end up holding only a system-sleep inhibitor, and
    // it is still returned as a normal id.
    if (!item && kind == PowerAssertionKind::PreventDisplaySleep)
        item = inhibitSleep(reason);  // no screen saver service: at least keep the system up
    if (!item)
        return 0;
    // The D-Bus calls above run before the lock is taken, so a slow bus never blocks other callers
    // of these functions.
    std::lock_guard lock(heldMutex);
    const std::uint32_t id = nextId++;
    if (nextId == 0)
        nextId = 1;  // 0 means "none"
    held.emplace(id, std::move(*item));
    return id;
}

bool releasePowerAssertion(std::uint32_t id)
{
    Held item;
    {
        std::lock_guard lock(heldMutex);
        auto it = held.find(id);
        if (it == held.end())
            return false;
        // The entry is moved out under the lock, and the D-Bus call happens after the lock is
        // dropped. For a descriptor, the last copy closes when item goes out of scope at return.
        item = std::move(it->second);
        held.erase(it);
    }
    release(item);
    return true;
}

} // namespace platform::ui
