/*
 * Runs the converter's batches. convertFiles or renameAllFiles, on the main thread, copies the
 * convert list into a shared Batch, makes it current and starts a dispatcher thread. For
 * conversion the dispatcher holds each entry's output folder, takes a work slot from pool_, opens
 * the source and starts one job thread per entry; renaming handles entries one after another on
 * the dispatcher itself. Every entry is counted through finishOne, and maybeEnd ends the batch
 * once: when the dispatcher is done, no job is live, and every entry is counted or the batch is
 * cancelled. View updates are posted to the main queue through toView, and rows are found again by
 * source because the list may change meanwhile.
 */
#include "Converter/encoder/HVConverterJobs.h"

#include "Converter/encoder/ConvertFormat.h"
#include "Converter/encoder/HVAVEncoder.h"
#include "core/ConvertListEntry.h"
#include "core/HVGlobalData.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/HeldNames.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationNames.h"
#include "platform/foundation/SwapSeam.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>

namespace fs = std::filesystem;

// Shared through shared_ptr by the dispatcher, every job thread and the main thread, so it
// outlives batch_ being replaced by a newer batch.
struct HVConverterJobs::Batch {
    uint64_t id = 0;
    nlohmann::json list; // the convert list when the batch started; rows are its indexes
    HVConverterChoices choices;
    HVConverterView::Sender sender = HVConverterView::Sender::All;
    // nullopt means every row; an empty set makes the dispatcher end the batch at once with a
    // total of 0.
    std::optional<std::set<size_t>> rows;
    // Counted before any job starts, so finished can be compared against it; for 4 rows with rows
    // {0, 2}, total is 2.
    std::atomic<uint64_t> total{0};
    std::atomic<uint64_t> finished{0};
    // Raised by the dispatcher before a job thread starts and lowered by the job before its
    // finishOne, so maybeEnd never sees 0 while a started job is still to be counted.
    std::atomic<int> liveJobs{0};
    std::atomic<bool> dispatcherDone{false};
    std::atomic<bool> cancelled{false};
    // Set by the first maybeEnd that finds the batch complete; later calls see true and return, so
    // the end work runs once.
    std::atomic<bool> ended{false};
    std::mutex encodersMutex;
    // Encoders live on job threads' stacks; each one is in this set only while workConvert runs,
    // so cancel can reach it under encodersMutex.
    std::set<HVAVEncoder*> encoders;
    // Each output folder (the chosen one, or each source's own), opened at its first job and held
    // until the batch ends: every later job's output is made in the folder opened then.
    std::mutex foldersMutex;
    std::map<std::string, std::unique_ptr<platform::HeldFolder>> outputFolders;
};

namespace {

// Function-local statics shared by every HVConverterJobs object: the static progress callback has
// no object pointer and finds its target here.
std::mutex& currentMutex()
{
    static std::mutex m;
    return m;
}

HVConverterJobs*& current()
{
    // Set to the object made last, and cleared by its destructor only while it is still the one
    // set.
    static HVConverterJobs* jobs = nullptr;
    return jobs;
}

// The progress of the jobs object made last; set and cleared under currentMutex().
std::function<void(int32_t, int32_t, int32_t)>& currentProgress()
{
    static std::function<void(int32_t, int32_t, int32_t)> f;
    return f;
}

void pauseFor(platform::Sleeper& sleeper, int ms) { sleeper.sleepFor(std::chrono::milliseconds(ms)); }

// The row that now holds a job's entry: its row when the batch started if that still holds the
// source (rows may be removed or added during a batch), else the first row holding it; -1 when
// none does.
int64_t currentRow(const nlohmann::json& items, int64_t row, const std::string& source)
{
    // Non-object entries never match.
    const auto matches = [&](size_t i) {
        return items[i].is_object() && items[i].value(ConvertListEntry::source, std::string()) == source;
    };
    // Example: a job started at row 2 with source s; after row 0 is removed, row 2 holds another
    // source, so the scan finds s at row 1.
    if (row >= 0 && static_cast<size_t>(row) < items.size() && matches(static_cast<size_t>(row)))
        return row;
    for (size_t i = 0; i < items.size(); ++i)
        if (matches(i))
            return static_cast<int64_t>(i);
    return -1;
}

} // namespace

