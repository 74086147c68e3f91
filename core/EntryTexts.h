#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>

// The texts an entry holds under some keys, found in one walk over the object, which costs far
// less than a look-up per key over a large list: f(k, text) for each keys[k] whose value is a
// text. Nothing for an entry that is no object.
template <class Keys, class F>
void forEachText(const nlohmann::json& entry, const Keys& keys, F&& f)
{
    if (!entry.is_object())
        return;
    for (const auto& item : entry.get_ref<const nlohmann::json::object_t&>()) {
        const std::string& key = item.first;
        const nlohmann::json& value = item.second;
        if (!value.is_string())
            continue;
        for (std::size_t k = 0; k < std::size(keys); ++k)
            if (std::string_view(key) == std::string_view(keys[k])) {
                f(k, value.get_ref<const std::string&>());
                break;
            }
    }
}
