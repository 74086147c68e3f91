// The monitor thread (power assertion, stall watchdog), the level meter, volume, mute and the
// output device choice.
#include "app/HVPlayerWindowController.h"

#include "app/HVPlayerWindowUi.h"
#include "app/HVSliderKnob.h"
#include "core/HVGlobalData.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NamedLocks.h"
#include "platform/foundation/NotificationNames.h"
#include "platform/ui/NamedImage.h"

#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>

#include <cmath>

namespace note = platform::notification;

// Holds a power assertion while the player is in state 3 or 7 or a format conversion runs. It also
// counts stalled passes and stops playback when the position stays still and the list is empty. A
// break always ends at the final assignment, which records the position for the next pass.
void HVPlayerWindowController::monitorPass()
{
    auto& g = HVGlobalData::theGlobalData();
    for (;;) {
        const auto p = mAudioPlayer();
        const long state = p ? p->mState() : 0;
        const bool playing = state == 3 || state == 7;
        if (playing || g.isFormatConverting()) {
            // An ID of 0 means no assertion is held, so a new one is created only once and
            // released only once.
            if (assertionID_ == 0)
                assertionID_ = deps_.createAssertion(g.isScrSaverAlwaysOn(),
                                                     QStringLiteral("Music is playing or converting now"));
        } else if (assertionID_ != 0) {
            deps_.releaseAssertion(assertionID_);
            assertionID_ = 0;
        }
        const double now = mCurrentTime_;
        // Any movement, NaN on either side, state 4 or 0, or a stopped flag counts as progress:
        // the stall counter resets.
        if (now != monitorPrevPosition_ || std::isnan(now) || std::isnan(monitorPrevPosition_) || state == 4 ||
            state == 0 || isStop_) {
            monitorCount_ = 0;
            break;
        }
        // The counter grows by 2 and the value before the add decides. With one pass per second,
        // the counts seen are 0, then 2, then 4. Only the third stalled pass in a row reaches 4
        // and goes on to the stop.
        const int before = monitorCount_.fetch_add(2);
        if (before < 4)
            break;
        monitorCount_ = 0;
        // The stall stops playback only when the current list is empty and a player exists. The
        // counter is already reset, so a non-empty list just restarts the count.
        if (listCount() > 0 || !p)
            break;
        // After the stop, the loop runs again with isStop_ set. That pass resets the counter and
        // breaks, which records the position.
        p->cmdStop();
        isStop_ = true;
        post(note::artpause);
        post(note::mainpause);
        postToMain([this] { resetPlaybackTimeText(); });
        // On exit, the pass returns without recording the position.
        if (isExitThread_)
            return;
        // Straight back to the first step, keeping the previous position.
    }
    monitorPrevPosition_ = mCurrentTime_;
}

void HVPlayerWindowController::monitorLoop()
{
    monitorCount_ = 0;
    // -1 cannot match a real position at first, so the first pass counts as movement.
    monitorPrevPosition_ = -1;
    while (!isExitThread_) {
        monitorPass();
        // One pass per second sets the stall timing: about three still seconds trigger the stop.
        sleep(1.0);
    }
}

// Returns the delay before the next pass. It is 0.1 s when the meter is off or nothing could be
// read, and 0.01 s after a successful reading.
double HVPlayerWindowController::levelMeterPass()
{
    auto& g = HVGlobalData::theGlobalData();
    if (g.levelMeterOption() == 0)
        return 0.1;
    const auto player = mAudioPlayer();
    platform::ChannelLevels levels{};
    bool read = false;
    if (player) {
        // Under "audio_mutex", which also surrounds the queue's disposal.
        std::lock_guard lock(platform::namedLock("audio_mutex"));
        if (const auto queue = player->mAudioQueue())
            read = queue->getCurrentLevelMeter(levels) == platform::kAudioOk;
    }
    if (!read) {
        // A failed read zeroes all four bars on the main thread, so a stale reading does not stay
        // on show.
        postToMain([this] {
            for (QProgressBar* b : {ui_->levelMeterR, ui_->levelMeterL, ui_->levelMeterPeakR, ui_->levelMeterPeakL})
                b->setValue(0);
        });
        return 0.1;
    }
    // The scale depends on DAC, DSD and OSEQ modes, on preDB_ (set by displayOutFormat) and on the
    // pre-gain.
    const float c = hvplayer::levelMeterScale(g.isDACModeOn(), player->mAudioDecoder().isDSDFormat(), g.isOSEQModeOn(),
                                              preDB_, g.preGain());
    // Channel 0 feeds the right bars and channel 1 the left. Casting to int truncates toward zero.
    const int values[4] = {static_cast<int>(levels[0].averagePower * c), static_cast<int>(levels[1].averagePower * c),
                           static_cast<int>(levels[0].peakPower * c), static_cast<int>(levels[1].peakPower * c)};
    // The four values are captured by copy because the lambda runs later on the main thread.
    postToMain([this, r = values[0], l = values[1], pr = values[2], pl = values[3]] {
        ui_->levelMeterR->setValue(r);
        ui_->levelMeterL->setValue(l);
        ui_->levelMeterPeakR->setValue(pr);
        ui_->levelMeterPeakL->setValue(pl);
    });
    return 0.01;
}

