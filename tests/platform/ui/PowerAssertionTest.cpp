#include "platform/ui/PowerAssertion.h"
#include "tests/support/QtTestApp.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace platform::ui;

TEST(PowerAssertion, NoBusGivesZero)
{
    // Each case runs in a process of its own, so the buses are not connected yet.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vorn-session-bus", 1);
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/vorn-system-bus", 1);
    vorn::test::qtApp();
    EXPECT_EQ(createPowerAssertion(PowerAssertionKind::PreventDisplaySleep, "Playing"), 0u);
    EXPECT_EQ(createPowerAssertion(PowerAssertionKind::PreventSystemSleep, "Converting"), 0u);
    EXPECT_FALSE(releasePowerAssertion(0));
    EXPECT_FALSE(releasePowerAssertion(12345));
}

} // namespace
