#pragma once

// Writes small SACD disc images byte by byte from the disc layout: Master TOC, the eight
// master text sectors, the manufacturer sector, a two-channel and/or a multichannel Area TOC
// with its tables, and audio sectors carrying DSD (or caller-given DST) frames.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorn::test::sacdimage {

inline constexpr std::size_t kSectorSize = 2048;
inline constexpr std::uint32_t kMasterTocSector = 510;

// Texts are bytes already in the encoding of the character set code they are written with.
struct Track {
    std::string title;      // item type 1
    std::string performer;  // item type 2
    std::vector<std::pair<std::uint8_t, std::string>> moreTexts; // further items: type, text
    std::string isrc;       // up to 12 characters
    std::uint8_t genre = 0; // genre code in the ISRC/genre table
    int frameCount = 3;     // generated DSD frames when frames is empty
    std::vector<std::string> frames; // frames as they go into the audio sectors
};

struct Area {
    int channels = 2;
    std::uint8_t loudspeakerConfig = 0;
    std::uint8_t frameFormat = 2; // 0 DST, 2 DSD 3 in 14, 3 DSD 3 in 16
    std::uint8_t charset = 2;     // character set code of the track texts
    int textChannels = 1;         // text tables; the later ones hold "Other channel" titles
    bool trackList = true;        // "SACDTRL1"
    bool trackTimes = true;       // "SACDTRL2"
    bool isrcGenre = true;        // "SACD_IGL"
    bool accessList = false;      // "SACD_ACC" (32 sectors)
    // The time code written for each frame, in frames, by its number in the area; none: that
    // number, which the track times agree with.
    std::function<std::uint32_t(std::uint32_t frame)> frameTime;
    // Bytes that belong to no frame, put after a frame (by its number in the area) in an audio
    // packet without the frame-start flag.
    std::map<std::uint32_t, std::string> foreignAfter;
    std::vector<Track> tracks;
};

struct Genre {
    std::uint8_t category = 0;
    std::uint8_t genre = 0;
};

struct Disc {
    std::uint8_t versionMajor = 1;
    std::uint8_t versionMinor = 20;
    std::string catalog;          // blank-padded to 16 bytes
    std::array<Genre, 4> albumGenre{};
    std::array<Genre, 4> discGenre{};
    std::uint16_t year = 2004;
    std::uint8_t month = 5;
    std::uint8_t day = 17;
    std::uint8_t textCharset = 2; // character set code of text channel 1
    // In their order on the disc: album title, artist, publisher, copyright, then the second
    // forms of these four; then the same eight for the disc. Empty = absent.
    std::array<std::string, 16> texts;
    std::optional<Area> twoChannel;
    std::optional<Area> multichannel;
};

// Where the builder put an area (sector numbers).
struct AreaLayout {
    std::uint32_t toc = 0;
    std::uint16_t tocLength = 0;
    std::uint32_t trackList = 0, trackTimes = 0, isrcGenre = 0, accessList = 0, text = 0; // 0: absent
    std::uint32_t dataStart = 0, dataEnd = 0; // track data, dataEnd inclusive (an empty sector)
    std::vector<std::uint32_t> trackStart;    // sector holding each track's first frame start
    std::vector<std::uint32_t> trackFrames;   // frames per track
    std::vector<std::string> frames;          // every frame of the area in order
};

struct Image {
    std::string bytes;
    AreaLayout twoChannel;   // toc 0 when absent
    AreaLayout multichannel;

    std::uint32_t sectors() const { return static_cast<std::uint32_t>(bytes.size() / kSectorSize); }
    // Overwrites bytes at offset of sector.
    void patch(std::uint32_t sector, std::size_t offset, std::string_view data);
    void patchByte(std::uint32_t sector, std::size_t offset, std::uint8_t value);
    void patch16(std::uint32_t sector, std::size_t offset, std::uint16_t value); // big-endian
    void patch32(std::uint32_t sector, std::size_t offset, std::uint32_t value); // big-endian
    void write(const std::filesystem::path& path) const;
};

Image build(const Disc& disc);

// A generated plain DSD frame: 4704 bytes per channel, content set by seed.
std::string dsdFrame(int channels, int seed);
// A coded DST frame (its first bit set) whose bytes are noise, as a scratch leaves them: it does
// not decode.
std::string scratchedDstFrame(unsigned seed, std::size_t size);

Track track(std::string title, std::string performer = {}, int frameCount = 3);
// A stereo disc of three titled tracks with album and disc texts (ISO-8859-1).
Disc stereoDisc();
// A multichannel area of two tracks: 6 channels, configuration 4 unless given.
Area multichannelArea(int channels = 6, std::uint8_t loudspeakerConfig = 4);

} // namespace vorn::test::sacdimage
