#pragma once

#include "app/HVMainMenu.h"
#include "app/HVWindowInterfaces.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/StatusItem.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::ui {
class SystemEvents;
}
class QMenu;

// How the delegate makes its window controllers. An empty factory means the window is not
// part of this build: nothing is made and the menu entries that would open it are disabled.
struct HVWindowFactories {
    std::function<std::shared_ptr<HVPlayerWindowInterface>()> playerWindow;
    std::function<std::unique_ptr<HVSetupWindowInterface>()> setupWindow;
    std::function<std::unique_ptr<HVAlbumArtWindowInterface>()> albumArtWindow;
    std::function<std::unique_ptr<HVEQWindowInterface>()> eqWindow;
    std::function<std::unique_ptr<HVConverterWindowInterface>()> converterWindow;
    std::function<std::unique_ptr<HVSplitterWindowInterface>()> splitterWindow;
    std::function<std::unique_ptr<HVMetaEditorWindowInterface>()> metaEditorWindow;
};

// The shared-state operations the delegate runs at start and quit, and the few system calls
// it makes. Empty members are skipped.
struct HVAppServices {
    std::function<void()> loadSetupData;
    std::function<void()> saveSetupData;
    std::function<void()> loadEQArray;
    std::function<void()> savePlaylistFile;
    std::function<void()> saveiTunesPlaylistFile;
    std::function<void(std::uint32_t)> releasePowerAssertion;
    // Deletes a folder with everything in it; errors are ignored.
    std::function<void(const std::string&)> removeFolder;
    // The system's appearance as the desktop reports it now.
    std::function<bool()> systemIsDark;
    // Brings the application to the front.
    std::function<void()> activateApplication;
    // Applies the light or dark palette to the whole application.
    std::function<void(bool)> applyAppearance;
};

// The application delegate: start-up and quit, open-files requests, sleep and appearance
// changes, the status items and menus, and creating, showing and placing the windows.
// Lives on the main thread.
class HVAppDelegate : public QObject {
    Q_OBJECT
public:
    HVAppDelegate(HVWindowFactories factories, HVAppServices services,
                  platform::UserDefaults& defaults = platform::UserDefaults::standard(),
                  platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter());
    ~HVAppDelegate() override;

    // --- start-up, open files, quit ---
    void applicationDidFinishLaunching();
    void applicationOpenFiles(const QStringList& paths);
    bool processFile(const std::string& path);
    void processFiles(const QStringList& paths);
    bool applicationShouldHandleReopen();
    bool applicationShouldTerminateAfterLastWindowClosed() const;
    // The shutdown sequence; false when quitting has to wait (a file is being rewritten).
    bool applicationShouldTerminate();
    // Quit from the menu or after the last window closed: the shutdown sequence, then the
    // event loop ends.
    void requestQuit();
    // Once the quit has run: the status the program ends with.
    std::optional<int> quitStatus() const { return quitStatus_; }
    void receiveSleepNote();
    void darkModeChanged(bool systemDark);
    void doDarkModeChange();
    void doDarkModeChangeNoti(bool systemDark);
    bool launchFinished() const { return launchFinished_; }

    // --- status items and menus ---
    void setStatusMenuItem(bool dark);
    void playTopmenu();
    void nextTopmenu();
    void prevTopmenu();
    void playPause();
    void next();
    void previous();
    void updateTopmenu();
    void menuUpdate();
    void menu2Update();

    // --- windows ---
    void doShowPlayerWindow();
    void doShowPlayerWindowTop();
    void openConverterStatusBar();
    void openMetaEditorStatusBar();
    void openAlbumartStatusBar();
    void openPerferencesWindow();
    void showPerferencesWindow();
    void openAlbumArt();
    void openConverter();
    void openMetaEditor();
    void openEqualizerWindow();
    void showhidePlayerWindow();
    void showhideEqualizerWindow();
    void showhideAlbumArtWindow();
    void showhideConverterWindow();
    void showhideMetaEditorWindow();
    std::optional<std::string> doSelectDirectory(const std::string& startFolder);
    void openHelpWindow();
    void openManualWindow();
    // Menu commands forwarded to the player window or the tag editor.
    void forwardToPlayer(void (HVPlayerWindowInterface::*command)());
    void forwardSearch(void (HVMetaEditorWindowInterface::*editorCommand)(),
                       void (HVPlayerWindowInterface::*playerCommand)());

    // --- notification handlers that are more than one call ---
    void closePlayerWindowNotification();
    void closeAlbumArtWindowNotification();
    void closeConverterWindowNotification();
    void closeEqualizerWindowNotification();
    void closeMetaEditorWindowNotification();
    void didReceiveUpdateAlbumArtNotification();
    void popupSplitterWindowNotification(const nlohmann::json& cueTracks);
    void popupSplitterISOWindowNotification(const nlohmann::json& imagePath, bool dsf);

