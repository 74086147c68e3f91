/*
 * Tests the app's custom controls: slider and EQ bar geometry, the EQ knob image following dark
 * mode, vertical text centring, time-slider press and release, the player and playlist drop
 * targets, the playlist row badge, and search-field shortcuts. Widget tests call vorn::test::qtApp
 * first so a QApplication exists before any widget is made. Drop tests create real folders in a
 * TempDir, because the views check paths on disk. The dark-mode test changes the global
 * HVGlobalData flag and sets it back to light, so later tests start from the same appearance.
 */
#include "app/HVDropTargets.h"
#include "app/HVPlaylistCellView.h"
#include "app/HVSearchField.h"
#include "app/HVSliderKnob.h"
#include "app/HVTextFieldCell.h"
#include "core/HVGlobalData.h"
#include "platform/foundation/NotificationNames.h"
#include "platform/ui/NamedImage.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempDir.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// The track is the rect narrowed by 5 and cut to height 9, so L = 100. The filled width is L times
// (value - minimum) / (maximum - minimum), so -10 in -20..20 gives 10/40 of 100 = 25. For time
// sliders the expectations add 6 and cap at L: 150 of 300 gives 50 + 6 = 56, and 299 stops at 100.
TEST(HVSliderKnob, BarGeometry)
{
    struct Case {
        double value, minimum, maximum;
        bool timeSlider;
        double filled;
    };
    // Bar (10, 5, 105, h): L = 100.
    const Case cases[] = {
        {0, 0, 1, false, 0},     {0.5, 0, 1, false, 50},  {1, 0, 1, false, 100},
        {-10, -20, 20, false, 25},
        {0, 0, 300, true, 6},    {150, 0, 300, true, 56}, {299, 0, 300, true, 100}, {300, 0, 300, true, 100},
        {5, 5, 5, false, 0},     // empty range draws nothing filled
    };
    for (const Case& c : cases) {
        const HVSliderBar bar = sliderBarRects(QRectF(10, 5, 105, 20), c.value, c.minimum, c.maximum, c.timeSlider);
        SCOPED_TRACE(c.value);
        EXPECT_EQ(bar.track, QRectF(10, 5, 100, 9));
        EXPECT_DOUBLE_EQ(bar.filled.width(), c.filled);
        EXPECT_EQ(bar.filled.topLeft(), QPointF(10, 5));
        EXPECT_EQ(bar.filled.height(), 9);
    }
    EXPECT_EQ(sliderFillColor(false), QColor(60, 60, 60));
    EXPECT_EQ(sliderFillColor(true), QColor(40, 100, 100));
}

// Grey height is H times (maximum - value) / 24. For example, 6 with height 108 gives H = 100 and
// 6/24 of 100 = 25. The track is always 4 wide, whatever the rect width. A zero control height
// gives H = -8, and the expected -8 shows the height is not clamped.
TEST(HVEQKnob, BarGeometry)
{
    struct Case {
        double value, controlHeight, grey;
    };
    // Range -12..12 dB; H = control height - 8.
    const Case cases[] = {{12, 208, 0}, {-12, 208, 200}, {0, 208, 100}, {6, 108, 25}, {-12, 0, -8}};
    for (const Case& c : cases) {
        const HVSliderBar bar = eqBarRects(QRectF(3, 4, 10, 150), c.value, -12, 12, c.controlHeight);
        SCOPED_TRACE(c.value);
        EXPECT_EQ(bar.track, QRectF(3, 4, 4, 150));
        EXPECT_DOUBLE_EQ(bar.filled.height(), c.grey);
        EXPECT_EQ(bar.filled.width(), 4);
    }
}

// grab() forces a paint, and the knob picks its image during that paint, so the image name is only
// checked after each grab. The last line restores light mode for other tests.
TEST(HVEQKnob, KnobFollowsTheAppearanceAtEveryRedraw)
{
    vorn::test::qtApp();
    HVGlobalData::theGlobalData().setIsDarkMode(false);
    HVEQKnob knob;
    knob.resize(24, 160);
    knob.grab();
    EXPECT_EQ(knob.knobImage(), "Eqknob");
    HVGlobalData::theGlobalData().setIsDarkMode(true);
    knob.grab();
    EXPECT_EQ(knob.knobImage(), "EqknobDark");
    EXPECT_EQ(platform::ui::imageName(&knob), "EqknobDark");
    HVGlobalData::theGlobalData().setIsDarkMode(false);
}

