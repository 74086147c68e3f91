#pragma once

#include <nlohmann/json.hpp>

#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class HVAVEncoder;
class HVGlobalData;
class ISODriverClient;
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;
namespace platform {
class Sleeper;
}

// The splitter: cuts a CD image described by a CUE sheet into one file per track in the
// converter's default format, or extracts an SACD image's tracks as DSF or DSDIFF files, and
// shows the job's progress. CUE cuts run on the splitter's thread through the splitter's own
// driver instance; an SACD extraction runs in the extractor's background thread and is polled
// every 0.1 s.
class HVSplitterWindowController : public QObject {
    Q_OBJECT
public:
    using ExtractorFactory = std::function<std::shared_ptr<ISODriverClient>()>;
    struct Deps {
        ExtractorFactory makeExtractor;              // default: a new ISOExtractor
        std::shared_ptr<platform::Sleeper> sleeper;  // the extraction poll
    };
    explicit HVSplitterWindowController(HVGlobalData& globals, Deps deps = {});
    ~HVSplitterWindowController() override;

    QWidget* window() const;
    void showWindow();
    void close();

    void setOutFolder(const std::string& folder) { outFolder_ = folder; }
    void setCueTitle(const std::string& title) { cueTitle_ = title; }
    void setCueArtist(const std::string& artist) { cueArtist_ = artist; }
    void setCueFilePath(const std::string& path) { cueFilePath_ = path; }
    void setCueArray(const nlohmann::json& tracks) { cueArray_ = tracks.is_array() ? tracks : nlohmann::json::array(); }
    const std::string& cueTitle() const { return cueTitle_; }
    const std::string& cueArtist() const { return cueArtist_; }
    uint64_t cueTotal() const { return cueTotal_; }

    void initControls();
    // true: DSF output, false: DSDIFF output.
    void initControlsISO(bool dsf);
    // CUE split in the default format, SACD extraction, CUE split to FLAC.
    void spliteFilesDefault();
    void spliteDSDFiles();
    void spliteFiles();

    // Cancel, or Close once the job has ended. A running job is stopped and waited for while
    // the event loop goes on.
    void cancelSplit();
    void showInFinder();
    void windowDidBecomeMain();

    // From the driver's progress on the splitter's thread.
    void splitterCallback(int32_t index, int32_t total, int32_t current);
    static void split_progress_callback(int32_t* index, int32_t* duration, uint32_t* position);

    // Main thread.
    void updateProgressbar();
    void hideIndicatorControl();
    void showIndicatorControl();

    bool isRunning() const { return running_.load(); }

    // How the last CUE split ended.
    struct CueResult {
        uint64_t tracks = 0;          // tracks of the sheet
        uint64_t written = 0;         // tracks whose file was written
        std::vector<int64_t> failed;  // numbers of the tracks whose cut failed or was refused
        std::vector<std::string> outside;  // FILE names of refused tracks that lie or lead outside the folder
        std::vector<int64_t> shorter;  // numbers of the tracks written shorter than the sheet says
        bool cancelled = false;
        bool unreadable = false;      // the sheet holds no tracks because it cannot be read
    };
    CueResult lastCueResult() const
    {
        std::lock_guard<std::mutex> guard(infoMutex_);
        return lastCueResult_;
    }
    // Waits until the splitter's thread has ended (tests, shutdown).
    void waitForIdle();

    QPushButton* btnCancel() const { return btnCancel_; }
    QPushButton* btnShowInFinder() const { return btnShowInFinder_; }
    QLabel* labelMsg() const { return labelMsg_; }
    QLabel* labelFile() const { return labelFile_; }
    QLabel* labelInfo() const { return labelInfo_; }
    QLabel* labelFormat() const { return labelFormat_; }
    QLabel* labelFormat2() const { return labelFormat2_; }
    QProgressBar* indicatorSplitter() const { return indicatorSplitter_; }
    QProgressBar* indicatorSplitter2() const { return indicatorSplitter2_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct CueJob;
    struct IsoJob;
    void buildWindow();
    void commonInit();
    bool refuseWhileRunning();
    void start(std::function<void()> body);
    void runSplitCue(const CueJob& job);
    void runSplitDSDFiles(const IsoJob& job);
    void endCueWalk(CueResult result);
    void setCueInfo(std::string text);
    std::string cueInfo() const;
    template <class F> void toMain(F f);

    HVGlobalData& globals_;
    Deps deps_;
    std::unique_ptr<QWidget> window_;
    QPushButton* btnCancel_ = nullptr;
    QPushButton* btnShowInFinder_ = nullptr;
    QLabel* labelMsg_ = nullptr;
    QLabel* labelFile_ = nullptr;
    QLabel* labelInfo_ = nullptr;
    QLabel* labelFormat_ = nullptr;
    QLabel* labelFormat2_ = nullptr;
    QProgressBar* indicatorSplitter_ = nullptr;
    QProgressBar* indicatorSplitter2_ = nullptr;

    // Set on the main thread before a job starts; the job works on its own copies.
    std::string cueTitle_, cueArtist_, cueFilePath_, cueFolder_, outFolder_;
    nlohmann::json cueArray_ = nlohmann::json::array();
    uint64_t cueTotal_ = 0;
    bool isDSD_ = false;
    bool isDSF_ = false;

    mutable std::mutex infoMutex_;
    std::string cueInfo_;                        // guarded by infoMutex_
    CueResult lastCueResult_;                    // guarded by infoMutex_
    std::atomic<uint64_t> currentIndex_{0}, currentTime_{0}, durationTime_{0};
    std::atomic<bool> isSplitCancel_{false};
    std::atomic<bool> running_{false};
    std::mutex workMutex_;                       // guards encoder_ and isoExtractor_
    std::shared_ptr<HVAVEncoder> encoder_;
    std::shared_ptr<ISODriverClient> isoExtractor_;
    std::thread thread_;
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
};
