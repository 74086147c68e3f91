#pragma once

// What ISOMounter and ISOExtractor share: each runs its own instance of the extraction
// driver, keeps the six progress values of its runs and reads the disc information.
// Objects are made with std::make_shared: a background run holds the object until it ends.

#include "sacd/isodsd_driver.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class ISODriverClient : public std::enable_shared_from_this<ISODriverClient> {
public:
    virtual ~ISODriverClient();
    ISODriverClient(const ISODriverClient&) = delete;
    ISODriverClient& operator=(const ISODriverClient&) = delete;

    std::uint64_t getCurrentTrack() const { return currentTrack_; }
    std::uint64_t getCurrentTotalBytes() const { return currentTotalBytes_; }
    std::uint64_t getCurrentProcessed() const { return currentProcessed_; }
    std::uint64_t getTotalTrack() const { return totalTrack_; }
    std::uint64_t getTotalBytes() const { return totalBytes_; }
    std::uint64_t getTotalProcessed() const { return totalProcessed_; }
    void setCurrentTrack(unsigned long value) { store(currentTrack_, value); }
    void setCurrentTotalBytes(unsigned long value) { store(currentTotalBytes_, value); }
    void setCurrentProcessed(unsigned long value) { store(currentProcessed_, value); }
    void setTotalTrack(unsigned long value) { store(totalTrack_, value); }
    void setTotalBytes(unsigned long value) { store(totalBytes_, value); }
    void setTotalProcessed(unsigned long value) { store(totalProcessed_, value); }

    // The run's files are complete (its progress reached 100 %); the flag stays set while
    // further runs are queued.
    void extractDond();
    // True from the start of a run until its progress reaches 100 % (every file is complete and
    // closed, and every damage report made) or, for a run that does not, until the driver has
    // returned; and while further runs are queued.
    bool isExtratRunning() const;

    // Runs runExtract(arguments) on a background thread and returns at once. Runs of one
    // object are queued: each starts when the one before has ended.
    void doExtract(std::vector<std::string> arguments);
    // Extracts the image's tracks in the background: into outPath (default: the image's
    // folder), as DSF for "dsf", numbered DSDIFF for "tmp", named DSDIFF otherwise, the tracks
    // of the list (numbers from 1 separated by blanks or commas) or every track.
    void extractDSDFromISO(const std::string& imagePath, const std::optional<std::string>& outPath,
                           const std::optional<std::string>& convertType, const std::optional<std::string>& tracks);
    // The disc information (SacdDiscInfo), or its fallback record, or none; synchronous.
    std::optional<nlohmann::json> getIOSMetaInfomation(const std::string& imagePath);
    // Stops this object's running extraction (its partly written file is deleted) and drops
    // the queued ones.
    void cancelExtract();
    // Runs the driver on the argument vector (at most 100 elements) on this thread. 0, or -1
    // when the image could not be read, a file could not be written or a DST frame could not be
    // decoded (the reasons are on standard error).
    int runExtract(const std::vector<std::string>& arguments);
    // The lines of the latest run about files written from a damaged disc ("2 of 3 DST frames of
    // FILE could not be decoded"): the files are kept, silence in place of those frames.
    std::vector<std::string> damageReports() const;

    // The vector extractDSDFromISO runs.
    static std::vector<std::string> extractArguments(const std::string& imagePath,
                                                     const std::optional<std::string>& outPath,
                                                     const std::optional<std::string>& convertType,
                                                     const std::optional<std::string>& tracks);
    // The record made when the disc text is not valid JSON: none unless a track count of 1 to
    // 99 follows "tracks":.
    static std::optional<nlohmann::json> fallbackDiscInfo(const std::string& text);

protected:
    ISODriverClient(sacd::isodsd_driver& driver, std::size_t infoBufferSize);

private:
    struct QueuedRun {
        std::vector<std::string> arguments;
        std::uint64_t ticket;
    };

    // Sets one of the six progress values under lock_.
    void store(std::atomic<std::uint64_t>& field, unsigned long value);
    int runDriver(const std::vector<std::string>& arguments);
    void endRun();
    void runQueue();
    static void messageCallback(const char* message, void* userdata);
    static void progressCallback(std::uint32_t* currentTrack, std::uint32_t* itemMibDone,
                                 std::uint32_t* itemPercent, std::uint32_t* trackCount, std::uint32_t* itemMib,
                                 std::uint32_t* totalPercent, void* userdata);

    sacd::isodsd_driver& driver_;
    mutable std::recursive_mutex lock_;
    bool isExtracting_ = false;          // guarded by lock_
    int runs_ = 0;                       // runs under way or queued, guarded by lock_
    // Background runs hold tickets in the order they were asked for; those below cancelledBelow_
    // are cancelled. A cancel may come before the run reached the driver: the run's first
    // progress report passes it on.
    std::atomic<std::uint64_t> cancelledBelow_{0};
    std::atomic<std::uint64_t> currentTicket_{UINT64_MAX};   // the background run's; none: max
    std::vector<std::string> damageReports_;   // guarded by lock_
    std::optional<nlohmann::json> isoMetaInfoDic_;
    std::vector<char> meta_json_str;
    std::atomic<std::uint64_t> currentTrack_{0}, currentTotalBytes_{0}, currentProcessed_{0};
    std::atomic<std::uint64_t> totalTrack_{0}, totalBytes_{0}, totalProcessed_{0};
    std::mutex queueMutex_;              // guards the four below
    std::deque<QueuedRun> queue_;
    std::uint64_t nextTicket_ = 0;
    bool working_ = false;               // thread_ is taking runs off the queue
    std::thread thread_;                 // the last background worker
};
