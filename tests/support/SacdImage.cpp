/*
 * Builds a synthetic SACD disc image in memory for tests. build first lays out each present area's
 * TOC and table sectors from sector 520, then places the audio of both areas after all TOCs, then
 * writes the master TOC, area tables and audio into one vector of sectors and joins them into
 * Image::bytes. planSectors packs frames into packets and sectors, and audioSectors serialises
 * each sector's header, time codes and data. AreaLayout records where each part landed, so tests
 * can check it or change the finished bytes through the patch methods. All numbers are stored
 * big-endian.
 */
#include "tests/support/SacdImage.h"

#include "tests/support/TempDir.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>

namespace vorn::test::sacdimage {

namespace {

// A packet length is written in 11 bits (three in the packet entry byte, eight in the next), so
// 2047 is its largest value.
constexpr std::size_t kMaxPacket = 2047;
// The sector header byte holds the packet count in bits 5–7 and the frame-start count in bits 2–4,
// so each is at most 7.
constexpr int kMaxPacketsPerSector = 7;
constexpr int kMaxFrameStartsPerSector = 7;
// The two-channel area's TOC comes first here when present, and the multichannel area's follows
// it.
constexpr std::uint32_t kFirstAreaTocSector = 520;

using Sector = std::string;

Sector emptySector()
{
    return Sector(kSectorSize, '\0');
}

void put8(Sector& s, std::size_t at, std::uint8_t v)
{
    // string::at throws std::out_of_range, so a write outside the sector fails instead of going
    // unnoticed.
    s.at(at) = static_cast<char>(v);
}

void put16(Sector& s, std::size_t at, std::uint16_t v)
{
    // High byte first, e.g. 0x1234 is stored as 0x12 then 0x34.
    put8(s, at, static_cast<std::uint8_t>(v >> 8));
    put8(s, at + 1, static_cast<std::uint8_t>(v));
}

void put32(Sector& s, std::size_t at, std::uint32_t v)
{
    put16(s, at, static_cast<std::uint16_t>(v >> 16));
    put16(s, at + 2, static_cast<std::uint16_t>(v));
}

void putBytes(Sector& s, std::size_t at, std::string_view bytes)
{
    // This check guards the memcpy, which has no bounds checking of its own.
    if (at + bytes.size() > s.size())
        throw std::length_error("SACD image: data does not fit its sector");
    std::memcpy(s.data() + at, bytes.data(), bytes.size());
}

std::string padded(std::string text, std::size_t width, char pad)
{
    // Cuts longer text to width or pads shorter text, e.g. a 13-digit catalog to 16 bytes with
    // spaces.
    text.resize(width, pad);
    return text;
}

// Appends NUL-terminated text at pos and pads with zeros to a multiple of 4.
std::size_t putText(Sector& s, std::size_t pos, std::string_view text)
{
    // The terminating NUL comes from the sector's zero fill; e.g. 5 bytes at 48 end at 54 after
    // the NUL, which rounds up to 56.
    putBytes(s, pos, text);
    pos += text.size() + 1;
    return (pos + 3) / 4 * 4;
}

struct TimeCode {
    std::uint8_t minutes, seconds, frames;
};

TimeCode timeOf(std::uint32_t frame)
{
    // 75 frames per second: frame 4567 is 60 s plus 67 frames, written as 1 minute, 0 seconds, 67
    // frames.
    return {static_cast<std::uint8_t>(frame / 75 / 60), static_cast<std::uint8_t>(frame / 75 % 60),
            static_cast<std::uint8_t>(frame % 75)};
}

void putTime(Sector& s, std::size_t at, TimeCode tc)
{
    put8(s, at, tc.minutes);
    put8(s, at + 1, tc.seconds);
    put8(s, at + 2, tc.frames);
}

// One packet of an audio sector: a piece of one frame (or of foreign bytes).
struct Packet {
    // Index into the pieces list; offset and length pick this packet's bytes out of that piece.
    std::size_t piece;
    std::size_t offset;
    std::size_t length;
    // Set only on a real frame's first packet, which also costs a time-code entry in the sector
    // header.
    bool frameStart;
};

// Marks pieces of foreign bytes, which have no frame start and count toward no frame.
constexpr std::size_t kNoFrame = static_cast<std::size_t>(-1);

// Splits the pieces (frames, and foreign bytes where frameOf is kNoFrame) into sectors of at
// most 7 packets and 7 frame starts each.
std::vector<std::vector<Packet>> planSectors(const std::vector<std::string>& pieces, const std::vector<std::size_t>& frameOf,
                                             bool dst)
{
    // Each frame start adds a header entry: a 3-byte time code, plus one byte of span for DST.
    const std::size_t frameEntry = dst ? 4 : 3;
    std::vector<std::vector<Packet>> plan;
    std::size_t piece = 0, offset = 0;
    while (piece < pieces.size()) {
        std::vector<Packet> sector;
        // One byte is taken by the sector header byte before any packet.
        std::size_t used = 1;
        int starts = 0;
        while (piece < pieces.size() && static_cast<int>(sector.size()) < kMaxPacketsPerSector) {
            const bool start = offset == 0 && frameOf[piece] != kNoFrame;
            if (start && starts == kMaxFrameStartsPerSector)
                break;
            const std::size_t cost = 2 + (start ? frameEntry : 0);
            // Stops when the entries would leave no room for even one data byte, so every packet
            // carries at least one byte of a non-empty piece.
            if (used + cost >= kSectorSize)
                break;
            // The packet takes the smallest of the room left, the rest of the piece and the 11-bit
            // maximum; e.g. 1000 bytes left in the piece with room for 3000 gives 1000.
            const std::size_t length =
                std::min({kSectorSize - used - cost, pieces[piece].size() - offset, kMaxPacket});
            sector.push_back({piece, offset, length, start});
            starts += start ? 1 : 0;
            used += cost + length;
            offset += length;
            // Otherwise the piece continues in the next packet, in this sector or the next, from
            // the new offset.
            if (offset == pieces[piece].size()) {
                ++piece;
                offset = 0;
            }
        }
        // A sector closes at 7 packets, before an eighth frame start, or when no further entry
        // fits.
        plan.push_back(std::move(sector));
    }
    return plan;
}

struct AudioData {
    std::vector<Sector> sectors;
    std::vector<std::size_t> frameSector; // sector index holding each frame's start
};

AudioData audioSectors(const std::vector<std::string>& frames, bool dst,
                       const std::function<std::uint32_t(std::uint32_t)>& frameTime,
                       const std::map<std::uint32_t, std::string>& foreignAfter)
{
    std::vector<std::string> pieces;
    std::vector<std::size_t> frameOf;
    for (std::size_t f = 0; f < frames.size(); ++f) {
        if (frames[f].empty())
            throw std::invalid_argument("SACD image: empty frame");
        pieces.push_back(frames[f]);
        frameOf.push_back(f);
        // A foreign piece goes right after the frame with that index, so its bytes sit between two
        // frames in the stream.
        if (const auto foreign = foreignAfter.find(static_cast<std::uint32_t>(f)); foreign != foreignAfter.end()) {
            pieces.push_back(foreign->second);
            frameOf.push_back(kNoFrame);
        }
    }
    const auto plan = planSectors(pieces, frameOf, dst);
    // spans counts each frame's packets across the whole plan; the count is written as the span in
    // the frame's DST entry.
    std::vector<int> spans(frames.size(), 0);
    AudioData audio;
    audio.frameSector.resize(frames.size());
    for (std::size_t s = 0; s < plan.size(); ++s)
        for (const Packet& p : plan[s]) {
            if (frameOf[p.piece] == kNoFrame)
                continue;
            ++spans[frameOf[p.piece]];
            if (p.frameStart)
                audio.frameSector[frameOf[p.piece]] = s;
        }
    for (const auto& packets : plan) {
        Sector sector = emptySector();
        int starts = 0;
        for (const Packet& p : packets)
            starts += p.frameStart ? 1 : 0;
        // E.g. 3 packets, 2 frame starts and DST give 0x60 | 0x08 | 1 = 0x69.
        put8(sector, 0, static_cast<std::uint8_t>(packets.size() << 5 | starts << 2 | (dst ? 1 : 0)));
        std::size_t pos = 1;
        for (const Packet& p : packets) {
            // Entry byte: bit 7 marks a frame start, the value 2 sits in bits 3–4, and the
            // length's top three bits sit in bits 0–2; the low byte of the length follows.
            put8(sector, pos, static_cast<std::uint8_t>((p.frameStart ? 0x80 : 0) | 2 << 3 | (p.length >> 8 & 7)));
            put8(sector, pos + 1, static_cast<std::uint8_t>(p.length & 0xFF));
            pos += 2;
        }
        // After all packet entries come the time codes of the frame starts, in packet order, then
        // the packets' bytes in the same order.
        for (const Packet& p : packets) {
            if (!p.frameStart)
                continue;
            const auto frame = static_cast<std::uint32_t>(frameOf[p.piece]);
            // frameTime, when set, maps a frame index to the frame number whose time code is
            // written, so tests can give frames times other than their position.
            putTime(sector, pos, timeOf(frameTime ? frameTime(frame) : frame));
            pos += 3;
            if (dst) {
                if (spans[frame] > 31)
                    throw std::length_error("SACD image: DST frame spans more than 31 sectors");
                // The span is shifted left by two, e.g. 3 becomes 12; the check above limits it to
                // 31.
                put8(sector, pos, static_cast<std::uint8_t>(spans[frame] << 2));
                pos += 1;
            }
        }
        for (const Packet& p : packets) {
            putBytes(sector, pos, std::string_view(pieces[p.piece]).substr(p.offset, p.length));
            pos += p.length;
        }
        audio.sectors.push_back(std::move(sector));
    }
    audio.sectors.push_back(emptySector()); // closing sector of the track data
    return audio;
}

Sector masterToc(const Disc& disc, const Image& image)
{
    Sector s = emptySector();
    putBytes(s, 0, "SACDMTOC");
    put8(s, 8, disc.versionMajor);
    put8(s, 9, disc.versionMinor);
    put16(s, 16, 1); // album set size
    put16(s, 18, 1); // album sequence number
    putBytes(s, 24, std::string(16, ' '));
    for (std::size_t i = 0; i < 4; ++i) {
        put8(s, 40 + 4 * i, disc.albumGenre[i].category);
        put8(s, 43 + 4 * i, disc.albumGenre[i].genre);
        put8(s, 104 + 4 * i, disc.discGenre[i].category);
        put8(s, 107 + 4 * i, disc.discGenre[i].genre);
    }
    put32(s, 64, image.twoChannel.toc);
    put32(s, 72, image.multichannel.toc);
    put8(s, 80, disc.twoChannel && disc.multichannel ? 0x80 : 0);
    put16(s, 84, image.twoChannel.tocLength);
    put16(s, 86, image.multichannel.tocLength);
    putBytes(s, 88, padded(disc.catalog, 16, ' '));
    put16(s, 120, disc.year);
    put8(s, 122, disc.month);
    put8(s, 123, disc.day);
    put8(s, 128, 1); // one text channel
    putBytes(s, 136, "en");
    put8(s, 138, disc.textCharset);
    return s;
}

Sector masterText(const std::array<std::string, 16>& texts)
{
    // Each non-empty text gets its offset in a two-byte slot from byte 16 by index and its bytes
    // from byte 48 on 4-byte steps; empty texts keep a zero offset.
    Sector s = emptySector();
    putBytes(s, 0, "SACDText");
    std::size_t pos = 48;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (texts[i].empty())
            continue;
        put16(s, 16 + 2 * i, static_cast<std::uint16_t>(pos));
        pos = putText(s, pos, texts[i]);
    }
    return s;
}

Sector signatureSector(const char* signature)
{
    Sector s = emptySector();
    putBytes(s, 0, signature);
    return s;
}

Sector trackTextTable(const Area& area, int channel)
{
    // Channel 0 holds each track's title, performer and extra texts; later channels get one
    // generated title per track, so tests can tell which channel was read.
    Sector s = signatureSector("SACDTTxt");
    // Text data starts after the offset table, rounded up to 4; e.g. 3 tracks give (8 + 6 + 3) / 4
    // × 4 = 16.
    std::size_t pos = (8 + 2 * area.tracks.size() + 3) / 4 * 4;
    for (std::size_t k = 0; k < area.tracks.size(); ++k) {
        const Track& t = area.tracks[k];
        std::vector<std::pair<std::uint8_t, std::string>> items;
        if (channel > 0) {
            items.emplace_back(1, "Other channel " + std::to_string(k + 1));
        } else {
            if (!t.title.empty())
                items.emplace_back(1, t.title);
            if (!t.performer.empty())
                items.emplace_back(2, t.performer);
            items.insert(items.end(), t.moreTexts.begin(), t.moreTexts.end());
        }
        // A track with no text keeps a zero offset in the table.
        if (items.empty())
            continue;
        put16(s, 8 + 2 * k, static_cast<std::uint16_t>(pos));
        // A track's block is its item count and three zero bytes; each item is a type byte, a zero
        // byte, then its text.
        put8(s, pos, static_cast<std::uint8_t>(items.size()));
        pos += 4;
        for (const auto& [type, text] : items) {
            put8(s, pos, type);
            pos = putText(s, pos + 2, text);
        }
    }
    return s;
}

struct AreaSectors {
    std::vector<Sector> toc;
    AudioData audio;
};

std::vector<std::string> areaFrames(const Area& area, std::size_t areaIndex, AreaLayout& layout)
{
    std::vector<std::string> frames;
    for (std::size_t k = 0; k < area.tracks.size(); ++k) {
        const Track& t = area.tracks[k];
        const std::size_t before = frames.size();
        if (!t.frames.empty()) {
            frames.insert(frames.end(), t.frames.begin(), t.frames.end());
        } else {
            // audioSectors treats frameFormat 0 as DST, and frames are only generated for other
            // formats.
            if (area.frameFormat == 0)
                throw std::invalid_argument("SACD image: a DST area needs its frames");
            for (int f = 0; f < t.frameCount; ++f)
                frames.push_back(dsdFrame(area.channels, static_cast<int>(areaIndex * 1000 + k * 100) + f));
        }
        // Each track's frame count later gives its start sector and its times.
        layout.trackFrames.push_back(static_cast<std::uint32_t>(frames.size() - before));
    }
    return frames;
}

// Lays out one area's TOC sectors at tocStart and its audio at dataStart.
AreaSectors buildArea(const Area& area, std::size_t areaIndex, std::uint32_t tocStart, AreaLayout& layout)
{
    AreaSectors out;
    layout.toc = tocStart;
    layout.frames = areaFrames(area, areaIndex, layout);
    out.audio = audioSectors(layout.frames, area.frameFormat == 0, area.frameTime, area.foreignAfter);

    // Table sectors after the Area TOC sector, in the order real discs use.
    std::uint32_t next = tocStart + 1;
    // Each present table gets the next free sectors after the Area TOC; e.g. with the TOC at 520,
    // the track list, times and ISRC tables land at 521, 522 and 523–524, giving a TOC length of
    // 5.
    auto place = [&](std::uint32_t& where, std::uint32_t count) {
        where = next;
        next += count;
    };
    if (area.trackList)
        place(layout.trackList, 1);
    if (area.trackTimes)
        place(layout.trackTimes, 1);
    if (area.isrcGenre)
        place(layout.isrcGenre, 2);
    if (area.accessList)
        place(layout.accessList, 32);
    if (area.textChannels > 0)
        place(layout.text, static_cast<std::uint32_t>(area.textChannels));
    // The length counts the Area TOC sector itself and every table sector.
    layout.tocLength = static_cast<std::uint16_t>(next - tocStart);
    return out;
}

void writeAreaToc(const Area& area, bool multichannel, const AreaLayout& layout, std::vector<Sector>& image)
{
    const std::uint32_t n = static_cast<std::uint32_t>(area.tracks.size());
    Sector toc = signatureSector(multichannel ? "MULCHTOC" : "TWOCHTOC");
    put8(toc, 8, 1);
    put8(toc, 9, 20);
    put16(toc, 10, layout.tocLength);
    put32(toc, 16, static_cast<std::uint32_t>(area.channels) * 352800); // maximum byte rate
    put8(toc, 20, 4);                                                    // sampling frequency code
    put8(toc, 21, area.frameFormat);
    put8(toc, 32, static_cast<std::uint8_t>(area.channels));
    put8(toc, 33, area.loudspeakerConfig);
    put8(toc, 69, static_cast<std::uint8_t>(n));
    put32(toc, 72, layout.dataStart);
    put32(toc, 76, layout.dataEnd);
    put8(toc, 90, area.charset);
    image[layout.toc] = toc;

    // Prefix sums of track frame counts: frameStart[k] is track k's first frame, e.g. counts 2 and
    // 2 give 0, 2, 4.
    std::vector<std::uint32_t> frameStart(n + 1, 0);
    for (std::uint32_t k = 0; k < n; ++k)
        frameStart[k + 1] = frameStart[k] + layout.trackFrames[k];

    if (layout.trackList) {
        Sector s = signatureSector("SACDTRL1");
        for (std::uint32_t k = 0; k < n; ++k) {
            // The last track runs to dataEnd; every other track ends where the next one starts.
            const std::uint32_t end = k + 1 < n ? layout.trackStart[k + 1] : layout.dataEnd;
            put32(s, 8 + 4 * k, layout.trackStart[k]);
            put32(s, 1028 + 4 * k, end - layout.trackStart[k]);
        }
        image[layout.trackList] = s;
    }
    if (layout.trackTimes) {
        Sector s = signatureSector("SACDTRL2");
        for (std::uint32_t k = 0; k < n; ++k) {
            putTime(s, 8 + 4 * k, timeOf(frameStart[k]));
            putTime(s, 1028 + 4 * k, timeOf(layout.trackFrames[k]));
        }
        image[layout.trackTimes] = s;
    }
    if (layout.isrcGenre) {
        // Two sectors: ISRCs from byte 8, genre records from byte 3072.
        Sector table = signatureSector("SACD_IGL") + emptySector();
        for (std::uint32_t k = 0; k < n; ++k) {
            putBytes(table, 8 + 12 * k, padded(area.tracks[k].isrc, 12, '\0'));
            put8(table, 3072 + 4 * k, 1); // category: general
            put8(table, 3072 + 4 * k + 3, area.tracks[k].genre);
        }
        image[layout.isrcGenre] = table.substr(0, kSectorSize);
        image[layout.isrcGenre + 1] = table.substr(kSectorSize);
    }
    if (layout.accessList)
        image[layout.accessList] = signatureSector("SACD_ACC");
    // One text table per text channel, in consecutive sectors from layout.text.
    for (int c = 0; c < area.textChannels; ++c)
        image[layout.text + static_cast<std::uint32_t>(c)] = trackTextTable(area, c);
}

} // namespace

