#pragma once

#include "app/HVWindowInterfaces.h"
#include "platform/foundation/NotificationCenter.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>

class HVEQKnob;
class HVGlobalData;
class QCheckBox;
class QComboBox;
class QPushButton;
class QSlider;

// The equaliser window: twelve band sliders, pre-amplification, bass booster, presets with
// Save and Reset, Bypass and Preview. The gains go to the shared state under the equaliser
// lock, where the filter chain picks them up with its next buffer.
class HVEQWindowController : public QObject, public HVEQWindowInterface {
    Q_OBJECT
public:
    static constexpr int kBandCount = 12;
    // Slider units: band and bass sliders in tenths of a dB, pre-amplification in hundredths.
    static constexpr double kGainStep = 0.1;
    static constexpr double kPreGainStep = 0.01;
    // After a slider change the sliders stay off this long, so the engine is not flooded.
    static constexpr int kSliderGuardMs = 500;

    explicit HVEQWindowController(std::function<void()> saveSetupData, HVGlobalData& global,
                                  platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter());
    ~HVEQWindowController() override;

    QWidget* window() const override;
    void showWindow() override;
    void close() override;
    void doDropBufferAndResume() override;

    void windowDidBecomeMain();
    void windowWillClose();
    void equalizerChangeNotification();
    void showHideSaveButton();
    void setContolsEnable(bool enabled);
    void setEQSliderValue();

    // Actions.
    void resetEq();
    void saveCustomEQ();
    void setEQWithName(const QString& name);
    void setPreGainValue(double value);
    void setBassGainValue(double value);
    void setEqValue(int band, double value);
    void setBassOn(bool on);
    void setBypass(bool on);
    void setPreview(bool on);

    QComboBox* presetButton() const { return presetButton_; }
    QCheckBox* bypassSwitch() const { return bypassSwitch_; }
    QCheckBox* previewSwitch() const { return previewSwitch_; }
    QCheckBox* bassBoosterSwitch() const { return bassBoosterSwitch_; }
    QSlider* preSlider() const { return preSlider_; }
    QSlider* bassSlider() const { return bassSlider_; }
    HVEQKnob* eqSlider(int band) const { return eqSliders_[static_cast<std::size_t>(band)]; }
    QPushButton* eqSaveButton() const { return eqSaveButton_; }
    QPushButton* eqResetButton() const { return eqResetButton_; }
    const QTimer& sliderGuard() const { return sliderGuard_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWindow();
    void connectControls();
    // Switches the sliders off and starts the guard that switches them on again.
    void holdSliders();
    void save();

    std::unique_ptr<QWidget> window_;
    std::function<void()> saveSetupData_;
    HVGlobalData& global_;
    platform::NotificationCenter& center_;
    platform::NotificationCenter::ObserverId changeObserver_ = 0;
    QTimer sliderGuard_;

    QComboBox* presetButton_ = nullptr;
    QCheckBox* bypassSwitch_ = nullptr;
    QCheckBox* previewSwitch_ = nullptr;
    QCheckBox* bassBoosterSwitch_ = nullptr;
    QSlider* preSlider_ = nullptr;
    QSlider* bassSlider_ = nullptr;
    std::array<HVEQKnob*, kBandCount> eqSliders_{};
    QPushButton* eqSaveButton_ = nullptr;
    QPushButton* eqResetButton_ = nullptr;
};
