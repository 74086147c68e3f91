#include "app/HVAppMain.h"

#include "app/HVAlbumArtWindowController.h"
#include "app/HVAppDelegate.h"
#include "app/HVAppLanguage.h"
#include "app/HVConverterWindows.h"
#include "app/HVEQWindowController.h"
#include "app/HVMetaEditorWindow.h"
#include "app/HVPlayerWindowController.h"
#include "app/HVSacdIsoMounter.h"
#include "app/HVSandBoxAlert.h"
#include "app/HVSetupWindowController.h"
#include "app/HVSingleInstance.h"
#include "app/HVStoredFileAlerts.h"
#include "core/HVGlobalData.h"
#include "core/HVMetaPaser.h"
#include "core/HVSystemSound.h"
#include "platform/foundation/FileManager.h"
#include "platform/ui/PathText.h"
#include "platform/ui/PowerAssertion.h"
#include "platform/ui/QtMainQueue.h"
#include "platform/ui/SystemEvents.h"
#include "platform/ui/UiApplication.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QWidget>

#include <filesystem>
#include <unistd.h>

namespace {

// A quit signal (caught by the program before anything else, app/QuitSignals.h) quits through
// the normal quit.
void quitOnSignals(HVAppDelegate& delegate, int quitFd)
{
    if (quitFd < 0)
        return;
    auto* notifier = new QSocketNotifier(quitFd, QSocketNotifier::Read, &delegate);
    QObject::connect(notifier, &QSocketNotifier::activated, &delegate, [&delegate, quitFd] {
        char byte;
        while (::read(quitFd, &byte, 1) > 0) {
        }
        delegate.requestQuit();
    });
}

// The files named on the command line, as absolute paths of the bytes given (a file name need
// not be UTF-8). Read after the application object took its own options out.
QStringList filesFromCommandLine(int argc, char** argv)
{
    QStringList files;
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-')
            continue;
        std::error_code error;  // without a current folder the path stays as given
        const std::filesystem::path absolute = std::filesystem::absolute(argv[i], error);
        std::string path = (error ? std::filesystem::path(argv[i]) : absolute).lexically_normal().string();
        if (path.size() > 1 && path.back() == '/')
            path.pop_back();
        files << platform::ui::pathToQString(path);
    }
    return files;
}

HVAppServices productionServices(bool startsDark, HVAppDelegate*& delegate)
{
    HVAppServices services;
    services.loadSetupData = [] { HVGlobalData::loadSetupData(); };
    services.saveSetupData = [] { HVGlobalData::saveSetupData(); };
    services.loadEQArray = [] { HVGlobalData::loadEQArray(); };
    services.savePlaylistFile = [] { HVGlobalData::savePlaylistFile(); };
    services.saveiTunesPlaylistFile = [] { HVGlobalData::saveiTunesPlaylistFile(); };
    services.releasePowerAssertion = [](std::uint32_t id) { platform::ui::releasePowerAssertion(id); };
    services.removeFolder = [](const std::string& path) {
        if (!path.empty())
            platform::fs::removeAll(path);
    };
    // Our own palette hides the platform's once set: the first reading is taken before it.
    services.systemIsDark = [startsDark, first = true]() mutable {
        if (std::exchange(first, false))
            return startsDark;
        return platform::ui::SystemEvents::isDarkAppearance();
    };
    services.activateApplication = [&delegate] {
        if (delegate && delegate->playWindowController()) {
            QWidget* window = delegate->playWindowController()->window();
            window->raise();
            window->activateWindow();
        }
    };
    services.applyAppearance = [](bool dark) { platform::ui::applyPalette(dark); };
    return services;
}

HVWindowFactories productionFactories(HVAppDelegate*& delegate)
{
    HVWindowFactories factories;
    factories.playerWindow = [&delegate]() -> std::shared_ptr<HVPlayerWindowInterface> {
        HVPlayerWindowDeps deps;
        deps.mainMenu = delegate->mainMenu().menuBar();
        deps.makeIsoMounter = [] { return std::make_unique<HVSacdIsoMounter>(); };
        return HVPlayerWindowController::create(std::move(deps));
    };
    factories.setupWindow = []() -> std::unique_ptr<HVSetupWindowInterface> {
        return std::make_unique<HVSetupWindowController>(
            [] { return HVSystemSound::getOutputAudioDeviceList(); }, [] { HVGlobalData::saveSetupData(); });
    };
    factories.eqWindow = []() -> std::unique_ptr<HVEQWindowInterface> {
        return std::make_unique<HVEQWindowController>([] { HVGlobalData::saveSetupData(); },
                                                      HVGlobalData::theGlobalData());
    };
    factories.albumArtWindow = []() -> std::unique_ptr<HVAlbumArtWindowInterface> {
        return std::make_unique<HVAlbumArtWindowController>(HVGlobalData::theGlobalData());
    };
    factories.converterWindow = makeConverterWindow;
    factories.splitterWindow = makeSplitterWindow;
    factories.metaEditorWindow = []() -> std::unique_ptr<HVMetaEditorWindowInterface> {
        return std::make_unique<HVMetaEditorWindow>();
    };
    return factories;
}

} // namespace

int HVAppMain(int argc, char** argv, int quitFd)
{
    QApplication app(argc, argv);
    platform::ui::resetNumericLocale();
    QApplication::setApplicationName(QStringLiteral("Vorn Player"));
    QApplication::setQuitOnLastWindowClosed(false);
    const QStringList files = filesFromCommandLine(argc, argv);

    // A running player takes the files (or, without files, comes forward); this launch then has
    // nothing more to do.
    if (HVSingleInstance::handOver(files))
        return 0;

    const bool startsDark = platform::ui::SystemEvents::isDarkAppearance();
    platform::ui::setupApplication(app, startsDark);
    platform::ui::installQtMainQueue();
    tellStoredFileProblems();
    installStoredLanguage(platform::UserDefaults::standard());
    installFolderGrantPanel();
    // SACD image rows of the playlist take their artist and album from the disc.
    HVMetaPaser::setDiscInfoQuery([](const std::string& image) { return HVSacdIsoMounter().getIOSMetaInfomation(image); });

    HVAppDelegate* delegateRef = nullptr;
    HVAppDelegate delegate(productionFactories(delegateRef), productionServices(startsDark, delegateRef));
    delegateRef = &delegate;

    HVSingleInstance instance([&delegate](const QStringList& paths) {
        if (paths.isEmpty())
            delegate.applicationShouldHandleReopen();
        else
            delegate.applicationOpenFiles(paths);
    });
    instance.listen();

    // A signal that came while starting is served as soon as the event loop runs, through the
    // normal quit.
    quitOnSignals(delegate, quitFd);
    delegate.applicationOpenFiles(files);
    delegate.applicationDidFinishLaunching();
    QObject::connect(&app, &QGuiApplication::lastWindowClosed, &delegate, [&delegate] {
        // Without a status area nothing would be left to bring the player back.
        if (delegate.applicationShouldTerminateAfterLastWindowClosed() || !QSystemTrayIcon::isSystemTrayAvailable())
            delegate.requestQuit();
    });
    // A quit served during the launch (a nested loop took its exit) ends the run here.
    if (const auto status = delegate.quitStatus())
        return *status;
    return QApplication::exec();
}
