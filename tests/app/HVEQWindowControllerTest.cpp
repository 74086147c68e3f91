/*
 * Tests the equalizer window controller against the shared global settings and a notification
 * center of its own. Each case starts from the Flat preset with the bass, preview and restart
 * flags off. It then drives the controller through its sliders, switches and preset popup. It
 * checks the gains stored in the global data, the notifications posted, the log lines written and
 * how often the save callback ran. One case plays a tone through the audio engine into a WAV
 * capture to measure a band's boost, and another writes screenshots in light and dark mode.
 */
#include "app/HVEQWindowController.h"

#include "app/HVSliderKnob.h"
#include "core/HVAudioDecoder.h"
#include "core/HVAudioPlayer.h"
#include "core/HVGlobalData.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationNames.h"
#include "platform/ui/UiApplication.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/WavFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace note = platform::notification;
using namespace vorn::test;

namespace {

// Serves the event loop until the condition holds or the time is up.
bool waitFor(const std::function<bool()>& done, int ms)
{
    // Events are served in slices of at most 20 ms; the last call to done() counts a condition
    // that turns true right at the deadline.
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// The presets file and the temp folders live under $HOME: keep them out of the real home.
const bool kHomeSet = useTemporaryHome();

class EqWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // setLogHook hands back the previous hook, kept in quiet_ and put back in TearDown;
        // meanwhile every log line lands in logLines.
        quiet_ = platform::setLogHook([this](const std::string& l) { logLines.push_back(l); });
        // The global data is one object shared by every case, so its preset, gains and flags are
        // set to known values before each case.
        g.setEqSelectedName("Flat");
        HVGlobalData::loadEQArray(g);
        g.setBassGain(0);
        g.setIsBassGainOn(false);
        g.setIsPreviewPlay(false);
        g.setIsRestartPlay(false);
        // Only the names are kept, so a case can check both the order and the count of what was
        // posted.
        for (const char* name : {note::restartplay, note::closeequalizer, note::equalizerchangeplayer})
            center.addObserver(name, [this](const platform::Notification& n) { posted.push_back(n.name); });
        eq.windowDidBecomeMain();
        // The lines written by windowDidBecomeMain are dropped, so a case sees only its own.
        logLines.clear();
    }
    void TearDown() override
    {
        eq.window()->hide();
        platform::setLogHook(std::move(quiet_));
    }

    bool hasLog(const std::string& line) const
    {
        return std::find(logLines.begin(), logLines.end(), line) != logLines.end();
    }
    void choose(const QString& name)
    {
        const int index = eq.presetButton()->findText(name);
        // An ASSERT in a void helper only returns from the helper; the calling case keeps running.
        ASSERT_GE(index, 0) << name.toStdString();
        eq.presetButton()->setCurrentIndex(index);
        // setCurrentIndex does not emit activated, which Qt raises for a user's pick, so the
        // signal is emitted by hand to act as one.
        eq.presetButton()->activated(index);
    }

    QApplication& app = qtApp();
    HVGlobalData& g = HVGlobalData::theGlobalData();
    platform::NotificationCenter center;
    int saves = 0;
    std::vector<std::string> posted;
    std::vector<std::string> logLines;
    platform::LogHook quiet_;
    // Members are built in declaration order, so eq is built last and the save counter, global
    // data and center it takes by reference already exist.
    HVEQWindowController eq{[this] { ++saves; }, g, center};
};

