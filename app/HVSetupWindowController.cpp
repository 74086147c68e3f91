/*
 * Runs the preferences window. Each time the window becomes active, the controller refills every
 * control from HVGlobalData. Each user change is written back to HVGlobalData at once, saved
 * through the saveSetupData callback and, where the player needs it, announced through the
 * notification center. When the window stops being active, the sound editor text is stored and
 * saved. Pop-ups are connected to activated and check boxes to clicked, so the refill in
 * initControls does not write anything back.
 */
#include "app/HVSetupWindowController.h"

#include "ui_HVSetupWindowController.h"

#include "core/HVGlobalData.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationNames.h"
#include "platform/ui/DesktopServices.h"
#include "platform/ui/Localized.h"
#include "platform/ui/Modal.h"

#include <QEvent>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

using platform::ui::localized;
using platform::ui::localizedLabel;
using platform::ui::uiText;
namespace note = platform::notification;

namespace {

// The title is a uiText marker, translated with localized wherever it is shown or compared; the
// code is the value stored in the language default.
struct Language {
    const char* title;
    const char* code;
};
// Pop-up order; English first.
constexpr Language kLanguages[] = {
    {uiText("English"), "en"},
    {uiText("Korean"), "ko"},
    {uiText("Japanese"), "ja"},
    {uiText("Chinese (Simplified)"), "zh-Hans"},
    {uiText("Chinese (Traditional)"), "zh-Hant"},
    {uiText("German"), "de"},
    {uiText("French"), "fr"},
    {uiText("Spanish"), "es"},
};

// The first two items are multiples of the source rate and the rest are rates in Hz.
// firstWordNumber turns "2 x Source Rate" into 2 and "44100 Hz" into 44100, which is why
// initControls treats a stored rate of 2 or less as a multiple.
const char* const kRates[] = {"1 x Source Rate", "2 x Source Rate", "44100 Hz", "48000 Hz", "88200 Hz",
                              "96000 Hz", "176400 Hz", "192000 Hz", "352800 Hz", "384000 Hz",
                              "705600 Hz", "768000 Hz"};
// The DSD pre-gain pop-up lists 0 to 6 dB, seven items whose index equals their gain.
constexpr int kMaxDsdPreDB = 6;

// Programs that show the sound devices' settings, tried in order.
const char* const kAudioSetupPrograms[] = {"pavucontrol", "pavucontrol-qt"};

// A value not in the list leaves no item selected and shows the value as the placeholder instead.
// For example, a stored 20-bit depth shows "20 Bit" with index -1; shownTitle reads such a title
// back.
void select(QComboBox* popup, const QString& title)
{
    const int index = popup->findText(title);
    popup->setCurrentIndex(index);
    if (index < 0)
        popup->setPlaceholderText(title);
}

// Reads the text before the first space as an integer: "24 Bit" gives 24, and text that is not a
// number gives 0.
std::int64_t firstWordNumber(const QString& title)
{
    return title.section(' ', 0, 0).toLongLong();
}

} // namespace

HVSetupWindowController::HVSetupWindowController(DeviceListProvider devices, std::function<void()> saveSetupData,
                                                 platform::UserDefaults& defaults,
                                                 platform::NotificationCenter& center)
    : window_(std::make_unique<QWidget>()), ui_(std::make_unique<Ui::HVSetupWindowController>()),
      devices_(std::move(devices)), saveSetupData_(std::move(saveSetupData)), defaults_(defaults), center_(center)
{
    // The controls are built into window_, which this controller owns; the controller itself is a
    // separate object that watches the window's events.
    ui_->setupUi(window_.get());
    // Explanations are drawn in the quieter text colour of the current palette.
    for (QLabel* hint : {ui_->labelLanguageMessage, ui_->labelDacControl, ui_->labelGapless})
        hint->setForegroundRole(QPalette::PlaceholderText);
    window_->setWindowTitle(localized("Preferences"));
    // The filter turns window activation and deactivation into the refill and the save below.
    window_->installEventFilter(this);
    connectControls();
}

HVSetupWindowController::~HVSetupWindowController() = default;

QWidget* HVSetupWindowController::window() const
{
    return window_.get();
}

void HVSetupWindowController::showWindow()
{
    window_->show();
    window_->raise();
    window_->activateWindow();
    // Offscreen and some window managers never activate: fill the controls all the same.
    if (!window_->isActiveWindow())
        windowDidBecomeMain();
}

