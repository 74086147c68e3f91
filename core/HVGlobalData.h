#pragma once

#include "core/Guarded.h"
#include "core/HVImage.h"
#include "core/HVIndexSet.h"
#include "core/HVSharedList.h"
#include "core/HVSharedRows.h"

#include <nlohmann/json.hpp>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class FileReplacement;
class Clock;
class Sleeper;
}

// The process-wide shared state: persisted settings, playback state, the playlists, the
// convert list, the equaliser presets and gains, tag-editor and window flags, temp folders.
//
// Reach it through theGlobalData(); it is created on first use and never destroyed. Setters
// only store: they never save, lock or notify. Scalars are atomics (relaxed); strings, images
// and the list pointer sit behind a mutex and are returned as copies. The lists are shared
// objects with their own recursive lock (HVSharedRows for the playlists, HVSharedList else).
//
// Class operations act on theGlobalData() unless another object is passed (tests).
class HVGlobalData {
public:
    static constexpr int kBandCount = 12;
    // The ranges of the stored settings and presets are in core/SettingRanges.h.
    static constexpr std::int64_t kDefaultSampleRate = 44100; // for a missing or non-positive rate

    static HVGlobalData& theGlobalData();

    HVGlobalData(const HVGlobalData&) = delete;
    HVGlobalData& operator=(const HVGlobalData&) = delete;
    ~HVGlobalData() = default;

    // Lower-case extensions accepted as playable or openable, in their fixed order.
    const std::vector<std::string>& codecList() const { return codecList_; }
    // Patterns tried, in order, to find a CUE sheet's audio file; "%@" takes the file name
    // up to and including the dot before its extension.
    const std::vector<std::string>& cueFileTypeList() const { return cueFileTypeList_; }

    // Band gains in dB: a stable pointer to 12 atomics, read by the filter chain under eqMutex().
    std::atomic<float>* eqGain() { return eqGain_.data(); }
    const std::atomic<float>* eqGain() const { return eqGain_.data(); }
    std::array<float, kBandCount> eqGainValues() const;
    void setEqGainValues(const std::array<float, kBandCount>& gains);
    // Band centre frequencies in Hz: 60 Hz to 16 kHz.
    const float* eqBand() const { return eqBand_.data(); }

    // The equaliser lock "EQ_MUTEX" (recursive, process-wide).
    static std::recursive_mutex& eqMutex();
    // The preset lock around eqArray, eqSelectedName, preGain and eqGain (recursive).
    static std::recursive_mutex& presetLock();

    // Presets in menu order (EqPresetEntry objects): built-ins first, then custom ones.
    // Read and replaced under presetLock().
    nlohmann::json eqArray() const;
    void setEqArray(nlohmann::json presets);

    HVRowsRef playList() const { return playList_; }
    HVRowsRef itunsePlayList() const { return itunsePlayList_; }
    HVRowsRef searchPlayList() const { return searchPlayList_; }
    HVListRef convertList() const { return convertList_; }
    HVListRef artistList() const { return artistList_; }
    HVListRef albumList() const { return albumList_; }
    HVListRef composerList() const { return composerList_; }
    HVListRef conductorsList() const { return conductorsList_; }
    HVListRef genreList() const { return genreList_; }
    HVListRef albumArtistList() const { return albumArtistList_; }