TEST_F(EqWindow, BandValuesWithinThirtyDecibelsAreAppliedOthersRefused)
{
    struct Case {
        int band;
        double value;
        float stored;  // eqGain[band] afterwards (the old value is 0)
        const char* log;
    };
    // Limits of ±30 are accepted; 30.5 and -31 are refused, so the band keeps the 0 from the reset
    // and the refusal line is logged, spelling as written.
    const Case cases[] = {
        {3, 6.5, 6.5f, "band[3], value=6.500000"},
        {11, 30.0, 30.0f, "band[11], value=30.000000"},
        {0, -30.0, -30.0f, "band[0], value=-30.000000"},
        {5, 30.5, 0.0f, "Erroe band[5], value=30.500000"},
        {6, -31.0, 0.0f, "Erroe band[6], value=-31.000000"},
    };
    for (const Case& c : cases) {
        eq.resetEq();
        logLines.clear();
        eq.setEqValue(c.band, c.value);
        EXPECT_EQ(g.eqGainValues()[static_cast<std::size_t>(c.band)], c.stored) << c.value;
        EXPECT_TRUE(hasLog(c.log)) << c.log;
    }
    // A tag that is no band changes nothing.
    eq.resetEq();
    // Bands run from 0 to 11, so tag 12 must leave all twelve gains at 0 without a save or a
    // notification.
    eq.setEqValue(12, 3.0);
    for (float gain : g.eqGainValues())
        EXPECT_EQ(gain, 0.0f);
    EXPECT_EQ(saves, 0);
    EXPECT_TRUE(posted.empty());
}

// The guard against flooding the engine runs on a timer: the event loop keeps serving.
TEST_F(EqWindow, SliderMoveHoldsTheSlidersWithoutBlocking)
{
    eq.window()->show();
    eq.eqSlider(4)->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // The stored gain is the slider value times kGainStep, so a single step moves the gain by
    // exactly one step.
    EXPECT_FLOAT_EQ(g.eqGainValues()[4], static_cast<float>(eq.eqSlider(4)->value() * HVEQWindowController::kGainStep));
    EXPECT_FALSE(eq.eqSlider(0)->isEnabled());
    EXPECT_FALSE(eq.preSlider()->isEnabled());
    EXPECT_FALSE(eq.bassSlider()->isEnabled());
    EXPECT_TRUE(eq.sliderGuard().isActive());
    EXPECT_EQ(eq.sliderGuard().interval(), HVEQWindowController::kSliderGuardMs);
    bool served = false;
    // This zero-delay timer is queued after the move; it has run by the time the sliders are
    // enabled again, which shows the guard let the loop keep serving.
    QTimer::singleShot(0, [&served] { served = true; });
    EXPECT_TRUE(waitFor([&] { return eq.eqSlider(0)->isEnabled(); }, 2000));
    EXPECT_TRUE(served);
    EXPECT_TRUE(eq.preSlider()->isEnabled());
}

TEST_F(EqWindow, SaveIsHiddenForBuiltInPresets)
{
    ASSERT_GT(g.maxPrefixEQNum(), 0u);
    const QString builtIn = eq.presetButton()->itemText(0);
    // Built-in presets fill the indices below maxPrefixEQNum, so the item at that index is the
    // first custom one.
    const QString custom = eq.presetButton()->itemText(static_cast<int>(g.maxPrefixEQNum()));
    choose(builtIn);
    EXPECT_TRUE(eq.eqSaveButton()->isHidden());
    choose(custom);
    EXPECT_FALSE(eq.eqSaveButton()->isHidden());
    // A selected name that is in no item leaves Save available.
    g.setEqSelectedName("No Such Preset");
    eq.showHideSaveButton();
    // A name that matches no item leaves the popup at -1, with no current item.
    EXPECT_EQ(eq.presetButton()->currentIndex(), -1);
    EXPECT_FALSE(eq.eqSaveButton()->isHidden());
}

TEST_F(EqWindow, ChoosingAPresetAppliesSavesAndTellsThePlayer)
{
    const QString name = eq.presetButton()->itemText(0);
    choose(name);
    EXPECT_EQ(g.eqSelectedName(), name.toStdString());
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(posted, std::vector<std::string>{note::equalizerchangeplayer});
    EXPECT_TRUE(hasLog("selected eq : " + name.toStdString()));
    const auto gains = g.eqGainValues();
    for (int band = 0; band < 12; ++band)
        EXPECT_EQ(eq.eqSlider(band)->value(), std::lround(gains[static_cast<std::size_t>(band)] * 10)) << band;
    EXPECT_EQ(eq.preSlider()->value(), std::lround(g.preGain() * 100));
}

