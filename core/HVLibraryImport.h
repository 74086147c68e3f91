#pragma once

#include "platform/library/MusicLibrary.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class HVGlobalData;

// Builds the library list from the items of an exported music library. No window: the
// player window runs it on its import thread and shows the result.
class HVLibraryImport {
public:
    // The path of a location URL text: percent escapes decoded as UTF-8, every "file://"
    // removed (and the "localhost" host of exported files). nullopt when it cannot be decoded.
    static std::optional<std::string> pathFromLocation(const std::string& location);

    // The entry of one item, made with the id number; nullopt for an item without a location,
    // one whose location cannot be decoded, or whose path is not a music file.
    static std::optional<nlohmann::json> entryFromItem(const platform::library::MusicLibraryItem& item, long number,
                                                       const HVGlobalData& g);

    // The entries of all items ordered by artist name (plain text, stable; no artist first).
    // `cancelled` is asked before each item and ends the walk with the entries made so far;
    // `progress(items, made)` follows every entry made. The id number is countBefore + 1.
    static nlohmann::json entriesFromItems(std::vector<platform::library::MusicLibraryItem> items,
                                           std::size_t countBefore, const HVGlobalData& g,
                                           const std::function<bool()>& cancelled,
                                           const std::function<void(std::size_t, std::size_t)>& progress);
};
