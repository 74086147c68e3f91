/*
 * Drives the preferences window through its Qt controls and checks what ends up in the shared
 * HVGlobalData settings, the user defaults file, the save callback and the notification center.
 * Each test starts from restored default settings, no cross fade and English, with observers that
 * log the names of four notifications into `posted`. The controller is built last from a
 * device-list callback, a save counter, the defaults and the center. Most tests call
 * `initControls` to load the controls from the settings, then change a control and check the
 * settings, `saves` and `posted`. Window events (`windowDidBecomeMain`, `windowDidResignMain`) set
 * the labels and commit the sound editor text.
 */
#include "app/HVSetupWindowController.h"

#include "ui_HVSetupWindowController.h"

#include "core/HVGlobalData.h"
#include "platform/foundation/NotificationNames.h"
#include "platform/ui/Localized.h"
#include "platform/ui/ScriptedModal.h"
#include "platform/ui/UiApplication.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempDir.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace note = platform::notification;

namespace {

class Preferences : public ::testing::Test {
protected:
    // SetUp runs after all members, the controller included, are built, so it resets the global
    // singleton that earlier tests may have changed.
    void SetUp() override
    {
        vorn::test::qtApp();
        HVGlobalData::restoreDefaultSettings();
        HVGlobalData::theGlobalData().setHvCrossFadeOut(0);
        HVGlobalData::theGlobalData().setAppLanguage("en");
        for (const char* name : {note::outformat, note::listupdate, note::topwindow, note::topwindow2})
            center.addObserver(name, [this](const platform::Notification& n) { posted.push_back(n.name); });
    }

    // The controller exposes its form only as const; the tests cast that away to click and edit
    // controls.
    Ui::HVSetupWindowController& ui() { return const_cast<Ui::HVSetupWindowController&>(prefs.ui()); }
    void choose(QComboBox* popup, const QString& title)
    {
        const int index = popup->findText(title);
        ASSERT_GE(index, 0) << title.toStdString();
        // `setCurrentIndex` alone does not emit `activated`, which Qt sends only for user choices,
        // so the signal is emitted by hand to reach the controller's handler.
        popup->setCurrentIndex(index);
        popup->activated(index);
    }