void HVPlayerWindowController::levelMeterLoop()
{
    while (!isExitThread_)
        sleep(levelMeterPass());
}

void HVPlayerWindowController::setLevelMeterButton()
{
    auto& g = HVGlobalData::theGlobalData();
    const bool dark = g.isDarkMode();
    platform::ui::setImage(ui_->levelButton, dark ? QStringLiteral("LevelMeterDark") : QStringLiteral("LevelMeter"));
    // Mode 0 hides the meter. Mode 1 uses a gray, segmented 12 px style, and any other mode a
    // colored, continuous 16 px style.
    const std::uint64_t mode = g.levelMeterOption();
    ui_->levelMeterBox->setVisible(mode != 0);
    if (mode == 0)
        return;
    QString level, peak;
    if (mode == 1) {
        level = dark ? "rgb(167,167,167)" : "rgb(114,114,114)";
        peak = dark ? "rgb(214,214,214)" : "rgb(112,112,112)";
    } else {
        level = dark ? "rgb(70,173,173)" : "rgb(61,181,184)";
        peak = dark ? "rgb(85,212,213)" : "rgb(0,119,134)";
    }
    const QString chunk = mode == 1 ? QStringLiteral("width: 5px; margin: 0.5px;") : QString();
    const int h = mode == 1 ? 12 : 16;
    // Each peak bar takes the same geometry as its level bar and lies over it.
    ui_->levelMeterR->setGeometry(18, mode == 1 ? 3 : 1, 125, h);
    ui_->levelMeterPeakR->setGeometry(18, mode == 1 ? 3 : 1, 125, h);
    ui_->levelMeterL->setGeometry(18, mode == 1 ? 21 : 19, 125, h);
    ui_->levelMeterPeakL->setGeometry(18, mode == 1 ? 21 : 19, 125, h);
    for (QProgressBar* b : {ui_->levelMeterR, ui_->levelMeterL})
        b->setStyleSheet(QStringLiteral("QProgressBar { border: none; background: rgba(128,128,128,40); } "
                                        "QProgressBar::chunk { background: %1; %2 }")
                             .arg(level, chunk));
    for (QProgressBar* b : {ui_->levelMeterPeakR, ui_->levelMeterPeakL})
        b->setStyleSheet(QStringLiteral("QProgressBar { border: none; background: transparent; } "
                                        "QProgressBar::chunk { background: transparent; border-right: 2px solid %1; }")
                             .arg(peak));
}

void HVPlayerWindowController::setLevelMeterToggle()
{
    auto& g = HVGlobalData::theGlobalData();
    // OS versions 1 to 9 keep the meter as it is; a version of 0 still allows the toggle.
    if (g.osVersion() <= 9 && g.osVersion() != 0)
        return;
    g.setLevelMeterOption(hvplayer::nextLevelMeterMode(g.levelMeterOption()));
    setLevelMeterButton();
    // The bars are zeroed so the old reading does not show in the new style.
    for (QProgressBar* b : {ui_->levelMeterR, ui_->levelMeterL, ui_->levelMeterPeakR, ui_->levelMeterPeakL})
        b->setValue(0);
}

void HVPlayerWindowController::applyQueueLevel(float level)
{
    // A player whose queue is not made yet (or is gone) takes the level when it makes one.
    if (auto p = mAudioPlayer(); p && p->mAudioQueue())
        p->setVolumeLevel(level);
}

void HVPlayerWindowController::setVolume(float value)
{
    // The volume is clamped to 0 to 1 before it is stored, for example 1.3 is stored as 1.0.
    HVGlobalData::theGlobalData().setVolume(std::clamp(value, 0.0f, 1.0f));
    setVolumeControl();
}

