#pragma once

#include "core/MetaFields.h"

#include <nlohmann/json.hpp>

// The TagEditMetaDic (a JSON object of the thirteen fields' strings, handed to the tag writers)
// of the working values (setMetaDict).
inline nlohmann::json makeTagEditMetaDic(const MetaValues& values)
{
    nlohmann::json dic = nlohmann::json::object();
    for (std::size_t i = 0; i < kMetaFieldCount; ++i)
        dic[kMetaFields[i].dicKey] = values[i];
    return dic;
}