    QApplication& app = vorn::test::qtApp();  // before any widget
    vorn::test::TempDir dir;
    // Defaults live in a file in the temp folder, so a second reader can check what was written to
    // disk.
    platform::UserDefaults defaults{dir.file("defaults.json")};
    platform::NotificationCenter center;
    int saves = 0;
    std::vector<std::string> posted;
    nlohmann::json devices = nlohmann::json::array(
        {{{"deviceID", "0"}, {"deviceUID", "hw:0,0"}, {"deviceName", "HDA Intel PCH"}, {"deviceManufacturer", "Intel"}},
         {{"deviceID", "1"}, {"deviceUID", "hw:1,0"}, {"deviceName", "USB DAC"}, {"deviceManufacturer", "Maker"}}});
    // Declared last so that `defaults`, `center` and `devices` exist before the controller takes
    // them.
    HVSetupWindowController prefs{[this] { return devices; }, [this] { ++saves; }, defaults, center};
};

TEST_F(Preferences, LanguagePopUpFollowsTheStoredCode)
{
    struct Case {
        nlohmann::json stored;
        const char* shown;
    };
    // Only the first stored code counts, and it must match exactly. "ko-KR" falls back to English,
    // "zh-Hant" wins over a later "en", and an empty list also gives English.
    const Case cases[] = {
        {nlohmann::json::array({"ko"}), "Korean"},
        {nlohmann::json::array({"ko-KR"}), "English"},  // a region suffix is not one of ours
        {nlohmann::json::array({"zh-Hant", "en"}), "Chinese (Traditional)"},
        {nlohmann::json::array({"de"}), "German"},
        {nlohmann::json::array(), "English"},
    };
    for (const Case& c : cases) {
        defaults.set("AppleLanguages", c.stored);
        // The current language is reset each round so only the stored code decides the choice.
        HVGlobalData::theGlobalData().setAppLanguage("en");
        prefs.initControls();
        EXPECT_EQ(ui().popupLanguage->currentText(), c.shown) << c.stored.dump();
    }
    EXPECT_EQ(ui().popupLanguage->count(), 8);
}

TEST_F(Preferences, ChoosingALanguageStoresItsCodeForTheNextStart)
{
    prefs.initControls();
    choose(ui().popupLanguage, "Japanese");
    EXPECT_EQ(*defaults.value("AppleLanguages"), nlohmann::json::array({"ja"}));
    // A fresh reader of the same file shows the choice was written to disk, not only kept in
    // memory.
    platform::UserDefaults written{dir.file("defaults.json")};
    EXPECT_EQ(*written.value("AppleLanguages"), nlohmann::json::array({"ja"}));
    // An unknown title maps to "en".
    EXPECT_EQ(HVSetupWindowController::languageCodeForTitle("Klingon"), "en");
    // A language change goes to the defaults only and does not call the save callback.
    EXPECT_EQ(saves, 0);
}

TEST_F(Preferences, RatePopUpTitles)
{
    struct Case {
        std::int64_t rate;
        const char* shown;
    };
    // Small values (0, 1, 2) are shown as multiples of the source rate, and the sample rates
    // 44100, 96000 and 12345 are shown in Hz.
    const Case cases[] = {{1, "1 x Source Rate"}, {2, "2 x Source Rate"}, {0, "0 x Source Rate"},
                          {96000, "96000 Hz"},    {44100, "44100 Hz"},    {12345, "12345 Hz"}};
    for (const Case& c : cases) {
        HVGlobalData::theGlobalData().setOutSampleRate(c.rate);
        prefs.initControls();
        EXPECT_EQ(HVSetupWindowController::shownTitle(ui().popupOSFRate), c.shown) << c.rate;
    }
}

TEST_F(Preferences, ChoosingTwiceTheSourceRateStoresTwo)
{
    prefs.initControls();
    choose(ui().popupOSFRate, "2 x Source Rate");
    HVGlobalData& g = HVGlobalData::theGlobalData();
    // The choice is stored both as the current and the saved rate, with one save and one
    // `outformat` notification.
    EXPECT_EQ(g.outSampleRate(), 2);
    EXPECT_EQ(g.outSampleRateSaved(), 2);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(posted, std::vector<std::string>{note::outformat});
    prefs.initControls();
    EXPECT_EQ(HVSetupWindowController::shownTitle(ui().popupOSFRate), "2 x Source Rate");

    choose(ui().popupOSFBit, "24 Bit");
    EXPECT_EQ(g.outSampleBit(), 24);
    EXPECT_EQ(g.outSampleBitSaved(), 24);
}

TEST_F(Preferences, DacModeGreysTheOversamplingControls)
{
    prefs.initControls();
    auto controls = [this] {
        return std::vector<bool>{ui().labelOverBit->isEnabled(), ui().labelOverRate->isEnabled(),
                                 ui().labelOverSample->isEnabled(), ui().btnEQEnabled->isEnabled(),
                                 ui().popupOSFBit->isEnabled(), ui().popupOSFRate->isEnabled()};
    };
    // The six controls are the oversampling labels, the two format pop-ups and the equalizer
    // button. DAC mode greys them all and turning it off brings them back; each click saves once.
    EXPECT_EQ(controls(), std::vector<bool>(6, true));
    ui().btnDACEnable->click();
    EXPECT_TRUE(HVGlobalData::theGlobalData().isDACModeOn());
    EXPECT_EQ(controls(), std::vector<bool>(6, false));
    ui().btnDACEnable->click();
    EXPECT_EQ(controls(), std::vector<bool>(6, true));
    EXPECT_EQ(saves, 2);
}

TEST_F(Preferences, EqualizerSwitchRestoresTheSavedFormat)
{
    HVGlobalData& g = HVGlobalData::theGlobalData();
    // The saved format differs from the current one, so the test can tell the switch copied the
    // saved values back.
    g.setOutSampleBitSaved(24);
    g.setOutSampleRateSaved(96000);
    g.setOutSampleBit(32);
    g.setOutSampleRate(1);
    prefs.initControls();
    ui().btnEQEnabled->click();
    EXPECT_FALSE(g.isOSEQModeOn());
    EXPECT_EQ(g.outSampleBit(), 24);
    EXPECT_EQ(g.outSampleRate(), 96000);
    EXPECT_EQ(HVSetupWindowController::shownTitle(ui().popupOSFRate), "96000 Hz");
}

TEST_F(Preferences, DevicePopUp)
{
    HVGlobalData& g = HVGlobalData::theGlobalData();
    g.setOutDeviceName("USB DAC");
    prefs.initControls();
    // Three entries: the two listed devices plus "System Default Device".
    EXPECT_EQ(ui().popupDevice->count(), 3);
    EXPECT_EQ(ui().popupDevice->currentText(), "USB DAC");
    g.setOutDeviceName("Gone Device");
    prefs.initControls();
    // A stored device that is no longer listed selects the first entry but leaves the stored name
    // as it was.
    EXPECT_EQ(ui().popupDevice->currentIndex(), 0);
    EXPECT_EQ(g.outDeviceName(), "Gone Device");

    choose(ui().popupDevice, "HDA Intel PCH");
    EXPECT_EQ(g.outDeviceName(), "HDA Intel PCH");
    EXPECT_FALSE(g.outIsDeviceDefault());
    choose(ui().popupDevice, "System Default Device");
    // The default entry stores the name "default" and sets the default flag.
    EXPECT_EQ(g.outDeviceName(), "default");
    EXPECT_TRUE(g.outIsDeviceDefault());
}

TEST_F(Preferences, CrossFadeIsTruncatedAndKeptInTheSliderRange)
{
    struct Case {
        double value;
        int stored;
    };
    // Fractions are cut toward zero (3.7 gives 3, -2.7 gives -2, 0.4 gives 0), then held to [-10,
    // 20]: 25 gives 20 and -99 gives -10. The label shows the stored value.
    const Case cases[] = {{3.7, 3}, {-2.7, -2}, {20, 20}, {25, 20}, {-99, -10}, {0.4, 0}};
    prefs.initControls();
    for (const Case& c : cases) {
        prefs.setCrossFade(c.value);
        EXPECT_EQ(HVGlobalData::theGlobalData().hvCrossFadeOut(), c.stored) << c.value;
        EXPECT_EQ(ui().labelCrossFade->text(), QString::number(c.stored));
    }
    // Moving the slider stores the value too.
    ui().sliderCrossFade->setValue(5);
    EXPECT_EQ(HVGlobalData::theGlobalData().hvCrossFadeOut(), 5);
}

TEST_F(Preferences, DsdPreGainStaysWithinItsItems)
{
    prefs.initControls();
    choose(ui().popupDSDPreGain, "5 dB");
    EXPECT_EQ(HVGlobalData::theGlobalData().dsdPreDB(), 5);
    // With no item selected the pre-gain falls back to 0 dB.
    ui().popupDSDPreGain->setCurrentIndex(-1);
    prefs.setDSDPreGain();
    EXPECT_EQ(HVGlobalData::theGlobalData().dsdPreDB(), 0);
    HVGlobalData::theGlobalData().setDsdPreDB(3);
    // After 3 dB is stored directly, init shows it and has the forced DSD box checked.
    prefs.initControls();
    EXPECT_TRUE(ui().btnForcedDSD->isChecked());
    EXPECT_EQ(HVSetupWindowController::shownTitle(ui().popupDSDPreGain), "3 dB");
}

TEST_F(Preferences, CheckBoxesSortAndSoundEditor)
{
    // Alerts are recorded in `modal` instead of being shown, so the screen saver alert can be
    // checked without blocking.
    platform::ui::ScopedScriptedModal modal;
    HVGlobalData& g = HVGlobalData::theGlobalData();
    prefs.initControls();
    ui().btnTopWindow->click();
    EXPECT_TRUE(g.isTopWindow());
    // One click on the top window box posts two notifications, in this order.
    EXPECT_EQ(posted, (std::vector<std::string>{note::topwindow, note::topwindow2}));
    ui().btnScrSaver->click();
    ASSERT_EQ(modal->alerts.size(), 1u);
    EXPECT_EQ(modal->alerts[0].message, "Changed entering screen saver mode setting.");
    ui().btnExitClose->click();
    ui().btnDeletePlaylist->click();
    EXPECT_TRUE(g.isExitClose());
    EXPECT_TRUE(g.isDeletePlaylistOpen());

    // The log is cleared so only the sort option's notification is compared.
    posted.clear();
    choose(ui().popupSortOption, "Auto Sort by Album/Track");
    EXPECT_EQ(g.playlistSort(), 2);
    EXPECT_EQ(posted, std::vector<std::string>{note::listupdate});

    ui().txtSoundEditor->setText("  /usr/bin/audacity \n");
    // The sound editor path is read when the window stops being main, with surrounding whitespace
    // trimmed; an empty field clears it.
    prefs.windowDidResignMain();
    EXPECT_EQ(g.soundEditor(), "/usr/bin/audacity");
    ui().txtSoundEditor->setText("");
    prefs.windowDidResignMain();
    EXPECT_EQ(g.soundEditor(), "");

    // Restoring defaults resets the settings and the check boxes, but the window still counts as
    // open until Close is clicked.
    ui().btnRestoreDefault->click();
    EXPECT_FALSE(g.isTopWindow());
    EXPECT_FALSE(ui().btnTopWindow->isChecked());
    EXPECT_TRUE(g.isPreferencesOpened());
    ui().btnClose->click();
    EXPECT_FALSE(g.isPreferencesOpened());
}

TEST_F(Preferences, TextsAreSetWhenTheWindowComesForward)
{
    // The labels are filled in when the window comes forward. This also makes Close the default
    // button and clears the meta window focus flag.
    prefs.windowDidBecomeMain();
    EXPECT_EQ(ui().labelLanguage->text(), "Language :");
    EXPECT_EQ(ui().lableCrossFadeTime->text(), "Cross Fade Time :");
    EXPECT_EQ(ui().btnDACEnable->text(), "DAC Control Mode");
    EXPECT_TRUE(ui().btnClose->isDefault());
    EXPECT_FALSE(HVGlobalData::theGlobalData().isMetaWindowFocused());
}

// Writes the window in light and dark mode to the build folder for a look.
TEST_F(Preferences, Screenshots)
{
    for (bool dark : {false, true}) {
        platform::ui::setupApplication(app, dark);
        // The app palette and the global dark flag are both switched, then events are processed
        // before the window is laid out and grabbed.
        HVGlobalData::theGlobalData().setIsDarkMode(dark);
        vorn::test::processEvents();
        prefs.windowDidBecomeMain();
        prefs.window()->adjustSize();
        const QImage shot = prefs.window()->grab().toImage();
        ASSERT_FALSE(shot.isNull());
        const QString path = QStringLiteral(VORN_SCREENSHOT_DIR "/preferences-%1.png").arg(dark ? "dark" : "light");
        EXPECT_TRUE(shot.save(path)) << path.toStdString();
        const QColor corner = shot.pixelColor(2, 2);
        // The corner pixel's lightness tells whether the window took the dark or light palette.
        EXPECT_EQ(corner.lightness() < 128, dark);
    }
    // Light palette and flag are put back so later tests see the default appearance.
    platform::ui::applyPalette(false);
    HVGlobalData::theGlobalData().setIsDarkMode(false);
}

} // namespace