    bool outIsDeviceDefault() const { return outIsDeviceDefault_.load(std::memory_order_relaxed); }
    void setOutIsDeviceDefault(bool v) { outIsDeviceDefault_.store(v, std::memory_order_relaxed); }
    std::uint32_t outDeviceID() const { return outDeviceID_.load(std::memory_order_relaxed); }
    void setOutDeviceID(std::uint32_t v) { outDeviceID_.store(v, std::memory_order_relaxed); }
    std::int64_t outSampleRate() const { return outSampleRate_.load(std::memory_order_relaxed); } // 1 = source rate, 2 = twice the source rate, else Hz
    void setOutSampleRate(std::int64_t v) { outSampleRate_.store(v, std::memory_order_relaxed); }
    std::int64_t outSampleBit() const { return outSampleBit_.load(std::memory_order_relaxed); } // 16, 24 or 32
    void setOutSampleBit(std::int64_t v) { outSampleBit_.store(v, std::memory_order_relaxed); }
    std::int64_t outSampleRateSaved() const { return outSampleRateSaved_.load(std::memory_order_relaxed); }
    void setOutSampleRateSaved(std::int64_t v) { outSampleRateSaved_.store(v, std::memory_order_relaxed); }
    std::int64_t outSampleBitSaved() const { return outSampleBitSaved_.load(std::memory_order_relaxed); }
    void setOutSampleBitSaved(std::int64_t v) { outSampleBitSaved_.store(v, std::memory_order_relaxed); }
    std::int64_t outSampleRateValue() const { return outSampleRateValue_.load(std::memory_order_relaxed); } // rate used for the file being played
    void setOutSampleRateValue(std::int64_t v) { outSampleRateValue_.store(v, std::memory_order_relaxed); }
    bool hasUSBDevice() const { return hasUSBDevice_.load(std::memory_order_relaxed); }
    void setHasUSBDevice(bool v) { hasUSBDevice_.store(v, std::memory_order_relaxed); }
    float volume() const { return volume_.load(std::memory_order_relaxed); } // 0 to 1
    void setVolume(float v) { volume_.store(v, std::memory_order_relaxed); }
    bool isMute() const { return isMute_.load(std::memory_order_relaxed); }
    void setIsMute(bool v) { isMute_.store(v, std::memory_order_relaxed); }
    int repeatMode() const { return repeatMode_.load(std::memory_order_relaxed); } // 0 all, 1 one, 2 none, 3 list once
    void setRepeatMode(int v) { repeatMode_.store(v, std::memory_order_relaxed); }
    std::int64_t isShuffle() const { return isShuffle_.load(std::memory_order_relaxed); } // used as a flag
    void setIsShuffle(std::int64_t v) { isShuffle_.store(v, std::memory_order_relaxed); }
    int hvCrossFadeOut() const { return hvCrossFadeOut_.load(std::memory_order_relaxed); } // seconds; negative = pause between tracks
    void setHvCrossFadeOut(int v) { hvCrossFadeOut_.store(v, std::memory_order_relaxed); }
    std::int64_t indexPlaying() const { return indexPlaying_.load(std::memory_order_relaxed); }
    void setIndexPlaying(std::int64_t v) { indexPlaying_.store(v, std::memory_order_relaxed); }
    bool isDSDOffFilter() const { return isDSDOffFilter_.load(std::memory_order_relaxed); }
    void setIsDSDOffFilter(bool v) { isDSDOffFilter_.store(v, std::memory_order_relaxed); }
    bool isDACModeOn() const { return isDACModeOn_.load(std::memory_order_relaxed); }
    void setIsDACModeOn(bool v) { isDACModeOn_.store(v, std::memory_order_relaxed); }
    std::int64_t dsdPreDB() const { return dsdPreDB_.load(std::memory_order_relaxed); } // 0 to 6
    void setDsdPreDB(std::int64_t v) { dsdPreDB_.store(v, std::memory_order_relaxed); }
    std::uint64_t levelMeterOption() const { return levelMeterOption_.load(std::memory_order_relaxed); } // 0, 1 or 2
    void setLevelMeterOption(std::uint64_t v) { levelMeterOption_.store(v, std::memory_order_relaxed); }
    int hvBufferSize() const { return hvBufferSize_.load(std::memory_order_relaxed); }
    void setHvBufferSize(int v) { hvBufferSize_.store(v, std::memory_order_relaxed); }
    int hvOutBufferSize() const { return hvOutBufferSize_.load(std::memory_order_relaxed); }
    void setHvOutBufferSize(int v) { hvOutBufferSize_.store(v, std::memory_order_relaxed); }
    bool isPlaying() const { return isPlaying_.load(std::memory_order_relaxed); }
    void setIsPlaying(bool v) { isPlaying_.store(v, std::memory_order_relaxed); }
    bool isNextPlay() const { return isNextPlay_.load(std::memory_order_relaxed); }
    void setIsNextPlay(bool v) { isNextPlay_.store(v, std::memory_order_relaxed); }
    bool isPreviewPlay() const { return isPreviewPlay_.load(std::memory_order_relaxed); }
    void setIsPreviewPlay(bool v) { isPreviewPlay_.store(v, std::memory_order_relaxed); }
    bool isRestartPlay() const { return isRestartPlay_.load(std::memory_order_relaxed); }
    void setIsRestartPlay(bool v) { isRestartPlay_.store(v, std::memory_order_relaxed); }
    bool isOSEQModeOn() const { return isOSEQModeOn_.load(std::memory_order_relaxed); } // settings key "isEQModeOn"
    void setIsOSEQModeOn(bool v) { isOSEQModeOn_.store(v, std::memory_order_relaxed); }
    bool isOSEQBypass() const { return isOSEQBypass_.load(std::memory_order_relaxed); }
    void setIsOSEQBypass(bool v) { isOSEQBypass_.store(v, std::memory_order_relaxed); }
    float preGain() const { return preGain_.load(std::memory_order_relaxed); }
    void setPreGain(float v) { preGain_.store(v, std::memory_order_relaxed); }
    bool isBassGainOn() const { return isBassGainOn_.load(std::memory_order_relaxed); }
    void setIsBassGainOn(bool v) { isBassGainOn_.store(v, std::memory_order_relaxed); }
    float bassGain() const { return bassGain_.load(std::memory_order_relaxed); } // dB
    void setBassGain(float v) { bassGain_.store(v, std::memory_order_relaxed); }
    std::uint64_t maxPrefixEQNum() const { return maxPrefixEQNum_.load(std::memory_order_relaxed); } // built-in presets at the head of eqArray
    void setMaxPrefixEQNum(std::uint64_t v) { maxPrefixEQNum_.store(v, std::memory_order_relaxed); }
    int playlistStat() const { return playlistStat_.load(std::memory_order_relaxed); } // 0 own playlist, 1 library playlist, 3 search result
    void setPlaylistStat(int v) { playlistStat_.store(v, std::memory_order_relaxed); }
    bool isMyPlaylist() const { return isMyPlaylist_.load(std::memory_order_relaxed); }
    void setIsMyPlaylist(bool v) { isMyPlaylist_.store(v, std::memory_order_relaxed); }
    int playlistSort() const { return playlistSort_.load(std::memory_order_relaxed); } // 0 off, 1 artist/album/title, 2 album/disc/track
    void setPlaylistSort(int v) { playlistSort_.store(v, std::memory_order_relaxed); }
    bool isDeletePlaylistOpen() const { return isDeletePlaylistOpen_.load(std::memory_order_relaxed); }
    void setIsDeletePlaylistOpen(bool v) { isDeletePlaylistOpen_.store(v, std::memory_order_relaxed); }
    int convThreads() const { return convThreads_.load(std::memory_order_relaxed); } // 1 to 5
    void setConvThreads(int v) { convThreads_.store(v, std::memory_order_relaxed); }
    bool isConvSameFolder() const { return isConvSameFolder_.load(std::memory_order_relaxed); }
    void setIsConvSameFolder(bool v) { isConvSameFolder_.store(v, std::memory_order_relaxed); }
    bool isFormatConverting() const { return isFormatConverting_.load(std::memory_order_relaxed); }
    void setIsFormatConverting(bool v) { isFormatConverting_.store(v, std::memory_order_relaxed); }
    bool isSpliteRunning() const { return isSpliteRunning_.load(std::memory_order_relaxed); }
    void setIsSpliteRunning(bool v) { isSpliteRunning_.store(v, std::memory_order_relaxed); }
    int metaIndex() const { return metaIndex_.load(std::memory_order_relaxed); }
    void setMetaIndex(int v) { metaIndex_.store(v, std::memory_order_relaxed); }
    bool isMetaWindowLoaded() const { return isMetaWindowLoaded_.load(std::memory_order_relaxed); }
    void setIsMetaWindowLoaded(bool v) { isMetaWindowLoaded_.store(v, std::memory_order_relaxed); }
    bool isMetaWindowFocused() const { return isMetaWindowFocused_.load(std::memory_order_relaxed); }
    void setIsMetaWindowFocused(bool v) { isMetaWindowFocused_.store(v, std::memory_order_relaxed); }
    bool artWorkDone() const { return artWorkDone_.load(std::memory_order_relaxed); }
    void setArtWorkDone(bool v) { artWorkDone_.store(v, std::memory_order_relaxed); }
    bool isMultiEditWindow() const { return isMultiEditWindow_.load(std::memory_order_relaxed); }
    void setIsMultiEditWindow(bool v) { isMultiEditWindow_.store(v, std::memory_order_relaxed); }
    bool isPlayerOpened() const { return isPlayerOpened_.load(std::memory_order_relaxed); }
    void setIsPlayerOpened(bool v) { isPlayerOpened_.store(v, std::memory_order_relaxed); }
    bool isConverterOpened() const { return isConverterOpened_.load(std::memory_order_relaxed); }
    void setIsConverterOpened(bool v) { isConverterOpened_.store(v, std::memory_order_relaxed); }
    bool isEqualizerOpened() const { return isEqualizerOpened_.load(std::memory_order_relaxed); }
    void setIsEqualizerOpened(bool v) { isEqualizerOpened_.store(v, std::memory_order_relaxed); }
    bool isMetaEditorOpened() const { return isMetaEditorOpened_.load(std::memory_order_relaxed); }
    void setIsMetaEditorOpened(bool v) { isMetaEditorOpened_.store(v, std::memory_order_relaxed); }
    bool isAlbumArtOpened() const { return isAlbumArtOpened_.load(std::memory_order_relaxed); }
    void setIsAlbumArtOpened(bool v) { isAlbumArtOpened_.store(v, std::memory_order_relaxed); }
    bool isPreferencesOpened() const { return isPreferencesOpened_.load(std::memory_order_relaxed); }
    void setIsPreferencesOpened(bool v) { isPreferencesOpened_.store(v, std::memory_order_relaxed); }
    bool isTopWindow() const { return isTopWindow_.load(std::memory_order_relaxed); }
    void setIsTopWindow(bool v) { isTopWindow_.store(v, std::memory_order_relaxed); }
    bool isExitClose() const { return isExitClose_.load(std::memory_order_relaxed); }
    void setIsExitClose(bool v) { isExitClose_.store(v, std::memory_order_relaxed); }
    bool isPlayListOn() const { return isPlayListOn_.load(std::memory_order_relaxed); }
    void setIsPlayListOn(bool v) { isPlayListOn_.store(v, std::memory_order_relaxed); }
    bool isScrSaverAlwaysOn() const { return isScrSaverAlwaysOn_.load(std::memory_order_relaxed); }
    void setIsScrSaverAlwaysOn(bool v) { isScrSaverAlwaysOn_.store(v, std::memory_order_relaxed); }
    bool isDarkMode() const { return isDarkMode_.load(std::memory_order_relaxed); }
    void setIsDarkMode(bool v) { isDarkMode_.store(v, std::memory_order_relaxed); }
    std::int64_t osVersion() const { return osVersion_.load(std::memory_order_relaxed); }
    void setOsVersion(std::int64_t v) { osVersion_.store(v, std::memory_order_relaxed); }
    std::string outDeviceName() const { return outDeviceName_.get(); }
    void setOutDeviceName(std::string v) { outDeviceName_.set(std::move(v)); }
    std::string outDeviceUID() const { return outDeviceUID_.get(); }
    void setOutDeviceUID(std::string v) { outDeviceUID_.set(std::move(v)); }
    std::string eqSelectedName() const { return eqSelectedName_.get(); }
    void setEqSelectedName(std::string v) { eqSelectedName_.set(std::move(v)); }
    std::string lastOpenDir() const { return lastOpenDir_.get(); }
    void setLastOpenDir(std::string v) { lastOpenDir_.set(std::move(v)); }
    std::shared_ptr<const HVImage> albumArt() const { return albumArt_.get(); }
    void setAlbumArt(std::shared_ptr<const HVImage> v) { albumArt_.set(std::move(v)); }
    std::string musicTitle() const { return musicTitle_.get(); }
    void setMusicTitle(std::string v) { musicTitle_.set(std::move(v)); }
    std::string lyrics() const { return lyrics_.get(); }
    void setLyrics(std::string v) { lyrics_.set(std::move(v)); }
    std::string convSampleFormat() const { return convSampleFormat_.get(); }
    void setConvSampleFormat(std::string v) { convSampleFormat_.set(std::move(v)); }
    std::string convSampleBit() const { return convSampleBit_.get(); }
    void setConvSampleBit(std::string v) { convSampleBit_.set(std::move(v)); }
    std::string convSampleRate() const { return convSampleRate_.get(); }
    void setConvSampleRate(std::string v) { convSampleRate_.set(std::move(v)); }
    std::string HV_CONVERT_TEMP_FOLDER() const { return HV_CONVERT_TEMP_FOLDER_.get(); } // home + "/Music/Vorn Player/temp"
    void setHV_CONVERT_TEMP_FOLDER(std::string v) { HV_CONVERT_TEMP_FOLDER_.set(std::move(v)); }
    std::string HV_ISO_TEMP_FOLDER_OLD() const { return HV_ISO_TEMP_FOLDER_OLD_.get(); } // home + "/Music/_vornplayer_temp"
    void setHV_ISO_TEMP_FOLDER_OLD(std::string v) { HV_ISO_TEMP_FOLDER_OLD_.set(std::move(v)); }
    std::optional<HVIndexSet> metaIndexSet() const { return metaIndexSet_.get(); } // nullopt = none
    void setMetaIndexSet(std::optional<HVIndexSet> v) { metaIndexSet_.set(std::move(v)); }
    std::string HVTEXTFIELD_prevSavedText() const { return HVTEXTFIELD_prevSavedText_.get(); }
    void setHVTEXTFIELD_prevSavedText(std::string v) { HVTEXTFIELD_prevSavedText_.set(std::move(v)); }
    std::string appLanguage() const { return appLanguage_.get(); }
    void setAppLanguage(std::string v) { appLanguage_.set(std::move(v)); }
    std::string soundEditor() const { return soundEditor_.get(); }
    void setSoundEditor(std::string v) { soundEditor_.set(std::move(v)); }
    std::string version() const { return version_.get(); } // "%s(%s)" of the short version and the build
    void setVersion(std::string v) { version_.set(std::move(v)); }
    HVRowsRef curPlayList() const { return curPlayList_.get(); } // one of the three lists, or none
    void setCurPlayList(HVRowsRef v) { curPlayList_.set(std::move(v)); }

