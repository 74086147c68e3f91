/*
 * Runs a window that splits a CUE image into track files, or extracts the tracks of an SACD ISO,
 * on a worker thread. The caller sets the cue fields and calls initControls or initControlsISO,
 * then one of the splite methods; each copies those fields into a job and starts a thread. The
 * worker reports through atomics and mutex-guarded text, and it posts UI updates to the main queue
 * through toMain, which drops them once the controller is gone. A static current pointer routes
 * the encoder's plain-function progress callback to the live controller. cancelSplit and the
 * destructor set the cancel flag, stop the encoder or extractor and join the thread.
 */
#include "Converter/ui/HVSplitterWindowController.h"

#include "Converter/encoder/ConvertFormat.h"
#include "Converter/encoder/CueSplitPlan.h"
#include "Converter/encoder/HVAVEncoder.h"
#include "Converter/encoder/MediaCheck.h"
#include "Converter/encoder/OutputName.h"
#include "core/HVCueParser.h"
#include "core/HVGlobalData.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/HeldNames.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/ui/DesktopServices.h"
#include "platform/ui/Localized.h"
#include "platform/ui/Modal.h"
#include "sacd/ISOExtractor.h"
#include "sacd/SacdDiscInfo.h"

#include <QEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <optional>

#include <unistd.h>

using platform::ui::localized;
namespace fs = std::filesystem;

namespace {

// Function-local statics give one mutex and one pointer, shared by every controller and by the
// static progress callback.
std::mutex& currentMutex()
{
    static std::mutex m;
    return m;
}

HVSplitterWindowController*& current()
{
    static HVSplitterWindowController* controller = nullptr;
    return controller;
}

std::string format(const char* pattern, ...)
{
    char small[512];
    va_list args;
    va_start(args, pattern);
    va_list copy;
    va_copy(copy, args);
    // The copy is taken before the first vsnprintf consumes args, because a second pass is needed
    // when the text does not fit.
    const int n = std::vsnprintf(small, sizeof small, pattern, args);
    va_end(args);
    std::string text;
    // A 600-character result gives n = 600, so the string is sized to 601 for the terminator,
    // written again and trimmed to 600. A negative n, an encoding error, yields an empty string.
    if (n >= 0 && static_cast<size_t>(n) < sizeof small) {
        text.assign(small, static_cast<size_t>(n));
    } else if (n >= 0) {
        text.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(text.data(), text.size(), pattern, copy);
        text.resize(static_cast<size_t>(n));
    }
    va_end(copy);
    return text;
}

std::string textOf(const nlohmann::json& object, const char* key)
{
    // A non-object, a missing key or a non-string value gives an empty string rather than
    // throwing.
    if (!object.is_object() || !object.contains(key) || !object[key].is_string())
        return {};
    return object[key].get<std::string>();
}

// Extension of the converter's default format label; empty for a label outside the table.
std::string defaultExtension(const std::string& label)
{
    const converter::ConvertFormat* format = converter::formatByLabel(label);
    return format ? format->extension : std::string();
}

// The folder the sheet's FILE names and the tracks are taken from, made absolute: a sheet named
// by a bare relative name lies in the current folder.
std::string folderOf(const std::string& path)
{
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    // If absolute() fails, the path is used as given. For example, "disc.cue" with a current
    // folder of /music yields /music.
    return (ec ? fs::path(path) : absolute).lexically_normal().parent_path().string();
}

std::string fileNameOf(const std::string& path)
{
    return fs::path(path).filename().string();
}

} // namespace

// The job is copied into the thread's lambda, so the worker reads a snapshot and never the
// controller's cue fields, which the main thread may reset for the next job.
struct HVSplitterWindowController::CueJob {
    nlohmann::json tracks;
    std::string sheet, folder, outFolder, artist, album, extension;
    bool defaultFormat = true;
};

