/*
 * Tests for the album art window controller, built on the process-wide HVGlobalData and a
 * test-local NotificationCenter. They cover the strip buttons posting player notifications, the
 * close button, the window level following the top-window setting, the play button image following
 * notifications from any thread, the artwork, title and lyrics, and showing and hiding the strip.
 * The fixture records six observed notification names into posted and installs a manual main queue
 * at construction, so work queued from other threads takes effect only when a test pumps it.
 * TearDown restores the queue and clears the globals the tests set, since they persist across
 * tests.
 */
#include "app/HVAlbumArtWindowController.h"

#include "core/HVGlobalData.h"
#include "core/HVImage.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationNames.h"
#include "platform/ui/NamedImage.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/WindowLevel.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/QtTestApp.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <thread>

namespace note = platform::notification;
using namespace vorn::test;

namespace {

class AlbumArtWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Only these six names are observed, so posted holds exactly what the buttons and close
        // path send.
        for (const char* name : {note::play, note::prev, note::next, note::openmetaeditor, note::scrollCurrentplaying,
                                 note::closealbumart})
            center.addObserver(name, [this](const platform::Notification& n) { posted.push_back(n.name); });
    }
    void TearDown() override
    {
        // Globals set by tests are cleared here because the same HVGlobalData is used by every
        // later test.
        platform::setMainQueue(previousQueue);
        g.setIsTopWindow(false);
        g.setAlbumArt(nullptr);
        g.setLyrics("");
        g.setMusicTitle("");
    }

    std::unique_ptr<HVAlbumArtWindowController> make()
    {
        return std::make_unique<HVAlbumArtWindowController>(g, center);
    }
    // Finds a strip button by its tooltip among the strip's child buttons; when none matches it
    // records a test failure naming the tooltip and returns nullptr.
    QPushButton* stripButton(HVAlbumArtWindowController& art, const QString& tip)
    {
        for (auto* button : art.viewControl()->findChildren<QPushButton*>())
            if (button->toolTip() == tip)
                return button;
        ADD_FAILURE() << tip.toStdString();
        return nullptr;
    }

    // Members initialise in declaration order: the Qt application exists before any widget, and
    // the manual queue is installed before SetUp runs.
    QApplication& app = qtApp();
    std::shared_ptr<platform::ManualMainQueue> queue = std::make_shared<platform::ManualMainQueue>();
    // setMainQueue returns the queue it replaced, kept here for TearDown.
    std::shared_ptr<platform::MainQueue> previousQueue = platform::setMainQueue(queue);
    HVGlobalData& g = HVGlobalData::theGlobalData();
    platform::NotificationCenter center;
    std::vector<std::string> posted;
};

TEST_F(AlbumArtWindow, StripButtonsPostThePlayersNotifications)
{
    auto art = make();
    struct Case {
        const char* button;
        const char* posted;
    };
    // Each strip button must post exactly its one notification, checked after clearing posted.
    const Case cases[] = {
        {"Play", note::play}, {"Previous", note::prev}, {"Next", note::next}, {"Tag Editor", note::openmetaeditor}};
    for (const Case& c : cases) {
        posted.clear();
        stripButton(*art, c.button)->click();
        EXPECT_EQ(posted, std::vector<std::string>{c.posted}) << c.button;
    }
}

TEST_F(AlbumArtWindow, CloseScrollsThePlaylistBeforeTellingTheDelegate)
{
    auto art = make();
    art->showWindow();
    EXPECT_TRUE(g.isAlbumArtOpened());
    EXPECT_FALSE(g.isMetaWindowFocused());
    // The close button hides the window and posts the scroll request before the close notice, in
    // that order.
    stripButton(*art, "Close")->click();
    EXPECT_FALSE(art->window()->isVisible());
    EXPECT_EQ(posted, (std::vector<std::string>{note::scrollCurrentplaying, note::closealbumart}));
    // The delegate hiding the window tells nobody.
    posted.clear();
    art->showWindow();
    // close() called directly, as the delegate does, posts neither notification.
    art->close();
    EXPECT_TRUE(posted.empty());
}

TEST_F(AlbumArtWindow, FollowsTheTopWindowSetting)
{
    g.setIsTopWindow(true);
    auto art = make();
    EXPECT_EQ(platform::ui::windowLevel(art->window()), platform::ui::kFloatingWindowLevel);
    g.setIsTopWindow(false);
    // The level is reread only when topwindow2 is posted; changing the global alone does not move
    // the window.
    center.post(note::topwindow2);
    EXPECT_EQ(platform::ui::windowLevel(art->window()), platform::ui::kNormalWindowLevel);
    g.setIsTopWindow(true);
    center.post(note::topwindow2);
    EXPECT_EQ(platform::ui::windowLevel(art->window()), platform::ui::kFloatingWindowLevel);
}