    // --- class operations ---

    // Resets 31 settings to their defaults; volume, cross-fade, mute, playlist visibility and
    // the live equaliser gains are kept. Does not save.
    static void restoreDefaultSettings(HVGlobalData& g = theGlobalData());
    // Appends the value when it is not empty and not in the list yet; a null list does nothing.
    static void addStringWithList(const HVListRef& list, std::string_view value);
    // Minor OS version number (15 on Linux, from a fixed version text).
    static std::int64_t getSystemVersionInt();
    // The minor number of a version text such as "Version 10.15.7 (Build 19H2)"; below 9 and
    // missing give 16.
    static std::int64_t systemVersionFromText(const std::optional<std::string>& text);

    // YES when the path is an existing folder (links followed).
    static bool checkValidDirectory(const std::string& path);
    // YES when the path is a folder, else creates it with intermediate folders and reports
    // whether that worked.
    static bool checkValidDirectoryAndMakeDirIfNeed(const std::string& path);

    // --- settings file ---

    // The application folder ("$XDG_DATA_HOME/Vorn Player"), created when missing.
    static std::string getApplicationPath();
    // Rewrites "VornPlayer_Setup.json" from the persisted properties (atomically); logs the
    // text. Returns whether the file was written.
    static bool saveSetupData(HVGlobalData& g = theGlobalData());
    // Reads the settings file into the properties, with a default for each missing key or
    // value of the wrong kind; a missing, unreadable or non-object file changes nothing.
    static void loadSetupData(HVGlobalData& g = theGlobalData());