template <class F>
void HVConverterJobs::toView(F f)
{
    // alive_ is copied into the task, so a task that runs after the destructor set it to false
    // does nothing instead of touching a destroyed object.
    platform::mainQueue().post([alive = alive_, f = std::move(f)] {
        if (*alive)
            f();
    });
}

HVConverterJobs::HVConverterJobs(HVGlobalData& globals, HVConverterView& view,
                                 std::shared_ptr<platform::Sleeper> sleeper)
    : globals_(globals), view_(view), sleeper_(sleeper), pool_(sleeper)
{
    // Each readonly alert counts as one error of the current run.
    readonlyObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
        platform::notification::readonlyalert, [this](const platform::Notification&) { countError(); });
    std::lock_guard<std::mutex> guard(currentMutex());
    current() = this;
    // Called on encoder threads; the work is moved to the main thread, the only thread that reads
    // batch_.
    currentProgress() = [this](int32_t index, int32_t duration, int32_t position) {
        toView([this, index, duration, position] { showProgress(index, duration, position); });
    };
}

HVConverterJobs::~HVConverterJobs()
{
    *alive_ = false;
    if (batch_)
        batch_->cancelled.store(true);
    // cancel marks the batch and cancels every running encoder; cancelWorkSlotWaiting then frees a
    // dispatcher waiting in getWorkSlot, so the joins in waitForIdle can finish.
    cancel();
    pool_.cancelWorkSlotWaiting();
    waitForIdle();
    platform::NotificationCenter::defaultCenter().removeObserver(readonlyObserver_);
    std::lock_guard<std::mutex> guard(currentMutex());
    if (current() == this) {
        current() = nullptr;
        currentProgress() = nullptr;
    }
}

void HVConverterJobs::showProgress(int32_t index, int32_t duration, int32_t position)
{
    // The index is the job's row when its batch started; the bar is the one of the row that holds
    // the job's entry now.
    if (!batch_ || index < 0 || static_cast<size_t>(index) >= batch_->list.size())
        return;
    // The source is read from the snapshot, so a row whose entry has moved still finds its bar.
    const std::string source = batch_->list[static_cast<size_t>(index)].value(ConvertListEntry::source, std::string());
    const int64_t row = globals_.convertList()->read([&](const nlohmann::json& items) { return currentRow(items, index, source); });
    if (row >= 0)
        view_.progress(static_cast<int32_t>(row), duration, position);
}

void HVConverterJobs::encode_progress_callback(int32_t* index, int32_t* duration, uint32_t* position)
{
    // Null pointers are ignored.
    if (!index || !duration || !position)
        return;
    // Held during the call, so the destructor cannot clear the function mid-call; the function
    // only posts a task, so the lock is brief. position is cast from unsigned to signed.
    std::lock_guard<std::mutex> guard(currentMutex());
    if (currentProgress())
        currentProgress()(*index, *duration, static_cast<int32_t>(*position));
}

void HVConverterJobs::startThread(std::thread thread)
{
    std::lock_guard<std::mutex> guard(threadsMutex_);
    threads_.push_back(std::move(thread));
}

void HVConverterJobs::waitForIdle()
{
    // Loops because a thread being joined, such as the dispatcher, may add job threads; it ends
    // when a pass finds the list empty.
    for (;;) {
        std::vector<std::thread> threads;
        {
            std::lock_guard<std::mutex> guard(threadsMutex_);
            // Swapped out under the lock and joined without it, so a thread being joined can still
            // call startThread.
            threads.swap(threads_);
        }
        if (threads.empty())
            return;
        for (auto& t : threads)
            t.join();
    }
}

void HVConverterJobs::countError()
{
    // fetch_add returns the old value; from 0 the view shows 1.
    const uint64_t count = errorCount_.fetch_add(1) + 1;
    toView([this, count] { view_.showErrorCount(count); });
}

