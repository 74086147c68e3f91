#pragma once

#include "core/HVLockedItems.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <memory>
#include <optional>

// A list of JSON values (convert-list rows, tag suggestions) shared between threads; modify()
// and read() hand over the JSON array itself, and f must keep it an array.
class HVSharedList : public HVLockedItems<nlohmann::json> {
public:
    HVSharedList() : HVLockedItems(nlohmann::json::array()) {}

    // A copy of all entries (a JSON array).
    nlohmann::json snapshot() const;
    // A copy of the entry at the index; nullopt outside the list.
    std::optional<nlohmann::json> at(std::size_t index) const;
    void append(nlohmann::json entry);
    // Replaces the content; anything but an array leaves the list empty.
    void assign(nlohmann::json array);
};

using HVListRef = std::shared_ptr<HVSharedList>;