// The text height is ascent + descent = 14. The frame moves down by floor((h - 14) / 2) and
// shrinks by twice that. So 21 gives an offset of 3 and a height of 15, and 10 gives -2 and grows
// to 14.
TEST(HVTextFieldCell, TextIsCentredVertically)
{
    struct Case {
        QRectF frame;
        double ascent, descent;
        QRectF adjusted;
    };
    const Case cases[] = {
        {{0, 0, 100, 20}, 10, 4, {0, 3, 100, 14}},
        {{5, 10, 50, 21}, 10, 4, {5, 13, 50, 15}},  // 3.5 is floored
        {{0, 0, 100, 14}, 10, 4, {0, 0, 100, 14}},
        {{0, 0, 100, 10}, 10, 4, {0, -2, 100, 14}},  // a short row grows around the text
    };
    for (const Case& c : cases)
        EXPECT_EQ(HVTextFieldCell::adjustedFrameToVerticallyCenterText(c.frame, c.ascent, c.descent), c.adjusted);
}

// The lock callback must fire on press, before the seek on release, so the time shown is held
// while the mouse is down.
TEST(HVTimeSlider, PressHoldsTheTimeAndReleaseSeeks)
{
    vorn::test::qtApp();
    HVTimeSlider slider;
    slider.resize(200, 20);
    std::vector<std::string> calls;
    slider.onSliderLock = [&] { calls.push_back("setSliderLock"); };
    slider.onSeek = [&] { calls.push_back("doSeek"); };
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(50, 10), QPointF(50, 10), Qt::LeftButton, Qt::LeftButton, {});
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(50, 10), QPointF(50, 10), Qt::LeftButton, {}, {});
    QApplication::sendEvent(&slider, &press);
    QApplication::sendEvent(&slider, &release);
    EXPECT_EQ(calls, (std::vector<std::string>{"setSliderLock", "doSeek"}));
}

// Returns an owning raw pointer. Callers wrap it in unique_ptr so each case frees its data.
QMimeData* drag(const QList<QUrl>& urls)
{
    auto* data = new QMimeData;
    data->setUrls(urls);
    return data;
}

// Acceptance is decided by extension regardless of case, so .FLAC passes. Text, folders and plain
// text without URLs are refused.
TEST(HVDropTargets, PlayerPictureTakesOneMusicFile)
{
    vorn::test::qtApp();
    vorn::test::TempDir dir;
    std::filesystem::create_directories(dir.path() / "Album");
    HVPlayerView view;
    QString opened;
    view.onOpenFile = [&](const QString& path) { opened = path; };
    struct Case {
        QUrl url;
        bool accepted;
    };
    const Case cases[] = {
        {QUrl::fromLocalFile("/music/Song.FLAC"), true},
        {QUrl::fromLocalFile("/music/notes.txt"), false},
        {QUrl::fromLocalFile(QString::fromStdString(dir.file("Album"))), false},
        {QUrl::fromLocalFile("/music/track.dsf"), true},
    };
    for (const Case& c : cases) {
        std::unique_ptr<QMimeData> data(drag({c.url}));
        EXPECT_EQ(view.draggingEntered(*data), c.accepted) << c.url.toString().toStdString();
    }
    std::unique_ptr<QMimeData> text(new QMimeData);
    text->setText("/music/Song.flac");
    EXPECT_FALSE(view.draggingEntered(*text));

    // performDragOperation takes no data, so it works on the file kept by the last accepted
    // draggingEntered. The ASSERT makes sure that state is set first.
    std::unique_ptr<QMimeData> song(drag({QUrl::fromLocalFile("/music/Song.flac")}));
    ASSERT_TRUE(view.draggingEntered(*song));
    EXPECT_TRUE(view.performDragOperation());
    EXPECT_EQ(opened, "/music/Song.flac");
}

// The playlist accepts folders as well as files. Each drop first returns to the playlist table and
// then adds every path in order, joined here with commas.
TEST(HVDropTargets, PlaylistTakesFilesAndFolders)
{
    vorn::test::qtApp();
    vorn::test::TempDir dir;
    std::filesystem::create_directories(dir.path() / "Album");
    const QString folder = QString::fromStdString(dir.file("Album"));
    HVPlaylistView view;
    std::vector<std::string> calls;
    view.onReturnPlaylistTable = [&] { calls.push_back("doReturnPlaylistTable"); };
    view.onAddFiles = [&](const QStringList& paths) { calls.push_back("add:" + paths.join(',').toStdString()); };

    std::unique_ptr<QMimeData> folderDrag(drag({QUrl::fromLocalFile(folder), QUrl::fromLocalFile("/m/a.mp3")}));
    EXPECT_TRUE(view.draggingEntered(*folderDrag));
    EXPECT_TRUE(view.performDragOperation(*folderDrag));
    EXPECT_EQ(calls, (std::vector<std::string>{"doReturnPlaylistTable", "add:" + folder.toStdString() + ",/m/a.mp3"}));

    // The folder was never created, so an existence check refuses it.
    std::unique_ptr<QMimeData> missingFolder(drag({QUrl::fromLocalFile(folder + "/gone")}));
    EXPECT_FALSE(view.draggingEntered(*missingFolder));

    // A web address carries a URL but no file names: accepted, nothing added.
    calls.clear();
    std::unique_ptr<QMimeData> web(drag({QUrl("https://example.com/stream.mp3")}));
    EXPECT_TRUE(view.draggingEntered(*web));
    EXPECT_TRUE(view.performDragOperation(*web));
    EXPECT_EQ(calls, std::vector<std::string>{"doReturnPlaylistTable"});
}