void Image::patch(std::uint32_t sector, std::size_t offset, std::string_view data)
{
    // The offset counts from the start of the given sector, so a patch may run into later sectors
    // but never past the image's end.
    const std::size_t at = sector * kSectorSize + offset;
    if (at + data.size() > bytes.size())
        throw std::out_of_range("SACD image: patch outside the image");
    std::memcpy(bytes.data() + at, data.data(), data.size());
}

void Image::patchByte(std::uint32_t sector, std::size_t offset, std::uint8_t value)
{
    patch(sector, offset, std::string(1, static_cast<char>(value)));
}

void Image::patch16(std::uint32_t sector, std::size_t offset, std::uint16_t value)
{
    // High byte first, as the put helpers write.
    const char b[2] = {static_cast<char>(value >> 8), static_cast<char>(value)};
    patch(sector, offset, {b, 2});
}

void Image::patch32(std::uint32_t sector, std::size_t offset, std::uint32_t value)
{
    patch16(sector, offset, static_cast<std::uint16_t>(value >> 16));
    patch16(sector, offset + 2, static_cast<std::uint16_t>(value));
}

void Image::write(const std::filesystem::path& path) const
{
    writeFile(path, bytes);
}

Image build(const Disc& disc)
{
    Image image;
    std::vector<AreaSectors> areas;
    std::uint32_t tocStart = kFirstAreaTocSector;
    const std::pair<const std::optional<Area>*, AreaLayout*> parts[] = {{&disc.twoChannel, &image.twoChannel},
                                                                        {&disc.multichannel, &image.multichannel}};
    for (std::size_t i = 0; i < 2; ++i) {
        // An absent area still gets an empty entry so that areas[i] stays aligned with parts[i].
        if (!*parts[i].first) {
            areas.emplace_back();
            continue;
        }
        areas.push_back(buildArea(**parts[i].first, i, tocStart, *parts[i].second));
        // The next area's TOC starts right after this one's TOC and tables.
        tocStart += parts[i].second->tocLength;
    }

    // Audio of each area follows the Area TOCs.
    std::uint32_t dataStart = tocStart;
    for (std::size_t i = 0; i < 2; ++i) {
        if (!*parts[i].first)
            continue;
        AreaLayout& layout = *parts[i].second;
        layout.dataStart = dataStart;
        // dataEnd is inclusive and covers the closing empty sector that audioSectors appends.
        layout.dataEnd = dataStart + static_cast<std::uint32_t>(areas[i].audio.sectors.size()) - 1;
        std::size_t frame = 0;
        for (std::uint32_t count : layout.trackFrames) {
            // A track starts at the sector holding its first frame's start; frame steps through
            // the area's frames by each track's count, and at throws when a track begins past the
            // last frame.
            layout.trackStart.push_back(dataStart + static_cast<std::uint32_t>(areas[i].audio.frameSector.at(frame)));
            frame += count;
        }
        dataStart = layout.dataEnd + 1;
    }

    // The image ends with the last area's audio; sectors not written below stay zero.
    std::vector<Sector> sectors(dataStart, emptySector());
    sectors[kMasterTocSector] = masterToc(disc, image);
    sectors[kMasterTocSector + 1] = masterText(disc.texts);
    // The seven sectors after the master text carry only the SACDText signature, and the next only
    // SACD_Man.
    for (std::uint32_t i = 2; i <= 8; ++i)
        sectors[kMasterTocSector + i] = signatureSector("SACDText");
    sectors[kMasterTocSector + 9] = signatureSector("SACD_Man");
    for (std::size_t i = 0; i < 2; ++i) {
        if (!*parts[i].first)
            continue;
        const AreaLayout& layout = *parts[i].second;
        writeAreaToc(**parts[i].first, i == 1, layout, sectors);
        std::copy(areas[i].audio.sectors.begin(), areas[i].audio.sectors.end(), sectors.begin() + layout.dataStart);
    }

    // Reserving the full size lets the appends run without reallocating.
    image.bytes.reserve(sectors.size() * kSectorSize);
    for (const Sector& s : sectors)
        image.bytes += s;
    return image;
}

