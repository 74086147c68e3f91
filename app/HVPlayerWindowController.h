#pragma once

#include "app/HVIsoMounter.h"
#include "app/HVPlayerWindowRules.h"
#include "app/HVPlaySequencer.h"
#include "app/HVPlayingRow.h"
#include "app/HVProgressView.h"
#include "app/HVRowMarks.h"
#include "app/HVPlaylistActions.h"
#include "app/HVPlaylistTableView.h"
#include "app/HVWindowInterfaces.h"
#include "core/HVAudioPlayer.h"
#include "core/HVGlobalData.h"
#include "core/HVSearchIndex.h"
#include "core/HVSerialWorker.h"
#include "core/IPlayerWindow.h"
#include "platform/foundation/Clock.h"
#include "platform/library/MusicLibrary.h"
#include "platform/foundation/NotificationCenter.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

class QLabel;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QSlider;
class QComboBox;
class QFrame;
class QWidget;
class HVProgressView;
class HVSearchField;
struct HVPlayerWindowUi;

// What the player window is built with; tests replace any of it.
struct HVPlayerWindowDeps {
    std::function<std::shared_ptr<HVAudioPlayer>()> makePlayer = [] { return HVAudioPlayer::create(); };
    HVIsoMounterFactory makeIsoMounter;  // empty: SACD images cannot be played
    // Sleepers of the time, monitor, wait-count and level-meter threads, of the load wait and
    // of the cross-fade tail.
    std::shared_ptr<platform::Sleeper> sleeper = platform::systemSleeper();
    std::shared_ptr<platform::Sleeper> roadSleeper = platform::systemSleeper();
    // false: no thread is started; tests run the passes themselves.
    bool startThreads = true;
    std::uint32_t randomSeed = std::random_device{}();
    std::function<nlohmann::json()> outputDevices;  // empty: HVSystemSound's list
    std::function<std::uint32_t(bool display, const QString& reason)> createAssertion;
    std::function<void(std::uint32_t id)> releaseAssertion;
    std::function<std::uint32_t()> deviceBits;  // bit depth of the output device
    QMenuBar* mainMenu = nullptr;
    // A list of fewer rows is searched and sorted on the window's thread at once; a larger one
    // on a worker, from a copy of its rows, while the window goes on.
    std::size_t inlineListRows = 20000;
    // Runs on the list's workers before each of their tasks (a test holds them there).
    std::function<void()> beforeListWork;
    // The items of the music library; empty: the exported library file (musicLibraryPath).
    std::function<std::optional<std::vector<platform::library::MusicLibraryItem>>()> readMusicLibrary;
};

