#pragma once

#include "app/HVWindowInterfaces.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

#include <nlohmann/json.hpp>

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QComboBox;

namespace Ui {
class HVSetupWindowController;
}

// The preferences window. Every control writes one setting of the shared state, most then
// rewrite the settings file and tell the player window; the language goes to the user
// defaults and applies at the next start.
class HVSetupWindowController : public QObject, public HVSetupWindowInterface {
    Q_OBJECT
public:
    using DeviceListProvider = std::function<nlohmann::json()>;  // OutputDeviceEntry array

    HVSetupWindowController(DeviceListProvider devices, std::function<void()> saveSetupData,
                            platform::UserDefaults& defaults = platform::UserDefaults::standard(),
                            platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter());
    ~HVSetupWindowController() override;

    QWidget* window() const override;
    void showWindow() override;
    void close() override;

    void windowDidBecomeMain();
    void windowDidResignMain();
    void initControls();
    void setODFui(bool enabled);
    void closeWindow();

    // Control actions.
    void setLanguageChange();
    void setDevice();
    void setOSFBit();
    void setOSFReate();
    void setDSDPreGain();
    void setSortOption();
    void setCrossFade(double sliderValue);
    void setEQModeOn();
    void setDACMode();
    void setExitClose();
    void setTopWindow();
    void setScrSaver();
    void setDeletePlaylist();
    void restoreSettings();
    void showAudioMidiPreferences();

    const Ui::HVSetupWindowController& ui() const { return *ui_; }
    const nlohmann::json& deviceArray() const { return deviceArray_; }

    // The title a pop-up shows: its chosen item, or the wanted title when no item has it.
    static QString shownTitle(const QComboBox* popup);
    // Language code of a pop-up title ("en" for anything unknown), and the reverse.
    static QString languageCodeForTitle(const QString& title);
    static QString languageTitleForCode(const QString& code);
    // The cross-fade setting of a slider value: truncated toward zero, within the slider.
    static int crossFadeFromSlider(double value, int minimum, int maximum);

    static QString trimString(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setTexts();
    void connectControls();
    void save();
    void sendNotificationToPlayerView();
    void sendNotificationToPlayerList();

    std::unique_ptr<QWidget> window_;
    std::unique_ptr<Ui::HVSetupWindowController> ui_;
    DeviceListProvider devices_;
    std::function<void()> saveSetupData_;
    platform::UserDefaults& defaults_;
    platform::NotificationCenter& center_;
    nlohmann::json deviceArray_ = nlohmann::json::array();
};
