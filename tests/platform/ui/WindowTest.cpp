/*
 * Checks conversion between a Frame with a bottom-left origin, relative to a screen, and Qt's
 * top-left QRect. It also checks window levels mapped to the stay-on-top flag.
 */
#include "platform/ui/FrameConversion.h"
#include "platform/ui/WindowLevel.h"
#include "tests/support/QtTestApp.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace {

using namespace platform::ui;

TEST(FrameConversion, BottomLeftOriginTable)
{
    struct Case {
        Frame frame;
        QRect screen;
        QRect qt;
    };
    // Qt x is screen x plus frame x, and Qt y is screen y + screen height − frame y − frame
    // height: in the fourth case 50 + 800 − 20 − 40 = 790.
    const Case cases[] = {
        {{0, 0, 100, 50}, {0, 0, 1000, 800}, {0, 750, 100, 50}},         // bottom-left corner
        {{0, 750, 100, 50}, {0, 0, 1000, 800}, {0, 0, 100, 50}},         // top-left corner
        {{200, 300, 400, 200}, {0, 0, 1000, 800}, {200, 300, 400, 200}}, // middle
        {{10, 20, 30, 40}, {100, 50, 1000, 800}, {110, 790, 30, 40}},    // screen not at 0,0
        {{-50, -10, 100, 100}, {0, 0, 1000, 800}, {-50, 710, 100, 100}}, // partly off screen
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toQtRect(c.frame, c.screen), c.qt);
        EXPECT_EQ(fromQtRect(c.qt, c.screen), c.frame);
    }
}

TEST(FrameConversion, FractionsRound)
{
    // Values round to the nearest whole number: y is 800 − 10.6 − 50.2 = 739.2, giving 739, and
    // the width 99.5 gives 100.
    EXPECT_EQ(toQtRect({10.4, 10.6, 99.5, 50.2}, {0, 0, 1000, 800}), QRect(10, 739, 100, 50));
}

TEST(FrameConversion, WindowFrameRoundTrips)
{
    vorn::test::qtApp();
    QWidget window;
    setWindowFrame(&window, {120, 80, 300, 200});
    EXPECT_EQ(windowFrame(&window), (Frame{120, 80, 300, 200}));
}

TEST(WindowLevel, TwentyFiveFloatsZeroDoesNot)
{
    vorn::test::qtApp();
    QWidget window;
    window.show();
    setWindowLevel(&window, kFloatingWindowLevel);
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(windowLevel(&window), 25);
    // Changing window flags hides a widget in Qt, so a shown window must come back visible.
    EXPECT_TRUE(window.isVisible());
    setWindowLevel(&window, kNormalWindowLevel);
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(windowLevel(&window), 0);
    EXPECT_TRUE(window.isVisible());
}

TEST(WindowLevel, HiddenWindowStaysHidden)
{
    vorn::test::qtApp();
    QWidget window;
    setWindowLevel(&window, kFloatingWindowLevel);
    // A hidden window is not shown by the change but still reports level 25.
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(windowLevel(&window), 25);
}

} // namespace