void HVSetupWindowController::close()
{
    window_->close();
}

bool HVSetupWindowController::eventFilter(QObject* watched, QEvent* event)
{
    // Only the window's own activation changes are handled; every event still continues to the
    // window, since the base filter never consumes it.
    if (watched == window_.get()) {
        if (event->type() == QEvent::WindowActivate)
            windowDidBecomeMain();
        else if (event->type() == QEvent::WindowDeactivate)
            windowDidResignMain();
    }
    return QObject::eventFilter(watched, event);
}

void HVSetupWindowController::connectControls()
{
    Ui::HVSetupWindowController& u = *ui_;
    // QComboBox::activated fires only for a user's choice, not for setCurrentIndex, so refilling
    // the pop-ups does not save them again.
    connect(u.popupLanguage, &QComboBox::activated, this, [this] { setLanguageChange(); });
    connect(u.popupDevice, &QComboBox::activated, this, [this] { setDevice(); });
    connect(u.popupOSFBit, &QComboBox::activated, this, [this] { setOSFBit(); });
    connect(u.popupOSFRate, &QComboBox::activated, this, [this] { setOSFReate(); });
    connect(u.popupDSDPreGain, &QComboBox::activated, this, [this] { setDSDPreGain(); });
    connect(u.popupSortOption, &QComboBox::activated, this, [this] { setSortOption(); });
    // valueChanged also fires for setValue called by code, which is why initControls blocks the
    // slider's signals while it sets the value.
    connect(u.sliderCrossFade, &QSlider::valueChanged, this, [this](int value) { setCrossFade(value); });
    // clicked fires only for user clicks, not for setChecked in initControls.
    connect(u.btnEQEnabled, &QCheckBox::clicked, this, [this] { setEQModeOn(); });
    connect(u.btnDACEnable, &QCheckBox::clicked, this, [this] { setDACMode(); });
    connect(u.btnExitClose, &QCheckBox::clicked, this, [this] { setExitClose(); });
    connect(u.btnTopWindow, &QCheckBox::clicked, this, [this] { setTopWindow(); });
    connect(u.btnScrSaver, &QCheckBox::clicked, this, [this] { setScrSaver(); });
    connect(u.btnDeletePlaylist, &QCheckBox::clicked, this, [this] { setDeletePlaylist(); });
    connect(u.btnRestoreDefault, &QPushButton::clicked, this, [this] { restoreSettings(); });
    connect(u.btnClose, &QPushButton::clicked, this, [this] { closeWindow(); });
    connect(u.btnAudioSetup, &QPushButton::clicked, this, [this] { showAudioMidiPreferences(); });
}

void HVSetupWindowController::setTexts()
{
    Ui::HVSetupWindowController& u = *ui_;
    u.labelDacControl->setText(localized("DAC sample rate control by song's sample rate"));
    u.labelLanguage->setText(localizedLabel("Language"));
    u.labelLanguageMessage->setText(localized("The language change is applied after the program is restarted."));
    u.labelOutput->setText(localizedLabel("Output"));
    u.labelAudioDevice->setText(localized("Audio Devices"));
    u.labelOverSample->setText(localized("Over Sampling Filter"));
    u.labelOverBit->setText(localized("Oversamping Bit"));
    u.labelOverRate->setText(localized("Oversamping Rate"));
    u.labelDSDPregain->setText(localized("Forced Pregain when playing a DSD file."));
    u.btnDACEnable->setText(localized("DAC Control Mode"));
    u.btnEQEnabled->setText(localized("Equalizer Mode"));
    u.lableCrossFadeTime->setText(localizedLabel("Cross Fade Time"));
    u.labelGapless->setText(localized("Gapless Play"));
    u.labelSecond->setText(localized("Second"));
    u.labelApplication->setText(localizedLabel("Application"));
    u.btnExitClose->setText(localized("Quit Application after closing window"));
    u.btnTopWindow->setText(localized("Always on top of all windows"));
    u.btnScrSaver->setText(localized("Avoid entering screen saver mode during music playback"));
    u.btnDeletePlaylist->setText(localized("Delete playlist before opening the entire folder or a playlist"));
    u.labelSoundEditor->setText(localizedLabel("Sound Editor"));
    u.btnRestoreDefault->setText(localized("Restore Default Settings"));
    u.btnClose->setText(localized("Close"));
    u.btnAudioSetup->setText(localized("Audio MIDI Setup"));
    // The forced-DSD box is shown without text.
    u.btnForcedDSD->setText(QString());
}

