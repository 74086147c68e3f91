// The library list: switching between the own list and the list imported from the music
// library, and the import with its progress view.
#include "app/HVPlayerWindowController.h"
#include "app/HVTextButton.h"

#include "app/HVPlayerWindowUi.h"
#include "app/HVSearchField.h"
#include "core/HVGlobalData.h"
#include "core/HVLibraryImport.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Localized.h"
#include "platform/ui/Modal.h"

#include <QComboBox>
#include <QPushButton>

#include <cmath>

using platform::ui::localized;

namespace {

// Bar updates sent to the window over one import.
constexpr double kBarSteps = 1000;

} // namespace

void HVPlayerWindowController::showiTunesTable()
{
    updateitunesPlaylist();
}

void HVPlayerWindowController::showLibraryList()
{
    auto& g = HVGlobalData::theGlobalData();
    g.setIsMyPlaylist(false);
    setPlaylistButtonEnable();
    showList(g.itunsePlayList());
    refreshPlaylistTable();
    refreshGenreList();
    setSelectedPlaylist({});
}

void HVPlayerWindowController::updateitunesPlaylist()
{
    auto& g = HVGlobalData::theGlobalData();
    g.setIsMyPlaylist(false);
    setPlaylistButtonEnable();
    if (HVGlobalData::readiTunesPlaylistFile()) {
        seletedIndex_ = -1;
        playing_.point(-1);
    } else {
        g.setPlaylistStat(1);
        startLibraryImport();
    }
    showLibraryList();
}

void HVPlayerWindowController::doRefreshiTunesTable()
{
    setPlaylistButtonEnable();
    HVGlobalData::theGlobalData().setPlaylistStat(1);
    startLibraryImport();
}

void HVPlayerWindowController::startLibraryImport()
{
    if (importRunning_.exchange(true))
        return;  // one import at a time
    if (importThread_.joinable())
        importThread_.join();  // the previous import has ended
    if (!deps_.startThreads) {
        doImportiTunesPlaylist();
        return;
    }
    importThread_ = std::thread([this] { doImportiTunesPlaylist(); });
}

void HVPlayerWindowController::doImportiTunesPlaylist()
{
    auto& g = HVGlobalData::theGlobalData();
    std::optional<std::vector<platform::library::MusicLibraryItem>> items;
    if (deps_.readMusicLibrary) {
        items = deps_.readMusicLibrary();
    } else {
        const std::string path = platform::library::musicLibraryPath();
        std::string problem;
        items = platform::library::readMusicLibrary(path, &problem);
        if (!items)
            platform::log("The music library could not be read: " + path + (problem.empty() ? "" : ": " + problem));
        if (!problem.empty())  // too large to import: told, rather than nothing happening
            postToMain([path, problem] {
                platform::ui::showAlert(localized("The music library could not be read."),
                                        QString::fromStdString(path + "\n" + problem));
            });
    }
    if (!items) {
        importRunning_ = false;
        return;
    }
    isiTunesImporting_ = true;
    runOnMain([this] {
        showProgressView();
        setSelectedPlaylist({});
    });
    const std::size_t itemCount = items->size();
    double shownStep = -1;
    const nlohmann::json made = HVLibraryImport::entriesFromItems(
        std::move(*items), g.itunsePlayList()->size(), g, [this] { return !isiTunesImporting_; },
        [this, &shownStep](std::size_t max, std::size_t cur) {
            maxProgress_ = static_cast<double>(max);
            curProgress_ = static_cast<double>(cur);
            // The bar moves in steps, so a large library does not flood the main thread.
            const double step = std::floor(kBarSteps * static_cast<double>(cur) / static_cast<double>(max));
            if (step == shownStep)
                return;
            shownStep = step;
            doUpdateProgressBar();
        });
    seletedIndex_ = -1;
    playing_.point(-1);
    // The content is replaced in place: curPlayList may refer to this very list.
    g.itunsePlayList()->assign(made);
    HVGlobalData::saveiTunesPlaylistFile();
    runOnMain([this] {
        refreshPlaylistTable();
        refreshGenreList();
        hideProgressView();
    });
    // The list just built is shown as it is; the file is not read again.
    if (!made.empty() && itemCount > 0)
        runOnMain([this] { showLibraryList(); });
    isiTunesImporting_ = false;
    importRunning_ = false;
}

void HVPlayerWindowController::showPlaylistTable()
{
    doReturnPlaylistTable();
    refreshGenreList();
    setSelectedPlaylist({});
}

void HVPlayerWindowController::doReturnPlaylistTable()
{
    HVGlobalData::theGlobalData().setIsMyPlaylist(true);
    setiTunesButtonEnable();
    doRestorePlaylist();
}

void HVPlayerWindowController::setPlaylistButtonEnable()
{
    doSearchRestorePlaylist();
    const int shown = HVGlobalData::theGlobalData().isDarkMode() ? 200 : 50;
    ui_->buttonPlaylistTable->setStyleSheet(QStringLiteral("color: rgb(120,120,120);"));
    ui_->buttoniTuneTable->setStyleSheet(QStringLiteral("color: rgb(%1,%1,%1);").arg(shown));
}

void HVPlayerWindowController::setiTunesButtonEnable()
{
    doSearchRestorePlaylist();
    const int shown = HVGlobalData::theGlobalData().isDarkMode() ? 200 : 50;
    ui_->buttoniTuneTable->setStyleSheet(QStringLiteral("color: rgb(120,120,120);"));
    ui_->buttonPlaylistTable->setStyleSheet(QStringLiteral("color: rgb(%1,%1,%1);").arg(shown));
}