TEST_F(EqWindow, ResetLeavesThePresetAndTheBassAlone)
{
    choose(eq.presetButton()->itemText(0));
    g.setIsBassGainOn(true);
    g.setBassGain(6);
    // The save from choosing the preset is cleared, so only saves made by resetEq would count.
    saves = 0;
    const std::string selected = g.eqSelectedName();
    eq.resetEq();
    for (int band = 0; band < 12; ++band) {
        EXPECT_EQ(g.eqGainValues()[static_cast<std::size_t>(band)], 0.0f);
        EXPECT_EQ(eq.eqSlider(band)->value(), 0);
    }
    EXPECT_EQ(g.preGain(), 1.0f);
    EXPECT_EQ(eq.preSlider()->value(), 100);
    EXPECT_EQ(g.eqSelectedName(), selected);
    EXPECT_TRUE(g.isBassGainOn());
    EXPECT_EQ(g.bassGain(), 6.0f);
    EXPECT_EQ(saves, 0);
}

TEST_F(EqWindow, SaveStoresTheLiveGainsIntoTheCustomPreset)
{
    const QString custom = eq.presetButton()->itemText(static_cast<int>(g.maxPrefixEQNum()));
    choose(custom);
    eq.setEqValue(2, 4.5);
    eq.setPreGainValue(0.8);
    // Only the save from clicking Save is counted; the stored preset is the custom one at index
    // maxPrefixEQNum.
    saves = 0;
    eq.eqSaveButton()->click();
    EXPECT_EQ(saves, 1);
    const auto presets = g.eqArray();
    const auto& stored = presets[g.maxPrefixEQNum()];
    EXPECT_EQ(stored["EQNAME"], custom.toStdString());
    EXPECT_FLOAT_EQ(stored["EQGAINS"][2].get<float>(), 4.5f);
    EXPECT_FLOAT_EQ(stored["EQPREAMP"].get<float>(), 0.8f);
}

TEST_F(EqWindow, BassBoosterSwitchShowsAndHidesTheSliderKeepingTheGain)
{
    g.setBassGain(5);
    eq.bassBoosterSwitch()->click();
    EXPECT_TRUE(g.isBassGainOn());
    EXPECT_FALSE(eq.bassSlider()->isHidden());
    // A bass gain of 5 shows as 50 on the slider; turning the booster off hides the slider but
    // keeps the gain.
    EXPECT_EQ(eq.bassSlider()->value(), 50);
    eq.bassBoosterSwitch()->click();
    EXPECT_FALSE(g.isBassGainOn());
    EXPECT_TRUE(eq.bassSlider()->isHidden());
    EXPECT_EQ(g.bassGain(), 5.0f);
}

TEST_F(EqWindow, OpeningAndClosingRestartPlaybackForPreview)
{
    eq.doDropBufferAndResume();
    EXPECT_TRUE(g.isPreviewPlay());
    EXPECT_TRUE(g.isRestartPlay());
    eq.showWindow();
    EXPECT_TRUE(eq.previewSwitch()->isChecked());
    eq.close();
    // The preview flag makes showing and closing the window post restartplay, and closing then
    // posts closeequalizer, turns preview off and saves once.
    EXPECT_EQ(posted, (std::vector<std::string>{note::restartplay, note::restartplay, note::closeequalizer}));
    EXPECT_FALSE(g.isPreviewPlay());
    EXPECT_EQ(saves, 1);

    // Without preview only the closing is told; closing a hidden window does nothing.
    posted.clear();
    eq.showWindow();
    eq.close();
    // The second close finds the window hidden, so it posts nothing and does not add a save.
    eq.close();
    EXPECT_EQ(posted, std::vector<std::string>{note::closeequalizer});
    EXPECT_EQ(saves, 2);
}