// Like CueJob, a snapshot of the ISO fields taken on the main thread when the job is started.
struct HVSplitterWindowController::IsoJob {
    bool dsf = true;
    std::string image, outFolder;
    nlohmann::json tracks;
    std::string album;
    uint64_t total = 0;
};

template <class F>
void HVSplitterWindowController::toMain(F f)
{
    // alive_ is captured by value, so a post that runs after destruction finds it false and never
    // touches this.
    platform::mainQueue().post([alive = alive_, f = std::move(f)] {
        if (alive->load())
            f();
    });
}

HVSplitterWindowController::HVSplitterWindowController(HVGlobalData& globals, Deps deps)
    : globals_(globals), deps_(std::move(deps)), window_(std::make_unique<QWidget>())
{
    // Missing dependencies get the real extractor factory and the system sleeper.
    if (!deps_.makeExtractor)
        deps_.makeExtractor = [] { return ISOExtractor::create(); };
    if (!deps_.sleeper)
        deps_.sleeper = platform::systemSleeper();
    buildWindow();
    // The controller registers as current only after its window exists, because the callback may
    // update it.
    std::lock_guard<std::mutex> guard(currentMutex());
    current() = this;
}

HVSplitterWindowController::~HVSplitterWindowController()
{
    // Posts are disabled first and the cancel flag is set before the work is stopped under
    // workMutex_. The thread is then joined, and only then is current cleared. A running cut's
    // callback can still reach this until the join.
    alive_->store(false);
    isSplitCancel_.store(true);
    {
        std::lock_guard<std::mutex> guard(workMutex_);
        if (encoder_)
            encoder_->cancelOwnRun();
        if (isoExtractor_)
            isoExtractor_->cancelExtract();
    }
    waitForIdle();
    std::lock_guard<std::mutex> guard(currentMutex());
    // A controller constructed later keeps its registration; only this controller's own entry is
    // cleared.
    if (current() == this)
        current() = nullptr;
}

void HVSplitterWindowController::buildWindow()
{
    QWidget* w = window_.get();
    w->setMinimumWidth(520);
    // The filter watches for WindowActivate so that windowDidBecomeMain runs when the window gains
    // focus.
    w->installEventFilter(this);
    labelMsg_ = new QLabel(w);
    labelMsg_->setWordWrap(true);
    labelFile_ = new QLabel(w);
    QFont bold = labelFile_->font();
    bold.setBold(true);
    labelFile_->setFont(bold);
    labelFormat_ = new QLabel(w);
    labelFormat2_ = new QLabel(w);
    indicatorSplitter_ = new QProgressBar(w);
    indicatorSplitter_->setTextVisible(false);
    indicatorSplitter_->setRange(0, 1);
    indicatorSplitter2_ = new QProgressBar(w);
    // The small bar stays hidden until a job starts, when showIndicatorControl turns it into a
    // busy indicator.
    indicatorSplitter2_->setFixedSize(60, 10);
    indicatorSplitter2_->setTextVisible(false);
    indicatorSplitter2_->hide();
    labelInfo_ = new QLabel(w);
    labelInfo_->setTextFormat(Qt::PlainText);
    btnShowInFinder_ = new QPushButton(w);
    btnCancel_ = new QPushButton(w);
    btnShowInFinder_->setText(localized("Show in Finder"));
    btnCancel_->setText(localized("Cancel"));

    auto* info = new QHBoxLayout;
    info->addWidget(indicatorSplitter2_);
    info->addWidget(labelInfo_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnShowInFinder_);
    buttons->addWidget(btnCancel_);
    auto* layout = new QVBoxLayout(w);
    layout->addWidget(labelMsg_);
    layout->addWidget(labelFile_);
    layout->addWidget(labelFormat_);
    layout->addWidget(labelFormat2_);
    layout->addWidget(indicatorSplitter_);
    layout->addLayout(info);
    layout->addLayout(buttons);
    connect(btnCancel_, &QPushButton::clicked, this, [this] { cancelSplit(); });
    connect(btnShowInFinder_, &QPushButton::clicked, this, [this] { showInFinder(); });
}