namespace {

// The output folder opened as it is named now; one not there yet is made first and held only while
// it is still the folder made.
std::unique_ptr<platform::HeldFolder> holdOutputFolder(const std::string& folder)
{
    using platform::HeldFolder;
    // errno is read right after this open: an open that worked, or one that failed for any reason
    // but ENOENT, is returned as it is.
    auto held = std::make_unique<HeldFolder>(folder, HeldFolder::Lend::ToReservations);
    if (held->fd >= 0 || errno != ENOENT)
        return held;
    std::error_code ec;
    // When creation fails, the failed handle is returned, so the caller sees fd < 0.
    if (!fs::create_directories(folder, ec)) {
        platform::log("Failed to create directory '" + folder + "'. Error: " + ec.message());
        return held;
    }
    platform::atSwapMoment(platform::SwapMoment::Create);
    // Opened again, now that the folder exists.
    return std::make_unique<HeldFolder>(folder, HeldFolder::Lend::ToReservations, HeldFolder::Origin::JustMade);
}

} // namespace

std::optional<HVConverterJobs::OutputFolder> HVConverterJobs::outputFolderFor(Batch& batch, const std::string& source) const
{
    const bool beside = globals_.isConvSameFolder();
    // Example: with the same-folder option, source /music/a.flac writes in /music; otherwise every
    // source shares the chosen folder.
    std::string folder = beside ? fs::path(source).parent_path().string() : batch.choices.outputFolder;
    std::lock_guard<std::mutex> guard(batch.foldersMutex);
    // Each folder name is opened once per batch; a failed open stays in the map, so every later
    // source of that folder fails without another try.
    auto [held, fresh] = batch.outputFolders.try_emplace(folder);
    if (fresh)
        held->second = holdOutputFolder(folder);
    if (held->second->fd < 0) {
        platform::log("The output folder '" + folder + "' cannot be opened: " + source + " is not converted");
        return std::nullopt;
    }
    // The fd is passed on only beside the source, where the held folder is also the source's own
    // folder for SourceRecord; with a chosen folder it is -1.
    return OutputFolder{folder, beside ? held->second->fd : -1};
}

HVConverterJobs::Start HVConverterJobs::convertFiles(const HVConverterChoices& choices,
                                                     std::optional<std::set<size_t>> rows)
{
    // While a batch runs, the start action cancels it instead.
    if (running_.load()) {
        cancel();
        return Start::Cancelled;
    }
    if (choices.outputFolder.empty() && !globals_.isConvSameFolder())
        return Start::NoFolder;
    // The count is reset even when the list then proves empty.
    errorCount_.store(0);
    view_.showErrorCount(0);
    if (globals_.convertList()->empty())
        return Start::Empty;
    // A setting of 0 or less still gives one slot.
    pool_.setMaxSlot(static_cast<uint64_t>(std::max(1, globals_.convThreads())));
    // Slots still held by jobs of a cancelled batch that are still finishing block a new batch.
    if (pool_.getWorkingSlotConut() > 0) {
        view_.showWaitingForCancelAlert();
        return Start::Busy;
    }
    // Old statuses are cleared before the snapshot, so the snapshot holds none of them.
    resetConvertedList();
    auto batch = std::make_shared<Batch>();
    batch->list = globals_.convertList()->snapshot();
    batch->choices = choices;
    batch->sender = rows ? HVConverterView::Sender::Selected : HVConverterView::Sender::All;
    batch->rows = std::move(rows);
    begin(batch);
    // Before the thread starts, so that a cancel or the batch's end always comes later.
    view_.disableControls(batch->sender);
    startThread(std::thread([this, batch] { runConvert(batch); }));
    return Start::Started;
}

void HVConverterJobs::begin(const std::shared_ptr<Batch>& batch)
{
    std::lock_guard<std::mutex> guard(batchMutex_);
    // The ids are set under batchMutex_, which maybeEnd on job threads also takes when it compares
    // currentBatchId_.
    batch->id = ++lastBatchId_;
    currentBatchId_ = batch->id;
    batch_ = batch;
    running_.store(true);
    globals_.setIsFormatConverting(true);
}

