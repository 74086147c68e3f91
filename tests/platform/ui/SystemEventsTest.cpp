/*
 * Checks SystemEvents and the clipboard helpers. The fixture points both D-Bus addresses at
 * missing sockets before the Qt app starts, so no real bus reaches the object and the tests call
 * its handlers directly.
 */
#include "platform/ui/Clipboard.h"
#include "platform/ui/SystemEvents.h"
#include "tests/support/QtTestApp.h"


#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace platform::ui;

class SystemEventsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vorn-session-bus", 1);
        setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/vorn-system-bus", 1);
        vorn::test::qtApp();
    }
};

TEST_F(SystemEventsTest, SleepIsAnnouncedOnlyWhenItStarts)
{
    SystemEvents events;
    int sleeps = 0, wakes = 0;
    QObject::connect(&events, &SystemEvents::willSleep, [&] { ++sleeps; });
    QObject::connect(&events, &SystemEvents::didWake, [&] { ++wakes; });
    // true announces sleep and false announces wake, each once.
    events.prepareForSleep(true);
    events.prepareForSleep(false);
    EXPECT_EQ(sleeps, 1);
    EXPECT_EQ(wakes, 1);
}

TEST_F(SystemEventsTest, PortalColourSchemeChangesAreAnnouncedOnce)
{
    SystemEvents events;
    std::vector<bool> seen;
    QObject::connect(&events, &SystemEvents::appearanceChanged, [&](bool dark) { seen.push_back(dark); });
    const bool start = SystemEvents::isDarkAppearance();
    // For a light start, 1 reads as dark and is announced, and the second 1 changes nothing. For a
    // dark start, 2 reads as not dark and is announced, and 0 changes nothing. The other key and
    // the other namespace are ignored, which leaves one signal carrying !start.
    events.portalSettingChanged("org.freedesktop.appearance", "color-scheme", QDBusVariant(QVariant(start ? 2u : 1u)));
    events.portalSettingChanged("org.freedesktop.appearance", "color-scheme", QDBusVariant(QVariant(start ? 0u : 1u)));
    events.portalSettingChanged("org.freedesktop.appearance", "accent-color", QDBusVariant(QVariant(start ? 1u : 0u)));
    events.portalSettingChanged("org.other", "color-scheme", QDBusVariant(QVariant(start ? 0u : 1u)));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], !start);
}

TEST_F(SystemEventsTest, ColourSchemeValues)
{
    // Only 1 is dark, including when wrapped in a QDBusVariant.
    EXPECT_TRUE(SystemEvents::colorSchemeIsDark(QVariant(1u)));
    EXPECT_FALSE(SystemEvents::colorSchemeIsDark(QVariant(0u)));
    EXPECT_FALSE(SystemEvents::colorSchemeIsDark(QVariant(2u)));
    EXPECT_TRUE(SystemEvents::colorSchemeIsDark(QVariant::fromValue(QDBusVariant(QVariant(1u)))));
}

TEST_F(SystemEventsTest, ClipboardKeepsTextAndImages)
{
    setClipboardText("{\"title\":\"A\"}");
    EXPECT_EQ(clipboardText(), "{\"title\":\"A\"}");
    QImage image(4, 3, QImage::Format_ARGB32);
    image.fill(Qt::red);
    setClipboardImage(image);
    const QImage back = clipboardImage();
    // Only the size is compared after the round trip.
    EXPECT_EQ(back.size(), QSize(4, 3));
}

} // namespace