// The row posts on the notification center it is given, so a local center counts the showcontext
// posts without touching global observers.
TEST(HVPlaylistCellView, StartsEmptyAndItsBadgeAsksForTheContextMenu)
{
    vorn::test::qtApp();
    platform::NotificationCenter center;
    int asked = 0;
    center.addObserver(platform::notification::showcontext, [&](const platform::Notification&) { ++asked; });
    HVPlaylistCellView row(nullptr, center);
    EXPECT_TRUE(row.labelArtist()->text().isEmpty());
    EXPECT_TRUE(row.labelTitle()->text().isEmpty());
    EXPECT_TRUE(row.labelTime()->text().isEmpty());
    EXPECT_TRUE(row.imagePlay()->pixmap().isNull());
    row.buttonFormat()->click();
    EXPECT_EQ(asked, 1);
    // The badge acts as a plain button and does not stay checked after a click.
    EXPECT_FALSE(row.buttonFormat()->isChecked());
}

class SearchFieldKeys : public ::testing::Test {
protected:
    // The field is shown, made active and focused, then events are processed so focus is really
    // granted. The ASSERT stops the test early on a platform that will not grant focus.
    void SetUp() override
    {
        vorn::test::qtApp();
        field.show();
        QApplication::setActiveWindow(&field);
        field.setFocus();
        vorn::test::processEvents();
        ASSERT_TRUE(field.hasFocus());
    }
    // Sends the key with Control by default and returns whether the field handled it itself.
    bool press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        return field.performKeyEquivalent(&event);
    }
    QApplication& app = vorn::test::qtApp();  // before any widget
    HVSearchField field;
};

// Copy, cut, paste and undo return true only when they act. Select-all returns false even when it
// selects, so the event still reaches the menu.
TEST_F(SearchFieldKeys, ControlKeysActLikeTheCommandKey)
{
    EXPECT_FALSE(press(Qt::Key_A));  // empty: nothing selected, the menu may handle it
    EXPECT_FALSE(field.hasSelectedText());
    EXPECT_FALSE(press(Qt::Key_Z));  // nothing to undo
    EXPECT_FALSE(press(Qt::Key_C));  // nothing selected
    EXPECT_FALSE(press(Qt::Key_X));

    field.insert("Bach");
    EXPECT_FALSE(press(Qt::Key_A));  // selects everything, and the event travels on
    EXPECT_EQ(field.selectedText(), "Bach");
    EXPECT_TRUE(press(Qt::Key_C));
    EXPECT_EQ(QApplication::clipboard()->text(), "Bach");
    EXPECT_TRUE(press(Qt::Key_X));
    EXPECT_EQ(field.text(), "");
    EXPECT_TRUE(press(Qt::Key_V));
    EXPECT_EQ(field.text(), "Bach");
    EXPECT_TRUE(press(Qt::Key_Z));
    EXPECT_EQ(field.text(), "");
    EXPECT_FALSE(press(Qt::Key_B));
    EXPECT_FALSE(press(Qt::Key_V, Qt::NoModifier));
}

TEST_F(SearchFieldKeys, KeysAreFoundByTheirPosition)
{
    // A layout whose letter at the A position is not "A" still selects all.
    field.insert("Mozart");
    // Classification uses the native scan code, not the Qt key. Scan code 38 counts as A even
    // though the key reported is Q.
    QKeyEvent event(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier, 38, 0, 0);
    EXPECT_EQ(HVSearchField::positionKey(event), HVSearchField::Key::A);
    field.performKeyEquivalent(&event);
    EXPECT_EQ(field.selectedText(), "Mozart");
    // Scan code 24 is not a handled position, even though the Qt key is A.
    QKeyEvent elsewhere(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, 24, 0, 0);
    EXPECT_EQ(HVSearchField::positionKey(elsewhere), HVSearchField::Key::None);
}

// Once focus is cleared, even Control+V is refused and the text stays the same.
TEST_F(SearchFieldKeys, NothingWithoutTheFocus)
{
    field.insert("Bach");
    field.clearFocus();
    vorn::test::processEvents();
    EXPECT_FALSE(press(Qt::Key_V));
    EXPECT_EQ(field.text(), "Bach");
}

} // namespace