class HVPlayerWindowController : public QObject,
                                 public HVPlayerWindowInterface,
                                 public IPlayerWindow,
                                 public HVPlaylistTableOwner,
                                 public std::enable_shared_from_this<HVPlayerWindowController> {
    Q_OBJECT
public:
    // Builds the window and runs the loading sequence (observers, threads, play bar).
    static std::shared_ptr<HVPlayerWindowController> create(HVPlayerWindowDeps deps = {});
    ~HVPlayerWindowController() override;

    // --- HVWindowControllerInterface / HVPlayerWindowInterface ---
    QWidget* window() const override;
    void showWindow() override;
    // The window became the active one: output-mode caption, presets, and the main menu's
    // commands go to this window again (not to the tag editor).
    void windowDidBecomeMain();
    void close() override;
    void openAudioFormApp(const std::string& path) override;
    void addPlayistFromArray(const QStringList& paths) override;
    void forcedStopMusicFile() override { stopMusicFile(); }
    void changeDarkModeOnOff() override;
    std::int64_t playingIndex() const { return playing_.index(); }
    // The playing row's index in the own list, the one stored (another list may be shown).
    std::int64_t storedPlayingIndex() const override;
    std::int64_t seletedIndex() const override { return seletedIndex_.load(); }
    bool isStop() const override { return isStop_.load(); }
    std::uint32_t assertionID() const override { return assertionID_.load(); }
    void setIsExitThread(bool exit) override;
    void sortPlaylistByAlbum() override;
    void sortPlaylistByTrack() override;
    void refreshPlayListAction() override;
    void metaSelectedPlaylistAction() override;
    void convertSelectedPlaylist() override;
    void showInFinderAction() override;
    void searchArtistYoutubeActionMain() override;
    void searchArtistGoogleActionMain() override;
    void searchArtistAmazonActionMain() override;
    void searchTitleYoutubeActionMain() override;
    void searchTitleGoogleActionMain() override;
    void searchTitleAmazonActionMain() override;
    // --- IPlayerWindow ---
    void markMissingFiles(const std::vector<std::string>& paths) override;
    void refreshPlaylistTable() override;
    void refreshGenreList() override;

    // --- playlist table (HVPlayerWindowPlaylist.cpp) ---
    int playlistRowCount() const override;
    void playlistFillCell(HVPlaylistCellView& cell, int row) override;
    void playlistSelectionChanged(const HVIndexSet& rows) override;
    void playlistDragRows(const HVIndexSet& rows) override { dragIndexSet_ = rows; }
    void playlistMoveRows(const HVIndexSet& rows, int dropRow) override;
    void playlistDropFiles(const QStringList& paths) override;
    void playlistDoubleClick(int row) override { doubleClick(row); }
    void playlistSetRightButton(bool pending) override { isRightButton_ = pending; }
    HVPlaylistMenuContext playlistMenuContext(int row) override;
    void playlistMenuChoice(const HVPlaylistMenuItem& item, std::int64_t row, const HVPlaylistMenu& menu) override;
    void playlistKey(HVPlaylistKey key) override;
    void doScrollRowToVisiblePlaylist(std::int64_t row);
    void addFilePlaylist(std::optional<nlohmann::json> entry);
    void addPlaylistIfNeed();
    void updatePlaylistIfNeed();
    void selectPlaylistNotificationHandler();
    void invaildFileMessageCUE();
    const std::optional<HVIndexSet>& selectedPlaylist() const { return selectedPlaylist_; }
    // Also selects the rows in the table, without reporting it as a change.
    void setSelectedPlaylist(std::optional<HVIndexSet> rows);
    bool isRightButton() const { return isRightButton_; }
    void setIsRightButton(bool v) { isRightButton_ = v; }
    const std::vector<std::string>& genreArray() const { return genreArray_; }

    // --- actions handed elsewhere (HVPlayerWindowActions.cpp) ---
    void metaPlayingPlaylist();
    void metaSelectedPlaylist();
    void searchArtistAction(hvplaylist::SearchSite site, std::int64_t row);
    void searchTitleAction(hvplaylist::SearchSite site, std::int64_t row);

    // --- shuffle and repeat (HVPlayerWindowModes.cpp) ---
    void shufflePlayToggle() override;
    void repeatModeToggle();
    void setRepeatMode(int mode);
    void setRepeatModeAll() override { setRepeatMode(0); }
    void setRepeatModeOne() override { setRepeatMode(1); }
    void setRepeatModeNone() override { setRepeatMode(2); }
    void setRepeatModeAllNone() override { setRepeatMode(3); }

    // --- opening and playing ---
    // The play lock: an open is in progress (requests made meanwhile wait for it to end).
    bool playLock() const { return sequencer_.busy(); }
    // The play road: every request to play something passes here.
    hvplayer::OpenOutcome openAudioFile(const std::string& path, long track, float startPos);
    bool openAudioFormAppRequest(const std::string& path);
    // A file handed over that the player does not take (its extension outside the audio list,
    // a file without disc information): logged, and "The file can not be played." shown.
    void sayRefused(const std::string& path);
    void openAudio() override;
    bool openAudioFileWithTrack(const std::string& path, long track);
    void openAudioIndexWithTrack(std::int64_t row, long track);
    bool openAudioWithIndex(std::int64_t row);
    void doubleClick(std::int64_t row);

    // --- user playlist files (HVPlayerWindowPlaylistFiles.cpp) ---
    void savePlaylistAs() override;
    void savePlaylist() override;
    // Writes the shown list; false (after an alert) when it could not be written.
    bool exportPlaylistFile(const std::string& path);
    void openPlaylist() override;
    void addPlaylist() override;
    // Replaces the own list with a .vnl file's entries, only when the file reads.
    void importPlaylistFile(const std::string& path);
    // Appends a playlist file's entries to the shown list. An import points the playing row at
    // row 0; a file the list reached as one of its rows (`listRow`) keeps it there, so the list
    // steps on from it. A file that cannot be read changes nothing and answers false: with
    // `problem` the caller is told why, otherwise an alert says so.
    bool addPlaylistFile(const std::string& path, bool listRow = false, std::string* problem = nullptr);
    const std::string& playlistPath() const { return playlistPath_; }

    // --- playlist editing (HVPlayerWindowEditing.cpp) ---
    void removeSelectedPlaylist();
    void removeSelectedPlaylistAndTrash();
    void removeAllPlaylist();
    void selectPlaylistAll() override;
    void revertPlaylistAll() override;
    void searchPlaylist();
    void searchPlaylistFocus() override;
    void doGenrePlaylist(const QString& genre);
    void doRestorePlaylist();
    void doSearchRestorePlaylist();
    void resetPlayingIndexIcon(const std::optional<std::string>& selectPath);
    // The rows selected in the table, ascending; setting an empty set clears the selection.
    bool isSearching() const { return isSearching_.load(); }
    // Waits until the searches, sorts and Revert asked for so far have run on their workers;
    // what they hand back is then queued for the main thread.
    void waitForListWork()
    {
        listWork_.wait();
        listSearch_.wait();
    }

    // --- the library list (HVPlayerWindowLibrary.cpp) ---
    void showiTunesTable();
    void updateitunesPlaylist();
    void doRefreshiTunesTable();
    // The import itself; runs on the import thread (inline when no threads are started).
    void doImportiTunesPlaylist();
    void showPlaylistTable();
    void doReturnPlaylistTable();
    void setPlaylistButtonEnable();
    void setiTunesButtonEnable();
    bool isLibraryImportRunning() const { return importRunning_.load(); }

    // --- progress views (SACD image mount, library import) ---
    void showISOProgressView();
    void showProgressView();
    void hideProgressView();
    void clickISOCancelButton();
    void clickCancelButton();
    void doUpdateProgressBar();
    void updateProgressBar();
    void disableAllControlls();
    void enableAllControlls();
    HVProgressView* progressView() const;
    bool isiTunesImporting() const { return isiTunesImporting_.load(); }
    void setIsiTunesImporting(bool v) { isiTunesImporting_.store(v); }

    // --- now playing ---
    void displayAudioInfo();
    void copyToClipboardTrackInfo() override;
    void copyToClipboardPlaylist() override;
    void copyToClipboardAlbumArt() override;
    void setErrorMessage(const std::optional<QString>& message);

    // --- transport ---
    // Play or pause: the button, and "play-notification" (which leaves the tag editor alone).
    void pauseAudio() { playOrPause(true); }
    void playNotification() { playOrPause(false); }
    void stopMusicFile();
    // The stop button: pressed while an open is in progress, it is served once that open ended.
    void stopPressed();
    void playAudioFunction();
    void nextAudioFunction();
    void prevAudioFunction();
    void playAudioWithIndex();
    void playPrevAudioWithIndex();
    bool setPlayIndexNext();
    bool setPlayIndexPrev();
    void indexReset();
    void insertPlayedListArray();
    void doSeekFront();
    void doSeekBack();
    void doSeek(double value);
    void setSliderLock();
    void setAtime();
    void setBtime();
    void setABRepeatButton();
    void resetWaitCount();
    void resetPlaybackTimeText();
    void updatePlaybackTimeText();
    // One pass of each looping thread (the loops call these and sleep).
    void timeThreadPass();
    void monitorPass();
    void waitCountPass();
    // Returns the pause before the next poll, in seconds.
    double levelMeterPass();

    // --- window ---
    void initPlayBar();
    void setPlayButton();
    void setPauseButton();
    void playlistShow();
    void resetPlaylistView();
    void changeDarkModeUI();
    void checkSampleBitSetting();
    QSize windowWillResize(QSize proposed) const;
    // Content heights with the playlist panel shown (below the menu bar).
    static constexpr int kFullHeight = 645, kMinFullHeight = 380, kMaxFullHeight = 1200;

    // --- level meter, volume, device ---
    void setLevelMeterToggle();
    void setLevelMeterButton();
    void setVolume(float value);
    void setVolumeControl();
    void setVolumeUp();
    void setVolumeDown();
    void setMute();
    void setSoundButtonImage();
    void initSoundDevice();
    void displayOutFormat();

    // --- state, read by tests and the delegate ---
    std::shared_ptr<HVAudioPlayer> mAudioPlayer() const;
    std::shared_ptr<HVAudioPlayer> mPrevAudioPlayer() const;
    HVPlayerWindowUi& ui() const { return *ui_; }
    const hvplayer::NowPlayingLabels& nowPlaying() const { return labels_; }
    nlohmann::json mMetaData() const { return mMetaData_; }
    std::string metaGenre() const { return metaGenre_; }
    std::int64_t notFoundCount() const { return notFoundCount_.load(); }
    bool isFileNotFound() const { return isFileNotFound_.load(); }
    // The mark shown on the rows of the file instead of their artist; nullopt for none.
    std::optional<QString> rowMark(const std::string& path) const { return rowMarks_.find(path); }
    bool isPause() const { return isPause_.load(); }
    bool isISODSD() const { return isISODSD_.load(); }
    bool isIOSMounting() const { return isIOSMounting_.load(); }
    std::vector<std::int64_t> playedIndexArray() const;
    double mCurrentTime() const { return mCurrentTime_.load(); }
    double mDurationTime() const { return mDurationTime_.load(); }
    void setMCurrentTime(double t) { mCurrentTime_.store(t); }
    void setMDurationTime(double t) { mDurationTime_.store(t); }
    bool mATimeOn() const { return mATimeOn_.load(); }
    bool mBTimeOn() const { return mBTimeOn_.load(); }
    double mATime() const { return mATime_.load(); }
    double mBTime() const { return mBTime_.load(); }
    int waitCount() const { return waitCount_.load(); }
    int monitorCount() const { return monitorCount_.load(); }
    float preDB() const { return preDB_.load(); }
    bool isDoCrossFade() const { return isDoCrossFade_.load(); }
    void setIsDoCrossFade(bool v) { isDoCrossFade_.store(v); }
    void setPlayingIndex(std::int64_t i) { playRow(i); }
    void setSeletedIndex(std::int64_t i) { seletedIndex_.store(i); }
    void setIsStop(bool v) { isStop_.store(v); }
    void setIsPlaylist(bool v) { isPlaylist_.store(v); }
    void setPlayedIndexArray(std::vector<std::int64_t> rows);
    // The folder the SACD tracks are extracted into.
    std::string isoTrackFolder() const;

private:
    explicit HVPlayerWindowController(HVPlayerWindowDeps deps);
    void buildWindow();
    void windowDidLoad();
    void observe(const char* name, std::function<void(const platform::Notification&)> handler);
    void post(const char* name) const;
    void runOnMain(std::function<void()> task) const;
    void postToMain(std::function<void()> task) const;
    // A pause of the looping threads; the exit flag ends it at once.
    void sleep(double seconds) const;
    void startThread(std::thread& slot, void (HVPlayerWindowController::*loop)());
    void timeThreadLoop();
    void monitorLoop();
    void waitCountLoop();
    void levelMeterLoop();
    bool sacdBranch(const std::string& path, long track, std::string& playPath);
    // The tags of the player's file, read off the main thread while it serves its events; null
    // when the player was replaced meanwhile, a row was chosen meanwhile or the window quits.
    struct TagRead {
        std::atomic<bool> done{false};
        long result = -1;
        nlohmann::json meta;
        std::vector<std::uint8_t> art;
    };
    std::shared_ptr<TagRead> readTags(const std::shared_ptr<HVAudioPlayer>& player, const std::string& path);
    // The road's wait for the player's load (about 10 s at most); with serveMain it goes on
    // serving the main thread's events and queue.
    void waitForLoad(const std::shared_ptr<HVAudioPlayer>& player, bool stream, bool serveMain);
    // Main thread: a failure report of the player is shown once the open in progress has
    // ended (and its caller with it), so that the road's own display never covers it.
    void afterRoad(std::function<void()> report);
    // The road's hand-off of a playlist file (`requested`: the path the road was given).
    hvplayer::OpenOutcome handOff(const std::string& list, const std::string& requested);
    // The file playing until now joins the own list before another replaces it, when its time
    // has not shown yet (the time display adds it otherwise).
    void joinReplacedFile();
    // `open`: the open that started the extraction, settled when it cannot play.
    void doMountISO(std::shared_ptr<HVIsoMounter> mounter, std::string iso, std::uint64_t index,
                    std::uint64_t trackCount, std::uint64_t open);
    void showCoveringView(bool isoMount);
    std::vector<QWidget*> allControlls() const;
    // The failure text of the last open: missing, or refused.
    QString openFailureText() const;
    void showOpenFailure(bool clearFileName, bool setAlbumArt);
    // The artwork view shows "Defaultart"; with setAlbumArt the album art becomes that picture.
    void showDefaultArtwork(bool setAlbumArt);
    // An open of a row begins: the row becomes the playing one, whether the open then succeeds
    // or not.
    void beginRowOpen(std::int64_t row);
    // The row at the index of the shown list becomes the playing one.
    void playRow(std::int64_t row);
    // The playing row found again in the shown list after it changed.
    void followPlayingRow();
    // The list becomes the shown one (curPlayList), the playing row followed into it.
    void showList(const HVRowsRef& list);
    // Removes the rows from the list; playback stops when the playing row is among them.
    void dropRows(const HVRowsRef& list, const std::vector<std::int64_t>& rows);
    // Runs f(HVRows&) on the list under its lock; when the list is the one shown, the playing
    // row is followed before (a copy of it put in its place meanwhile) and after.
    template <class F>
    void editShownList(const HVRowsRef& list, F&& f)
    {
        const bool shown = list == HVGlobalData::theGlobalData().curPlayList();
        list->modify([&](HVRows& rows) {
            if (shown)
                playing_.follow(rows);
            std::forward<F>(f)(rows);
            if (shown)
                playing_.follow(rows);
        });
    }
    // Shows the message on the artist line of the row's file while the row still holds it.
    void markRow(std::int64_t row, const std::string& path, const QString& message);
    // Shows the message on the artist line of every row of the file.
    void markFile(const std::string& path, const QString& message);
    // Playback ends on a file that failed to open: its message stays, the transport is reset.
    void stopOnFailedRow();
    // The open that made the player while it is the current one; 0 for a player replaced since.
    std::uint64_t openOf(const std::shared_ptr<HVAudioPlayer>& player) const;
    // Main thread: the one place where the outcome of an open becomes the next step. Playing:
    // the list's count of failed rows starts again. A
    // hand-off steps on as a failure does, saying and marking nothing. A
    // failure (said and marked once per open, with the file's name) steps to the next row (the
    // previous one going back) as afterFailedOpen rules, and Step leaves playingIndex on the row
    // to open; at Stop playback ends on the failed row. An outcome of an open that a later one
    // replaced only marks its file's rows.
    hvplayer::NextStep settleOpen(std::uint64_t open, hvplayer::OpenOutcome outcome, const std::string& path,
                                  const QString& message, bool forward = true);
    // Main thread: a failure the player reported after the road returned; the list goes on from
    // it unless settleOpen stops.
    void playerFailed(const std::weak_ptr<HVAudioPlayer>& failed, hvplayer::OpenOutcome outcome, const std::string& path,
                      const QString& message);
    // Main thread: the current track ended (reported: its queue ran out; else it ran more than
    // 4 s past its length): the next entry by repeat mode, once per open. A broken file's end is
    // its failure.
    void trackEnded(const std::shared_ptr<HVAudioPlayer>& player, bool reported);
    void playOrPause(bool followInTagEditor);
    // Opens the row at playingIndex; the next row after one that fails is opened by a step of
    // its own (the previous one going back).
    void openPlayingRow(bool forward);
    // The stepping gave up after a run of missing rows: the window says how many.
    void sayMissingRun(std::int64_t rows);
    // "playnextcue-notification": the sheet's next track, its file opened anew.
    void playNextCueTrack();
    // "seekplay-notification": the playing file opened again at its position (a tag or
    // equaliser change takes effect).
    void restartPlaying();
    // Opens what played again at the time shown, on the same track of a sheet or a disc image.
    void reopenAtCurrentTime();
    // Marks the window running, then makes the open.
    void runAgain(const std::function<void()>& open);
    void crossFadeOut(std::shared_ptr<HVAudioPlayer> player);
    void applyQueueLevel(float level);
    hvplayer::RowState rowState() const;
    void setRowState(const hvplayer::RowState& rows);
    std::size_t listCount() const;
    std::optional<std::string> rowPath(std::int64_t row) const;
    void scrollRowToVisiblePlaylist(std::int64_t row);
    void setRepeatButtonBox(bool a);
    void applyImages();
    void applyPlaylistPanel(bool shown);
    void fileNotFound();
    void connectPlaylistControls();
    // A metadata pass over the own list that reports back while this window exists.
    void startMetadataPass();
    std::optional<std::string> playingPathForRows() const;
    void startLibraryImport();
    void showLibraryList();
    void observePlaylistNotifications();
    // Shows the own list unless it is on show already.
    void showOwnPlaylist();
    nlohmann::json playingFileEntry(bool replacing, std::size_t idNumber) const;
    // Sorts the list on show with sort (its name goes to the log) and shows it.
    void sortShownPlaylist(const char* name, void (*sort)(HVRows&));
    // Sorts the list (on the worker when it is large) and shows the result once it is done.
    void sortList(const HVRowsRef& list, void (*sort)(HVRows&));
    void showSortedList(const HVRowsRef& list);
    // Shows a search result unless a later key or another list came first.
    void showSearchResult(HVListSearch::Result result);
    // The genre pop-up shows "All Genre".
    void showAllGenres();
    // The genre pop-up lists the genres after "All Genre".
    void showGenres(std::vector<std::string> genres);
    void showRevertedList(std::optional<HVRows> stored);
    // Lets go of rows a list no longer holds off this thread: freeing a large list's rows takes
    // longer than the window may wait.
    void releaseRows(HVRows rows);
    // The alert for a playlist file that cannot be read: the file and, when known, why.
    static void showUnreadable(const std::string& path, const std::string& problem);
    // The ".vnl" file the user picks in an open panel; it becomes the last folder opened.
    std::optional<std::string> pickPlaylistFile();

    HVPlayerWindowDeps deps_;
    std::unique_ptr<HVPlayerWindowUi> ui_;
    std::vector<platform::NotificationCenter::ObserverId> observers_;
    std::mt19937 random_;

    mutable std::mutex playerMutex_;
    std::shared_ptr<HVAudioPlayer> mAudioPlayer_, mPrevAudioPlayer_;  // guarded by playerMutex_
    std::shared_ptr<HVIsoMounter> isoExtractor_;  // the running extraction; guarded by playerMutex_
    // playAudioWithIndex, the table scroll and reload. Taken before a list's lock (the table
    // reads the lists under it): no one calls into the window while holding a list's lock.
    std::recursive_mutex windowLock_;

    std::atomic<std::uint32_t> assertionID_{0};
    std::atomic<double> mDurationTime_{0}, mCurrentTime_{0}, mATime_{0}, mBTime_{0};
    std::atomic<bool> mATimeOn_{false}, mBTimeOn_{false};
    std::atomic<bool> isSeeking_{false}, isPlaylist_{false}, isPlaylistNeedAdd_{false},
        isPlaylistNeedUpdate_{false};
    std::atomic<std::int64_t> seletedIndex_{-1};
    HVPlayingRow playing_;  // the one writer of the playing row
    mutable std::mutex historyMutex_;
    std::vector<std::int64_t> playedIndexArray_;  // guarded by historyMutex_
    std::atomic<bool> isDoCrossFade_{false}, isExitThread_{false}, isStop_{true}, isPause_{true},
        isRestart_{false}, isFileNotFound_{false}, isISODSD_{false}, isIOSMounting_{false},
        isISOCancel_{false}, isiTunesImporting_{false};
    std::atomic<double> maxProgress_{1}, curProgress_{0};
    std::atomic<int> monitorCount_{0}, waitCount_{-1};
    std::atomic<std::int64_t> notFoundCount_{0}, currentAudioDevice_{0};
    std::atomic<std::uint64_t> isoTrackCount_{0}, isoCurIndex_{0};
    std::atomic<float> preDB_{1};
    std::atomic<bool> levelMeterStarted_{false};
    std::atomic<bool> loadAbandoned_{false};  // the player will not load what it was given
    std::atomic<std::size_t> failedOpens_{0};  // opens that failed in a row since one last played
    // The player carries the number of the open that made it (playerSerial_).
    std::atomic<std::uint64_t> movedOnSerial_{0};  // the open whose failure or end took its next step
    std::uint64_t playerSerial_ = 0;               // guarded by playerMutex_
    HVRowMarks rowMarks_;
    double monitorPrevPosition_ = -1;  // monitor thread only

    // Main thread only.
    HVPlaySequencer sequencer_{[this](HVPlaySequencer::Task task) { postToMain(std::move(task)); }};
    std::optional<QString> openProblem_;  // why the last open failed, when the road said more
    nlohmann::json mMetaData_;
    std::string metaGenre_;
    // What a restart opens again: a sheet or a disc image with its track, else the file.
    std::string currentPlayingPath_;
    long restartTrack_ = 0;
    std::string isoFilePath_, isoHashStr_;
    hvplayer::NowPlayingLabels labels_;
    nlohmann::json isoMetaDic_;
    // The playlist table's state (main thread).
    std::optional<HVIndexSet> selectedPlaylist_;  // nullopt until a selection was made
    HVIndexSet dragIndexSet_;
    std::vector<std::string> genreArray_;
    bool isRightButton_ = false;
    bool isFirst_ = true;
    QRect windowFrame_;

    std::string playlistPath_;  // main thread only
    HVListSearch listSearch_{deps_.inlineListRows, deps_.beforeListWork};  // called on the main thread only
    std::atomic<bool> isSearching_{false}, importRunning_{false};

    platform::SleepStop exitStop_;  // stopped with the exit flag: ends the threads' pauses
    std::thread timeThread_, monitorThread_, waitCountThread_, levelMeterThread_, mountThread_, importThread_;
    std::mutex tailMutex_;
    std::vector<std::thread> crossFadeTails_;  // guarded by tailMutex_
    // The sorts and Revert of large lists, in the order asked for. Last: its tasks end before
    // the rest of the window goes.
    HVSerialWorker listWork_{deps_.beforeListWork};
};
