#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::library {

// One media item of an exported music library.
struct MusicLibraryItem {
    std::optional<std::string> location;  // the "Location" URL text
    std::int64_t totalTime = 0;           // milliseconds
    std::optional<std::string> artist;
    std::optional<std::string> title;
    std::optional<std::string> album;
    std::optional<std::string> genre;
    std::uint64_t trackNumber = 0;  // 0 = none
};

// The library file: $VORN_MUSIC_LIBRARY when set, else "~/Music/iTunes/iTunes Library.xml"
// when it exists, else "~/Music/iTunes/iTunes Music Library.xml".
std::string musicLibraryPath();

// The items of the "Tracks" dictionary, in the file's order. nullopt when the file cannot be
// read or is not a property list with a "Tracks" dictionary. Values of the wrong kind are
// treated as absent.
std::optional<std::vector<MusicLibraryItem>> readMusicLibrary(const std::string& path);
std::optional<std::vector<MusicLibraryItem>> musicLibraryFromText(std::string_view xml);

} // namespace platform::library
