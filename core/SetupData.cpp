// The settings file "VornPlayer_Setup.json" in the application folder.
#include "core/HVGlobalData.h"

#include "core/SettingRanges.h"

#include <algorithm>

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/StoredFile.h"

#include <string>

namespace json = platform::json;

namespace {

// The file is kept in the folder given by getApplicationPath, which also creates that folder.
constexpr const char* kSetupFileName = "VornPlayer_Setup.json";

// Key lookups for one settings object: a missing key or a value of the wrong kind gives
// nullopt, the latter with a log line.
class SetupReader {
public:
    // Only a reference to the object is held, so the reader must not outlive the parsed JSON; in
    // loadSetupData both live until the function ends.
    explicit SetupReader(const nlohmann::json& object) : object_(object) {}

    std::optional<std::string> string(const char* key) const
    {
        const nlohmann::json* v = find(key);
        if (!v)
            return std::nullopt;
        if (!v->is_string()) {
            wrongKind(key);
            return std::nullopt;
        }
        return v->get<std::string>();
    }
    // Each typed reader is one of the json::as* functions, which give an optional; an empty result
    // counts as the wrong kind.
    std::optional<std::int64_t> integer(const char* key) const { return typed(key, json::asInteger); }
    std::optional<double> number(const char* key) const { return typed(key, json::asNumber); }
    std::optional<bool> flag(const char* key) const { return typed(key, json::asBool); }

private:
    const nlohmann::json* find(const char* key) const
    {
        auto it = object_.find(key);
        return it == object_.end() ? nullptr : &*it;
    }
    // The return type is the reader's own optional type, so a missing key returns an empty
    // optional of that type, with no log line.
    template <class Read>
    auto typed(const char* key, Read read) const -> decltype(read(nlohmann::json()))
    {
        const nlohmann::json* v = find(key);
        if (!v)
            return std::nullopt;
        auto value = read(*v);
        if (!value)
            wrongKind(key);
        return value;
    }
    static void wrongKind(const char* key)
    {
        platform::log(std::string("Setup value of \"") + key + "\" has the wrong kind; its default is used.");
    }

    const nlohmann::json& object_;
};

// This prefix makes clamp log lines read like the wrong-kind line, for example `Setup value of
// "volume" (1.5) is out of range; 1 is used.`
constexpr const char* kSetupSubject = "Setup value of";

// A setting offered as a list: a missing one, or one not among the choices, takes the default.
std::int64_t chosenSetting(const SetupReader& r, const SettingChoices& choices, std::int64_t fallback)
{
    const auto value = r.integer(choices.key);
    // A missing key takes the fallback silently. A key of the wrong kind is logged once by
    // wrongKind and then takes the fallback, with no second line.
    return value ? chooseSetting(choices, *value, fallback, kSetupSubject) : fallback;
}

// A setting of a range: a missing one takes the default, one outside is clamped.
std::int64_t rangedSetting(const SetupReader& r, const SettingRange& range, std::int64_t fallback)
{
    const auto value = r.integer(range.key);
    // Unlike chosenSetting, a value outside the range is clamped to the nearer bound rather than
    // replaced by the fallback.
    return value ? clampSetting(range, *value, kSetupSubject) : fallback;
}

} // namespace

std::string HVGlobalData::getApplicationPath()
{
    std::string folder = platform::paths::expandTilde(platform::paths::applicationFolder());
    // The folder is created on each call when it is missing, so both the save path and the load
    // path can rely on it.
    if (!platform::fs::isFolder(folder))
        platform::fs::makeFolders(folder);
    return folder;
}

