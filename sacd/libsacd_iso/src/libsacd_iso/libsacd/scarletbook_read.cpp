/*
 * Opens a sector source for a file, device or network path and parses its ScarletBook tables into
 * a disc_handle. disc_open reads the Master TOC block and keeps the disc fields and the first text
 * channel. It then reads the two-channel and then the multichannel Area TOC into area records, in
 * that order. Each Area TOC is walked sector by sector by signature into texts, track list, times
 * and ISRC data. Once both are read, overlapping track data of the two areas is separated before
 * each track list is checked, so the checks see corrected bounds. Non-zero reserved bytes and
 * out-of-range values are only reported on stderr.
 */
#include "libsacd/scarletbook_read.h"

#include "libsacd/byte_order.h"
#include "libsacd/charset.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>
#include <system_error>
#include <vector>

namespace sacd {

namespace {

using bytes = std::span<const std::uint8_t>;

constexpr std::uint32_t MASTER_TOC_SECTOR = 510;
constexpr std::size_t MASTER_TOC_SECTORS = 10;
// The text sectors directly follow the first Master TOC sector in the buffer read by disc_open, at
// indices 1 to 8.
constexpr std::size_t TEXT_SECTORS = 8;
constexpr const char* SOURCE_NAME = "scarletbook_read.cpp";

std::uint16_t be16(bytes b, std::size_t at)
{
    return read_be16(b.subspan(at, 2).data());
}

std::uint32_t be32(bytes b, std::size_t at)
{
    return read_be32(b.subspan(at, 4).data());
}

bytes sector_of(bytes data, std::size_t index)
{
    return data.subspan(index * SECTOR_SIZE, SECTOR_SIZE);
}

bool has_signature(bytes data, const char* signature)
{
    // Data shorter than eight bytes never matches, so a truncated sector is simply not recognized.
    return data.size() >= 8 && std::memcmp(data.data(), signature, 8) == 0;
}

// The NUL-terminated text at offset, bounded by the end of data.
std::string_view text_at(bytes data, std::size_t offset)
{
    // An offset at or past the end gives an empty view. Without a NUL, the view runs to the end of
    // data.
    if (offset >= data.size())
        return {};
    const auto* begin = reinterpret_cast<const char*>(data.data()) + offset;
    const std::size_t room = data.size() - offset;
    const void* nul = std::memchr(begin, 0, room);
    return {begin, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - begin) : room};
}

// line: where the check stands in this file (the caller's line by default).
void zero_check(bytes data, std::size_t at, std::size_t count, const char* field, int line = __builtin_LINE())
{
    // Only reports: when any byte of the field is non-zero, it prints the whole field in hex, and
    // the caller's parse goes on. The default argument records the caller's position in this
    // source.
    const bytes field_bytes = data.subspan(at, count);
    bool zero = true;
    for (auto b : field_bytes)
        zero = zero && b == 0;
    if (zero)
        return;
    std::fprintf(stderr, "*** Zero check failed in %s:%i\n    for %s = 0x", SOURCE_NAME, line, field);
    for (auto b : field_bytes)
        std::fprintf(stderr, "%02x", b);
    std::fputc('\n', stderr);
}

// This only reports. A failed condition never stops the parse.
void range_check(bool ok, const char* condition, int line = __builtin_LINE())
{
    if (!ok)
        std::fprintf(stderr, "\n*** sacdimage: CHECK_VALUE failed in %s:%i ***\n*** for %s ***\n\n", SOURCE_NAME,
                     line, condition);
}

std::string disc_text(std::string_view raw, std::uint8_t charset)
{
    // Empty text skips the charset conversion altogether.
    return raw.empty() ? std::string() : convert_charset(raw, disc_charset_name(charset), "UTF-8");
}

genre_code genre_at(bytes mtoc, std::size_t at)
{
    // The category is the first byte and the genre the fourth. The two bytes between are checked
    // for zero below.
    return {mtoc[at], mtoc[at + 3]};
}

bool parse_master_toc(bytes mtoc, master_toc& m)
{
    if (!has_signature(mtoc, "SACDMTOC")) {
        std::fputs("sacdimage: Not a ScarletBook disc!\n", stderr);
        return false;
    }
    m.version_major = mtoc[8];
    m.version_minor = mtoc[9];
    // Major and minor are limited separately: 1.20 passes, while 1.21 and 2.00 fail.
    if (m.version_major > 1 || m.version_minor > 20) {
        std::fprintf(stderr, "sacdimage: Unsupported version: %i.%02i\n", m.version_major, m.version_minor);
        return false;
    }
    for (std::size_t i = 0; i < 4; ++i) {
        m.album_genre[i] = genre_at(mtoc, 40 + 4 * i);
        m.disc_genre[i] = genre_at(mtoc, 104 + 4 * i);
    }
    m.two_channel_toc_start = be32(mtoc, 64);
    m.multichannel_toc_start = be32(mtoc, 72);
    m.two_channel_toc_length = be16(mtoc, 84);
    m.multichannel_toc_length = be16(mtoc, 86);
    std::memcpy(m.disc_catalog.data(), mtoc.data() + 88, m.disc_catalog.size());
    m.disc_year = be16(mtoc, 120);
    m.disc_month = mtoc[122];
    m.disc_day = mtoc[123];
    m.text_area_count = mtoc[128];
    for (std::size_t i = 0; i < m.text_charset.size(); ++i)
        m.text_charset[i] = mtoc[136 + 4 * i + 2] & 7;

    // None of these checks can fail the parse: the function returns true once the signature and
    // version pass.
    zero_check(mtoc, 10, 6, "master_toc->reserved01");
    zero_check(mtoc, 20, 4, "master_toc->reserved02");
    zero_check(mtoc, 56, 8, "master_toc->reserved03");
    zero_check(mtoc, 81, 3, "master_toc->reserved04");
    zero_check(mtoc, 124, 4, "master_toc->reserved05");
    zero_check(mtoc, 129, 7, "master_toc->reserved06");
    for (std::size_t i = 0; i < 4; ++i) {
        zero_check(mtoc, 41 + 4 * i, 2, "master_toc->album_genre[i].reserved");
        zero_check(mtoc, 105 + 4 * i, 2, "master_toc->disc_genre[i].reserved");
        range_check(m.album_genre[i].category <= MAX_CATEGORY_COUNT,
                    "master_toc->album_genre[i].category <= MAX_CATEGORY_COUNT");
        range_check(m.disc_genre[i].category <= MAX_CATEGORY_COUNT,
                    "master_toc->disc_genre[i].category <= MAX_CATEGORY_COUNT");
        range_check(m.album_genre[i].genre <= MAX_GENRE_COUNT, "master_toc->album_genre[i].genre <= MAX_GENRE_COUNT");
        range_check(m.disc_genre[i].genre <= MAX_GENRE_COUNT, "master_toc->disc_genre[i].genre <= MAX_GENRE_COUNT");
    }
    range_check(m.text_area_count <= MAX_LANGUAGE_COUNT, "master_toc->text_area_count <= MAX_LANGUAGE_COUNT");
    return true;
}

// Text sectors 511 to 518; only the first text channel goes into the model.
bool parse_master_texts(bytes toc_sectors, disc_handle& handle)
{
    // All eight text sectors must carry the signature, otherwise the whole Master TOC read fails
    // in disc_open. Only channel 0 is stored.
    for (std::size_t channel = 0; channel < TEXT_SECTORS; ++channel) {
        const bytes sector = sector_of(toc_sectors, 1 + channel);
        if (!has_signature(sector, "SACDText"))
            return false;
        zero_check(sector, 8, 8, "master_text->reserved");
        if (channel != 0)
            continue;
        for (std::size_t slot = 0; slot < DISC_TEXT_COUNT; ++slot) {
            // The offset counts from the start of this sector, and 0 means the slot holds no text.
            const std::uint16_t offset = be16(sector, 16 + 2 * slot);
            if (offset == 0)
                continue;
            // On disc each group of eight holds title, artist, publisher, copyright and then
            // their second forms; the model pairs each text with its second form.
            const std::size_t group = slot / 8, kind = slot % 4, second = (slot % 8) / 4;
            // For example, slot 5 gives group 0, kind 1 and second form 1, so index 3. Slot 9
            // gives group 1, kind 1 and first form, so index 10.
            handle.texts[group * 8 + kind * 2 + second] =
                disc_text(text_at(sector, offset), handle.mtoc.text_charset[0]);
        }
    }
    return true;
}

bool parse_area_header(bytes toc, area_toc& a)
{
    if (!has_signature(toc, "TWOCHTOC") && !has_signature(toc, "MULCHTOC")) {
        std::fputs("sacdimage: Not a valid Area TOC!\n", stderr);
        return false;
    }
    a.version_major = toc[8];
    a.version_minor = toc[9];
    a.length = be16(toc, 10);
    a.frame_format = toc[21] & 0x0F;
    a.channel_count = toc[32];
    a.loudspeaker_config = toc[33] & 7;
    a.track_count = toc[69];
    a.track_start = be32(toc, 72);
    a.track_end = be32(toc, 76);
    a.character_set = toc[90] & 7;

    zero_check(toc, 12, 4, "area_toc->reserved01");
    zero_check(toc, 22, 10, "area_toc->reserved03");
    zero_check(toc, 36, 12, "area_toc->reserved04");
    zero_check(toc, 49, 15, "area_toc->reserved06");
    zero_check(toc, 67, 1, "area_toc->reserved07");
    zero_check(toc, 70, 2, "area_toc->reserved08");
    zero_check(toc, 81, 7, "area_toc->reserved09");
    zero_check(toc, 134, 10, "area_toc->reserved10");

    if (a.version_major >= 2 || a.version_minor > 20) {
        std::fprintf(stderr, "sacdimage: Unsupported version: %2i.%2i\n", a.version_major, a.version_minor);
        return false;
    }
    if (a.channel_count < 1 || a.channel_count > MAX_CHANNEL_COUNT) {
        std::fprintf(stderr, "sacdimage: Unsupported channel count: %i\n", a.channel_count);
        return false;
    }
    return true;
}

// Track texts; offsets count from the start of the text table, which runs to the end of
// what was read of the Area TOC.
void parse_track_texts(bytes table, area_info& area)
{
    for (std::size_t k = 0; k < area.toc.track_count; ++k) {
        // Each track's block offset is at 8 + 2k. An offset of 0, or one outside the table, leaves
        // that track's texts empty.
        const std::size_t block = be16(table, 8 + 2 * k);
        if (block == 0 || block >= table.size())
            continue;
        // The item count is the byte at the block, and items begin four bytes later. Each item is
        // a type byte, text from two bytes on, its NUL, and then zero padding that is skipped.
        const std::size_t items = table[block];
        std::size_t pos = block + 4;
        for (std::size_t item = 0; item < items && pos + 2 < table.size(); ++item) {
            const std::uint8_t type = table[pos];
            const std::string_view text = text_at(table, pos + 2);
            int slot = -1;
            // Types 1 to 7 fill slots 0 to 6 and types 0x81 to 0x87 fill slots 7 to 13, so type
            // 0x83 goes to slot 9. Other types are stepped over.
            if (type >= 1 && type <= 7)
                slot = type - 1;
            else if (type >= 0x81 && type <= 0x87)
                slot = 7 + (type - 0x81);
            if (slot >= 0 && !text.empty())
                area.texts[k][static_cast<std::size_t>(slot)] = disc_text(text, area.toc.character_set);
            // A text without a NUL runs to the table's end, which pushes pos past it and ends the
            // item loop.
            pos += 2 + text.size() + 1;
            while (pos < table.size() && table[pos] == 0)
                ++pos;
        }
    }
}

time_code time_at(bytes b, std::size_t at)
{
    return {b[at], b[at + 1], b[at + 2], b[at + 3]};
}

// A track list sector's two tables: one entry a track at 8 (starts) and at 1028 (lengths).
template <typename T>
void parse_start_length_tables(bytes sector, std::size_t n, std::vector<T>& starts, std::vector<T>& lengths,
                               T (*read)(bytes, std::size_t))
{
    starts.resize(n);
    lengths.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
        // Starts are read at 8 + 4k and lengths at 1028 + 4k, for the area's track count.
        starts[k] = read(sector, 8 + 4 * k);
        lengths[k] = read(sector, 1028 + 4 * k);
    }
}

