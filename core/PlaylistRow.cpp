/*
 * Holds one playlist row, keeping its known text keys in fixed string slots, its time in a slot of
 * its own and every other key in a JSON object, so lookups of the common keys skip the object.
 * held_ has one bit per slot, with bit kTextKeys for time. The constructor and Builder set the
 * bits, and toJson, writePretty, text and number read only held slots. A row that is not a JSON
 * object is kept whole in rest_ with object_ false and given back as it came.
 */
#include "core/PlaylistRow.h"

#include "core/PlaylistEntry.h"

#include <algorithm>
#include <vector>

using nlohmann::json;

namespace {

// The held_ mask for slot k; k = kTextKeys is the time bit.
constexpr std::uint16_t bit(std::size_t k)
{
    return static_cast<std::uint16_t>(1u << k);
}

} // namespace

// The keys the search and the sorts read come first.
const std::array<std::string_view, PlaylistRow::kTextKeys> PlaylistRow::kTextKeyNames = {
    PlaylistEntry::artist, PlaylistEntry::title, PlaylistEntry::album,  PlaylistEntry::disc,
    PlaylistEntry::track,  PlaylistEntry::genre, PlaylistEntry::filepath, PlaylistEntry::type,
    PlaylistEntry::format, PlaylistEntry::rate,  PlaylistEntry::id,
};

// Checks length and first letters before one full comparison. "track" has length 5, starts with
// 't' and has 'r' second, so it is compared with slot 4. "time" reaches the "type" comparison and
// fails, so time never takes a text slot.
std::optional<std::size_t> PlaylistRow::textSlot(std::string_view key)
{
    // Told apart by length and first letter before a whole comparison: a stored list's reader
    // asks for every key of every row.
    const auto is = [&](std::size_t k) -> std::optional<std::size_t> {
        return key == kTextKeyNames[k] ? std::optional(k) : std::nullopt;
    };
    switch (key.size()) {
    case 2: return is(10);                                  // id
    case 4: return key[0] == 'd' ? is(3) : key[0] == 'r' ? is(9) : key[0] == 't' ? is(7) : std::nullopt;
    case 5:
        switch (key[0]) {
        case 'a': return is(2);                             // album
        case 't': return key[1] == 'i' ? is(1) : is(4);     // title, track
        case 'g': return is(5);                             // genre
        default: return std::nullopt;
        }
    case 6: return key[0] == 'a' ? is(0) : key[0] == 'f' ? is(8) : std::nullopt;  // artist, format
    case 8: return is(6);                                   // filepath
    default: return std::nullopt;
    }
}

bool PlaylistRow::Builder::has(std::string_view key) const
{
    if (const auto slot = textSlot(key); slot && (row_.held_ & bit(*slot)))
        return true;
    if (key == PlaylistEntry::time && (row_.held_ & bit(kTextKeys)))
        return true;
    return row_.other(key) != nullptr;
}

void PlaylistRow::Builder::text(std::string_view key, std::string value)
{
    // The key must be one that textSlot knows, because the optional is dereferenced unchecked.
    const std::size_t slot = *textSlot(key);
    row_.texts_[slot] = std::move(value);
    row_.held_ |= bit(slot);
}

void PlaylistRow::Builder::value(std::string key, json value)
{
    // Any other key, known text keys included, goes among the other keys.
    if (key == PlaylistEntry::time) {
        row_.time_ = std::move(value);
        row_.held_ |= bit(kTextKeys);
    } else {
        row_.rest_[std::move(key)] = std::move(value);
    }
}

PlaylistRow::PlaylistRow(json entry)
{
    if (!entry.is_object()) {
        object_ = false;
        rest_ = std::move(entry);
        return;
    }
    for (auto& [key, value] : entry.get_ref<json::object_t&>()) {
        const auto slot = textSlot(key);
        // A known key whose value is not a string keeps its JSON type among the other keys. Time
        // is kept whatever its type, and values are moved out of the by-value entry.
        if (slot && value.is_string()) {
            texts_[*slot] = std::move(value.get_ref<std::string&>());
            held_ |= bit(*slot);
        } else if (key == PlaylistEntry::time) {
            time_ = std::move(value);
            held_ |= bit(kTextKeys);
        } else {
            rest_[key] = std::move(value);
        }
    }
}