QWidget* HVSplitterWindowController::window() const
{
    return window_.get();
}

void HVSplitterWindowController::showWindow()
{
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void HVSplitterWindowController::close()
{
    window_->close();
}

bool HVSplitterWindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_.get() && event->type() == QEvent::WindowActivate)
        windowDidBecomeMain();
    return QObject::eventFilter(watched, event);
}

void HVSplitterWindowController::windowDidBecomeMain()
{
    globals_.setIsMetaWindowFocused(false);
}

// --- preparing a job ---

void HVSplitterWindowController::commonInit()
{
    // Resets the per-job counters, the text and the buttons, so that nothing from the previous job
    // shows before the next one starts.
    isSplitCancel_.store(false);
    globals_.setIsSpliteRunning(false);
    currentIndex_.store(0);
    durationTime_.store(0);
    setCueInfo({});
    btnCancel_->setText(localized("Cancel"));
    btnShowInFinder_->setText(localized("Show in Finder"));
    labelInfo_->clear();
    indicatorSplitter_->setRange(0, 1);
    indicatorSplitter_->setValue(0);
}

void HVSplitterWindowController::initControls()
{
    if (running_.load())
        return;  // the running job keeps the window; the start is refused
    window_->setWindowTitle(QStringLiteral("CUE Splitter"));
    commonInit();
    isDSD_ = false;
    // The CUE total is the number of parsed track entries. updateProgressbar uses it as the bar's
    // maximum.
    cueTotal_ = cueArray_.size();
    cueFolder_ = folderOf(cueFilePath_);
    platform::log(cueTitle_ + " : " + cueArtist_ + " : " + cueFilePath_);
    labelMsg_->setText(localized(
        "Splitting single CD file to each tracks. Track files will be saved same folder as the CUE file"));
    labelFormat_->setText(QStringLiteral("%1 : %2, %3, %4")
                              .arg(localized("Default Format"), QString::fromStdString(globals_.convSampleFormat()),
                                   QString::fromStdString(globals_.convSampleBit()),
                                   QString::fromStdString(globals_.convSampleRate())));
    labelFormat2_->setText(QStringLiteral("(%1)").arg(localized("You can change it on the Vorn Converter Window.")));
    labelFile_->setText(QString::fromStdString(fileNameOf(cueFilePath_)));
    window_->adjustSize();
}

void HVSplitterWindowController::initControlsISO(bool dsf)
{
    if (running_.load())
        return;
    window_->setWindowTitle(QStringLiteral("SACD ISO Splitter"));
    commonInit();
    isDSD_ = true;
    isDSF_ = dsf;
    // Without disc information nothing of an earlier job is shown as this one's.
    cueTotal_ = 0;
    cueArray_ = nlohmann::json::array();
    cueTitle_.clear();
    cueArtist_.clear();
    cueFolder_ = folderOf(cueFilePath_);
    // A fresh extractor is made just to read the disc's metadata. If there is none, or it is not
    // an object, the count stays 0 and the track list, title and artist stay empty.
    if (const auto disc = deps_.makeExtractor()->getIOSMetaInfomation(cueFilePath_); disc && disc->is_object()) {
        // Only an unsigned count is taken; a signed or negative number leaves the total at 0.
        if (disc->contains(SacdDiscInfo::tracks) && (*disc)[SacdDiscInfo::tracks].is_number_unsigned())
            cueTotal_ = (*disc)[SacdDiscInfo::tracks].get<uint64_t>();
        if (disc->contains(SacdDiscInfo::track) && (*disc)[SacdDiscInfo::track].is_array())
            cueArray_ = (*disc)[SacdDiscInfo::track];
        cueTitle_ = textOf(*disc, SacdDiscInfo::album);
        cueArtist_ = textOf(*disc, SacdDiscInfo::artist);
        platform::log(cueTitle_ + " : " + cueArtist_ + " : " + cueFilePath_);
    }
    labelMsg_->setText(localized(
        "Splitting SACD ISO file to each tracks. Track files will be saved same folder as the ISO file"));
    labelFormat_->setText(dsf ? QStringLiteral("DSF - DSD Disc Format")
                              : QStringLiteral("DFF - DSDIFF(Direct Stream Digital Interchange File Format)"));
    labelFormat2_->clear();
    labelFile_->setText(QString::fromStdString(fileNameOf(cueFilePath_)));
    window_->adjustSize();
}