void parse_track_list(bytes sector, area_info& area)
{
    parse_start_length_tables(sector, area.toc.track_count, area.track_start, area.track_length, be32);
}

void parse_track_times(bytes sector, area_info& area)
{
    parse_start_length_tables(sector, area.toc.track_count, area.track_start_time, area.track_length_time, time_at);
}

void parse_isrc_genre(bytes sectors, area_info& area)
{
    const std::size_t n = area.toc.track_count;
    area.track_isrc.resize(n);
    area.track_genre.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
        // ISRCs are 12 raw bytes each from offset 8, kept unconverted. Genres are read at 3075 +
        // 4k, across the two sectors passed in.
        area.track_isrc[k].assign(reinterpret_cast<const char*>(sectors.data()) + 8 + 12 * k, 12);
        area.track_genre[k] = sectors[3075 + 4 * k];
    }
}

// Entries of the track list that cannot be their track's first sector are named and replaced
// (see area_info); track 1 begins with the track data whatever its entry says.
void mark_damaged_track_starts(area_info& area)
{
    const area_toc& toc = area.toc;
    std::vector<std::uint32_t>& start = area.track_start;
    std::vector<std::string>& damage = area.track_start_damage;
    damage.assign(start.size(), std::string());
    if (start.empty())
        return;
    // Track 1 is forced to the area's first track sector, so it is never marked.
    start[0] = toc.track_start;
    char text[160];
    for (std::size_t k = 1; k < start.size(); ++k)
        if (start[k] < toc.track_start || start[k] > toc.track_end) {
            std::snprintf(text, sizeof text, "gives track %zu a first sector (%u) outside the area's track data (%u to %u)",
                          k + 1, start[k], toc.track_start, toc.track_end);
            damage[k] = text;
        }
    // Two entries out of order: either may be the wrong one. good: the last good entry before k.
    for (std::size_t k = 1, good = 0; k < start.size(); ++k) {
        if (!damage[k].empty())
            continue;
        if (start[k] >= start[good]) {
            good = k;
            continue;
        }
        std::snprintf(text, sizeof text, "gives track %zu a first sector (%u) before that of track %zu (%u)", k + 1, start[k],
                      good + 1, start[good]);
        damage[k] = text;
        if (good > 0) {
            damage[good] = text;
            while (!damage[good].empty())
                --good;
        }
    }
    // The backward order lets a run of damaged entries all take the first good start after them;
    // the last entry takes track_end. In the example, entries 2 and 3 both become 300.
    for (std::size_t k = start.size(); k-- > 1;)
        if (!damage[k].empty())
            start[k] = k + 1 < start.size() ? start[k + 1] : toc.track_end;
}