    // --- stored playlists ---
    // "VornPlayer_Playlist.vnl" and "iTunes_Playlist.vnl" in the application folder: JSON
    // arrays of PlaylistEntry objects, written atomically. Rows that are not objects or have no
    // text "filepath" are skipped on reading.

    // Writes playList unless the file holds it already; a save prepared for the list as it is
    // is only put in the file's place. Saves of either list run one at a time: a save asked for
    // while another runs (the library import's, a preparation) waits for it.
    static bool savePlaylistFile(HVGlobalData& g = theGlobalData());
    // What writes each piece of a stored playlist's text, in order, into the temporary that is
    // to take the file's place (FileReplacement::write; a list of up to 20,000 rows is one piece);
    // tests replace it. Returns the previous writer, once a save
    // running has ended.
    using StoredListWriter = std::function<bool(platform::FileReplacement& file, std::string_view text)>;
    static StoredListWriter setStoredListWriter(StoredListWriter writer);
    // Appends the stored rows to playList (not emptied first); a missing file or one without
    // an array changes nothing.
    static void readPlaylistFile(HVGlobalData& g = theGlobalData());
    // readPlaylistFile in two steps: the rows of the file, read on any thread (nullopt when
    // there is none or it holds no array), and their append to playList.
    static std::optional<HVRows> readStoredPlaylist();
    static void appendStoredPlaylist(std::optional<HVRows> rows, HVGlobalData& g = theGlobalData());
    static bool saveiTunesPlaylistFile(HVGlobalData& g = theGlobalData());
    // Prepares the next save of each list that its stored file does not hold, and returns at
    // once: on a worker of the stored files' own, once no change came for 0.75 s (3 s after the
    // first change at the latest), the rows as they are then are written and flushed into a
    // temporary beside the file, one list at a time, so that a save finding the list still at
    // that revision only puts the temporary in the file's place; a burst of changes is written
    // once. The stored file stays as it is until then. The window asks after every change it shows.
    static void prepareStoredPlaylistSaves(HVGlobalData& g = theGlobalData());
    // Waits until every preparation asked for so far has ended (their pauses included).
    static void waitForStoredPlaylistPreparation();
    // The clock and sleeper the preparations' pauses go by (the system's by default).
    static void setStoredPlaylistTime(std::shared_ptr<platform::Clock> clock,
                                      std::shared_ptr<platform::Sleeper> sleeper);
    // When the file can be read, empties itunsePlayList and fills it; YES when rows were read.
    static bool readiTunesPlaylistFile(HVGlobalData& g = theGlobalData());