TEST_F(EqWindow, SwitchesSetBypassAndPreview)
{
    eq.bypassSwitch()->click();
    EXPECT_TRUE(g.isOSEQBypass());
    eq.bypassSwitch()->click();
    EXPECT_FALSE(g.isOSEQBypass());
    eq.previewSwitch()->click();
    EXPECT_TRUE(g.isPreviewPlay());
    EXPECT_EQ(posted, std::vector<std::string>{note::restartplay});
    g.setIsRestartPlay(false);
    eq.previewSwitch()->click();
    EXPECT_FALSE(g.isPreviewPlay());
    // Turning preview off sets the restart flag but posts nothing, so the count stays at the one
    // restartplay from turning it on.
    EXPECT_TRUE(g.isRestartPlay());
    EXPECT_EQ(posted.size(), 1u);
}

TEST_F(EqWindow, PlayerPresetChangeRefreshesTheSliders)
{
    std::array<float, 12> gains{};
    gains[7] = -4.0f;
    g.setEqGainValues(gains);
    // equalizerchange makes the window reload its sliders from the global gains: -4.0 dB becomes
    // -40.
    center.post(note::equalizerchange);
    EXPECT_EQ(eq.eqSlider(7)->value(), -40);
}

// The left channel of a WAV capture (16-bit PCM or 32-bit float) as floats.
std::vector<float> leftChannel(const std::string& wav)
{
    std::vector<float> out;
    std::uint16_t format = 0, channels = 0, bits = 0;
    // RIFF chunks start after the 12-byte file header; each has a 4-byte id and a 4-byte size,
    // read here in host byte order.
    for (std::size_t at = 12; at + 8 <= wav.size();) {
        std::uint32_t size = 0;
        std::memcpy(&size, wav.data() + at + 4, 4);
        const std::string id = wav.substr(at, 4);
        const char* body = wav.data() + at + 8;
        if (id == "fmt ") {
            std::memcpy(&format, body, 2);
            std::memcpy(&channels, body + 2, 2);
            // In the fmt chunk the format tag is at offset 0, the channel count at 2 and the bits
            // per sample at 14.
            std::memcpy(&bits, body + 14, 2);
        } else if (id == "data" && channels > 0) {
            // A data chunk met before any fmt chunk is skipped, because channels is still 0;
            // stereo 16-bit gives a frame of 4 bytes.
            const std::size_t frame = channels * bits / 8u;
            // The size is capped at the bytes actually present, and only the first sample of each
            // frame, the left channel, is read.
            const std::size_t frames = std::min<std::size_t>(size, wav.size() - at - 8) / frame;
            for (std::size_t i = 0; i < frames; ++i) {
                if (format == 3 && bits == 32) {
                    float v;
                    std::memcpy(&v, body + i * frame, 4);
                    out.push_back(v);
                } else if (format == 1 && bits == 16) {
                    std::int16_t v;
                    std::memcpy(&v, body + i * frame, 2);
                    // 16-bit samples are scaled into [-1, 1); formats other than 32-bit float and
                    // 16-bit PCM add no samples.
                    out.push_back(v / 32768.0f);
                }
            }
        }
        // Chunks are padded to an even length: a 5-byte body moves on by 8 + 5 + 1 = 14 bytes.
        at += 8 + size + (size & 1);
    }
    return out;
}