// The two areas' track data cannot overlap: the earlier area ends before the later one begins.
// Where their tables say otherwise, the later area's own track list tells which field is wrong:
// where its first track begins after the earlier area's end, the later area's start is; else
// the earlier area's end. Runs before the track lists are checked (their first entries as read).
void separate_track_data(disc_handle& handle)
{
    if (handle.area_count < 2)
        return;
    area_info* early = &handle.area[0];
    area_info* late = &handle.area[1];
    // early is the area whose track data begins first, whichever slot it occupies.
    if (late->toc.track_start < early->toc.track_start)
        std::swap(early, late);
    area_toc& a = early->toc;
    area_toc& b = late->toc;
    if (a.track_end < b.track_start)
        return;
    const auto name = [&handle](const area_info* area) {
        // The label comes from the area's index compared with two_channel_area.
        return area - handle.area.data() == handle.two_channel_area ? "two-channel" : "multichannel";
    };
    // For example, with early ending at 1000, late starting at 900, late's first track at 1100 and
    // late ending at 2000, late's start becomes 1001.
    if (!late->track_start.empty() && late->track_start[0] > a.track_end && a.track_end < b.track_end) {
        std::fprintf(stderr,
                     "sacdimage: The %s area's track data begins at sector %u, inside the %s area's, which ends at sector %u; "
                     "it was taken to begin at sector %u.\n",
                     name(late), b.track_start, name(early), a.track_end, a.track_end + 1);
        b.track_start = a.track_end + 1;
    } else if (b.track_start > a.track_start) {
        std::fprintf(stderr,
                     "sacdimage: The %s area's track data ends at sector %u, inside the %s area's, which begins at sector %u; "
                     "it was taken to end at sector %u.\n",
                     name(early), a.track_end, name(late), b.track_start, b.track_start - 1);
        a.track_end = b.track_start - 1;
    } else {
        std::fprintf(stderr, "sacdimage: The %s and %s areas' track data begin at the same sector (%u); it was read as given.\n",
                     name(early), name(late), b.track_start);
    }
}

