// The stored playlists "VornPlayer_Playlist.vnl" and "iTunes_Playlist.vnl".
#include "core/HVGlobalData.h"

#include "core/HVSerialWorker.h"
#include "core/PlaylistEntry.h"
#include "core/StoredRowsReader.h"
#include "core/StoredRowsWriter.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/FileReplace.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/StoredFile.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <unistd.h>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr const char* kPlaylistFile = "/VornPlayer_Playlist.vnl";
constexpr const char* kITunesPlaylistFile = "/iTunes_Playlist.vnl";

// A change is prepared once no other came for kQuietDelay, and at the latest kLongestDelay
// after the first change not prepared yet: a burst of changes (a metadata pass, rows played one
// after another, a tag edit of many rows) is written once, after it.
constexpr auto kQuietDelay = std::chrono::milliseconds(750);
constexpr auto kLongestDelay = std::chrono::seconds(3);

// What a stored playlist file held when the program last read or wrote it: that list at that
// revision, and the file's size and change time then. A save finding all of them as they were
// has nothing to write.
struct StoredState {
    std::weak_ptr<HVSharedRows> list;
    std::uint64_t revision = 0;
    std::uintmax_t size = 0;
    std::filesystem::file_time_type written;
};

std::mutex& storedMutex()
{
    static std::mutex m;
    return m;
}

std::map<std::string, StoredState>& storedStates()
{
    static std::map<std::string, StoredState> states;
    return states;
}

std::optional<std::pair<std::uintmax_t, std::filesystem::file_time_type>> fileStamp(const std::string& path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error)
        return std::nullopt;
    const auto written = std::filesystem::last_write_time(path, error);
    if (error)
        return std::nullopt;
    return std::pair{size, written};
}

void rememberStored(const HVRowsRef& list, std::uint64_t revision, const std::string& path)
{
    const auto stamp = fileStamp(path);
    std::lock_guard lock(storedMutex());
    if (stamp)
        storedStates()[path] = StoredState{list, revision, stamp->first, stamp->second};
    else
        storedStates().erase(path);
}

// Whether the file holds the list at that revision.
bool storedAt(const HVRowsRef& list, std::uint64_t revision, const std::string& path)
{
    const auto stamp = fileStamp(path);
    std::lock_guard lock(storedMutex());
    const auto it = storedStates().find(path);
    return stamp && it != storedStates().end() && it->second.list.lock() == list &&
           it->second.revision == revision && it->second.size == stamp->first && it->second.written == stamp->second;
}

HVGlobalData::StoredListWriter& storedListWriter()
{
    static HVGlobalData::StoredListWriter writer = [](platform::FileReplacement& file, std::string_view text) {
        return file.write(text);
    };
    return writer;
}

// The rows written into a temporary beside the file and flushed, ready to take its place; null
// when they could not be (or `stopped` said so between two pieces), with the reason in `error`
// when the system gave one.
std::unique_ptr<platform::FileReplacement> writtenTemporary(const HVRows& rows, const std::string& path,
                                                           std::string& error,
                                                           const std::function<bool()>& stopped = {})
{
    auto file = std::make_unique<platform::FileReplacement>(path);
    file->keepToOwner();  // what was played is the user's own
    // Each piece goes on to the disk while the next is made, so the flush waits only for the last.
    const auto write = [&](std::string_view piece) {
        if ((stopped && stopped()) || !storedListWriter()(*file, piece))
            return false;
        file->startFlush();
        return true;
    };
    if (!file->isOpen() || !writeStoredRows(rows, write) || !file->flush()) {
        error = file->error();
        return nullptr;
    }
    return file;
}

// A stored file held open while a save replaces it: the system frees a large file's room only
// when its last descriptor closes, which then happens where the holder goes (on a worker). Never
// waits: a FIFO put in the file's place opens at once.
class HeldOpen {
public:
    explicit HeldOpen(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {}
    ~HeldOpen()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    HeldOpen(const HeldOpen&) = delete;
    HeldOpen& operator=(const HeldOpen&) = delete;

private:
    int fd_;
};

// Saves run one at a time, whichever thread asks (the quit's, the library import's, a
// preparation's): a save that ends after another began would otherwise put older rows over newer
// ones.
std::mutex& saveMutex()
{
    static std::mutex m;
    return m;
}

// The rows with the revision they are the list at. They are taken under the list's lock and
// written outside it: they never change, and the list stays free for the window meanwhile.
std::pair<HVRows, std::uint64_t> rowsNow(const HVRowsRef& list)
{
    return list->read([&](const HVRows& items) { return std::pair{items, list->revision()}; });
}

// Saves prepared ahead of the quit. After a change the rows are written on a worker into a
// temporary beside the stored file and flushed there; the next save of the list, finding it still
// at that revision, only puts the temporary in the file's place. Until then the stored file is
// the one read back (Revert); a temporary a crash left is never read, and the next replacement of
// the file removes it (FileReplacement's stale temporaries).
class SavePreparation {
public:
    static SavePreparation& shared()
    {
        static SavePreparation preparation;
        return preparation;
    }