// The player's play and pause notifications come from other threads and only queue the change.
TEST_F(AlbumArtWindow, PlayButtonFollowsThePlayerFromAnyThread)
{
    auto art = make();
    EXPECT_EQ(platform::ui::imageName(art->buttonPlay()), "artplaybutton");
    // Posting from another thread only queues the change, so the image is unchanged until the
    // queue is pumped.
    std::thread([this] { center.post(note::artplay); }).join();
    EXPECT_EQ(platform::ui::imageName(art->buttonPlay()), "artplaybutton");
    queue->pump();
    EXPECT_EQ(platform::ui::imageName(art->buttonPlay()), "artpausebutton");
    // artpause sets the play image back, again only after a pump.
    std::thread([this] { center.post(note::artpause); }).join();
    queue->pump();
    EXPECT_EQ(platform::ui::imageName(art->buttonPlay()), "artplaybutton");
    // A change queued for a window that is gone does nothing.
    center.post(note::artplay);
    art.reset();
    // The posted change is still queued after the window is destroyed; pump runs that one item and
    // it touches nothing.
    EXPECT_EQ(queue->pump(), 1);
}

TEST_F(AlbumArtWindow, ResetShowsArtworkTitleAndLyrics)
{
    auto art = make();
    g.setAlbumArt(HVImage::fromData(makePng(64, 64)));
    g.setMusicTitle("Night Train");
    g.setLyrics("First line\nSecond line");
    art->resetAlbumArt();
    EXPECT_FALSE(art->imageAlbumArt()->pixmap().isNull());
    EXPECT_EQ(art->textTitle()->text(), "Night Train");
    EXPECT_EQ(art->textLyrics()->toPlainText(), "First line\nSecond line");
    // Lyrics are shown at 12 points in a light grey text colour of 220, 220, 220.
    EXPECT_EQ(art->textLyrics()->font().pointSize(), 12);
    EXPECT_EQ(art->textLyrics()->palette().color(QPalette::Text), QColor(220, 220, 220));

    // No artwork: an empty picture, title and lyrics still set.
    g.setAlbumArt(nullptr);
    g.setMusicTitle("Untitled");
    g.setLyrics("");
    art->resetAlbumArt();
    EXPECT_TRUE(art->imageAlbumArt()->pixmap().isNull());
    EXPECT_EQ(art->textTitle()->text(), "Untitled");
    EXPECT_TRUE(art->textLyrics()->toPlainText().isEmpty());
}

TEST_F(AlbumArtWindow, StripShowsAndHides)
{
    auto art = make();
    EXPECT_FALSE(art->viewControl()->isHidden());
    // hideControl and showControl toggle only the strip's hidden state.
    art->hideControl();
    EXPECT_TRUE(art->viewControl()->isHidden());
    art->showControl();
    EXPECT_FALSE(art->viewControl()->isHidden());
}

// Writes the window in light and dark mode to the build folder for a look.
TEST_F(AlbumArtWindow, Screenshots)
{
    // The same artwork, title and lyrics are shown in light and then dark appearance.
    g.setAlbumArt(HVImage::fromData(makeJpeg(300, 300)));
    g.setMusicTitle("Night Train");
    g.setLyrics("First line of the song\nSecond line of the song");
    for (bool dark : {false, true}) {
        // The palette and the global dark flag are set before the window is made, and events are
        // processed so the new palette is in place.
        platform::ui::setupApplication(app, dark);
        g.setIsDarkMode(dark);
        processEvents();
        auto art = make();
        art->resetAlbumArt();
        art->showWindow();
        art->window()->adjustSize();
        const QImage shot = art->window()->grab().toImage();
        ASSERT_FALSE(shot.isNull());
        // VORN_SCREENSHOT_DIR comes from the build; files are named albumart-light.png and
        // albumart-dark.png.
        const QString path = QStringLiteral(VORN_SCREENSHOT_DIR "/albumart-%1.png").arg(dark ? "dark" : "light");
        EXPECT_TRUE(shot.save(path));
        // A pixel two in from the left and three up from the bottom must be dark (lightness under
        // 128) only in dark mode.
        const QColor bottom = shot.pixelColor(2, shot.height() - 3);
        EXPECT_EQ(bottom.lightness() < 128, dark);
    }
    // Back to the light palette and flag so later tests start from light mode.
    platform::ui::applyPalette(false);
    g.setIsDarkMode(false);
}

} // namespace