void HVConverterJobs::cancel()
{
    // A copy, so the batch stays alive through this call.
    if (auto batch = batch_) {
        batch->cancelled.store(true);
        {
            // Under the same lock workConvert registers under; an encoder registered later sees
            // cancelled and cancels its own run.
            std::lock_guard<std::mutex> guard(batch->encodersMutex);
            for (HVAVEncoder* encoder : batch->encoders)
                encoder->cancelOwnRun(); // a running split goes on
        }
        // exchange lets only one of cancel and the end task re-enable the controls; skipped while
        // the object is being destroyed.
        if (running_.exchange(false) && *alive_)
            view_.enableControls(batch->sender);
        // The last job still running clears the converting flag.
        maybeEnd(*batch);
    }
}

void HVConverterJobs::runConvert(std::shared_ptr<Batch> batch)
{
    // Clears the slots left in use, up to the maximum set in convertFiles.
    pool_.resetWorkSlot();
    const nlohmann::json& list = batch->list;
    if (batch->rows && batch->rows->empty()) {
        batch->dispatcherDone.store(true);
        maybeEnd(*batch);
        return;
    }
    uint64_t total = 0;
    for (size_t i = 0; i < list.size(); ++i)
        total += !batch->rows || batch->rows->count(i) ? 1 : 0;
    batch->total = total;
    for (size_t i = 0; i < list.size(); ++i) {
        // Checked before each entry so that a cancel stops dispatching; maybeEnd then ends the
        // batch even though finished is below total.
        if (batch->cancelled.load())
            break;
        if (batch->rows && !batch->rows->count(i))
            continue;
        const std::string source = list[i].value(ConvertListEntry::source, std::string());
        const std::optional<OutputFolder> output = outputFolderFor(*batch, source);
        // When the output folder cannot be held, the row is failed and counted without taking a
        // slot.
        if (!output) {
            setStatus(static_cast<int64_t>(i), source, kFailed);
            finishOne(*batch);
            continue;
        }
        // Blocks, polling, until a slot is free; -1 when the wait was cancelled.
        const int64_t slot = pool_.getWorkSlot();
        if (slot < 0)
            break;
        // A cancel that came during the wait hands the slot straight back.
        if (batch->cancelled.load()) {
            pool_.setWorkSlotRelease(slot);
            break;
        }
        // Whether the source can be read is decided by the job's one opening of it, as its job
        // starts; beside its output, in the folder held for that.
        auto record = std::make_shared<const converter::SourceRecord>(source, output->sourceFolderFd);
        if (!record->isHeld()) {
            pool_.setWorkSlotRelease(slot);
            countError();
            setStatus(static_cast<int64_t>(i), source, kFailed);
            finishOne(*batch); // counted, so that the batch still ends
            continue;
        }
        Job job{batch->choices.format, source, output->path, static_cast<int64_t>(i), slot, batch->sender,
                std::move(record)};
        // Raised before the thread starts, so a maybeEnd from another job's finishOne cannot see 0
        // while this job is pending.
        batch->liveJobs.fetch_add(1);
        startThread(std::thread([this, batch, job] { convertThread(batch, job); }));
        // Spaces job starts at least 500 ms apart.
        pauseFor(*sleeper_, 500);
    }
    // Entries skipped by a cancel are never counted, so then it is the cancelled flag that lets
    // maybeEnd end the batch.
    batch->dispatcherDone.store(true);
    maybeEnd(*batch);
}

void HVConverterJobs::convertThread(std::shared_ptr<Batch> batch, Job job)
{
    setStatus(job.index, job.source, kConverting);
    if (workConvert(*batch, job))
        setStatus(job.index, job.source, kDone);
    // Released before the count, so once the last job is counted a new batch's Busy check finds no
    // slot in use.
    pool_.setWorkSlotRelease(job.slot);
    // Lowered before finishOne, so the last job's maybeEnd sees no live job.
    batch->liveJobs.fetch_sub(1);
    finishOne(*batch);
}