void HVSetupWindowController::windowDidBecomeMain()
{
    // The texts come before the controls, and the Close button becomes the default, so Enter
    // closes the window.
    setTexts();
    initControls();
    HVGlobalData::theGlobalData().setIsMetaWindowFocused(false);
    ui_->btnClose->setDefault(true);
}

void HVSetupWindowController::windowDidResignMain()
{
    // The sound editor field has no signal connected, so its text reaches HVGlobalData only here,
    // trimmed, when the window stops being active.
    const QString text = ui_->txtSoundEditor->text();
    HVGlobalData::theGlobalData().setSoundEditor(trimString(text).toStdString());
    save();
}

QString HVSetupWindowController::trimString(const QString& text)
{
    return text.trimmed();
}

QString HVSetupWindowController::shownTitle(const QComboBox* popup)
{
    // Mirrors select: when no item is chosen, the placeholder holds the stored value.
    return popup->currentIndex() >= 0 ? popup->currentText() : popup->placeholderText();
}

// An unknown code shows the English title.
QString HVSetupWindowController::languageTitleForCode(const QString& code)
{
    for (const Language& language : kLanguages)
        if (code == QLatin1String(language.code))
            return localized(language.title);
    return localized("English");
}

// The pop-up shows translated titles, so each one is compared after translation; a title that
// matches none gives "en".
QString HVSetupWindowController::languageCodeForTitle(const QString& title)
{
    for (const Language& language : kLanguages)
        if (title == localized(language.title))
            return QString::fromLatin1(language.code);
    return QStringLiteral("en");
}

int HVSetupWindowController::crossFadeFromSlider(double value, int minimum, int maximum)
{
    if (!std::isfinite(value))
        return 0;
    return std::clamp(static_cast<int>(std::trunc(std::clamp(value, double(minimum), double(maximum)))), minimum, maximum);
}

void HVSetupWindowController::initControls()
{
    HVGlobalData& g = HVGlobalData::theGlobalData();
    Ui::HVSetupWindowController& u = *ui_;
    // 1: devices.
    deviceArray_ = devices_ ? devices_() : nlohmann::json::array();
    if (!deviceArray_.is_array())
        deviceArray_ = nlohmann::json::array();
    // 2: language.
    u.popupLanguage->clear();
    for (const Language& language : kLanguages)
        u.popupLanguage->addItem(localized(language.title));
    // Used only when the stored value is a non-empty array whose first entry is a string;
    // otherwise the app language stays as it was.
    if (const auto codes = defaults_.value("AppleLanguages");
        codes && codes->is_array() && !codes->empty() && codes->front().is_string())
        g.setAppLanguage(codes->front().get<std::string>());
    platform::log("Default Language : " + g.appLanguage());
    u.popupLanguage->setCurrentText(languageTitleForCode(QString::fromStdString(g.appLanguage())));
    // 3: device.
    u.popupDevice->clear();
    // Item 0 is always the system default, which setDevice picks for index 0 or below.
    u.popupDevice->addItem(localized("System Default Device"));
    // Entries without a string deviceName are skipped. A stored name that matches no item falls
    // back to item 0.
    for (const auto& device : deviceArray_)
        if (device.is_object() && device.contains("deviceName") && device["deviceName"].is_string())
            u.popupDevice->addItem(QString::fromStdString(device["deviceName"].get<std::string>()));
    const int device = u.popupDevice->findText(QString::fromStdString(g.outDeviceName()));
    u.popupDevice->setCurrentIndex(device >= 0 ? device : 0);
    // 4: bit depth.
    u.popupOSFBit->clear();
    u.popupOSFBit->addItems({"16 Bit", "24 Bit", "32 Bit"});
    // A stored 24 selects "24 Bit"; a value outside 16, 24 and 32 becomes the placeholder.
    select(u.popupOSFBit, QStringLiteral("%1 Bit").arg(g.outSampleBit()));
    // 5: DSD pre-gain.
    u.popupDSDPreGain->clear();
    for (int db = 0; db <= kMaxDsdPreDB; ++db)
        u.popupDSDPreGain->addItem(QStringLiteral("%1 dB").arg(db));
    select(u.popupDSDPreGain, QStringLiteral("%1 dB").arg(g.dsdPreDB()));
    // 6: output rate.
    u.popupOSFRate->clear();
    for (const char* rate : kRates)
        u.popupOSFRate->addItem(QString::fromLatin1(rate));
    const std::int64_t rate = g.outSampleRate();
    // A stored 96000 selects "96000 Hz" and a stored 2 selects "2 x Source Rate"; a 0 gives "0 x
    // Source Rate", which matches no item and becomes the placeholder.
    select(u.popupOSFRate, rate > 2 ? QStringLiteral("%1 Hz").arg(rate) : QStringLiteral("%1 x Source Rate").arg(rate));
    // 7: sorting.
    u.popupSortOption->clear();
    u.popupSortOption->addItems({localized("Auto Sort Off"), localized("Auto Sort by Album/Title"),
                                 localized("Auto Sort by Album/Track")});
    const int sort = g.playlistSort();
    // Only 1 or 2 are kept; any other stored sort shows as "Auto Sort Off".
    u.popupSortOption->setCurrentIndex(sort == 1 || sort == 2 ? sort : 0);
    // 8: cross-fade.
    {
        // Blocked so that setValue does not call setCrossFade, which would save and notify during
        // a refill.
        const QSignalBlocker quiet(u.sliderCrossFade);
        // The range is set before the value, so a stored value above 20 is clamped to 20 by the
        // slider.
        u.sliderCrossFade->setMaximum(20);
        u.sliderCrossFade->setValue(g.hvCrossFadeOut());
    }
    u.labelCrossFade->setText(QString::number(g.hvCrossFadeOut()));
    // 9: check boxes.
    u.btnDACEnable->setChecked(g.isDACModeOn());
    // The oversampling controls are switched off while DAC control mode is on.
    setODFui(!g.isDACModeOn());
    u.btnEQEnabled->setChecked(g.isOSEQModeOn());
    u.btnExitClose->setChecked(g.isExitClose());
    u.btnTopWindow->setChecked(g.isTopWindow());
    u.btnScrSaver->setChecked(g.isScrSaverAlwaysOn());
    u.btnDeletePlaylist->setChecked(g.isDeletePlaylistOpen());
    // The forced-DSD box is checked whenever the pre-gain is above 0 dB.
    u.btnForcedDSD->setChecked(g.dsdPreDB() > 0);
    // 10, 11.
    u.txtSoundEditor->setText(QString::fromStdString(g.soundEditor()));
    // Only closeWindow clears this flag again.
    g.setIsPreferencesOpened(true);
}

