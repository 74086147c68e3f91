// Equaliser presets: 27 built-ins, then the custom presets of "eqdata.dat".
#include "core/HVGlobalData.h"

#include "core/EqPresetEntry.h"
#include "core/SettingRanges.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/StoredFile.h"

namespace json = platform::json;

namespace {

using Gains = std::array<float, HVGlobalData::kBandCount>;

// One row of the built-in table; loadEQArray adds the rows in table order, ahead of every custom
// preset, and preamp becomes preGain when the preset is applied.
struct BuiltInPreset {
    const char* name;
    float preamp;
    Gains gains;
};

// clang-format off
const BuiltInPreset kBuiltInPresets[] = {
    {"Expansion",          0.9f,  {5, 5, 5, 7, 6, 5, 5, 4, 0, 5, 5, 5}},
    {"Super Expansion",    0.9f,  {10, 10, 10, 12, 11, 10, 10, 5, 0, 10, 10, 10}},
    {"Apple Bundle",       0.7f,  {16.73f, 16.14f, 14.05f, 6.68f, 6.07f, 9.02f, 5.69f, 7.53f, 4.39f, 7.54f, 13.05f, 15.32f}},
    {"Samsung S10 Bundle", 0.9f,  {15, 15, 5, 9, 9, 1, 0, 0.5f, 0, 4.8f, 2, 2}},
    {"Ostry KC06A",        0.9f,  {10.65f, 9.58f, 5.91f, 8.65f, 7.7f, 8.87f, 7.66f, 4.76f, 1.43f, 7.54f, 13.14f, 15.02f}},
    {"LG V50 Bundle",      0.72f, {18.41f, 17.6f, 10.25f, 8.99f, 7.19f, 6.01f, 5.33f, 2.45f, 2.37f, 6.43f, 11.31f, 13.86f}},
    {"Philips Fidelio",    0.72f, {3.65f, 4.17f, 8.8f, 11.39f, 13.67f, 11.01f, 13.33f, 14.45f, 14.37f, 12.43f, 12.31f, 14.86f}},
    {"Acoustic",           0.9f,  {10, 10, 12, 2, 5, 1, 1, 8, 8, 4, 2, 0}},
    {"Bass Booster",       0.9f,  {15, 15, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"Bass Reducer",       0.9f,  {-15, -15, -10, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"Classical",          0.9f,  {10, 10, 8, 8, 1, -2, -2, 1, 2, 8, 10, 10}},
    {"Dance",              0.9f,  {6, 15, 10, 2, 4, 5, 8, 5, 5, 4, 0, 0}},
    {"Diver",              0.9f,  {15, 10, 10, 2, 4, 2, 0, -5, -7, -8, -10, -10}},
    {"Electronic",         0.9f,  {10, 10, 5, -5, 6, 2, 5, 2, 5, 10, 15, 15}},
    {"Flat",               0.9f,  {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"Hip-Hop",            0.9f,  {15, 10, 2, 4, -2, -2, 4, 2, 4, 4, 5, 6}},
    {"Jazz",               0.9f,  {10, 8, 4, 6, -2, -2, 2, 4, 4, 5, 10, 10}},
    {"Latin",              0.9f,  {10, 8, 1, 0, -2, -2, -1, 0, 7, 8, 10, 10}},
    {"Loudness",           0.9f,  {15, 10, 0, 0, -2, 0, -1, -4, 6, 7, 3, 2}},
    {"Lounge",             0.9f,  {-10, -2, -1, 2, 8, 10, 2, 0, 2, 4, 3, 2}},
    {"Piano",              0.9f,  {5, 5, 0, 5, 5, 3, 5, 6, 4, 4, 3, 2}},
    {"Pop",                0.9f,  {0, 0, 0, 5, 10, 5, 3, 3, 1, 0, 0, 0}},
    {"R&B",                0.9f,  {4, 10, 8, 2, -5, -3, 3, 3, 4, 5, 5, 5}},
    {"Rock",               0.9f,  {10, 8, 7, 2, 0, -1, 3, 3, 5, 6, 7, 10}},
    {"Treble Booster",     0.9f,  {0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 12, 15}},
    {"Treble Reducer",     0.9f,  {0, 0, 0, 0, 0, 0, 0, 0, 0, -5, -7, -10}},
    {"Vocal Booster",      0.9f,  {0, 0, 0, 5, 10, 10, 15, 10, 5, 0, 0, 0}},
};
// clang-format on

constexpr const char* kFlat = "Flat";
// How many flat "Custom N" presets loadEQArray makes when no stored file could be read.
constexpr int kCustomSlots = 5;
constexpr float kDefaultPreamp = 0.9f;

std::string eqDataFolder()
{
    // The same folder is read by loadEQArray and written by saveEQArray.
    return platform::paths::home() + "/Music/Vorn Player/EQ_Data";
}

// gains must point at kBandCount floats; every number goes through json::fromFloat.
nlohmann::json makePreset(const std::string& name, const float* gains, float preamp)
{
    nlohmann::json values = nlohmann::json::array();
    for (int i = 0; i < HVGlobalData::kBandCount; ++i)
        values.push_back(json::fromFloat(gains[i]));
    return {{EqPresetEntry::preamp, json::fromFloat(preamp)},
            {EqPresetEntry::name, name},
            {EqPresetEntry::gains, std::move(values)}};
}

// An exact, case-sensitive match; an entry whose name is missing or is not a string never matches.
bool hasName(const nlohmann::json& entry, const std::string& name)
{
    auto it = entry.find(EqPresetEntry::name);
    return it != entry.end() && it->is_string() && it->get_ref<const std::string&>() == name;
}

// The entry's 12 gains when it holds exactly 12 numbers.
std::optional<Gains> gainsOf(const nlohmann::json& entry)
{
    // Anything other than exactly kBandCount elements gives nullopt; 11 numbers, for example,
    // apply nothing.
    auto it = entry.find(EqPresetEntry::gains);
    if (it == entry.end() || !it->is_array() || it->size() != HVGlobalData::kBandCount)
        return std::nullopt;
    Gains gains{};
    for (int i = 0; i < HVGlobalData::kBandCount; ++i) {
        // A single non-number rejects the whole array, so a partly filled Gains is never returned.
        if (!(*it)[i].is_number())
            return std::nullopt;
        gains[i] = (*it)[i].get<float>();
    }
    return gains;
}

// A custom preset read from the file is listed when it is an object with a text name; a
// preamp or gains it cannot apply leave it listed (it then applies "Flat" or keeps the preamp)
// and written back as stored.
bool isListedStoredPreset(const nlohmann::json& entry)
{
    // A non-object, or an object without a string name, goes to the unlisted list and is written
    // back as stored.
    if (!entry.is_object())
        return false;
    auto name = entry.find(EqPresetEntry::name);
    return name != entry.end() && name->is_string();
}

// A stored preset's pre-amplification and band gains within the ranges of their sliders; each
// clamp is logged.
void clampStoredPreset(nlohmann::json& entry)
{
    // Relies on isListedStoredPreset having checked that the name is a string.
    const std::string subject = "Equaliser preset \"" + entry[EqPresetEntry::name].get<std::string>() + "\" value of";
    const auto clampNumber = [&subject](nlohmann::json& value, const SettingRange& range) {
        if (!value.is_number())
            return;
        const double stored = value.get<double>();
        // The value is rewritten only when clamping changed it, so in-range values keep their
        // stored form; non-numbers are left as they are.
        if (const double kept = clampSetting(range, stored, subject); kept != stored)
            value = json::fromFloat(static_cast<float>(kept));
    };
    if (auto preamp = entry.find(EqPresetEntry::preamp); preamp != entry.end())
        clampNumber(*preamp, settingRange::eqPreamp);
    if (auto gains = entry.find(EqPresetEntry::gains); gains != entry.end() && gains->is_array())
        for (nlohmann::json& gain : *gains)
            clampNumber(gain, settingRange::eqGain);
}

// listed entries join eqArray_; unlisted ones are only carried so that saveEQArray writes them
// back.
struct StoredPresets {
    nlohmann::json listed = nlohmann::json::array();
    nlohmann::json unlisted = nlohmann::json::array();
};

// The custom presets stored in the file; nullopt when there is none. A file that cannot be read
// or holds no "CUSTOMEQ" list is kept aside, so that the next save does not write over it.
std::optional<StoredPresets> readCustomPresets(const std::string& path)
{
    // The check passes only for an object whose "CUSTOMEQ" is an array, so the loop below can
    // index it.
    const auto parsed = platform::readStoredJson(path, [](const nlohmann::json& v) {
        const auto custom = v.is_object() ? v.find("CUSTOMEQ") : v.end();
        return v.is_object() && custom != v.end() && custom->is_array();
    });
    if (!parsed)
        return std::nullopt;
    StoredPresets stored;
    for (const auto& entry : (*parsed)["CUSTOMEQ"]) {
        if (isListedStoredPreset(entry)) {
            stored.listed.push_back(entry);
            // The copy already in listed is clamped, not the parsed value.
            clampStoredPreset(stored.listed.back());
        } else {
            stored.unlisted.push_back(entry);
        }
    }
    if (!stored.unlisted.empty())
        platform::log("Kept " + std::to_string(stored.unlisted.size()) +
                      " custom equaliser presets without a name unlisted in " + path);
    return stored;
}

} // namespace

void HVGlobalData::addEQArrayWithName(const std::string& name, const float* gains, float preamp, HVGlobalData& g)
{
    std::lock_guard lock(presetLock());
    // No check for duplicates: the same name may appear twice, and setEQGainWithName then applies
    // each copy.
    g.eqArray_.push_back(makePreset(name, gains, preamp));
}

void HVGlobalData::loadEQArray(HVGlobalData& g)
{
    for (const auto& preset : kBuiltInPresets)
        addEQArrayWithName(preset.name, preset.gains.data(), preset.preamp, g);
    {
        std::lock_guard lock(presetLock());
        // Marks where the custom presets start in eqArray_; saveEQArray writes only from this
        // index on.
        g.setMaxPrefixEQNum(std::size(kBuiltInPresets));
        // Cleared so that only this read's unlisted entries are carried to the next save.
        g.eqUnlisted_ = nlohmann::json::array();
        // A file with an empty "CUSTOMEQ" list still takes this branch, so no "Custom N" slots are
        // added.
        if (auto custom = readCustomPresets(eqDataFolder() + "/eqdata.dat")) {
            platform::log("eq Custom Array : " + json::dumpText(custom->listed, -1));
            for (auto& entry : custom->listed)
                g.eqArray_.push_back(std::move(entry));
            g.eqUnlisted_ = std::move(custom->unlisted);
            setEQGainWithName(g.eqSelectedName(), g);
            return;
        }
    }
    // Reached only when there is no usable file: five flat slots with the default preamp.
    const Gains flat{};
    for (int i = 1; i <= kCustomSlots; ++i)
        addEQArrayWithName("Custom " + std::to_string(i), flat.data(), kDefaultPreamp, g);
    setEQGainWithName(g.eqSelectedName(), g);
}

void HVGlobalData::setEQGainWithName(const std::string& name, HVGlobalData& g)
{
    std::lock_guard lock(presetLock());
    // Applies every entry of the name; true when one had 12 gains.
    auto apply = [&g](const std::string& wanted) {
        // With duplicate names the last match sets the gains. The name is selected and the preamp
        // applied even for an entry whose gains cannot be used.
        bool applied = false;
        for (const auto& entry : g.eqArray_) {
            if (!entry.is_object() || !hasName(entry, wanted))
                continue;
            g.setEqSelectedName(wanted);
            if (auto preamp = json::asNumber(entry.value(EqPresetEntry::preamp, nlohmann::json())))
                g.setPreGain(static_cast<float>(*preamp));
            if (auto gains = gainsOf(entry)) {
                g.setEqGainValues(*gains);
                platform::log("found eqname : " + wanted);
                applied = true;
            }
        }
        return applied;
    };
    // Example: a custom entry with preamp 0.5 and 10 gains sets preGain to 0.5 and returns false;
    // the "Flat" entry then sets preGain 0.9, flat gains and the selected name "Flat".
    if (!apply(name)) {
        platform::log("not found eqname default set flat");
        apply(kFlat);
    }
}

// Every entry of the name is rebuilt from the current gains and preGain, which drops any other
// keys it held. When no entry matches, nothing changes and no name is selected.
void HVGlobalData::saveEQGainWithName(const std::string& name, HVGlobalData& g)
{
    std::lock_guard lock(presetLock());
    const Gains gains = g.eqGainValues();
    nlohmann::json updated = nlohmann::json::array();
    for (const auto& entry : g.eqArray_) {
        if (entry.is_object() && hasName(entry, name)) {
            updated.push_back(makePreset(name, gains.data(), g.preGain()));
            g.setEqSelectedName(name);
            platform::log("save eqname : " + name);
        } else {
            updated.push_back(entry);
        }
    }
    g.eqArray_ = std::move(updated);
}

bool HVGlobalData::saveEQArray(HVGlobalData& g)
{
    std::lock_guard lock(presetLock());
    nlohmann::json custom = nlohmann::json::array();
    // Built-in entries are never written, so a built-in changed in memory is not saved.
    for (std::size_t i = g.maxPrefixEQNum(); i < g.eqArray_.size(); ++i)
        custom.push_back(g.eqArray_[i]);
    for (const auto& entry : g.eqUnlisted_)
        custom.push_back(entry);
    // Nothing to write: returns true and leaves any existing file untouched.
    if (custom.empty())
        return true;
    const auto presets = json::dumpCompact(custom);
    // When the list cannot be serialised, returns false before touching the folder.
    if (!presets)
        return false;
    // Wrapped in the same "CUSTOMEQ" object that readCustomPresets accepts.
    const std::string text = "{\"CUSTOMEQ\":" + *presets + "}";
    platform::log("save eq data:\n" + text);
    const std::string folder = eqDataFolder();
    // A failure to create the folder or to write the file is reported and gives false.
    if (!checkValidDirectoryAndMakeDirIfNeed(folder) || !platform::writePrivateFileAtomically(folder + "/eqdata.dat", text)) {
        platform::reportStoredFileProblem("Could not write equaliser presets to " + folder + "/eqdata.dat");
        return false;
    }
    return true;
}