bool HVConverterJobs::workConvert(Batch& batch, const Job& job)
{
    // On the stack; its address stays in batch.encoders only until it is erased below, before the
    // encoder is destroyed.
    HVAVEncoder encoder(globals_);
    encoder.setSleeper(sleeper_);
    encoder.setFilenameType(batch.choices.fileType);
    encoder.setEncodeIndex(static_cast<int32_t>(job.index));
    encoder.setWorkSlot(job.slot);
    {
        std::lock_guard<std::mutex> guard(batch.encodersMutex);
        batch.encoders.insert(&encoder);
        // Catches a cancel made between dispatch and registration.
        if (batch.cancelled.load())
            encoder.cancelOwnRun();
    }
    const converter::SourceRecord& source = *job.record;
    encoder.getMetaInfo(source);
    using Builder = converter::ConvertFormat::Builder;
    // Stays -1 for an unknown label, so the row is marked failed.
    int32_t status = -1;
    const converter::ConvertFormat* format = converter::formatByLabel(job.format);
    if (!format)
        platform::log("Unknown format label: " + job.format);
    else if (format->builder == Builder::Mp3)
        status = encoder.convertMP3(source, format->code, job.output, encode_progress_callback);
    else if (format->builder == Builder::Aac)
        status = encoder.convertAAC(source, format->code, job.output, encode_progress_callback);
    else
        status = encoder.convertWithFormat(format->code, source, batch.choices.sampleBit, batch.choices.sampleRate,
                                           job.output, encode_progress_callback);
    platform::log("encode_res=" + std::to_string(status));
    {
        std::lock_guard<std::mutex> guard(batch.encodersMutex);
        batch.encoders.erase(&encoder);
    }
    // Only failure is marked here; convertThread marks success.
    if (status != 0)
        setStatus(job.index, job.source, kFailed);
    return status == 0;
}

void HVConverterJobs::finishOne(Batch& batch)
{
    // Example with total 3: counts 1 and 2 are posted here, and the third is shown as 3 of 3 by
    // maybeEnd's task.
    const uint64_t finished = batch.finished.fetch_add(1) + 1;
    if (finished < batch.total)
        toView([this, finished, total = batch.total.load()] { view_.showProgressCount(finished, total); });
    maybeEnd(batch);
}

void HVConverterJobs::maybeEnd(Batch& batch)
{
    // finished counts entries, liveJobs covers jobs started but not yet counted, and
    // dispatcherDone covers entries not yet dispatched.
    const bool allDone = batch.dispatcherDone.load() && batch.liveJobs.load() == 0;
    if (!allDone || !(batch.cancelled.load() || batch.finished.load() >= batch.total.load()))
        return;
    if (batch.ended.exchange(true))
        return;
    {
        // Lent no longer: a later reservation under one of these names opens what is there then.
        std::lock_guard<std::mutex> guard(batch.foldersMutex);
        // Destroys the held folders.
        batch.outputFolders.clear();
    }
    {
        // A cancelled batch whose last job ends after a newer batch started leaves its state alone.
        std::lock_guard<std::mutex> guard(batchMutex_);
        if (currentBatchId_ == batch.id)
            globals_.setIsFormatConverting(false);
    }
    const auto sender = batch.sender;
    const uint64_t total = batch.total.load();
    // On the main thread the batch must still be batch_, so the end of a replaced batch changes no
    // view.
    toView([this, id = batch.id, sender, total] {
        if (!batch_ || batch_->id != id)
            return;
        if (running_.exchange(false))
            view_.enableControls(sender);
        // Shown even for a cancelled batch.
        view_.showProgressCount(total, total);
    });
}

void HVConverterJobs::setStatus(int64_t row, const std::string& source, int status)
{
    int64_t updated = -1;
    // The row is found and written inside one modify, so no other list change lands between them;
    // the view is told the row found.
    globals_.convertList()->modify([&](nlohmann::json& items) {
        updated = currentRow(items, row, source);
        if (updated >= 0)
            items[static_cast<size_t>(updated)][ConvertListEntry::status] = status;
    });
    if (updated >= 0)
        toView([this, updated, status] { view_.statusChanged(updated, status); });
}

