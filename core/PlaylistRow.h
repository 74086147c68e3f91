#pragma once

#include "platform/foundation/Json.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// One playlist row (a PlaylistEntry) held compactly: the texts under the known keys in fields of
// their own and everything else as JSON, which costs a fraction of a JSON object of the same keys
// (a tree node and a text object each). toJson() gives back the value the row was made from.
class PlaylistRow {
public:
    explicit PlaylistRow(nlohmann::json entry = nlohmann::json::object());

    // An object entry built key by key by a reader that makes no JSON object first.
    class Builder;

    // The entry as it was given: equal to it, and dumped to the same text.
    nlohmann::json toJson() const;
    // Writes toJson() as an element of a pretty-printed array, as the writer lays out a value
    // one level deep, without building it. False for a value nested too deep to be written.
    bool writePretty(platform::json::PrettyWriter& writer) const;

    bool isObject() const { return object_; }
    // The text under the key; null when the key is missing or holds something else, or the row
    // is no object. Valid as long as the row.
    const std::string* text(std::string_view key) const;
    // The text under the key, or the fallback.
    std::string textOr(std::string_view key, std::string_view fallback) const;
    // The number under the key; nullopt when the key is missing or holds something else.
    std::optional<double> number(std::string_view key) const;

private:
    static constexpr std::size_t kTextKeys = 11;

    static const std::array<std::string_view, kTextKeys> kTextKeyNames;
    static std::optional<std::size_t> textSlot(std::string_view key);
    // The value of a key held in rest_; null when none.
    const nlohmann::json* other(std::string_view key) const;

    // What the list's walks read (the search, the sorts) stands in the row's first cache lines.
    std::uint16_t held_ = 0;  // bit k: texts_[k] holds the text of kTextKeyNames[k]; bit kTextKeys: time_
    bool object_ = true;
    std::array<std::string, kTextKeys> texts_;
    nlohmann::json time_;   // the value under "time", when held_ has its bit
    nlohmann::json rest_;   // the other keys (an object, or null for none); the whole entry if no object
};

// What a row holds when made from the object with the keys given; each key is set once.
class PlaylistRow::Builder {
public:
    // Whether the key is one whose text the row keeps in a field of its own.
    static bool isTextKey(std::string_view key) { return textSlot(key).has_value(); }
    // Whether the key was set already.
    bool has(std::string_view key) const;
    // A text under a key isTextKey() accepts.
    void text(std::string_view key, std::string value);
    // Any other value, or a value that is no text under a text key.
    void value(std::string key, nlohmann::json value);
    PlaylistRow done() && { return std::move(row_); }

private:
    PlaylistRow row_;
};