void HVSetupWindowController::setODFui(bool enabled)
{
    Ui::HVSetupWindowController& u = *ui_;
    for (QWidget* control : std::initializer_list<QWidget*>{u.labelOverBit, u.labelOverRate, u.labelOverSample,
                                                            u.btnEQEnabled, u.popupOSFBit, u.popupOSFRate})
        control->setEnabled(enabled);
}

void HVSetupWindowController::closeWindow()
{
    // Cleared before closing; closing the window in any other way leaves the flag set.
    HVGlobalData::theGlobalData().setIsPreferencesOpened(false);
    window_->close();
}

void HVSetupWindowController::save()
{
    if (saveSetupData_)
        saveSetupData_();
}

void HVSetupWindowController::sendNotificationToPlayerView()
{
    center_.post(note::outformat);
}

void HVSetupWindowController::sendNotificationToPlayerList()
{
    center_.post(note::listupdate);
}

void HVSetupWindowController::setLanguageChange()
{
    // The code comes from the shown title and is stored as a one-element array, then written out
    // at once; the window's own text says the change applies after a restart.
    const QString code = languageCodeForTitle(ui_->popupLanguage->currentText());
    defaults_.set("AppleLanguages", nlohmann::json::array({code.toStdString()}));
    defaults_.synchronize();
}

void HVSetupWindowController::setDevice()
{
    HVGlobalData& g = HVGlobalData::theGlobalData();
    // An index of 0 or -1 selects the name "default" and marks the device as the system default.
    if (ui_->popupDevice->currentIndex() <= 0) {
        g.setOutDeviceName("default");
        g.setOutIsDeviceDefault(true);
    } else {
        g.setOutDeviceName(ui_->popupDevice->currentText().toStdString());
        g.setOutIsDeviceDefault(false);
    }
    save();
    sendNotificationToPlayerView();
}

void HVSetupWindowController::setOSFBit()
{
    HVGlobalData& g = HVGlobalData::theGlobalData();
    // "32 Bit" gives 32. Both the current and the saved value are set; setEQModeOn later restores
    // the current value from the saved copy.
    const std::int64_t bits = firstWordNumber(ui_->popupOSFBit->currentText());
    g.setOutSampleBit(bits);
    g.setOutSampleBitSaved(bits);
    save();
    sendNotificationToPlayerView();
}

