#include "core/PlaylistRow.h"

#include "core/PlaylistEntry.h"

using nlohmann::json;

namespace {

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

std::optional<std::size_t> PlaylistRow::textSlot(std::string_view key)
{
    for (std::size_t k = 0; k < kTextKeys; ++k)
        if (key == kTextKeyNames[k])
            return k;
    return std::nullopt;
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
    json entry = rest_.is_null() ? json::object() : rest_;
    for (std::size_t k = 0; k < kTextKeys; ++k)
        if (held_ & bit(k))
            entry[std::string(kTextKeyNames[k])] = texts_[k];
    if (held_ & bit(kTextKeys))
        entry[PlaylistEntry::time] = time_;
    return entry;
}

const json* PlaylistRow::other(std::string_view key) const
{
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
    const json* value = key == PlaylistEntry::time ? (held_ & bit(kTextKeys) ? &time_ : nullptr) : other(key);
    if (!value || !value->is_number())
        return std::nullopt;
    return value->get<double>();
}