HVConverterJobs::Start HVConverterJobs::renameAllFiles(const HVConverterChoices& choices)
{
    if (running_.load()) {
        cancel();
        return Start::Cancelled;
    }
    if (choices.outputFolder.empty() && !globals_.isConvSameFolder())
        return Start::NoFolder;
    view_.showErrorCount(0);
    // A file type of 0 also gives Empty.
    if (globals_.convertList()->empty() || choices.fileType == 0)
        return Start::Empty;
    if (pool_.getWorkingSlotConut() > 0) {
        view_.showWaitingForCancelAlert();
        return Start::Busy;
    }
    resetConvertedList();
    auto batch = std::make_shared<Batch>();
    batch->list = globals_.convertList()->snapshot();
    batch->choices = choices;
    batch->sender = HVConverterView::Sender::Rename;
    begin(batch);
    // Before the thread starts, so that a cancel or the batch's end always comes later.
    view_.disableControls(batch->sender);
    startThread(std::thread([this, batch] { runRenameAll(batch); }));
    return Start::Started;
}

void HVConverterJobs::runRenameAll(std::shared_ptr<Batch> batch)
{
    // Reset here on the dispatcher thread, unlike convertFiles; renames do not set the maximum
    // slot count.
    errorCount_.store(0);
    pool_.resetWorkSlot();
    const nlohmann::json& list = batch->list;
    // Every row, since renaming takes no row set.
    batch->total = list.size();
    // Sequential, with no work slot, job thread or liveJobs; a cancel is seen only between
    // entries, as this encoder is never in batch.encoders.
    for (size_t i = 0; i < list.size() && !batch->cancelled.load(); ++i) {
        const std::string source = list[i].value(ConvertListEntry::source, std::string());
        const int64_t row = static_cast<int64_t>(i);
        const std::optional<OutputFolder> output = outputFolderFor(*batch, source);
        if (!output) {
            setStatus(row, source, kFailed);
            finishOne(*batch);
            continue;
        }
        const converter::SourceRecord record(source, output->sourceFolderFd);
        if (!record.isHeld()) {
            countError();
            setStatus(row, source, kFailed);
            finishOne(*batch);
            continue;
        }
        setStatus(row, source, kConverting);
        HVAVEncoder encoder(globals_);
        encoder.setFilenameType(batch->choices.fileType);
        encoder.getMetaInfo(record);
        encoder.setEncodeIndex(static_cast<int32_t>(i));
        const int32_t status = encoder.convertRename(record, output->path, encode_progress_callback);
        platform::log("encode_res=" + std::to_string(status));
        setStatus(row, source, status == 0 ? kDone : kFailed);
        finishOne(*batch);
        pauseFor(*sleeper_, 500);
    }
    batch->dispatcherDone.store(true);
    maybeEnd(*batch);
}

void HVConverterJobs::resetConvertedList()
{
    globals_.convertList()->modify([](nlohmann::json& items) {
        // Non-object entries are left as they are.
        for (auto& item : items)
            if (item.is_object())
                item.erase(ConvertListEntry::status);
    });
    view_.listChanged();
}

void HVConverterJobs::removeConvertedPlaylist()
{
    globals_.convertList()->modify([](nlohmann::json& items) {
        // Backwards, so an erase shifts only entries already visited.
        for (size_t i = items.size(); i-- > 0;) {
            const auto& item = items[i];
            if (!item.is_object() || !item.contains(ConvertListEntry::status) ||
                !item[ConvertListEntry::status].is_number_integer())
                continue;
            const int status = item[ConvertListEntry::status].get<int>();
            // Statuses 3 to 8 are removed; converting (2), failed (9) and entries without an
            // integer status stay.
            if (status >= 3 && status <= 8)
                items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
        }
    });
    view_.listChanged();
}

void HVConverterJobs::removeSelectedPlaylist(const std::set<size_t>& rows)
{
    globals_.convertList()->modify([&](nlohmann::json& items) {
        // Highest index first, so each erase leaves the lower indexes valid; rows {1, 3} of 5
        // erase 3, then 1. Out-of-range rows are skipped.
        for (auto it = rows.rbegin(); it != rows.rend(); ++it)
            if (*it < items.size())
                items.erase(items.begin() + static_cast<std::ptrdiff_t>(*it));
    });
    view_.listChanged();
}

void HVConverterJobs::removeAll()
{
    globals_.convertList()->clear();
    view_.listChanged();
}