bool HVGlobalData::saveSetupData(HVGlobalData& g)
{
    nlohmann::json d = nlohmann::json::object();
    d["version"] = g.version();
    d["outDeviceName"] = g.outDeviceName();
    d["outSampleBit"] = g.outSampleBit();
    d["outSampleRate"] = g.outSampleRate();
    d["outSampleBitSaved"] = g.outSampleBitSaved();
    d["outSampleRateSaved"] = g.outSampleRateSaved();
    // Volume and bassGain are written through json::fromFloat, the same form that shown() uses in
    // the clamp log lines.
    d["volume"] = json::fromFloat(g.volume());
    d["crossFade"] = static_cast<std::int64_t>(g.hvCrossFadeOut());
    d["isMute"] = g.isMute();
    d["isTopWindow"] = g.isTopWindow();
    d["isExitClose"] = g.isExitClose();
    d["isEQModeOn"] = g.isOSEQModeOn();
    d["isDACModeOn"] = g.isDACModeOn();
    d["isDSDOffFilter"] = g.isDSDOffFilter();
    // Only the low byte of the shuffle value decides the stored flag; for example 0x100 is written
    // as false. Loading sets the value back to 1 or 0.
    d["isShuffle"] = (g.isShuffle() & 0xFF) != 0;
    // This key holds the level meter option number, not a flag. Loading reads it back as an
    // integer.
    d["isLevelMeterOn"] = g.levelMeterOption();
    d["isPlayListOn"] = g.isPlayListOn();
    d["repeatMode"] = static_cast<std::int64_t>(g.repeatMode());
    d["indexPlaying"] = g.indexPlaying();
    d["lastOpenDir"] = g.lastOpenDir();
    d["convSampleFormat"] = g.convSampleFormat();
    d["convSampleBit"] = g.convSampleBit();
    d["convSampleRate"] = g.convSampleRate();
    d["eqSelectedName"] = g.eqSelectedName();
    d["soundEditor"] = g.soundEditor();
    d["isScrSaverAlwaysOn"] = g.isScrSaverAlwaysOn();
    d["playlistSort"] = static_cast<std::int64_t>(g.playlistSort());
    d["convThreads"] = static_cast<std::int64_t>(g.convThreads());
    d["dsdPreDB"] = g.dsdPreDB();
    d["bassGain"] = json::fromFloat(g.bassGain());
    d["isBassGainOn"] = g.isBassGainOn();
    d["isConvSameFolder"] = g.isConvSameFolder();
    d["isDeletePlaylistOpen"] = g.isDeletePlaylistOpen();

    const auto text = json::dumpPretty(d);
    const std::string path = getApplicationPath() + "/" + kSetupFileName;
    // When the text cannot be made, nothing is written, even though the path and its folder have
    // already been prepared.
    if (!text)
        return false;
    platform::log(*text);
    // A failed write is reported through reportStoredFileProblem and gives false. The caller sees
    // only the bool.
    if (!platform::writePrivateFileAtomically(path, *text)) {
        platform::reportStoredFileProblem("Could not write setup file " + path);
        return false;
    }
    return true;
}