    // --- paths and files ---

    // MD5 digest of the text's bytes as 32 lower-case hex digits.
    static std::string MD5(std::string_view text);
    // The lower-cased extension is in codecList (the file need not exist).
    static bool checkValidMusicFile(const std::string& path, const HVGlobalData& g = theGlobalData());
    // Appends the paths of all music files below the folder, depth first in listing order,
    // following links to folders but entering no folder twice; returns the array's size.
    static std::size_t getAllMusicFilsFromDictory(const std::string& folder, std::vector<std::string>& contents,
                                                  const HVGlobalData& g = theGlobalData());
    // The text begins (any case) with a stream scheme of kStreamSchemes (core/StreamOpen.h).
    static bool checkInternetUrl(std::string_view text);
    // A picture file beside the track: the last artwork-named one that loads, else the last
    // PNG or JPEG that loads, else nullptr.
    static std::shared_ptr<const HVImage> getArtworkImageFromPath(const std::string& trackPath);
    // 24 for the 32-bit integer sample formats (2 and 7), else 16.
    static std::int64_t getSampleBitFormFormat(int sampleFormat);
    // Moves the file into the folder (created when missing) under its own name. Logs and
    // returns false on failure.
    static bool moveFileWithDirtory(const std::string& folder, const std::string& file);
    // Control characters become spaces and what is not UTF-8 U+FFFD (platform::nameText), then
    // / \ ? % * | " < > (and NUL) are removed; a result of "." or ".." becomes underscores.
    static std::string sanitizeFileNameString(std::string_view text);
    // The path when nothing is there, else the first free "name(n).ext" variant; with a folder
    // descriptor, the names are looked up in the folder it holds (the path's own folder opened
    // before).
    static std::string renameDuplicate(const std::string& path, int folderFd = -1);