std::string dsdFrame(int channels, int seed)
{
    // Fills channels × 4704 bytes from a linear congruential generator, keeping the top byte of
    // each state, so equal channels and seed give equal frames.
    std::string frame(static_cast<std::size_t>(channels) * 4704, '\0');
    std::uint32_t state = 0x9E3779B9u ^ static_cast<std::uint32_t>(seed);
    for (char& c : frame) {
        state = state * 1664525u + 1013904223u;
        c = static_cast<char>(state >> 24);
    }
    return frame;
}

std::string scratchedDstFrame(unsigned seed, std::size_t size)
{
    std::string frame(size, '\0');
    for (char& c : frame) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 16);
    }
    // The same seed and size give the same bytes; the first byte always has its top bit set.
    frame.at(0) = static_cast<char>(frame[0] | 0x80);
    return frame;
}

Track track(std::string title, std::string performer, int frameCount)
{
    Track t;
    t.title = std::move(title);
    t.performer = std::move(performer);
    t.frameCount = frameCount;
    return t;
}

Disc stereoDisc()
{
    // A stereo-only disc with catalog, genres, album and disc texts, and three tracks with ISRCs
    // ending 1 to 3, genre 5 and track's default frame count.
    Disc disc;
    disc.catalog = "4988001123456";
    disc.discGenre[0] = {1, 5};
    disc.albumGenre[0] = {1, 5};
    disc.texts[0] = "Symphonies";         // album title
    disc.texts[1] = "Vienna Orchestra";   // album artist
    disc.texts[2] = "Label Records";      // album publisher
    disc.texts[3] = "(C) 2004 Label";     // album copyright
    disc.texts[8] = "Symphony No. 5";     // disc title
    disc.texts[9] = "Vienna Orchestra";   // disc artist
    disc.texts[10] = "Label Records";     // disc publisher
    disc.texts[11] = "(P) 2004 Label";    // disc copyright
    Area area;
    const char* titles[] = {"Allegro con brio", "Andante con moto", "Allegro"};
    for (int k = 0; k < 3; ++k) {
        Track t = track(titles[k], "Vienna Orchestra");
        t.isrc = "ATA01040000" + std::to_string(k + 1);
        t.genre = 5;
        area.tracks.push_back(t);
    }
    disc.twoChannel = area;
    return disc;
}

Area multichannelArea(int channels, std::uint8_t loudspeakerConfig)
{
    // Two tracks of two generated frames each, at the given channel count and loudspeaker code.
    Area area;
    area.channels = channels;
    area.loudspeakerConfig = loudspeakerConfig;
    area.tracks = {track("Multi One", "Ensemble", 2), track("Multi Two", "Ensemble", 2)};
    return area;
}

} // namespace vorn::test::sacdimage
