/*
 * Checks the named-image registry and application setup. Every name the UI uses must be known and
 * draw at least one non-transparent pixel, and light and dark forms must differ. Unknown names
 * give null images, and setImage stores the name on the widget for imageName to read back.
 * setupApplication forces the C numeric locale, the Fusion style and a dark palette, which
 * applyPalette(false) makes light.
 */
#include "platform/ui/NamedImage.h"
#include "platform/ui/UiApplication.h"
#include "tests/support/QtTestApp.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include <gtest/gtest.h>

#include <clocale>

namespace {

using namespace platform::ui;

// Every image name the windows and menus ask for.
const char* const kNames[] = {
    "Defaultart", "StatusPlayer", "StatusNext", "StatusPlay", "StatusPause", "StatusPrev",
    "ConverterImage", "ConverteriImage", "EditorImage", "EditoriImage", "AlbumImage", "AlbumiImage",
    "Eqknob", "EqknobDark", "Cueimage", "Dsdimage", "Isoimage", "Isosacd", "IsosacdDark",
    "Playimage", "PlayimageDark", "Playbutton", "Playibutton", "Pausebutton", "Pauseibutton",
    "Nextbutton", "Nextibutton", "Prevbutton", "Previbutton", "Discmenuicon", "DiscmenuiconDark",
    "Encodeicon", "EncodeiconDark", "Eqicon", "EqiconDark", "Exportbutton", "ExportbuttonDark",
    "Importbutton", "ImportbuttonDark", "Folderbutton", "FolderbuttonDark", "LevelMeter",
    "LevelMeterDark", "Preferencesicon", "PreferencesiconDark", "Removeallbutton",
    "RemoveallbuttonDark", "Removeonebutton", "RemoveonebuttonDark", "Repeatallbutton",
    "RepeatallbuttonDark", "Repeatallnonebutton", "RepeatallnonebuttonDark", "Repeatbutton",
    "RepeatbuttonDark", "Repeatnonebutton", "RepeatnonebuttonDark", "Repeatonebutton",
    "RepeatonebuttonDark", "Scrolldownbutton", "ScrolldownbuttonDark", "Scrollupbutton",
    "ScrollupbuttonDark", "Seekbackbutton", "SeekbackbuttonDark", "Seekfrontbutton",
    "SeekfrontbuttonDark", "Shufflebutton", "ShufflebuttonDark", "Sounddownbutton",
    "SounddownbuttonDark", "Soundmutebutton", "SoundmutebuttonDark", "Soundonbutton",
    "SoundonbuttonDark", "Soundupbutton", "SoundupbuttonDark",
};

TEST(NamedImage, EveryNameDrawsSomething)
{
    vorn::test::qtApp();
    for (const char* name : kNames) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(hasImage(name));
        const QImage image = namedPixmap(name, QSize(32, 32)).toImage();
        ASSERT_FALSE(image.isNull());
        // Scans row by row and stops at the first pixel whose alpha is above zero.
        bool drawn = false;
        for (int y = 0; y < image.height() && !drawn; ++y)
            for (int x = 0; x < image.width() && !drawn; ++x)
                drawn = qAlpha(image.pixel(x, y)) > 0;
        EXPECT_TRUE(drawn);
    }
}

TEST(NamedImage, LightAndDarkFormsDiffer)
{
    vorn::test::qtApp();
    const QImage light = namedPixmap("Repeatbutton", QSize(24, 24)).toImage();
    const QImage dark = namedPixmap("RepeatbuttonDark", QSize(24, 24)).toImage();
    // Compared pixel for pixel at one size, so a dark form equal to the light one fails.
    EXPECT_NE(light, dark);
}

TEST(NamedImage, UnknownNameGivesNothing)
{
    vorn::test::qtApp();
    EXPECT_FALSE(hasImage("NoSuchImage"));
    // The empty name is not an image either.
    EXPECT_FALSE(hasImage(""));
    EXPECT_TRUE(namedPixmap("NoSuchImage", QSize(8, 8)).isNull());
    EXPECT_TRUE(namedIcon("NoSuchImage").isNull());
}

TEST(NamedImage, WidgetsRememberTheName)
{
    vorn::test::qtApp();
    QPushButton button;
    QLabel label;
    // A widget never given an image reports the empty name.
    EXPECT_EQ(imageName(&button), "");
    setImage(&button, "Playbutton");
    setImage(&label, "Defaultart");
    EXPECT_EQ(imageName(&button), "Playbutton");
    // On a button the image becomes its icon.
    EXPECT_FALSE(button.icon().isNull());
    EXPECT_EQ(imageName(&label), "Defaultart");
    // Setting again replaces the stored name.
    setImage(&button, "Pausebutton");
    EXPECT_EQ(imageName(&button), "Pausebutton");
}

TEST(UiApplication, NumericLocaleIsCAfterSetUp)
{
    QApplication& app = vorn::test::qtApp();
    // Adopts the environment's numeric locale first, so the check shows setupApplication itself
    // sets C.
    std::setlocale(LC_NUMERIC, "");
    // With true the palette is dark: the window colour's lightness is below the middle of 0 to
    // 255.
    setupApplication(app, true);
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    EXPECT_EQ(app.style()->name().toLower(), "fusion");
    EXPECT_LT(QApplication::palette().color(QPalette::Window).lightness(), 128);
    // Switching to the light palette lifts lightness above 128.
    applyPalette(false);
    EXPECT_GT(QApplication::palette().color(QPalette::Window).lightness(), 128);
}

} // namespace
