/*
 * Declares the converter window controller. It is a QObject for its event filter and signal
 * connections, the HVConverterView that HVConverterJobs reports to on the main thread, and the
 * HVConvertlistCommands target that the list views call. It owns the window and the jobs object,
 * and exposes its controls for layout and tests.
 */
#pragma once

#include "Converter/encoder/HVConverterJobs.h"
#include "Converter/ui/HVConvertlistCommands.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

#include <QObject>
#include <QSize>

#include <functional>
#include <memory>
#include <set>

class HVConvertlistTableView;
class HVConvertlistView;
class HVGlobalData;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;
namespace platform {
class Sleeper;
}

// The converter window: output format, bit depth, sample rate, number of simultaneous
// conversions, output folder and file-name pattern; the convert list; the buttons that start,
// cancel and clean up batches, which HVConverterJobs runs.
class HVConverterWindowController : public QObject, public HVConverterView, public HVConvertlistCommands {
    Q_OBJECT
public:
    // Both members may be empty. The constructor puts in the system sleeper when none is given,
    // and a missing saveSetupData is skipped.
    struct Deps {
        std::function<void()> saveSetupData;          // writes the settings file
        std::shared_ptr<platform::Sleeper> sleeper;   // the jobs' polls and the close pause
    };
    // defaults and center are kept by reference, so they must outlive the controller.
    HVConverterWindowController(HVGlobalData& globals, Deps deps,
                                platform::UserDefaults& defaults = platform::UserDefaults::standard(),
                                platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter());
    ~HVConverterWindowController() override;

    // The window is owned by the controller; destroying the controller deletes the window and
    // every control in it.
    QWidget* window() const;
    void showWindow();
    void close();

    // Called by the application delegate.
    void refreshConvertlistTable() override;
    void changeDarkModeOnOff();

    // Actions.
    void doConvertSelected() { convertSelectedFiles(); }
    void doConvertAll() { convertAllFiles(); }
    void doRenameAll() { renameAllFiles(); }
    void removeConvertedItem() { removeConvertedPlaylist(); }
    void removeItem() { removeSelectedPlaylist(); }
    void removeAll();
    void closeConvertWindow();
    void selectDirectory() { doSelectDirectory(); }
    void showInFinderOutputFolder();
    void setSameDirectory();
    void setAsDefaultFormat();
    void setConvThreadsCount();
    void fileNameFormatChanged() { setRenameButton(); }
    void comboBoxSelectionDidChange();

    // Commands of the list views.
    void convertSelectedFiles() override;
    void convertAllFiles() override;
    void renameAllFiles();
    void removeConvertedPlaylist();
    void removeSelectedPlaylist() override;
    void selectConvertlistAll() override;
    std::string getOutputDirectory() const override;
    void scrollRowToVisibleConvertlist(int64_t row) override;

    void initControls();
    void resetControls();
    void windowDidBecomeMain();
    // The size the window may take for a requested one; also sets the column's width.
    QSize windowWillResize(QSize requested);
    void windowWillClose();
    void setEnableSampleButton();
    void setRenameButton();
    bool doSelectDirectory();
    void setOutputDirectoryDefault();
    bool writableCheck();
    void tableViewSelectionDidChange();

    void disableConvetSelectedContols();
    void enableConvetSelectedContols();
    void disableConvetAllContols();
    void enableConvetAllContols();
    void disableRenameAllContols();
    void enableRenameAllContols();

    // HVConverterView (main thread).
    void disableControls(Sender sender) override;
    void enableControls(Sender sender) override;
    void statusChanged(int64_t row, int status) override;
    void listChanged() override { refreshConvertlistTable(); }
    void showErrorCount(uint64_t count) override;
    void showProgressCount(uint64_t converted, uint64_t total) override;
    void progress(int32_t row, int32_t duration, int32_t position) override { updateProgressbar(row, duration, position); }
    void showWaitingForCancelAlert() override { waitForCancelingAlert(); }
    void waitForCancelingAlert();
    void updateProgressbar(int32_t row, int32_t duration, int32_t position);

    // jobs() is valid from the end of construction until destruction begins.
    HVConverterJobs& jobs() { return *jobs_; }
    std::set<size_t> selectedConvertlist() const;
    // Holds the values that the last writableCheck gathered; the folder, bit and rate are from the
    // last call that passed its checks.
    const HVConverterChoices& choices() const { return choices_; }