// Raising the 1 kHz band with its slider raises a 1 kHz tone by that much in what the engine
// plays (captured by the WAV sink).
TEST_F(EqWindow, BandSliderIsHeardInWhatIsPlayed)
{
    TempDir dir;
    const std::string path = dir.file("tone.wav");
    writeFile(path, wavBytes(PcmSpec{2, 44100, 16, false, 30000}));  // left channel: 1 kHz
    // The equalizer is put in the signal path, and mute, volume, preview and crossfade are fixed,
    // so only the band gain differs between the two runs.
    g.setIsOSEQModeOn(true);
    g.setIsDACModeOn(false);
    g.setIsOSEQBypass(false);
    g.setIsPreviewPlay(false);
    g.setIsMute(false);
    g.setVolume(1.0f);
    g.setHvCrossFadeOut(0);
    eq.resetEq();
    ScopedEnv clock("VORN_AUDIO_CLOCK", "fast");
    int runs = 0;
    const auto play = [&] {
        const std::string capture = dir.file("capture" + std::to_string(++runs) + ".wav");
        // Each run writes its own capture file, because the sink setting is scoped to that run.
        ScopedEnv sink("VORN_AUDIO_SINK", "wav:" + capture);
        auto p = HVAudioPlayer::create();
        p->cmdOpen(path, 0, 0);
        EXPECT_TRUE(waitFor([&] { return p->mLoaded(); }, 10000));
        nlohmann::json meta;
        std::vector<std::uint8_t> art;
        p->mAudioDecoder().getAudioInfo(p->mPlayingFilePath(), meta, art);
        p->setIsStartReady(true);
        EXPECT_TRUE(waitFor([&] { return p->mState() == 8; }, 10000)) << "state " << p->mState();
        p->stopAudioQueue();
        p->removeAudioQueue();
        // The capture is read only once the command thread has ended after the queue is stopped
        // and removed.
        EXPECT_TRUE(waitFor([&] { return !p->isCommandThreadRunning(); }, 10000));
        return leftChannel(readFile(capture));
    };
    const auto flat = play();
    // A slider value of 120 stands for +12 dB on band 4, as the next check confirms.
    eq.eqSlider(4)->setValue(120);  // 1 kHz, +12 dB
    ASSERT_FLOAT_EQ(g.eqGainValues()[4], 12.0f);
    const auto boosted = play();
    ASSERT_GT(flat.size(), 25000u);
    ASSERT_GT(boosted.size(), 25000u);
    // The steady middle of the tone, past the filters' settling.
    const auto power = [](const std::vector<float>& v) {
        double sum = 0;
        for (std::size_t i = 5000; i < 25000; ++i)
            sum += double(v[i]) * v[i];
        return sum;
    };
    // The ratio of summed squares over samples 5000 to 24999 is turned into decibels; a 12 dB
    // boost means about 15.85 times the power, within 1 dB.
    EXPECT_NEAR(10 * std::log10(power(boosted) / power(flat)), 12.0, 1.0);
    // The gains go back to flat so that later cases sharing the global data are not boosted.
    eq.resetEq();
}

// Writes the window in light and dark mode to the build folder for a look.
TEST_F(EqWindow, Screenshots)
{
    choose(eq.presetButton()->itemText(0));
    for (bool dark : {false, true}) {
        // The palette and the global dark flag are set together, and events are served before the
        // window is shown and grabbed.
        platform::ui::setupApplication(app, dark);
        g.setIsDarkMode(dark);
        processEvents();
        eq.showWindow();
        eq.window()->resize(eq.window()->sizeHint());
        const QImage shot = eq.window()->grab().toImage();
        ASSERT_FALSE(shot.isNull());
        const QString path = QStringLiteral(VORN_SCREENSHOT_DIR "/equalizer-%1.png").arg(dark ? "dark" : "light");
        EXPECT_TRUE(shot.save(path));
        // The pixel at (2, 2) must be dark exactly in dark mode, showing that the palette reached
        // the window.
        EXPECT_EQ(shot.pixelColor(2, 2).lightness() < 128, dark);
        eq.window()->hide();
    }
    // Light mode is restored for the cases that run after this one.
    platform::ui::applyPalette(false);
    g.setIsDarkMode(false);
}

} // namespace