    // Any thread, returns at once: has the list's save prepared, once its burst of changes is
    // over, unless the file holds it or a prepared temporary does; a preparation waiting to run
    // waits longer (up to kLongestDelay in all). A preparation running for an older revision
    // stops at its next piece: its file would only be thrown away.
    void request(const HVRowsRef& list, const std::string& path)
    {
        const std::uint64_t revision = list->revision();
        {
            const std::lock_guard lock(mutex_);
            stopIfOutdated(list, revision, path);
            const auto now = clock_->now();
            if (const auto waiting = queued_.find(path); waiting != queued_.end()) {
                if (waiting->second.revision != revision)  // a change, not the same rows shown again
                    waiting->second = Burst{waiting->second.first, now, revision};
                return;
            }
            const auto it = prepared_.find(path);
            const bool prepared = it != prepared_.end();
            if (prepared && it->second.list.lock() == list && it->second.revision == revision)
                return;
            if (storedAt(list, revision, path)) {
                if (prepared) {
                    removeLater(std::move(it->second.file));
                    prepared_.erase(it);
                }
                return;
            }
            queued_[path] = Burst{now, now, revision};
        }
        worker_.post([this, weak = std::weak_ptr<HVSharedRows>(list), path] { prepare(weak, path); });
    }

    // Under the save lock: the prepared temporary of the file when it holds the list at that
    // revision. Any other one is removed on the worker.
    std::unique_ptr<platform::FileReplacement> take(const HVRowsRef& list, std::uint64_t revision,
                                                    const std::string& path)
    {
        Prepared found = takeAny(path);
        if (found.list.lock() == list && found.revision == revision)
            return std::move(found.file);
        removeLater(std::move(found.file));
        return nullptr;
    }

    // Before a save waits for the save lock: a preparation running for the file that no longer
    // holds the list as it is stops at its next piece, so the save need not wait for all of it.
    void stopOutdated(const HVRowsRef& list, const std::string& path)
    {
        const std::uint64_t revision = list->revision();
        const std::lock_guard lock(mutex_);
        stopIfOutdated(list, revision, path);
    }

    void wait() { worker_.wait(); }

    void setTime(std::shared_ptr<platform::Clock> clock, std::shared_ptr<platform::Sleeper> sleeper)
    {
        const std::lock_guard lock(mutex_);
        clock_ = std::move(clock);
        sleeper_ = std::move(sleeper);
    }

    // The file goes on the worker, where freeing a replaced file's room costs the saves nothing.
    void releaseLater(std::unique_ptr<HeldOpen> file)
    {
        worker_.post([file = std::shared_ptr<HeldOpen>(std::move(file))] {});
    }

private:
    struct Prepared {
        std::weak_ptr<HVSharedRows> list;
        std::uint64_t revision = 0;
        std::unique_ptr<platform::FileReplacement> file;
    };

    // The statics the preparations use are made first, so that they outlive the worker.
    SavePreparation()
    {
        saveMutex();
        storedMutex();
        storedStates();
    }

    // A pause in progress ends, so the worker is joined at once.
    ~SavePreparation() { ending_.stop(); }

    // The changes of the file that wait to be prepared: the first and the latest one's time, and
    // the list's revision after the latest.
    struct Burst {
        platform::TimePoint first;
        platform::TimePoint latest;
        std::uint64_t revision = 0;
    };

    // On the worker: waits until the file's burst of changes is over, then takes it off the
    // queue, so that a change from then on starts the next one. False when the program ends.
    bool burstOver(const std::string& path)
    {
        for (;;) {
            platform::Duration left{};
            std::shared_ptr<platform::Sleeper> sleeper;
            {
                const std::lock_guard lock(mutex_);
                const Burst& burst = queued_.at(path);
                const auto due = std::min(burst.latest + kQuietDelay, burst.first + kLongestDelay);
                left = due - clock_->now();
                if (left <= platform::Duration::zero()) {
                    queued_.erase(path);
                    return true;
                }
                sleeper = sleeper_;
            }
            sleeper->sleepUnlessStopped(left, ending_);
            if (ending_.stopped())
                return false;
        }
    }