bool HVSplitterWindowController::refuseWhileRunning()
{
    // Returns true after telling the user, so each splite method returns without touching the
    // running job.
    if (!running_.load())
        return false;
    platform::ui::showAlert(localized("The splitter is still running."),
                            localized("Please wait until the current split has finished."));
    return true;
}

void HVSplitterWindowController::start(std::function<void()> body)
{
    waitForIdle();  // the previous job has ended; its thread is joined
    // running_ is set before the thread launches, so refuseWhileRunning and initControls refuse at
    // once, even before the body runs.
    running_.store(true);
    globals_.setIsSpliteRunning(true);
    thread_ = std::thread(std::move(body));
}

void HVSplitterWindowController::waitForIdle()
{
    if (thread_.joinable())
        thread_.join();
}

// --- CUE ---

void HVSplitterWindowController::spliteFilesDefault()
{
    if (refuseWhileRunning())
        return;
    // An empty output folder means the sheet's folder. The extension comes from the default format
    // label; an unknown label gives an empty extension, and then the plan's output path is kept.
    CueJob job{cueArray_, cueFilePath_, cueFolder_, outFolder_.empty() ? cueFolder_ : outFolder_, cueArtist_, cueTitle_,
               defaultExtension(globals_.convSampleFormat()), true};
    start([this, job] { runSplitCue(job); });
}

void HVSplitterWindowController::spliteFiles()
{
    if (refuseWhileRunning())
        return;
    // This variant always writes flac. With defaultFormat false, the cut goes through convertSplit
    // rather than convertSplitWithFormat.
    CueJob job{cueArray_, cueFilePath_, cueFolder_, outFolder_.empty() ? cueFolder_ : outFolder_, cueArtist_, cueTitle_, "flac",
               false};
    start([this, job] { runSplitCue(job); });
}

