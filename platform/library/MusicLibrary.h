#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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

// What an import takes at most: a larger file, or one of more tracks, is refused (its items
// would take gigabytes), with a sentence for the user saying so.
constexpr std::uintmax_t kMaxLibraryBytes = std::uintmax_t{256} << 20;
constexpr std::size_t kMaxLibraryTracks = 1'000'000;

// The items of the "Tracks" dictionary, in the file's order (by their numeric ids). nullopt when
// the file cannot be read, is not a property list with one "Tracks" dictionary, is larger than
// kMaxLibraryBytes or holds more than `maxTracks` items; for the last two `problem` (when given)
// says so. Values of the wrong kind are treated as absent. Each track is made into its item as
// it is read, so the file's whole tree is never held.
std::optional<std::vector<MusicLibraryItem>> readMusicLibrary(const std::string& path, std::string* problem = nullptr);
std::optional<std::vector<MusicLibraryItem>> musicLibraryFromText(std::string_view xml, std::string* problem = nullptr,
                                                                  std::size_t maxTracks = kMaxLibraryTracks);

} // namespace platform::library