    void prepare(const std::weak_ptr<HVSharedRows>& weak, const std::string& path)
    {
        if (!burstOver(path))
            return;
        const std::lock_guard saving(saveMutex());
        const HVRowsRef list = weak.lock();
        if (!list)
            return;
        const auto [rows, revision] = rowsNow(list);
        // A temporary of an older revision goes before the new one is written: its room on the
        // disk is needed again.
        Prepared before = takeAny(path);
        if (before.file && before.list.lock() == list && before.revision == revision) {
            keep(list, revision, path, std::move(before.file));
            return;
        }
        before.file.reset();
        if (storedAt(list, revision, path))
            return;
        {
            const std::lock_guard lock(mutex_);
            running_ = Running{path, list, revision};
            stopRunning_ = false;
        }
        std::string error;
        auto file = writtenTemporary(rows, path, error, [this] { return stopRunning_.load(); });
        const bool stopped = stopRunning_;
        {
            const std::lock_guard lock(mutex_);
            running_ = Running{};
        }
        if (!file) {
            // The save writes the list itself then, and reports a failure there.
            if (!stopped)
                platform::log("Could not prepare the save of " + path + (error.empty() ? "" : ": " + error));
            return;
        }
        keep(list, revision, path, std::move(file));
    }

    // Under mutex_.
    void stopIfOutdated(const HVRowsRef& list, std::uint64_t revision, const std::string& path)
    {
        if (running_.path == path && (running_.list.lock() != list || running_.revision != revision))
            stopRunning_ = true;
    }

    Prepared takeAny(const std::string& path)
    {
        const std::lock_guard lock(mutex_);
        Prepared found;
        if (const auto it = prepared_.find(path); it != prepared_.end()) {
            found = std::move(it->second);
            prepared_.erase(it);
        }
        return found;
    }

    // Removing a large file takes time that the window, asking, does not have.
    void removeLater(std::unique_ptr<platform::FileReplacement> file)
    {
        if (file)
            worker_.post([file = std::shared_ptr<platform::FileReplacement>(std::move(file))] {});
    }

    void keep(const HVRowsRef& list, std::uint64_t revision, const std::string& path,
              std::unique_ptr<platform::FileReplacement> file)
    {
        const std::lock_guard lock(mutex_);
        prepared_[path] = Prepared{list, revision, std::move(file)};
    }

    // The preparation being written.
    struct Running {
        std::string path;
        std::weak_ptr<HVSharedRows> list;
        std::uint64_t revision = 0;
    };