bool parse_area(bytes data, area_info& area)
{
    // The header needs at least one whole sector.
    if (data.size() < SECTOR_SIZE) {
        std::fputs("sacdimage: Not a valid Area TOC!\n", stderr);
        return false;
    }
    if (!parse_area_header(sector_of(data, 0), area.toc))
        return false;
    // Texts are sized to the track count before the walk, so every index k used by
    // parse_track_texts is valid.
    area.texts.assign(area.toc.track_count, track_texts{});

    // The walk is bounded by both the declared length and what was actually read.
    const std::size_t sectors = std::min<std::size_t>(area.toc.length, data.size() / SECTOR_SIZE);
    bool have_texts = false, have_list = false, have_times = false, have_isrc = false;
    // Known sector kinds may come in any order. Only the first of each kind is parsed, later
    // repeats are skipped, and an unknown signature ends the walk.
    for (std::size_t i = 1; i < sectors;) {
        const bytes sector = sector_of(data, i);
        if (has_signature(sector, "SACDTTxt")) {
            if (!have_texts)
                parse_track_texts(data.subspan(i * SECTOR_SIZE, (sectors - i) * SECTOR_SIZE), area);
            have_texts = true;
            i += 1;
        } else if (has_signature(sector, "SACD_IGL")) {
            // An ISRC block that is cut short by the end ends the walk, rather than being read
            // partly.
            if (i + 2 > sectors)
                break;
            if (!have_isrc)
                parse_isrc_genre(data.subspan(i * SECTOR_SIZE, 2 * SECTOR_SIZE), area);
            have_isrc = true;
            i += 2;
        } else if (has_signature(sector, "SACD_ACC")) {
            i += 32;
        } else if (has_signature(sector, "SACDTRL1")) {
            if (!have_list)
                parse_track_list(sector, area);
            have_list = true;
            i += 1;
        } else if (has_signature(sector, "SACDTRL2")) {
            if (!have_times)
                parse_track_times(sector, area);
            have_times = true;
            i += 1;
        } else {
            break;
        }
    }
    // The track list is required; texts, times and ISRC data are optional.
    if (!have_list) {
        std::fputs("sacdimage: Area TOC has no track list.\n", stderr);
        return false;
    }
    if (area.toc.track_end < area.toc.track_start) {
        std::fputs("sacdimage: Area track data ends before it starts.\n", stderr);
        return false;
    }
    return true;
}

