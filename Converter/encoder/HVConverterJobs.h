#pragma once

#include "Converter/encoder/HVWorkSlot.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

class HVAVEncoder;
class HVGlobalData;
namespace converter {
class SourceRecord;
}
namespace platform {
class Sleeper;
}

// What the converter window shows of the jobs. Every call comes on the main thread
// (platform::MainQueue).
class HVConverterView {
public:
    enum class Sender { Selected, All, Rename };
    virtual ~HVConverterView() = default;
    virtual void disableControls(Sender sender) = 0;
    virtual void enableControls(Sender sender) = 0;
    // Row `row` of the convert list has a new status (the list is already updated).
    virtual void statusChanged(int64_t row, int status) = 0;
    virtual void listChanged() = 0;
    // The read/write error count to show in the alert label (0 clears it).
    virtual void showErrorCount(uint64_t count) = 0;
    // The message text: converted so far and in all.
    virtual void showProgressCount(uint64_t converted, uint64_t total) = 0;
    virtual void progress(int32_t row, int32_t duration, int32_t position) = 0;
    virtual void showWaitingForCancelAlert() = 0;
};

// The window's choices, captured when a batch starts.
struct HVConverterChoices {
    std::string format;       // format label ("FLAC(Low Compression)", "MP3 320K", ...)
    std::string outputFolder; // empty: beside each source only with the same-folder option
    int64_t fileType = 0;     // 0 source name, 1 ARTIST-TITLE, 2 ALBUM-TITLE, 3 ARTIST-ALBUM-TITLE
    std::string sampleBit = "16Bit";
    std::string sampleRate = "44.1KHz";
};

// The converter's batches: a dispatcher thread walks the convert list, takes a work slot per
// entry and starts a job thread, which converts the entry through its own HVAVEncoder and marks
// its row 2 (converting), 3 (done) or 9 (failed). Also the rename run and list maintenance.
class HVConverterJobs {
public:
    enum class Start { Started, Cancelled, Busy, Empty, NoFolder };
    static constexpr int kConverting = 2, kDone = 3, kFailed = 9;

    HVConverterJobs(HVGlobalData& globals, HVConverterView& view,
                    std::shared_ptr<platform::Sleeper> sleeper);
    ~HVConverterJobs();
    HVConverterJobs(const HVConverterJobs&) = delete;
    HVConverterJobs& operator=(const HVConverterJobs&) = delete;

    // Main thread. With rows, only those rows of the list; without, every row. While a batch
    // runs this cancels it instead.
    Start convertFiles(const HVConverterChoices& choices, std::optional<std::set<size_t>> rows);
    Start renameAllFiles(const HVConverterChoices& choices);
    void cancel();
    bool isRunning() const { return running_.load(); }
    HVWorkSlot& workSlot() { return pool_; }
    uint64_t errorCount() const { return errorCount_.load(); }

    // List maintenance, main thread.
    void resetConvertedList();
    void removeConvertedPlaylist();
    void removeSelectedPlaylist(const std::set<size_t>& rows);
    void removeAll();

    // Waits until the dispatcher and every job have ended (tests, the window's close).
    void waitForIdle();

    // The progress function handed to the driver; reaches the jobs made last.
    static void encode_progress_callback(int32_t* index, int32_t* duration, uint32_t* position);

private:
    struct Job {
        std::string format, source, output;
        int64_t index;
        int64_t slot;
        HVConverterView::Sender sender;
        // The source, opened and read when the dispatcher took the row; held until the job ends.
        std::shared_ptr<const converter::SourceRecord> record;
    };
    struct Batch;

    // Main thread: makes the batch the current one.
    void begin(const std::shared_ptr<Batch>& batch);
    void showProgress(int32_t index, int32_t duration, int32_t position);
    void runConvert(std::shared_ptr<Batch> batch);
    void convertThread(std::shared_ptr<Batch> batch, Job job);
    bool workConvert(Batch& batch, const Job& job);
    void runRenameAll(std::shared_ptr<Batch> batch);
    void finishOne(Batch& batch);
    void setStatus(int64_t row, const std::string& source, int status);
    void countError();
    struct OutputFolder {
        std::string path;
        int sourceFolderFd;   // the folder held, where it is the source's own too; else -1
    };
    // The folder a job of the batch writes `source`'s output in, held for the batch from its first
    // job on (made when it is not there yet); nullopt when it cannot be held, and no job writes in it.
    std::optional<OutputFolder> outputFolderFor(Batch& batch, const std::string& source) const;
    void startThread(std::thread thread);
    void maybeEnd(Batch& batch);
    template <class F> void toView(F f);

    HVGlobalData& globals_;
    HVConverterView& view_;
    std::shared_ptr<platform::Sleeper> sleeper_;
    HVWorkSlot pool_;
    std::atomic<bool> running_{false};
    std::atomic<uint64_t> errorCount_{0};
    std::shared_ptr<Batch> batch_; // main thread only
    std::mutex batchMutex_;        // guards the two ids
    uint64_t lastBatchId_ = 0;
    uint64_t currentBatchId_ = 0;
    std::mutex threadsMutex_;
    std::vector<std::thread> threads_;
    uint64_t readonlyObserver_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true); // read and written on the main thread
};