    std::mutex mutex_;
    Running running_;
    std::atomic<bool> stopRunning_{false};
    std::map<std::string, Prepared> prepared_;
    std::map<std::string, Burst> queued_;  // files whose preparation waits to run
    std::shared_ptr<platform::Clock> clock_ = platform::systemClock();
    std::shared_ptr<platform::Sleeper> sleeper_ = platform::systemSleeper();
    platform::SleepStop ending_;
    HVSerialWorker worker_;  // last: joined before the rest goes
};

bool saveList(const HVRowsRef& list, const std::string& path)
{
    SavePreparation::shared().stopOutdated(list, path);
    const std::lock_guard saving(saveMutex());
    const std::uint64_t revision = list->revision();
    auto prepared = SavePreparation::shared().take(list, revision, path);
    if (storedAt(list, revision, path)) {
        platform::log("Playlist unchanged, not written: " + path);
        return true;
    }
    auto replaced = std::make_unique<HeldOpen>(path);
    const auto release = [&] { SavePreparation::shared().releaseLater(std::move(replaced)); };
    if (prepared) {
        if (prepared->commit()) {
            release();
            rememberStored(list, revision, path);
            return true;
        }
        platform::log("Could not put the prepared playlist in place: " + prepared->error());
    }
    const auto [rows, rowsRevision] = rowsNow(list);
    std::string error;
    auto file = writtenTemporary(rows, path, error);
    const bool committed = file && file->commit();
    release();
    if (!committed) {
        if (file)
            error = file->error();
        platform::reportStoredFileProblem("Could not write playlist file " + path + (error.empty() ? "" : ": " + error));
        return false;
    }
    rememberStored(list, rowsRevision, path);
    return true;
}

// The usable rows of a stored playlist: objects whose "filepath" is a text. Anything else is
// skipped with a log line. A file that is no valid JSON array (damaged in places, cut short) is
// kept aside, since the next save would write over it, and gives the rows that still read
// (platform::json::salvageArrayObjects); nullopt when there is no file, or when it cannot be read
// or no row of it reads. Each row is made as soon as it is read, so the file's whole JSON is
// never held.
std::optional<HVRows> readRows(const std::string& path)
{
    if (!platform::fs::entryExists(path))
        return std::nullopt;
    std::size_t skipped = 0;
    // The layout the program writes is read straight into rows, piece by piece; anything else
    // the general way, from the whole text.
    std::optional<HVRows> rows;
    if (platform::RegularFileReader file(path); file.isOpen())
        rows = readStoredRowsFile(file, skipped);
    const auto text = rows ? std::nullopt : platform::readWholeFile(path);
    bool damaged = false;
    if (!rows && text) {
        rows.emplace();
        const auto take = [&](nlohmann::json row) {
            const auto file = row.is_object() ? row.find(PlaylistEntry::filepath) : row.end();
            if (!row.is_object() || file == row.end() || !file->is_string())
                ++skipped;
            else
                rows->push_back(makeRow(std::move(row)));
        };
        if (!platform::json::parseArrayElements(*text, take)) {
            damaged = true;
            rows->clear();
            skipped = 0;
            const std::size_t damagedPlaces = platform::json::salvageArrayObjects(*text, take);
            skipped += damagedPlaces;
        }
    }
    if (!rows || damaged)
        platform::keepAside(path);
    if (!rows || (damaged && rows->empty()))
        return std::nullopt;
    if (skipped)
        platform::log("Skipped " + std::to_string(skipped) + " unusable playlist rows in " + path);
    return rows;
}

// Appends the rows read from the file; a list that held nothing before now holds what the file
// does, so it is remembered as stored.
void appendRows(const HVRowsRef& list, HVRows rows, const std::string& path)
{
    const auto revision = list->modify([&](HVRows& items) -> std::optional<std::uint64_t> {
        const bool wasEmpty = items.empty();
        if (wasEmpty)
            items = std::move(rows);
        else
            items.insert(items.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
        return wasEmpty ? std::optional(list->revision()) : std::nullopt;
    });
    if (revision)
        rememberStored(list, *revision, path);
}

} // namespace

void HVGlobalData::prepareStoredPlaylistSaves(HVGlobalData& g)
{
    const std::string folder = getApplicationPath();
    SavePreparation::shared().request(g.playList(), folder + kPlaylistFile);
    SavePreparation::shared().request(g.itunsePlayList(), folder + kITunesPlaylistFile);
}

void HVGlobalData::waitForStoredPlaylistPreparation()
{
    SavePreparation::shared().wait();
}

void HVGlobalData::setStoredPlaylistTime(std::shared_ptr<platform::Clock> clock,
                                         std::shared_ptr<platform::Sleeper> sleeper)
{
    SavePreparation::shared().setTime(std::move(clock), std::move(sleeper));
}

bool HVGlobalData::savePlaylistFile(HVGlobalData& g)
{
    const std::string path = getApplicationPath() + kPlaylistFile;
    platform::log("savePlaylistFile=" + path);
    return saveList(g.playList(), path);
}

void HVGlobalData::readPlaylistFile(HVGlobalData& g)
{
    appendStoredPlaylist(readStoredPlaylist(), g);
}

std::optional<HVRows> HVGlobalData::readStoredPlaylist()
{
    const std::string path = getApplicationPath() + kPlaylistFile;
    platform::log("readPlaylistFile=" + path);
    return readRows(path);
}

void HVGlobalData::appendStoredPlaylist(std::optional<HVRows> rows, HVGlobalData& g)
{
    if (rows)
        appendRows(g.playList(), std::move(*rows), getApplicationPath() + kPlaylistFile);
}

HVGlobalData::StoredListWriter HVGlobalData::setStoredListWriter(StoredListWriter writer)
{
    const std::lock_guard saving(saveMutex());
    return std::exchange(storedListWriter(), std::move(writer));
}

bool HVGlobalData::saveiTunesPlaylistFile(HVGlobalData& g)
{
    const std::string path = getApplicationPath() + kITunesPlaylistFile;
    platform::log("saveiTunesPlaylistFile=" + path);
    return saveList(g.itunsePlayList(), path);
}

bool HVGlobalData::readiTunesPlaylistFile(HVGlobalData& g)
{
    const std::string path = getApplicationPath() + kITunesPlaylistFile;
    platform::log("readiTunesPlaylistFile=" + path);
    if (!platform::readWholeFile(path))
        return false;
    g.itunsePlayList()->clear();
    auto rows = readRows(path);
    if (!rows || rows->empty())
        return false;
    appendRows(g.itunsePlayList(), std::move(*rows), path);
    return true;
}