    // --- what tests and the player window look at ---
    HVMainMenu& mainMenu() { return menu_; }
    platform::ui::StatusItem& statusItemPlayer() { return *statusItemPlayer_; }
    platform::ui::StatusItem& statusItemPlay() { return *statusItemPlay_; }
    platform::ui::StatusItem& statusItemNext() { return *statusItemNext_; }
    platform::ui::StatusItem& statusItemPrev() { return *statusItemPrev_; }
    HVPlayerWindowInterface* playWindowController() const { return playWindowController_.get(); }
    HVSetupWindowInterface* setupWindowController() const { return setupWindowController_.get(); }
    HVAlbumArtWindowInterface* albumArtWindowController() const { return albumArtWindowController_.get(); }
    HVConverterWindowInterface* converterWindowController() const { return converterWindowController_.get(); }
    HVSplitterWindowInterface* splitterWindowController() const { return splitterWindowController_.get(); }
    HVMetaEditorWindowInterface* metaEditorWindowController() const { return metaEditorWindowController_.get(); }
    HVEQWindowInterface* eqWindowController() const { return eqWindowController_.get(); }
    platform::ui::SystemEvents* systemEvents() const { return systemEvents_.get(); }
    const std::optional<std::string>& sandBoxUrl() const { return sandBoxUrl_; }
    const std::optional<std::string>& sandBoxUrlConvert() const { return sandBoxUrlConvert_; }

    // Web pages of the maker (help, manual, folder permissions).
    static const char* const kHelpPage;
    static const char* const kManualPage;

private:
    void connectMainMenu();
    void registerObservers();
    void observe(const char* name, std::function<void(const platform::Notification&)> handler);
    // Queues work for the main thread that runs only while this delegate exists (safe to call
    // from any thread: it touches nothing of the delegate).
    static void postToMain(const std::weak_ptr<int>& alive, std::function<void()> work);
    void setStatusItemImages();
    void applyDarkMode();
    void resolveFolderGrants();

    void storePlayerGeometry();
    void applyPlayerGeometry();
    void storeMetaEditorGeometry();
    void applyMetaEditorGeometry();
    void storeOriginGeometry(HVWindowControllerInterface* controller, const char* keyX, const char* keyY,
                             const char* logFormat);
    void applyOriginGeometry(HVWindowControllerInterface* controller, const char* keyX, const char* keyY);

    bool ensureAlbumArt();
    bool ensureConverter();
    bool ensureMetaEditor();
    bool ensureEqualizer();
    bool ensureSetup();
    bool ensureSplitter();
    void toggle(HVWindowControllerInterface* controller, QAction* item, const char* hideForm,
                const char* showForm);
    bool titleIs(const QAction* item, const char* text) const;
    void setTitle(QAction* item, const char* text);

    HVWindowFactories factories_;
    HVAppServices services_;
    platform::UserDefaults& defaults_;
    platform::NotificationCenter& center_;
    std::vector<platform::NotificationCenter::ObserverId> observers_;

    std::shared_ptr<HVPlayerWindowInterface> playWindowController_;
    std::unique_ptr<HVSetupWindowInterface> setupWindowController_;
    std::unique_ptr<HVAlbumArtWindowInterface> albumArtWindowController_;
    std::unique_ptr<HVConverterWindowInterface> converterWindowController_;
    std::unique_ptr<HVSplitterWindowInterface> splitterWindowController_;
    std::unique_ptr<HVMetaEditorWindowInterface> metaEditorWindowController_;
    std::unique_ptr<HVEQWindowInterface> eqWindowController_;
    std::optional<std::string> sandBoxUrl_;
    std::optional<std::string> sandBoxUrlConvert_;
    std::string mFileName_;
    QStringList pendingFiles_;  // several files handed over before the player window exists

    HVMainMenu menu_;
    std::unique_ptr<platform::ui::StatusItem> statusItemNext_;
    std::unique_ptr<platform::ui::StatusItem> statusItemPlay_;
    std::unique_ptr<platform::ui::StatusItem> statusItemPrev_;
    std::unique_ptr<platform::ui::StatusItem> statusItemPlayer_;
    std::unique_ptr<platform::ui::SystemEvents> systemEvents_;
    bool systemDark_ = false;  // the delegate's own reading of the system appearance
    bool launchFinished_ = false;
    bool terminated_ = false;  // the shutdown sequence has run
    std::optional<int> quitStatus_;
    // Work queued for the main thread holds a weak reference: it does nothing once the
    // delegate is gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