bool is_two_channel(const area_info& area, std::uint8_t raw_config)
{
    // The raw config byte, unmasked, must be at most 7, and the area must have exactly two
    // channels. Every other area counts as multichannel.
    return area.toc.channel_count == 2 && raw_config <= 7;
}

// Reads and parses one Area TOC into the next free area record; start is cleared when the
// Area TOC cannot be read.
void read_area(disc_handle& handle, std::uint32_t& start, std::uint16_t length, int number)
{
    // A start of 0 means the area is absent. Clearing start on a failed read makes the master_toc
    // field report the area as unreadable afterwards.
    if (start == 0)
        return;
    const std::uint32_t total = disc_reader_total_sectors(handle.reader);
    // The length is compared with total - start, so start + length cannot overflow.
    if (start >= total || length > total - start) {
        start = 0;
        return;
    }
    std::vector<std::uint8_t> data(static_cast<std::size_t>(length) * SECTOR_SIZE);
    if (disc_reader_read_sectors(handle.reader, start, data) != static_cast<int>(length)) {
        start = 0;
        return;
    }
    area_info& area = handle.area[static_cast<std::size_t>(handle.area_count)];
    // A parse failure resets the record and leaves area_count unchanged, so the next Area TOC
    // reuses it. Start is kept in that case.
    if (!parse_area(data, area)) {
        area = area_info{};
        std::fprintf(stderr, "sacdimage: Can't read Area TOC %i.\n", number);
        return;
    }
    if (is_two_channel(area, data[33]))
        handle.two_channel_area = handle.area_count;
    else
        handle.multichannel_area = handle.area_count;
    ++handle.area_count;
}

disc_reader_ptr open_through_input(const char* path, const input_stop* stop)
{
    // The input kind chosen for the path indexes the opener table. An empty entry or a failed open
    // both give the error below.
    const sector_input_open open = sector_input_table[static_cast<std::size_t>(select_sector_input(path))];
    std::unique_ptr<sector_input> input = open ? open(path, stop) : nullptr;
    if (!input) {
        std::fprintf(stderr, "sacdimage: Can't open %s for reading\n", path);
        return nullptr;
    }
    return disc_reader_from_input(std::move(input), path);
}

} // namespace