void HVSplitterWindowController::runSplitCue(const CueJob& job)
{
    auto encoder = std::make_shared<HVAVEncoder>(globals_);
    encoder->setWorkSlot(HVAVEncoder::kSplitterSlot);
    {
        std::lock_guard<std::mutex> guard(workMutex_);
        // The encoder is published under workMutex_ so that cancelSplit and the destructor can
        // stop its run from the main thread.
        encoder_ = encoder;
    }
    toMain([this] { showIndicatorControl(); });

    // The output folder as the job starts, before anything is read: every track is made in it.
    const platform::HeldFolder output(job.outFolder, platform::HeldFolder::Lend::ToReservations);
    // errno is read straight after the open, before later calls can overwrite it, for the log
    // below.
    const int outputError = errno;
    // The sheet's folder as it is when the plan is made; the sources are looked up beneath it.
    const platform::HeldFolder folder(job.folder);
    const auto plan = converter::planCueSplit(job.tracks, job.folder, job.artist, job.album);
    CueResult result;
    result.tracks = plan.size();
    // The sheet is parsed again only when the plan is empty, to tell an unreadable sheet from one
    // that holds no tracks.
    result.unreadable = plan.empty() && !HVCueParser().doParse(job.sheet);
    // If the output folder cannot be opened, no cut is tried and every planned track is reported
    // as not written.
    if (output.fd < 0) {
        platform::log("The output folder '" + job.outFolder + "' cannot be opened (" + std::strerror(outputError)
                      + "): no track is written");
        for (const auto& track : plan)
            result.failed.push_back(track.number);
        endCueWalk(std::move(result));
        return;
    }
    for (const auto& track : plan) {
        if (isSplitCancel_.load())
            break;
        if (track.outsideFile) {
            platform::log(format("Track %lld refused: its file %s lies outside the sheet's folder",
                                 static_cast<long long>(track.number), track.outsideFile->c_str()));
            result.failed.push_back(track.number);
            // Each outside file is listed once, even when several tracks come from it.
            if (std::find(result.outside.begin(), result.outside.end(), *track.outsideFile) == result.outside.end())
                result.outside.push_back(*track.outsideFile);
            continue;
        }
        const std::string name =
            HVGlobalData::sanitizeFileNameString(format("%02lld. %s", static_cast<long long>(track.number), track.title.c_str()));
        HVAVEncoder::SplitCut cut = track.cut;
        // The sources are opened beneath the sheet's folder right before the cut, and the cut reads
        // the files opened here, whatever is put at their names meanwhile.
        const auto beneath = [&job](const std::string& source) {
            // Strips the folder and its separator: folder "/m/a" and source "/m/a/disc.wav" give
            // "disc.wav". A source no longer than the folder gives an empty name.
            return source.substr(std::min(source.size(), job.folder.size() + 1));
        };
        const platform::HeldSource source(folder.fd, job.folder, beneath(cut.source));
        std::optional<platform::HeldSource> tail;
        if (!cut.tailSource.empty())
            tail.emplace(folder.fd, job.folder, beneath(cut.tailSource));
        if (!source.isHeld() || (tail && !tail->isHeld())) {
            // The refused file is the source when the source failed, otherwise the tail.
            const platform::HeldSource& refused = source.isHeld() ? *tail : source;
            platform::log(format("Track %lld refused: %s", static_cast<long long>(track.number), refused.error().c_str()));
            result.failed.push_back(track.number);
            // A link put on the way since the sheet was read leads out of its folder.
            const std::string name = beneath(source.isHeld() ? cut.tailSource : cut.source);
            if (refused.ledOutOfFolder() && std::find(result.outside.begin(), result.outside.end(), name) == result.outside.end())
                result.outside.push_back(name);
            continue;
        }
        if (!job.extension.empty())
            cut.outPath = converter::reserveOutputPath(job.outFolder, name, job.extension);
        // Track 3 of a 12-track plan written as flac shows "[3/12]   " followed by the sanitized
        // name and ".flac".
        setCueInfo(format("[%lld/%zu]   %s.%s", static_cast<long long>(track.number), plan.size(), name.c_str(),
                          job.extension.c_str()));
        // The track number is stored, and updateProgressbar counts the tracks before it as done.
        currentIndex_.store(static_cast<uint64_t>(track.number));
        toMain([this] { updateProgressbar(); });
        platform::log(format("%s : %s : %lld - %lld", cut.source.c_str(), cut.outPath.c_str(),
                             static_cast<long long>(cut.startFrames),
                             static_cast<long long>(cut.lengthFrames.value_or(-1))));
        // The static callback reaches this controller through current(), because the encoder takes
        // a plain function pointer.
        const int32_t status = job.defaultFormat ? encoder->convertSplitWithFormat(cut, split_progress_callback)
                                                 : encoder->convertSplit(cut, split_progress_callback);
        if (isSplitCancel_.load())
            break; // the cut that was running left nothing
        if (status != 0) {
            result.failed.push_back(track.number);
            continue;
        }
        ++result.written;
        // A cut that ran out of audio before its end (a truncated image) is kept but named; one
        // CD frame of slack. Its length is read from the file made in the output folder held.
        const auto shorterThanCut = [&] {
            const platform::HeldSource written(output.fd, job.outFolder, cut.outPath.substr(job.outFolder.size() + 1));
            // With lengthFrames 1000, a file measured at 998 frames counts as shorter (998 < 999);
            // one at 999 frames does not.
            return written.isHeld() && converter::audioSeconds(cut.outPath) * HVCueParser::kFramesPerSecond < *cut.lengthFrames - 1;
        };
        if (cut.lengthFrames && shorterThanCut()) {
            platform::log(format("Track %lld is shorter than the sheet says", static_cast<long long>(track.number)));
            result.shorter.push_back(track.number);
        }
    }
    // The cancel flag is taken once more, so a cancel during the last cut is also reported.
    result.cancelled = isSplitCancel_.load();
    endCueWalk(std::move(result));
}