    // --- equaliser presets ---
    // All run under presetLock(). Custom presets live in "~/Music/Vorn Player/EQ_Data/eqdata.dat".

    // Builds eqArray: the 27 built-ins, then the stored custom presets (or five flat ones), and
    // applies eqSelectedName.
    static void loadEQArray(HVGlobalData& g = theGlobalData());
    // Appends a preset of 12 gains; no check for an existing name.
    static void addEQArrayWithName(const std::string& name, const float* gains, float preamp,
                                   HVGlobalData& g = theGlobalData());
    // Applies every preset of the name to preGain and eqGain; a name that cannot be applied
    // applies "Flat" instead.
    static void setEQGainWithName(const std::string& name, HVGlobalData& g = theGlobalData());
    // Replaces every preset of the name with the live preGain and gains.
    static void saveEQGainWithName(const std::string& name, HVGlobalData& g = theGlobalData());
    // Writes the custom presets atomically (nothing when there are none). Returns false when
    // the file could not be written.
    static bool saveEQArray(HVGlobalData& g = theGlobalData());

protected:
    // A fresh object with the creation values; creates the convert temp folder below $HOME.
    HVGlobalData();

private:
    const std::vector<std::string> codecList_;
    const std::vector<std::string> cueFileTypeList_;
    std::array<std::atomic<float>, kBandCount> eqGain_{};
    const std::array<float, kBandCount> eqBand_;
    nlohmann::json eqArray_ = nlohmann::json::array(); // under presetLock()
    // Stored custom entries without a text name: never listed, written back as they were read.
    nlohmann::json eqUnlisted_ = nlohmann::json::array(); // under presetLock()

