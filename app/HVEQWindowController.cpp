/*
 * Builds the equaliser window and keeps its controls and the shared equaliser state in
 * HVGlobalData in step. Slider moves write gains under HVGlobalData::eqMutex(); preset, bypass,
 * bass and preview choices set flags, save the setup through the injected callback and post
 * notifications. Going the other way, windowDidBecomeMain and the equalizerchange observer refill
 * the controls from the global state through setEQSliderValue, which uses QSignalBlocker so that
 * filling a control never writes its value back. After each slider change, holdSliders switches
 * every slider off until the single-shot sliderGuard_ times out.
 */
#include "app/HVEQWindowController.h"

#include "app/HVSliderKnob.h"
#include "core/EqPresetEntry.h"
#include "core/HVGlobalData.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationNames.h"
#include "platform/ui/Localized.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>
#include <mutex>

using platform::ui::localized;
namespace note = platform::notification;

namespace {

// setEqValue drops values beyond ±30 dB; the band sliders reach only ±20 dB, so only direct
// callers can pass this limit.
constexpr double kBandLimit = 30.0;  // dB either way
constexpr int kBandSliderRange = 200; // ±20 dB in tenths
// With kPreGainStep 0.01, slider positions 0 to 200 give linear pre-gains 0.00 to 2.00.
constexpr int kPreSliderMaximum = 200; // 0 to 2 (linear) in hundredths
constexpr int kBassSliderMaximum = 120; // 0 to 12 dB in tenths

// Formats into a fixed 128-byte buffer; snprintf cuts longer lines to 127 characters before they
// reach platform::log.
template <typename... Args>
void logf(const char* format, Args... args)
{
    char line[128];
    std::snprintf(line, sizeof line, format, args...);
    platform::log(line);
}

int toSlider(double value, double step)
{
    return static_cast<int>(std::lround(value / step));
}

// Frequencies of 1000 Hz and up are shown in kHz with three significant digits (12500 gives
// "12.5K"); lower ones keep four digits (31.25 gives "31.25").
QString bandLabel(float hz)
{
    return hz >= 1000 ? QString::number(hz / 1000.0f, 'g', 3) + QStringLiteral("K") : QString::number(hz, 'g', 4);
}

QSlider* verticalSlider(QWidget* parent, int minimum, int maximum)
{
    auto* slider = new QSlider(Qt::Vertical, parent);
    slider->setRange(minimum, maximum);
    slider->setMinimumHeight(160);
    return slider;
}

} // namespace

// The window is built and wired before the event filter and the guard timer are set up; the
// observer is removed again in the destructor.
HVEQWindowController::HVEQWindowController(std::function<void()> saveSetupData, HVGlobalData& global,
                                           platform::NotificationCenter& center)
    : window_(std::make_unique<QWidget>()), saveSetupData_(std::move(saveSetupData)), global_(global), center_(center)
{
    buildWindow();
    connectControls();
    window_->installEventFilter(this);

    sliderGuard_.setSingleShot(true);
    sliderGuard_.setInterval(kSliderGuardMs);
    connect(&sliderGuard_, &QTimer::timeout, this, [this] { setContolsEnable(true); });

    previewSwitch_->setText(localized("Preview(Less delay)"));
    eqResetButton_->setText(QStringLiteral("Reset"));
    // Another part of the program may change the equaliser while the window is open; this keeps
    // the sliders showing the stored gains.
    changeObserver_ = center_.addObserver(note::equalizerchange, [this](const platform::Notification&) {
        equalizerChangeNotification();
    });
}

HVEQWindowController::~HVEQWindowController()
{
    center_.removeObserver(changeObserver_);
}