void HVSplitterWindowController::endCueWalk(CueResult result)
{
    {
        std::lock_guard<std::mutex> guard(infoMutex_);
        // The result is stored under infoMutex_ before the window is updated, and it stays
        // readable after the job.
        lastCueResult_ = result;
    }
    toMain([this, result] {
        QString text = localized("Finished");
        // The "Finished" text is replaced only when the plan had no tracks and the job was not
        // cancelled.
        if (result.tracks == 0 && !result.cancelled)
            text = result.unreadable ? localized("The CUE sheet cannot be read.") : localized("The CUE sheet holds no tracks.");
        const auto listed = [&text](const QString& what, const QStringList& items) {
            if (!items.isEmpty())
                text += QStringLiteral(" - %1: %2").arg(what, items.join(QStringLiteral(", ")));
        };
        const auto numbers = [](const std::vector<int64_t>& tracks) {
            QStringList list;
            for (int64_t n : tracks)
                list.push_back(QString::number(n));
            return list;
        };
        QStringList outside;
        for (const std::string& name : result.outside)
            outside.push_back(QString::fromStdString(name));
        listed(localized("Tracks not written"), numbers(result.failed));
        listed(localized("Files outside the sheet's folder"), outside);
        listed(localized("Tracks shorter than the sheet says"), numbers(result.shorter));
        labelInfo_->setText(text);
        // The bar counts the tracks written, not the tracks asked for.
        indicatorSplitter_->setRange(0, static_cast<int>(std::min<uint64_t>(std::max<uint64_t>(result.tracks, 1), INT32_MAX)));
        indicatorSplitter_->setValue(static_cast<int>(std::min<uint64_t>(result.written, INT32_MAX)));
        btnCancel_->setText(localized("Close"));
        indicatorSplitter2_->hide();
        indicatorSplitter2_->setRange(0, 1);
    });
    // The flags are cleared on the worker thread after the post is queued, so the posted update
    // may run after running_ is already false.
    globals_.setIsSpliteRunning(false);
    running_.store(false);
}

// --- SACD ---

void HVSplitterWindowController::spliteDSDFiles()
{
    if (refuseWhileRunning())
        return;
    // The DSF choice, image, folder, track list, title and count are copied now, so a later
    // initControlsISO call cannot change a running job.
    IsoJob job{isDSF_, cueFilePath_, outFolder_.empty() ? cueFolder_ : outFolder_, cueArray_, cueTitle_, cueTotal_};
    start([this, job] { runSplitDSDFiles(job); });
}