    const HVRowsRef playList_ = std::make_shared<HVSharedRows>();
    const HVRowsRef itunsePlayList_ = std::make_shared<HVSharedRows>();
    const HVRowsRef searchPlayList_ = std::make_shared<HVSharedRows>();
    const HVListRef convertList_ = std::make_shared<HVSharedList>();
    const HVListRef artistList_ = std::make_shared<HVSharedList>();
    const HVListRef albumList_ = std::make_shared<HVSharedList>();
    const HVListRef composerList_ = std::make_shared<HVSharedList>();
    const HVListRef conductorsList_ = std::make_shared<HVSharedList>();
    const HVListRef genreList_ = std::make_shared<HVSharedList>();
    const HVListRef albumArtistList_ = std::make_shared<HVSharedList>();

    std::atomic<bool> outIsDeviceDefault_{true};
    std::atomic<std::uint32_t> outDeviceID_{0};
    std::atomic<std::int64_t> outSampleRate_{44100};
    std::atomic<std::int64_t> outSampleBit_{16};
    std::atomic<std::int64_t> outSampleRateSaved_{44100};
    std::atomic<std::int64_t> outSampleBitSaved_{16};
    std::atomic<std::int64_t> outSampleRateValue_{44100};
    std::atomic<bool> hasUSBDevice_{false};
    std::atomic<float> volume_{0.1f};
    std::atomic<bool> isMute_{false};
    std::atomic<int> repeatMode_{0};
    std::atomic<std::int64_t> isShuffle_{0};
    std::atomic<int> hvCrossFadeOut_{0};
    std::atomic<std::int64_t> indexPlaying_{-1};
    std::atomic<bool> isDSDOffFilter_{true};
    std::atomic<bool> isDACModeOn_{false};
    std::atomic<std::int64_t> dsdPreDB_{3};
    std::atomic<std::uint64_t> levelMeterOption_{0};
    std::atomic<int> hvBufferSize_{10485760};
    std::atomic<int> hvOutBufferSize_{104857600};
    std::atomic<bool> isPlaying_{false};
    std::atomic<bool> isNextPlay_{false};
    std::atomic<bool> isPreviewPlay_{false};
    std::atomic<bool> isRestartPlay_{false};
    std::atomic<bool> isOSEQModeOn_{true};
    std::atomic<bool> isOSEQBypass_{false};
    std::atomic<float> preGain_{1.0f};
    std::atomic<bool> isBassGainOn_{false};
    std::atomic<float> bassGain_{0.0f};
    std::atomic<std::uint64_t> maxPrefixEQNum_{0};
    std::atomic<int> playlistStat_{0};
    std::atomic<bool> isMyPlaylist_{true};
    std::atomic<int> playlistSort_{0};
    std::atomic<bool> isDeletePlaylistOpen_{false};
    std::atomic<int> convThreads_{4};
    std::atomic<bool> isConvSameFolder_{false};
    std::atomic<bool> isFormatConverting_{false};
    std::atomic<bool> isSpliteRunning_{false};
    std::atomic<int> metaIndex_{0};
    std::atomic<bool> isMetaWindowLoaded_{false};
    std::atomic<bool> isMetaWindowFocused_{false};
    std::atomic<bool> artWorkDone_{false};
    std::atomic<bool> isMultiEditWindow_{false};
    std::atomic<bool> isPlayerOpened_{false};
    std::atomic<bool> isConverterOpened_{false};
    std::atomic<bool> isEqualizerOpened_{false};
    std::atomic<bool> isMetaEditorOpened_{false};
    std::atomic<bool> isAlbumArtOpened_{false};
    std::atomic<bool> isPreferencesOpened_{false};
    std::atomic<bool> isTopWindow_{false};
    std::atomic<bool> isExitClose_{false};
    std::atomic<bool> isPlayListOn_{true};
    std::atomic<bool> isScrSaverAlwaysOn_{false};
    std::atomic<bool> isDarkMode_{false};
    std::atomic<std::int64_t> osVersion_{0};
    Guarded<std::string> outDeviceName_{"default"};
    Guarded<std::string> outDeviceUID_{""};
    Guarded<std::string> eqSelectedName_{"Expansion"};
    Guarded<std::string> lastOpenDir_{"~/"};
    Guarded<std::shared_ptr<const HVImage>> albumArt_{nullptr};
    Guarded<std::string> musicTitle_{""};
    Guarded<std::string> lyrics_{""};
    Guarded<std::string> convSampleFormat_{"FLAC(Low Compression)"};
    Guarded<std::string> convSampleBit_{"16Bit"};
    Guarded<std::string> convSampleRate_{"44.1KHz"};
    Guarded<std::string> HV_CONVERT_TEMP_FOLDER_{""};
    Guarded<std::string> HV_ISO_TEMP_FOLDER_OLD_{""};
    Guarded<std::optional<HVIndexSet>> metaIndexSet_{std::nullopt};
    Guarded<std::string> HVTEXTFIELD_prevSavedText_{""};
    Guarded<std::string> appLanguage_{"en"};
    Guarded<std::string> soundEditor_{""};
    Guarded<std::string> version_{""};
    Guarded<HVRowsRef> curPlayList_{nullptr};
};