// Grid columns: 0 is Pre, 1 is a 12-pixel gap, 2 to kBandCount+1 are the bands, then one more gap
// and the Bass slider in the last column.
void HVEQWindowController::buildWindow()
{
    QWidget* w = window_.get();
    w->setWindowTitle(localized("Equalizer"));

    presetButton_ = new QComboBox(w);
    presetButton_->setMinimumWidth(200);
    eqSaveButton_ = new QPushButton(localized("Save"), w);
    eqResetButton_ = new QPushButton(w);
    bypassSwitch_ = new QCheckBox(localized("Bypass"), w);
    previewSwitch_ = new QCheckBox(w);
    bassBoosterSwitch_ = new QCheckBox(localized("Bass Booster"), w);

    auto* top = new QHBoxLayout;
    top->addWidget(presetButton_);
    top->addWidget(eqSaveButton_);
    top->addWidget(eqResetButton_);
    top->addStretch();
    top->addWidget(bypassSwitch_);
    top->addWidget(previewSwitch_);

    auto* bands = new QGridLayout;
    bands->setHorizontalSpacing(10);
    // Row 0 holds the slider, row 1 its caption; the label gets no parent here and is taken over
    // by the window once the layout is set on it.
    const auto addColumn = [bands](int column, QWidget* slider, const QString& label) {
        bands->addWidget(slider, 0, column, Qt::AlignHCenter);
        auto* text = new QLabel(label);
        text->setAlignment(Qt::AlignHCenter);
        bands->addWidget(text, 1, column, Qt::AlignHCenter);
    };
    preSlider_ = verticalSlider(w, 0, kPreSliderMaximum);
    addColumn(0, preSlider_, localized("Pre"));
    bands->setColumnMinimumWidth(1, 12);
    // The caption of each band comes from this array, so it must hold at least kBandCount
    // frequencies.
    const float* hz = global_.eqBand();
    for (int band = 0; band < kBandCount; ++band) {
        auto* slider = new HVEQKnob(w);
        slider->setOrientation(Qt::Vertical);
        slider->setRange(-kBandSliderRange, kBandSliderRange);
        slider->setMinimumHeight(160);
        // connectControls reads the band index back from this property when the slider changes.
        slider->setProperty("tag", band);
        slider->setObjectName(QStringLiteral("eqSlider%1").arg(band, 2, 10, QLatin1Char('0')));
        eqSliders_[static_cast<std::size_t>(band)] = slider;
        addColumn(band + 2, slider, bandLabel(hz[band]));
    }
    bands->setColumnMinimumWidth(kBandCount + 2, 12);
    bassSlider_ = verticalSlider(w, 0, kBassSliderMaximum);
    addColumn(kBandCount + 3, bassSlider_, localized("Bass"));

    auto* bass = new QHBoxLayout;
    bass->addStretch();
    bass->addWidget(bassBoosterSwitch_);

    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(18, 14, 18, 14);
    layout->addLayout(top);
    layout->addLayout(bands);
    layout->addLayout(bass);
}

void HVEQWindowController::connectControls()
{
    // A drag acts once, on release; clicks, keys and the wheel act on each change.
    const auto onSlider = [this](QSlider* slider, std::function<void(double)> action, double step) {
        // The slider position times its step gives the gain passed to the action: band position
        // -35 becomes -3.5 dB.
        const auto act = [slider, action, step] { action(slider->value() * step); };
        connect(slider, &QSlider::valueChanged, this, [slider, act] {
            if (!slider->isSliderDown())
                act();
        });
        connect(slider, &QSlider::sliderReleased, this, act);
    };
    for (int band = 0; band < kBandCount; ++band) {
        QSlider* slider = eqSliders_[static_cast<std::size_t>(band)];
        onSlider(slider, [this, slider](double v) { setEqValue(slider->property("tag").toInt(), v); }, kGainStep);
    }
    onSlider(preSlider_, [this](double v) { setPreGainValue(v); }, kPreGainStep);
    onSlider(bassSlider_, [this](double v) { setBassGainValue(v); }, kGainStep);

    // activated fires only on a user choice, not on the setCurrentIndex calls elsewhere in this
    // class.
    connect(presetButton_, &QComboBox::activated, this, [this](int index) { setEQWithName(presetButton_->itemText(index)); });
    connect(eqSaveButton_, &QPushButton::clicked, this, [this] { saveCustomEQ(); });
    connect(eqResetButton_, &QPushButton::clicked, this, [this] { resetEq(); });
    connect(bassBoosterSwitch_, &QCheckBox::clicked, this, [this](bool on) { setBassOn(on); });
    connect(bypassSwitch_, &QCheckBox::clicked, this, [this](bool on) { setBypass(on); });
    connect(previewSwitch_, &QCheckBox::clicked, this, [this](bool on) { setPreview(on); });
}

QWidget* HVEQWindowController::window() const
{
    return window_.get();
}

