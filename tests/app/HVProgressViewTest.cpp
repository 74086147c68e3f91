/*
 * Checks how HVProgressView lays out, fills and reports over a 600 x 400 widget that it covers.
 * The fixture builds the covered widget and hands each new view a cancel callback that counts into
 * `cancels`, so tests can see cancel clicks. Tests cover the two kinds (ISO mount and library
 * import), resizing, the bar fraction, the dark picture, and the static helper that switches
 * controls together. The screenshot test changes the application palette, so it puts the light
 * palette back at the end.
 */
#include "app/HVProgressView.h"

#include "platform/ui/NamedImage.h"
#include "platform/ui/UiApplication.h"
#include "tests/support/QtTestApp.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

using Kind = HVProgressView::Kind;
using namespace vorn::test;

namespace {

class ProgressView : public ::testing::Test {
protected:
    QApplication& app = qtApp();
    std::unique_ptr<QWidget> content = [] {
        auto w = std::make_unique<QWidget>();
        w->resize(600, 400);
        return w;
    }();
    int cancels = 0;
    // Each call makes a new view over `content` with file name "Disc.iso"; `dark` picks the
    // picture variant checked later.
    HVProgressView* make(Kind kind, bool dark = false)
    {
        return new HVProgressView(content.get(), kind, QStringLiteral("Disc.iso"), dark, [this] { ++cancels; });
    }
};

// Frames are given from the bottom-left corner of the covered view (600 x 400).
TEST_F(ProgressView, ElementsArePlacedFromTheBottomLeftCorner)
{
    HVProgressView* mount = make(Kind::IsoMount);
    EXPECT_EQ(mount->geometry(), QRect(0, 0, 600, 400));
    // Qt's top is 400 - 200 - 20 = 180: the bar's lower edge is 200 up from the bottom, which is
    // half the height, and its height is 20. Its width is 600 - 2 * 20 = 560.
    EXPECT_EQ(mount->progressBar()->geometry(), QRect(20, 400 - 200 - 20, 560, 20));
    EXPECT_EQ(mount->picture()->geometry(), QRect(40, 400 - 240 - 50, 50, 50));
    EXPECT_EQ(mount->text()->geometry(), QRect(110, 400 - 230 - 60, 430, 60));
    EXPECT_EQ(mount->cancelButton()->geometry(), QRect(120, 400 - 140 - 50, 360, 50));
    EXPECT_EQ(mount->text()->font().pointSize(), 11);
    EXPECT_EQ(mount->text()->text(), "Disc.iso\nMounting SACD ISO RAW Image.\nPlease wait a moment..");
    EXPECT_EQ(mount->cancelButton()->text(), "Cancel");

    // The library kind has no picture. Its text spans the same 20-pixel margins as the bar and
    // uses a larger font (16 against 11), but the cancel button sits where it does for the mount
    // kind.
    HVProgressView* library = make(Kind::LibraryImport);
    EXPECT_EQ(library->picture(), nullptr);
    EXPECT_EQ(library->text()->geometry(), QRect(20, 400 - 240 - 50, 560, 50));
    EXPECT_EQ(library->text()->font().pointSize(), 16);
    EXPECT_EQ(library->text()->text(), "Importing iTunes Playlist.\nPlease wait a moment...");
    EXPECT_EQ(library->cancelButton()->geometry(), mount->cancelButton()->geometry());
}

TEST_F(ProgressView, KeepsTheSizeOfTheCoveredView)
{
    HVProgressView* view = make(Kind::IsoMount);
    content->show();
    // The view must follow the covered widget. At 500 high the bar's lower edge moves to 250,
    // still half the height, so top = 500 - 250 - 20 = 230 and width = 800 - 40 = 760.
    content->resize(800, 500);
    EXPECT_EQ(view->geometry(), QRect(0, 0, 800, 500));
    EXPECT_EQ(view->progressBar()->geometry(), QRect(20, 500 - 250 - 20, 760, 20));
}

TEST_F(ProgressView, BarShowsTheShareDone)
{
    HVProgressView* view = make(Kind::IsoMount);
    EXPECT_EQ(view->progressFraction(), 0.0);
    struct Case {
        double max, cur, shown;
    };
    // The shown value is cur / max kept within [0, 1]. For example, 50 / 200 gives 0.25, 1.5 is
    // held at 1 and -0.2 is raised to 0. A zero max gives 0 rather than a division result.
    for (const Case& c : {Case{1, 0.45, 0.45}, Case{1, 1, 1}, Case{200, 50, 0.25}, Case{1, 1.5, 1}, Case{0, 3, 0},
                          Case{1, -0.2, 0}}) {
        view->updateProgressBar(c.max, c.cur);
        EXPECT_DOUBLE_EQ(view->progressFraction(), c.shown) << c.max << " " << c.cur;
    }
}

TEST_F(ProgressView, PictureFollowsTheAppearanceAndCancelIsReported)
{
    EXPECT_EQ(platform::ui::imageName(make(Kind::IsoMount, false)->picture()), "Isosacd");
    HVProgressView* dark = make(Kind::IsoMount, true);
    EXPECT_EQ(platform::ui::imageName(dark->picture()), "IsosacdDark");
    // A click on cancel must reach the callback exactly once.
    dark->cancelButton()->click();
    EXPECT_EQ(cancels, 1);
}

TEST_F(ProgressView, ControlsAreSwitchedOffAndOnTogether)
{
    QPushButton open, play;
    // The null entry shows that the helper skips missing controls instead of failing on them.
    const std::vector<QWidget*> controls{&open, nullptr, &play};
    HVProgressView::setControlsEnabled(controls, false);
    EXPECT_FALSE(open.isEnabled());
    EXPECT_FALSE(play.isEnabled());
    HVProgressView::setControlsEnabled(controls, true);
    EXPECT_TRUE(open.isEnabled());
    EXPECT_TRUE(play.isEnabled());
}

// Writes both views in light and dark mode to the build folder for a look.
TEST_F(ProgressView, Screenshots)
{
    for (bool dark : {false, true}) {
        // The palette is switched first and events are processed so the views grabbed below are
        // drawn with the new appearance.
        platform::ui::setupApplication(app, dark);
        processEvents();
        for (Kind kind : {Kind::IsoMount, Kind::LibraryImport}) {
            auto cover = std::make_unique<QWidget>();
            cover->resize(600, 400);
            // An empty callback is enough here because nothing is clicked.
            auto* view = new HVProgressView(cover.get(), kind, QStringLiteral("Disc.iso"), dark, {});
            view->updateProgressBar(1, 0.45);
            cover->show();
            const QImage shot = cover->grab().toImage();
            const QString path = QStringLiteral(VORN_SCREENSHOT_DIR "/progress-%1-%2.png")
                                     .arg(kind == Kind::IsoMount ? "mount" : "import", dark ? "dark" : "light");
            EXPECT_TRUE(shot.save(path));
            // The corner pixel's lightness tells whether the background followed the dark or light
            // palette.
            EXPECT_EQ(shot.pixelColor(2, 2).lightness() < 128, dark);
        }
    }
    // Other tests assume the light palette, so it is restored here.
    platform::ui::applyPalette(false);
}

} // namespace