void HVSplitterWindowController::runSplitDSDFiles(const IsoJob& job)
{
    // Each run gets its own extractor, published under workMutex_ so that a cancel can reach it.
    auto extractor = deps_.makeExtractor();
    {
        std::lock_guard<std::mutex> guard(workMutex_);
        isoExtractor_ = extractor;
    }
    toMain([this] { showIndicatorControl(); });
    const bool dsf = job.dsf;
    const std::string& image = job.image;
    const std::string& outFolder = job.outFolder;
    const nlohmann::json& tracks = job.tracks;
    const std::string& album = job.album;
    const uint64_t total = job.total;
    if (!isSplitCancel_.load()) {
        extractor->extractDSDFromISO(image, outFolder, std::string(dsf ? "dsf" : "dff"), std::nullopt);
        // A cancel that came while the run was being started.
        if (isSplitCancel_.load())
            extractor->cancelExtract();
    }
    // The worker polls the extractor every 100 ms through the injected sleeper until the
    // extraction stops.
    while (extractor->isExtratRunning()) {
        // The track number is clamped into 1 to tracks.size(). A reported 0 becomes 1, and an
        // empty track list gives 0, which shows just the album.
        uint64_t n = std::max<uint64_t>(extractor->getCurrentTrack(), 1);
        n = std::min<uint64_t>(n, tracks.size());
        if (n >= 1) {
            const std::string title = textOf(tracks[n - 1], SacdDiscInfo::title);
            const unsigned un = static_cast<unsigned>(n), ut = static_cast<unsigned>(total);
            setCueInfo(album.empty() ? format("[%u/%u] %u. %s", un, ut, un, title.c_str())
                                     : format("%s - [%u/%u] %u. %s", album.c_str(), un, ut, un, title.c_str()));
        } else {
            setCueInfo(album);
        }
        // The processed amount is treated as a percentage; updateProgressbar shows it on a bar of
        // 0 to 100.
        durationTime_.store(extractor->getTotalProcessed());
        platform::log("Processing : " + std::to_string(durationTime_.load()));
        toMain([this] { updateProgressbar(); });
        deps_.sleeper->sleepFor(std::chrono::milliseconds(100));
    }
    // 100 only when every track was written.
    durationTime_.store(extractor->getTotalProcessed());
    // A run that ended early names the tracks from the one under way on, and a folder it could
    // not write into.
    QStringList notWritten;
    // An uncancelled run under 100 lists every track from the current one up to the total; current
    // 4 of 6 lists 4, 5 and 6.
    if (!isSplitCancel_.load() && durationTime_.load() < 100)
        for (uint64_t n = std::max<uint64_t>(extractor->getCurrentTrack(), 1); n <= total; ++n)
            notWritten.push_back(QString::number(n));
    std::error_code ec;
    // The folder is checked only when tracks are missing: it is refused if it is not a directory
    // or cannot be written to.
    const bool folderRefused = !notWritten.isEmpty()
        && (!fs::is_directory(outFolder, ec) || ::access(outFolder.c_str(), W_OK) != 0);
    const std::vector<std::string> damage = extractor->damageReports();
    // Everything shown is captured by value, because the worker's locals are gone by the time the
    // post runs.
    toMain([this, damage, notWritten, folderRefused, outFolder] {
        hideIndicatorControl();
        QString text = localized("Finished");
        if (!notWritten.isEmpty())
            text += QStringLiteral(" - %1: %2").arg(localized("Tracks not written"), notWritten.join(QStringLiteral(", ")));
        if (folderRefused)
            text += QStringLiteral(" - %1: %2").arg(localized("File Read/write error"), QString::fromStdString(outFolder));
        // Tracks written from a damaged disc are kept; the window says which.
        QStringList lines{text};
        for (const std::string& line : damage)
            lines.push_back(QString::fromStdString(line));
        labelInfo_->setText(lines.join(QStringLiteral("\n")));
    });
    globals_.setIsSpliteRunning(false);
    running_.store(false);
}

// --- progress ---

void HVSplitterWindowController::split_progress_callback(int32_t* index, int32_t* duration, uint32_t* position)
{
    // A call with any null pointer is ignored.
    if (!index || !duration || !position)
        return;
    // The mutex is held while the values are passed on, so the destructor cannot clear current()
    // in the middle of a call.
    std::lock_guard<std::mutex> guard(currentMutex());
    if (current())
        current()->splitterCallback(*index, *duration, static_cast<int32_t>(*position));
}