disc_reader_ptr disc_reader_open(const char* path, const input_stop* stop)
{
    if (!path)
        return nullptr;
    struct stat st {};
    if (::stat(path, &st) != 0) {
        // errno is saved before further calls can change it. A network path that cannot be stat-ed
        // is still tried through the input table.
        const int err = errno;
        if (is_network_sector_path(path))
            return open_through_input(path, stop);
        std::fprintf(stderr, "sacdimage: Can't stat %s\n%s\n", path,
                     std::error_code(err, std::generic_category()).message().c_str());
        return nullptr;
    }
    // Only regular files, character devices and block devices are opened. A folder also gets the
    // extra message below.
    if (S_ISREG(st.st_mode) || S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return open_through_input(path, stop);
    if (S_ISDIR(st.st_mode))
        std::fputs("sacdimage: Couldn't find sacd name.\n", stderr);
    std::fprintf(stderr, "sacdimage: Could not open %s\n", path);
    return nullptr;
}

disc_reader_ptr disc_reader_from_input(std::unique_ptr<sector_input> input, std::string path)
{
    if (!input)
        return nullptr;
    auto* reader = new (std::nothrow) disc_reader{std::move(path), std::move(input)};
    // With nothrow, a failed allocation gives a null reader, which is returned as an empty pointer
    // after the message.
    if (!reader)
        std::fputs("sacdimage: Could not allocate memory.\n", stderr);
    return disc_reader_ptr(reader);
}

void disc_reader_close(disc_reader* reader)
{
    delete reader;
}

int disc_reader_read_sectors(disc_reader* reader, std::uint32_t first_sector, std::span<std::uint8_t> buffer)
{
    // A missing reader or input reports 0 sectors read, which callers comparing counts treat as
    // failure.
    if (!reader || !reader->input) {
        std::fputs("sacdimage: Fatal error in block read.\n", stderr);
        return 0;
    }
    return reader->input->read_sectors(first_sector, buffer);
}

std::uint32_t disc_reader_total_sectors(const disc_reader* reader)
{
    return reader && reader->input ? reader->input->total_sectors() : 0;
}

std::uint32_t disc_reader_partial_sector_bytes(const disc_reader* reader)
{
    return reader && reader->input ? reader->input->partial_sector_bytes() : 0;
}

disc_handle_ptr disc_open(disc_reader* reader)
{
    disc_handle_ptr handle(new (std::nothrow) disc_handle);
    if (!handle)
        return nullptr;
    handle->reader = reader;

    std::vector<std::uint8_t> toc(MASTER_TOC_SECTORS * SECTOR_SIZE);
    // The steps short-circuit in order: a full read of the block, then the master fields, then the
    // texts, and last the signature of the final sector.
    const bool ok = disc_reader_read_sectors(reader, MASTER_TOC_SECTOR, toc) == static_cast<int>(MASTER_TOC_SECTORS) &&
                    parse_master_toc(sector_of(toc, 0), handle->mtoc) && parse_master_texts(toc, *handle) &&
                    has_signature(sector_of(toc, 9), "SACD_Man");
    if (!ok) {
        std::fputs("sacdimage: Can't read Master TOC.\n", stderr);
        return nullptr;
    }

    master_toc& m = handle->mtoc;
    // The two-channel Area TOC is read first, so it takes record 0 when both are readable.
    read_area(*handle, m.two_channel_toc_start, m.two_channel_toc_length, 1);
    read_area(*handle, m.multichannel_toc_start, m.multichannel_toc_length, 2);
    // Separation comes before the track-list checks, which then judge starts against the corrected
    // bounds.
    separate_track_data(*handle);
    for (int a = 0; a < handle->area_count; ++a)
        mark_damaged_track_starts(handle->area[static_cast<std::size_t>(a)]);
    return handle;
}

void disc_close(disc_handle* handle)
{
    delete handle;
}

const char* area_channel_name(const area_toc& toc)
{
    if (toc.channel_count == 2 && toc.loudspeaker_config == 0)
        return "2ch.";
    if (toc.channel_count == 5 && toc.loudspeaker_config == 3)
        return "5ch.";
    if (toc.channel_count == 6 && toc.loudspeaker_config == 4)
        return "5.1ch";
    return "Unknown";
}

const char* frame_format_name(const area_toc& toc)
{
    // Any format other than 0, 2 and 3 is named "Unknown".
    switch (toc.frame_format) {
    case 0: return "Lossless DST";
    case 2: return "DSD 3 in 14";
    case 3: return "DSD 3 in 16";
    default: return "Unknown";
    }
}

} // namespace sacd