    // Controls, for the delegate's layout and for tests.
    QComboBox* comboThreads() const { return comboThreads_; }
    QComboBox* comboFormat() const { return comboFormat_; }
    QComboBox* comboSampleBit() const { return comboSampleBit_; }
    QComboBox* comboSampleRate() const { return comboSampleRate_; }
    QComboBox* comboOutput() const { return comboOutput_; }
    QComboBox* comboFileFormat() const { return comboFileFormat_; }
    QPushButton* btnConvertAll() const { return btnConvertAll_; }
    QPushButton* btnConvertSelected() const { return btnConvertSelected_; }
    QPushButton* btnRename() const { return btnRename_; }
    QPushButton* btnBrowser() const { return btnBrowser_; }
    QPushButton* btnClose() const { return btnClose_; }
    QPushButton* btnDefaultFormat() const { return btnDefaultFormat_; }
    QCheckBox* checkSameFolder() const { return checkSameFolder_; }
    QLabel* labelAlert() const { return labelAlert_; }
    QLabel* labelMessage() const { return labelMessage_; }
    HVConvertlistView* convertListView() const { return listView_; }
    HVConvertlistTableView* convertTable() const { return convertTable_; }
    // This is the bar that viewForRow or updateProgressbar touched last; it stays null until one
    // of them has run.
    QProgressBar* indicatorConvert() const { return indicatorConvert_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWindow();
    void setLocalizedTitles();
    void showStoredChoices();
    void viewForRow(int row);
    void paintRow(int row, bool afterSelection);
    void changeDarkModeUI();
    void setControlsEnabled(bool enabled, QPushButton* keep);
    void showTotals(uint64_t total);

    HVGlobalData& globals_;
    Deps deps_;
    platform::UserDefaults& defaults_;
    platform::NotificationCenter& center_;
    // Declared before jobs_, so the window outlives the jobs object even apart from the explicit
    // reset in the destructor.
    std::unique_ptr<QWidget> window_;
    std::unique_ptr<HVConverterJobs> jobs_;
    HVConverterChoices choices_;
    // The row last reported by statusChanged; -1 when no row is converting.
    int64_t convertingIndex_ = -1;
    // The table's current row at the last non-empty selection; it is never reset.
    int64_t seletedIndex_ = -1;
    // The batch size shown by the totals message, set when a batch starts and by each progress
    // report.
    uint64_t totalCount_ = 0;

    // Every widget pointer below is owned by its Qt parent inside window_ and is never deleted
    // here.
    QLabel* lblThreads_ = nullptr;
    QComboBox* comboThreads_ = nullptr;
    QLabel* lblFormat_ = nullptr;
    QLabel* lblSamplingFormat_ = nullptr;
    QPushButton* btnDefaultFormat_ = nullptr;
    QLabel* lblOutputDirectory_ = nullptr;
    QLabel* lblOutputName_ = nullptr;
    QPushButton* btnRemoveAll_ = nullptr;
    QPushButton* btnRemoveDone_ = nullptr;
    QPushButton* btnRemove_ = nullptr;
    QPushButton* btnClose_ = nullptr;
    QPushButton* btnConvertAll_ = nullptr;
    QPushButton* btnConvertSelected_ = nullptr;
    QPushButton* btnRename_ = nullptr;
    QPushButton* btnShowInFinder_ = nullptr;
    QGroupBox* boxAudioFormat_ = nullptr;
    QGroupBox* boxFileLocation_ = nullptr;
    QPushButton* btnBrowser_ = nullptr;
    QComboBox* comboFormat_ = nullptr;
    QComboBox* comboOutput_ = nullptr;
    QComboBox* comboFileFormat_ = nullptr;
    QComboBox* comboSampleBit_ = nullptr;
    QComboBox* comboSampleRate_ = nullptr;
    HVConvertlistView* listView_ = nullptr;
    HVConvertlistTableView* convertTable_ = nullptr;
    QLabel* labelAlert_ = nullptr;
    QLabel* labelMessage_ = nullptr;
    QCheckBox* checkSameFolder_ = nullptr;
    QProgressBar* indicatorConvert_ = nullptr;
};