void HVEQWindowController::showWindow()
{
    window_->show();
    window_->raise();
    window_->activateWindow();
    // Offscreen and some window managers never activate: fill the controls all the same.
    if (!window_->isActiveWindow())
        windowDidBecomeMain();
}

void HVEQWindowController::close()
{
    window_->close();
}

// A Close event is only acted on while the window is visible, so closing a hidden window neither
// stops the preview nor saves.
bool HVEQWindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_.get()) {
        if (event->type() == QEvent::WindowActivate)
            windowDidBecomeMain();
        else if (event->type() == QEvent::Close && window_->isVisible())
            windowWillClose();
    }
    return QObject::eventFilter(watched, event);
}

// Switches preview on and asks the player to restart, so the buffered audio is dropped and
// playback resumes with the current settings.
void HVEQWindowController::doDropBufferAndResume()
{
    global_.setIsPreviewPlay(true);
    global_.setIsRestartPlay(true);
    center_.post(note::restartplay);
}

// The blockers keep the refill from firing slider actions; setChecked does not emit clicked, so
// the switches need none.
void HVEQWindowController::windowDidBecomeMain()
{
    {
        const QSignalBlocker blockPresets(presetButton_);
        const QSignalBlocker blockPre(preSlider_);
        bypassSwitch_->setChecked(global_.isOSEQBypass());
        previewSwitch_->setChecked(global_.isPreviewPlay());
        // setEQSliderValue, run just below, sets this switch again from isBassGainOn, and that
        // value is the one that stays.
        bassBoosterSwitch_->setChecked(global_.bassGain() != 0.0f);
        presetButton_->clear();
        for (const auto& preset : global_.eqArray())
            presetButton_->addItem(QString::fromStdString(preset.value(EqPresetEntry::name, std::string())));
        preSlider_->setValue(toSlider(global_.preGain(), kPreGainStep));
    }
    showHideSaveButton();
    platform::mainQueue().runSync([this] { setEQSliderValue(); });
}

// Playback is restarted only when preview was on, to leave preview mode; the close notification
// and the save happen in every case.
void HVEQWindowController::windowWillClose()
{
    if (global_.isPreviewPlay()) {
        global_.setIsPreviewPlay(false);
        global_.setIsRestartPlay(true);
        center_.post(note::restartplay);
    }
    center_.post(note::closeequalizer);
    save();
}

void HVEQWindowController::equalizerChangeNotification()
{
    platform::mainQueue().runSync([this] { setEQSliderValue(); });
}

// findText gives -1 for a name not in the list, which leaves the combo box with no selection.
void HVEQWindowController::showHideSaveButton()
{
    {
        const QSignalBlocker block(presetButton_);
        presetButton_->setCurrentIndex(presetButton_->findText(QString::fromStdString(global_.eqSelectedName())));
    }
    const int index = presetButton_->currentIndex();
    // No selection counts as a custom preset: Save stays available.
    const bool builtIn = index >= 0 && static_cast<std::uint64_t>(index) < global_.maxPrefixEQNum();
    eqSaveButton_->setHidden(builtIn);
}

// Only the sliders are switched; the preset box, buttons and switches stay usable while the guard
// runs.
void HVEQWindowController::setContolsEnable(bool enabled)
{
    for (QSlider* slider : eqSliders_)
        slider->setEnabled(enabled);
    preSlider_->setEnabled(enabled);
    bassSlider_->setEnabled(enabled);
}

// Every control written here is blocked first, so none of its change handlers writes the value
// back into the global state.
void HVEQWindowController::setEQSliderValue()
{
    const QSignalBlocker blockPresets(presetButton_);
    presetButton_->setCurrentIndex(presetButton_->findText(QString::fromStdString(global_.eqSelectedName())));
    const auto gains = global_.eqGainValues();
    for (int band = 0; band < kBandCount; ++band) {
        QSlider* slider = eqSliders_[static_cast<std::size_t>(band)];
        const QSignalBlocker block(slider);
        slider->setValue(toSlider(gains[static_cast<std::size_t>(band)], kGainStep));
    }
    const QSignalBlocker blockPre(preSlider_);
    preSlider_->setValue(toSlider(global_.preGain(), kPreGainStep));
    const QSignalBlocker blockBass(bassSlider_);
    bassSlider_->setValue(toSlider(global_.bassGain(), kGainStep));
    bassSlider_->setHidden(!global_.isBassGainOn());
    bassBoosterSwitch_->setChecked(global_.isBassGainOn());
}