void HVGlobalData::loadSetupData(HVGlobalData& g)
{
    const std::string path = getApplicationPath() + "/" + kSetupFileName;
    platform::log("Load Settins : " + path);
    // A damaged file is kept aside before the next save writes over it.
    auto parsed = platform::readStoredJson(path, [](const nlohmann::json& v) { return v.is_object(); });
    // When the file cannot be read or is not an object, no setter runs and g keeps the values it
    // already had.
    if (!parsed) {
        platform::log("Error setup file loading failed.");
        return;
    }
    const SetupReader r(*parsed);
    // Each key is read on its own, so one bad key costs only that key, which takes the default
    // given here.
    g.setOutDeviceName(r.string("outDeviceName").value_or("default"));
    g.setOutSampleBit(chosenSetting(r, settingChoices::outSampleBit, 0));
    g.setOutSampleRate(chosenSetting(r, settingChoices::outSampleRate, kDefaultSampleRate));
    // The saved bit depth falls back to 16, while the active one falls back to 0, the "none chosen
    // yet" entry of kOutBits.
    g.setOutSampleBitSaved(chosenSetting(r, settingChoices::outSampleBitSaved, 16));
    g.setOutSampleRateSaved(chosenSetting(r, settingChoices::outSampleRateSaved, kDefaultSampleRate));
    // A missing volume gives 0. Otherwise the double is clamped first and then narrowed to float;
    // for example 1.5 becomes 1.
    g.setVolume(static_cast<float>(clampSetting(settingRange::volume, r.number("volume").value_or(0), kSetupSubject)));
    g.setHvCrossFadeOut(static_cast<int>(clampSetting(settingRange::crossFade, r.integer("crossFade").value_or(0), kSetupSubject)));
    g.setIsMute(r.flag("isMute").value_or(false));
    g.setIsExitClose(r.flag("isExitClose").value_or(false));
    g.setIsOSEQModeOn(r.flag("isEQModeOn").value_or(true));
    g.setIsDACModeOn(r.flag("isDACModeOn").value_or(false));
    g.setIsDSDOffFilter(r.flag("isDSDOffFilter").value_or(false));
    g.setIsTopWindow(r.flag("isTopWindow").value_or(false));
    g.setIsShuffle(r.flag("isShuffle").value_or(false) ? 1 : 0);
    // Negative values are raised to 0 before the unsigned cast, so -1 cannot wrap to a huge
    // option. There is no upper bound.
    g.setLevelMeterOption(static_cast<std::uint64_t>(std::max<std::int64_t>(0, r.integer("isLevelMeterOn").value_or(0))));
    g.setIsPlayListOn(r.flag("isPlayListOn").value_or(false));
    g.setRepeatMode(static_cast<int>(clampSetting(settingRange::repeatMode, r.integer("repeatMode").value_or(0), kSetupSubject)));
    g.setIndexPlaying(r.integer("indexPlaying").value_or(0));
    g.setLastOpenDir(r.string("lastOpenDir").value_or("~/"));
    // These are kept as optionals so that the check at the end can tell a missing key from one
    // that is present; an empty text counts as present.
    const auto format = r.string("convSampleFormat");
    const auto bit = r.string("convSampleBit");
    const auto rate = r.string("convSampleRate");
    g.setConvSampleFormat(format.value_or(""));
    g.setConvSampleBit(bit.value_or(""));
    g.setConvSampleRate(rate.value_or(""));
    // A missing preset name is stored as "" (never a preset's name), so the preset load applies
    // "Flat" and any rewrite below still writes the key.
    g.setEqSelectedName(r.string("eqSelectedName").value_or(""));
    const auto soundEditor = r.string("soundEditor");
    g.setSoundEditor(soundEditor.value_or(""));
    g.setPlaylistSort(static_cast<int>(rangedSetting(r, settingRange::playlistSort, 0)));
    g.setConvThreads(static_cast<int>(rangedSetting(r, settingRange::convThreads, 0)));
    // The default of 3 lies inside 0..6, so a missing key passes the clamp without a log line.
    g.setDsdPreDB(clampSetting(settingRange::dsdPreDB, r.integer("dsdPreDB").value_or(3), kSetupSubject));
    g.setBassGain(static_cast<float>(clampSetting(settingRange::bassGain, r.number("bassGain").value_or(0), kSetupSubject)));
    g.setIsBassGainOn(r.flag("isBassGainOn").value_or(false));
    g.setIsScrSaverAlwaysOn(r.flag("isScrSaverAlwaysOn").value_or(true));
    g.setIsDeletePlaylistOpen(r.flag("isDeletePlaylistOpen").value_or(false));
    g.setIsConvSameFolder(r.flag("isConvSameFolder").value_or(false));

    // When any converter key is missing, all three are reset together to the converter defaults
    // and the sound editor is cleared. The file is then rewritten, and that save also persists
    // every clamped or defaulted value read above.
    if (!format || !bit || !rate) {
        g.setConvSampleFormat("FLAC(Low Compression)");
        g.setConvSampleBit("16Bit");
        g.setConvSampleRate("44.1KHz");
        g.setSoundEditor("");
        saveSetupData(g);
    } else if (!soundEditor) {
        g.setSoundEditor("");
        saveSetupData(g);
    }
}