void HVSetupWindowController::setOSFReate()
{
    HVGlobalData& g = HVGlobalData::theGlobalData();
    // "1 x Source Rate" gives 1 and "88200 Hz" gives 88200, stored the same way as the bit depth.
    const std::int64_t rate = firstWordNumber(ui_->popupOSFRate->currentText());
    g.setOutSampleRate(rate);
    g.setOutSampleRateSaved(rate);
    save();
    sendNotificationToPlayerView();
}

void HVSetupWindowController::setDSDPreGain()
{
    // The pop-up's index is the gain in dB; nothing outside the items' range is stored.
    HVGlobalData::theGlobalData().setDsdPreDB(std::clamp(ui_->popupDSDPreGain->currentIndex(), 0, kMaxDsdPreDB));
    save();
}

void HVSetupWindowController::setSortOption()
{
    // An index of -1, meaning no choice, is stored as 0 (sort off).
    const int index = std::max(ui_->popupSortOption->currentIndex(), 0);
    platform::log("setSortOption : " + std::to_string(index));
    HVGlobalData::theGlobalData().setPlaylistSort(index);
    save();
    sendNotificationToPlayerList();
}

void HVSetupWindowController::setCrossFade(double sliderValue)
{
    const QSlider* slider = ui_->sliderCrossFade;
    // The slider's value is turned into whole seconds within the slider's own range.
    const int seconds = crossFadeFromSlider(sliderValue, slider->minimum(), slider->maximum());
    HVGlobalData::theGlobalData().setHvCrossFadeOut(seconds);
    ui_->labelCrossFade->setText(QString::number(seconds));
    save();
    sendNotificationToPlayerView();
}

void HVSetupWindowController::setEQModeOn()
{
    HVGlobalData& g = HVGlobalData::theGlobalData();
    g.setIsOSEQModeOn(ui_->btnEQEnabled->isChecked());
    // Switching EQ mode restores the saved bit depth and rate, then refills the pop-ups so they
    // show those values.
    g.setOutSampleBit(g.outSampleBitSaved());
    g.setOutSampleRate(g.outSampleRateSaved());
    initControls();
    save();
}

void HVSetupWindowController::setDACMode()
{
    HVGlobalData::theGlobalData().setIsDACModeOn(ui_->btnDACEnable->isChecked());
    // The refill applies setODFui, enabling or disabling the oversampling controls for the new
    // mode.
    initControls();
    save();
}

void HVSetupWindowController::setExitClose()
{
    HVGlobalData::theGlobalData().setIsExitClose(ui_->btnExitClose->isChecked());
    save();
}

void HVSetupWindowController::setTopWindow()
{
    HVGlobalData::theGlobalData().setIsTopWindow(ui_->btnTopWindow->isChecked());
    save();
    // Two notifications are posted in turn after the setting is saved.
    center_.post(note::topwindow);
    center_.post(note::topwindow2);
}

void HVSetupWindowController::setScrSaver()
{
    HVGlobalData::theGlobalData().setIsScrSaverAlwaysOn(ui_->btnScrSaver->isChecked());
    save();
    // The setting is saved first; the alert only tells the user that it applies after a restart.
    platform::ui::showAlert(
        localized("Changed entering screen saver mode setting."),
        localized("The screen saver mode setting has been changed. Please restart Vorn Player to apply the settings."));
}

void HVSetupWindowController::setDeletePlaylist()
{
    HVGlobalData::theGlobalData().setIsDeletePlaylistOpen(ui_->btnDeletePlaylist->isChecked());
    save();
}

void HVSetupWindowController::restoreSettings()
{
    // Resets HVGlobalData, refills the controls from it, then saves the defaults.
    HVGlobalData::restoreDefaultSettings();
    initControls();
    save();
}

void HVSetupWindowController::showAudioMidiPreferences()
{
    // The programs are tried in order and the first one that launches ends the search; if none
    // launches, an alert suggests installing one.
    for (const char* program : kAudioSetupPrograms)
        if (platform::ui::launchProgram(QString::fromLatin1(program)))
            return;
    platform::ui::showAlert(localized("No program for the audio settings was found."),
                            localized("Install a mixer program such as pavucontrol."),
                            platform::ui::AlertStyle::Informational);
}