void HVPlayerWindowController::setVolumeControl()
{
    const float v = HVGlobalData::theGlobalData().volume();
    applyQueueLevel(v);
    // The slider works in thousandths, for example 0.4567 becomes 457.
    ui_->volumeSlider->setValue(static_cast<int>(std::lround(v * 1000.0f)));
    ui_->labelVolume->setText(QString::fromStdString(hvplayer::volumeLabel(v)));
}

void HVPlayerWindowController::setVolumeUp()
{
    auto& g = HVGlobalData::theGlobalData();
    g.setVolume(hvplayer::volumeStep(g.volume(), +1));
    setVolumeControl();
}

void HVPlayerWindowController::setVolumeDown()
{
    auto& g = HVGlobalData::theGlobalData();
    g.setVolume(hvplayer::volumeStep(g.volume(), -1));
    setVolumeControl();
}

void HVPlayerWindowController::setMute()
{
    auto& g = HVGlobalData::theGlobalData();
    g.setIsMute(!g.isMute());
    // Unmuting takes the level from the slider position divided by 1000, not from the stored
    // volume.
    applyQueueLevel(g.isMute() ? 0.0f : static_cast<float>(ui_->volumeSlider->value()) / 1000.0f);
    setSoundButtonImage();
    post(note::menuupdate);
}

void HVPlayerWindowController::setSoundButtonImage()
{
    auto& g = HVGlobalData::theGlobalData();
    const bool dark = g.isDarkMode();
    platform::ui::setImage(ui_->soundMute, g.isMute() ? (dark ? QStringLiteral("SoundmutebuttonDark")
                                                               : QStringLiteral("Soundmutebutton"))
                                                      : (dark ? QStringLiteral("SoundonbuttonDark")
                                                              : QStringLiteral("Soundonbutton")));
}

void HVPlayerWindowController::initSoundDevice()
{
    auto& g = HVGlobalData::theGlobalData();
    // The stored volume is turned into slider ticks once, for use by every branch below.
    const int volumeTicks = static_cast<int>(std::lround(g.volume() * 1000.0f));
    // The name "default" skips the device list search and only sets the slider.
    if (g.outDeviceName() != "default") {
        std::vector<nlohmann::json> devices;
        const nlohmann::json list = deps_.outputDevices();
        if (list.is_array())
            devices.assign(list.begin(), list.end());
        const hvplayer::DeviceChoice choice = hvplayer::chooseOutputDevice(devices, g.outDeviceName());
        if (choice.hasUSBDevice)
            g.setHasUSBDevice(true);
        if (choice.matched) {
            g.setOutDeviceUID(choice.deviceUID);
            g.setOutDeviceID(choice.deviceID);
            // The slider is reset and the default flag cleared only when the matched device
            // differs from the current one. The same device keeps its slider position.
            if (static_cast<std::int64_t>(choice.deviceID) != currentAudioDevice_) {
                currentAudioDevice_ = choice.deviceID;
                ui_->volumeSlider->setValue(volumeTicks);
                g.setOutIsDeviceDefault(false);
            }
        } else {
            // When no device matches the stored name, the device is marked as the default one.
            ui_->volumeSlider->setValue(volumeTicks);
            g.setOutIsDeviceDefault(true);
        }
    } else {
        ui_->volumeSlider->setValue(volumeTicks);
    }
    // The queue level is 0 while muted, otherwise the stored volume.
    applyQueueLevel(g.isMute() ? 0.0f : g.volume());
    post(note::menuupdate);
}

void HVPlayerWindowController::displayOutFormat()
{
    auto& g = HVGlobalData::theGlobalData();
    const auto p = mAudioPlayer();
    // Without a player, the format is treated as not DSD.
    const bool dsd = p && p->mAudioDecoder().isDSDFormat();
    const hvplayer::OutFormat f = hvplayer::outFormat(g.isDACModeOn(), dsd, g.outSampleRateValue());
    ui_->labelBit->setText(QString::fromStdString(f.bits));
    // preDB_ feeds the level meter's scale in levelMeterPass.
    preDB_ = f.preDB;
    ui_->labelSampleRate->setText(QString::fromStdString(f.rate));
    platform::log("changed sample rete = " + std::to_string(g.outSampleRateValue()));
    // Every format change ends by running the output device selection again, which also reapplies
    // the volume.
    initSoundDevice();
}