// Restarting the single-shot timer on every call means the sliders come back 500 ms after the last
// change, not after the first.
void HVEQWindowController::holdSliders()
{
    setContolsEnable(false);
    sliderGuard_.start();
}

// The guard starts even for a band index or a value that is then rejected.
void HVEQWindowController::setEqValue(int band, double value)
{
    holdSliders();
    if (band < 0 || band >= kBandCount)
        return;
    if (value > kBandLimit || value < -kBandLimit) {
        logf("Erroe band[%d], value=%f", band, value);
        return;
    }
    logf("band[%d], value=%f", band, value);
    // The atomic store alone is relaxed; the lock orders it against the engine's reads of the
    // gains taken under the same mutex.
    const std::lock_guard lock(HVGlobalData::eqMutex());
    global_.eqGain()[band].store(static_cast<float>(value), std::memory_order_relaxed);
}

void HVEQWindowController::setPreGainValue(double value)
{
    holdSliders();
    logf("preGain, value=%f", value);
    const std::lock_guard lock(HVGlobalData::eqMutex());
    global_.setPreGain(static_cast<float>(value));
}

void HVEQWindowController::setBassGainValue(double value)
{
    holdSliders();
    logf("bassGain, value=%f", value);
    {
        const std::lock_guard lock(HVGlobalData::eqMutex());
        global_.setBassGain(static_cast<float>(value));
    }
    // Refreshing the controls after a bass change keeps the bass slider and switch in line with
    // the stored values.
    setEQSliderValue();
}

// Slider positions are set with signals blocked, so no action or guard fires; the bass gain is
// left as it is.
void HVEQWindowController::resetEq()
{
    for (QSlider* slider : eqSliders_) {
        const QSignalBlocker block(slider);
        slider->setValue(0);
    }
    {
        const QSignalBlocker block(preSlider_);
        preSlider_->setValue(toSlider(1.0, kPreGainStep));
    }
    const std::lock_guard lock(HVGlobalData::eqMutex());
    for (int band = 0; band < kBandCount; ++band)
        global_.eqGain()[band].store(0.0f, std::memory_order_relaxed);
    global_.setPreGain(1.0f);
}

// The preset is saved under the name now shown in the combo box, then the preset list and the
// setup are written.
void HVEQWindowController::saveCustomEQ()
{
    const std::string name = presetButton_->currentText().toStdString();
    HVGlobalData::saveEQGainWithName(name, global_);
    HVGlobalData::saveEQArray(global_); // logs its own failure
    save();
}

// The named preset is applied to the global gains first, so the saved setup, the Save button
// state, the player notification and the sliders all follow the new gains.
void HVEQWindowController::setEQWithName(const QString& name)
{
    logf("selected eq : %s", name.toUtf8().constData());
    HVGlobalData::setEQGainWithName(name.toStdString(), global_);
    save();
    showHideSaveButton();
    center_.post(note::equalizerchangeplayer);
    platform::mainQueue().runSync([this] { setEQSliderValue(); });
    logf("preGain=%f", static_cast<double>(global_.preGain()));
    const auto gains = global_.eqGainValues();
    for (int band = 0; band < kBandCount; ++band)
        logf("eqGain[%d]=%f", band, static_cast<double>(gains[static_cast<std::size_t>(band)]));
}

void HVEQWindowController::setBassOn(bool on)
{
    bassSlider_->setHidden(!on);
    bassBoosterSwitch_->setChecked(on);
    global_.setIsBassGainOn(on);
    platform::mainQueue().runSync([this] { setEQSliderValue(); });
}

void HVEQWindowController::setBypass(bool on)
{
    global_.setIsOSEQBypass(on);
}

// The restart flag is set both ways, but the restart notification is posted only when preview is
// turned on.
void HVEQWindowController::setPreview(bool on)
{
    global_.setIsPreviewPlay(on);
    global_.setIsRestartPlay(true);
    if (on)
        center_.post(note::restartplay);
}

// An empty callback makes saving do nothing.
void HVEQWindowController::save()
{
    if (saveSetupData_)
        saveSetupData_();
}