void HVSplitterWindowController::splitterCallback(int32_t, int32_t total, int32_t current)
{
    // Negative values are clamped to 0 before being stored in the unsigned atomics.
    currentTime_.store(static_cast<uint64_t>(std::max(current, 0)));
    durationTime_.store(static_cast<uint64_t>(std::max(total, 0)));
    toMain([this] { updateProgressbar(); });
}

void HVSplitterWindowController::updateProgressbar()
{
    bool extracting = false;
    {
        std::lock_guard<std::mutex> guard(workMutex_);
        // ISO mode with a published extractor uses the percentage bar; otherwise the bar counts
        // tracks.
        extracting = isDSD_ && isoExtractor_;
    }
    if (extracting) {
        platform::log("extrat : " + std::to_string(durationTime_.load()));
        indicatorSplitter_->setRange(0, 100);
        indicatorSplitter_->setValue(static_cast<int>(std::min<uint64_t>(durationTime_.load(), 100)));
    } else {
        const uint64_t index = currentIndex_.load();
        indicatorSplitter_->setRange(0, static_cast<int>(std::min<uint64_t>(std::max<uint64_t>(cueTotal_, 1), INT32_MAX)));
        // While track 3 of 12 runs, the bar shows 2 of 12, the tracks before it, and never more
        // than the total.
        indicatorSplitter_->setValue(static_cast<int>(std::min<uint64_t>(index > 0 ? index - 1 : 0, cueTotal_)));
    }
    labelInfo_->setText(QString::fromStdString(cueInfo()));
}

void HVSplitterWindowController::hideIndicatorControl()
{
    labelInfo_->setText(localized("Finished"));
    // In ISO mode the bar's range is 0 to 100 by this point, so a complete extraction fills it.
    indicatorSplitter_->setValue(static_cast<int>(std::min<uint64_t>(durationTime_.load(), INT32_MAX)));
    btnCancel_->setText(localized("Close"));
    indicatorSplitter2_->hide();
    indicatorSplitter2_->setRange(0, 1);
}

void HVSplitterWindowController::showIndicatorControl()
{
    indicatorSplitter2_->show();
    // A range of 0 to 0 makes a QProgressBar show a busy indicator instead of a value.
    indicatorSplitter2_->setRange(0, 0);
}

void HVSplitterWindowController::setCueInfo(std::string text)
{
    std::lock_guard<std::mutex> guard(infoMutex_);
    cueInfo_ = std::move(text);
}

std::string HVSplitterWindowController::cueInfo() const
{
    std::lock_guard<std::mutex> guard(infoMutex_);
    return cueInfo_;
}

// --- actions ---

void HVSplitterWindowController::cancelSplit()
{
    if (running_.load()) {
        // The flag stops the CUE loop before its next track; the stop calls below end the step in
        // progress.
        isSplitCancel_.store(true);
        {
            std::lock_guard<std::mutex> guard(workMutex_);
            if (isDSD_ && isoExtractor_)
                isoExtractor_->cancelExtract();
            else if (encoder_)
                encoder_->cancelOwnRun();  // the converter's jobs go on
        }
        // Waits for the job while the event loop serves the main queue.
        QEventLoop loop;
        QTimer poll;
        connect(&poll, &QTimer::timeout, &loop, [this, &loop] {
            if (!running_.load())
                loop.quit();
        });
        poll.start(20);
        // The loop is entered only if the job has not already ended, so it cannot wait on a quit
        // that has already come.
        if (running_.load())
            loop.exec();
        // running_ goes false just before the worker returns, so the join waits only for that last
        // step.
        waitForIdle();
    }
    // The window closes whether or not a job was running.
    window_->close();
}

void HVSplitterWindowController::showInFinder()
{
    // Only an explicitly set output folder is revealed. A CUE job that wrote into the sheet's own
    // folder reveals nothing here.
    if (!outFolder_.empty())
        platform::ui::revealFile(QString::fromStdString(outFolder_));
}
