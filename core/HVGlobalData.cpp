/*
 * Holds the program's shared settings in one object that theGlobalData creates on first use and
 * never frees. Construction fills the fixed extension lists and the equaliser band frequencies,
 * zeroes the gains, sets the version text and the temporary folder paths, and creates the
 * conversion temp folder. Equaliser gains are atomics with relaxed ordering, and the preset array
 * has its own recursive lock.
 */
#include "core/HVGlobalData.h"

#include "core/LeadingInteger.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NamedLocks.h"
#include "platform/foundation/Paths.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {

// The host's version text as the program reports it; Linux counts as minor version 15.
constexpr const char* kHostVersionText = "Version 10.15 (Linux)";

std::vector<std::string> makeCodecList()
{
    return {"3gp", "aac", "ac3", "aifc", "aif", "aiff", "ape", "cue", "dff", "dsf", "iso",
            "flac", "m4a", "m4r", "mp3", "mp4", "mpg", "avi", "mkv", "mov", "ogg", "w64",
            "wav", "wma", "wv", "vnl", "m3u", "m3u8", "pls", "xspf", "plt", "dts"};
}

std::vector<std::string> makeCueFileTypeList()
{
    return {"%@flac", "%@wav", "%@ape", "%@wv", "%@aiff", "%@aif", "%@dff", "%@dsf"};
}

} // namespace

HVGlobalData& HVGlobalData::theGlobalData()
{
    // A local subclass is what gets built, and leaking it keeps the object alive for code that
    // runs during program exit.
    struct Instance : HVGlobalData {};
    static HVGlobalData* instance = new Instance; // never destroyed
    return *instance;
}

HVGlobalData::HVGlobalData()
    : codecList_(makeCodecList()),
      cueFileTypeList_(makeCueFileTypeList()),
      eqBand_{60, 120, 300, 500, 1000, 2000, 5000, 8000, 10000, 12000, 14000, 16000}
{
    // Each gain is stored as 0 one by one, since atomics cannot be copied in from an array.
    for (auto& g : eqGain_)
        g.store(0.0f, std::memory_order_relaxed);
    version_.set(std::string(VORN_SHORT_VERSION) + "(" + VORN_BUILD_VERSION + ")");
    const std::string home = platform::paths::home();
    HV_CONVERT_TEMP_FOLDER_.set(home + "/Music/Vorn Player/temp");
    HV_ISO_TEMP_FOLDER_OLD_.set(home + "/Music/_vornplayer_temp");
    // Only the conversion temp folder is created here; the old ISO folder path is just recorded.
    checkValidDirectoryAndMakeDirIfNeed(HV_CONVERT_TEMP_FOLDER());
}

std::array<float, HVGlobalData::kBandCount> HVGlobalData::eqGainValues() const
{
    std::array<float, kBandCount> out{};
    // Relaxed loads give each band a whole value, but a set running at the same time can leave the
    // copy mixing old and new bands.
    for (int i = 0; i < kBandCount; ++i)
        out[i] = eqGain_[i].load(std::memory_order_relaxed);
    return out;
}

void HVGlobalData::setEqGainValues(const std::array<float, kBandCount>& gains)
{
    for (int i = 0; i < kBandCount; ++i)
        eqGain_[i].store(gains[i], std::memory_order_relaxed);
}

std::recursive_mutex& HVGlobalData::eqMutex()
{
    return platform::namedLock(platform::lockname::eq);
}

std::recursive_mutex& HVGlobalData::presetLock()
{
    // Recursive, so code that holds it may call eqArray or setEqArray again; it is leaked like the
    // instance.
    static auto* lock = new std::recursive_mutex; // never destroyed
    return *lock;
}

nlohmann::json HVGlobalData::eqArray() const
{
    std::lock_guard lock(presetLock());
    return eqArray_;
}

void HVGlobalData::setEqArray(nlohmann::json presets)
{
    std::lock_guard lock(presetLock());
    // Anything other than an array is stored as an empty array.
    eqArray_ = presets.is_array() ? std::move(presets) : nlohmann::json::array();
}

// Resets playback, output, conversion and interface choices through the setters; the band gains
// and the preset array are left as they are.
void HVGlobalData::restoreDefaultSettings(HVGlobalData& g)
{
    g.setRepeatMode(0);
    g.setIsShuffle(0);
    g.setOutDeviceName("default");
    g.setOutDeviceUID("");
    g.setOutDeviceID(0);
    g.setOutIsDeviceDefault(true);
    g.setOutSampleRate(44100);
    g.setOutSampleBit(16);
    g.setOutSampleRateSaved(44100);
    g.setOutSampleBitSaved(16);
    g.setIsDSDOffFilter(true);
    g.setIsExitClose(false);
    g.setIsTopWindow(false);
    g.setLevelMeterOption(0);
    g.setIndexPlaying(-1);
    g.setLastOpenDir("~/");
    g.setConvSampleFormat("FLAC(Low Compression)");
    g.setConvSampleBit("16Bit");
    g.setConvSampleRate("44.1KHz");
    g.setSoundEditor("");
    g.setIsScrSaverAlwaysOn(true);
    g.setIsDeletePlaylistOpen(false);
    g.setPlaylistSort(0);
    g.setConvThreads(4);
    g.setIsOSEQModeOn(true);
    g.setIsDACModeOn(false);
    g.setEqSelectedName("Expansion");
    g.setDsdPreDB(3);
    g.setBassGain(0);
    g.setIsBassGainOn(false);
    g.setIsConvSameFolder(false);
}

void HVGlobalData::addStringWithList(const HVListRef& list, std::string_view value)
{
    // A null list or an empty value changes nothing. The duplicate check and the append run inside
    // the same modify call, and non-string items never match. With ["a","b"], adding "a" leaves
    // the list unchanged and adding "c" gives ["a","b","c"].
    if (!list || value.empty())
        return;
    list->modify([&](nlohmann::json& items) {
        for (const auto& item : items)
            if (item.is_string() && item.get_ref<const std::string&>() == value)
                return;
        items.push_back(std::string(value));
    });
}

std::int64_t HVGlobalData::getSystemVersionInt()
{
    // Parses the fixed host text, so the result does not depend on the machine.
    return systemVersionFromText(std::string(kHostVersionText));
}

std::int64_t HVGlobalData::systemVersionFromText(const std::optional<std::string>& text)
{
    // No text, or text without a dot, falls back to 16, and so does any minor below 9. The minor
    // comes from between the first and second dots: "Version 10.15 (Linux)" gives "15 (Linux)",
    // and "10.8.5" gives "8".
    if (!text) {
        platform::log("mainor Version=0");
        return 16;
    }
    platform::log("System Version : " + *text);
    auto dot = text->find('.');
    if (dot == std::string::npos) {
        platform::log("mainor Version=0");
        return 16;
    }
    auto end = text->find('.', dot + 1);
    std::int64_t minor = leadingInteger(text->substr(dot + 1, end == std::string::npos ? std::string::npos : end - dot - 1));
    platform::log("mainor Version=" + std::to_string(minor));
    return minor < 9 ? 16 : minor;
}

bool HVGlobalData::checkValidDirectory(const std::string& path)
{
    return platform::fs::isFolder(path);
}

bool HVGlobalData::checkValidDirectoryAndMakeDirIfNeed(const std::string& path)
{
    if (platform::fs::isFolder(path))
        return true;
    // Otherwise the result is the negation of what makeFolders returns for the path.
    return !platform::fs::makeFolders(path);
}