json PlaylistRow::toJson() const
{
    if (!object_)
        return rest_;
    // rest_ is null when no other key was stored, so an empty object is started and the slots are
    // written over it.
    json entry = rest_.is_null() ? json::object() : rest_;
    for (std::size_t k = 0; k < kTextKeys; ++k)
        if (held_ & bit(k))
            entry[std::string(kTextKeyNames[k])] = texts_[k];
    if (held_ & bit(kTextKeys))
        entry[PlaylistEntry::time] = time_;
    return entry;
}

bool PlaylistRow::writePretty(platform::json::PrettyWriter& writer) const
{
    if (!object_)
        return writer.value(rest_, 1);
    // The keys in the order a JSON object keeps them (byte order), each with its value.
    struct Member {
        std::string_view key;
        const std::string* text;     // a known key's text, or
        const json* value;           // any other value
    };
    std::vector<Member> members;
    members.reserve(kTextKeys + 1 + (rest_.is_object() ? rest_.size() : 0));
    for (std::size_t k = 0; k < kTextKeys; ++k)
        if (held_ & bit(k))
            members.push_back({kTextKeyNames[k], &texts_[k], nullptr});
    if (held_ & bit(kTextKeys))
        members.push_back({PlaylistEntry::time, nullptr, &time_});
    if (rest_.is_object())
        for (const auto& [key, value] : rest_.get_ref<const json::object_t&>())
            members.push_back({key, nullptr, &value});
    // Byte order merges slot and other keys in the same order that toJson's object holds them.
    std::sort(members.begin(), members.end(), [](const Member& a, const Member& b) { return a.key < b.key; });

    std::string& out = writer.out();
    if (members.empty()) {
        out += "{}";
        return true;
    }
    out += "{\n";
    // Members get eight spaces and the closing brace four, for a row written at depth 1; nested
    // values go at depth 2.
    for (std::size_t i = 0; i < members.size(); ++i) {
        out.append(8, ' ');
        writer.text(members[i].key);
        out += ": ";
        if (members[i].text)
            writer.text(*members[i].text);
        else if (!writer.value(*members[i].value, 2))
            return false;
        out += i + 1 < members.size() ? ",\n" : "\n";
    }
    out += "    }";
    return true;
}

const json* PlaylistRow::other(std::string_view key) const
{
    // Non-object rows, and rows without other keys, have no other keys to find.
    if (!object_ || !rest_.is_object())
        return nullptr;
    const auto& items = rest_.get_ref<const json::object_t&>();
    const auto it = items.find(std::string(key));
    return it != items.end() ? &it->second : nullptr;
}

const std::string* PlaylistRow::text(std::string_view key) const
{
    if (const auto slot = textSlot(key))
        return held_ & bit(*slot) ? &texts_[*slot] : nullptr;
    // Time yields text only when time_ is a string, and other keys only when their value is a
    // string.
    const json* value = key == PlaylistEntry::time ? (held_ & bit(kTextKeys) ? &time_ : nullptr) : other(key);
    return value && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

std::string PlaylistRow::textOr(std::string_view key, std::string_view fallback) const
{
    const std::string* t = text(key);
    return t ? *t : std::string(fallback);
}

std::optional<double> PlaylistRow::number(std::string_view key) const
{
    // A known text key is looked up among the other keys, where the constructor puts non-string
    // values: a stored "disc": 3 gives 3.0.
    const json* value = key == PlaylistEntry::time ? (held_ & bit(kTextKeys) ? &time_ : nullptr) : other(key);
    if (!value || !value->is_number())
        return std::nullopt;
    return value->get<double>();
}
