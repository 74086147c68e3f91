/*
 * Builds a track's ID3v2 tag in memory from the disc texts. Title and performer fall back to the
 * album title and artist, the genre comes from the area's per-track genre code through a fixed
 * table, and year, date and track number from the master table of contents. The tag starts empty,
 * is filled frame by frame, then is written into a byte vector sized by the library.
 */
#include "output/track_tag.h"

#include "libid3/id3.h"
#include "libsacd/charset.h"

#include <array>
#include <cstdio>
#include <memory>

namespace sacd {

namespace {

struct tag_closer {
    // Lets unique_ptr close the tag on every return path.
    void operator()(id3_tag* tag) const { id3_tag_close(tag); }
};

// A UTF-8 text as ISO-8859-1 where it fits (what readers of these files expect), else as
// UTF-16 so that nothing of it is lost.
void add_text(id3_tag* tag, std::uint32_t id, const std::string& utf8)
{
    id3_frame* frame = id3_add_frame(tag, id);
    // Latin-1 is used only when the conversion yields a value; otherwise the text goes as UTF-16.
    if (const auto latin1 = utf8_to_latin1_exact(utf8))
        id3_frame_set_text(frame, *latin1);
    else
        id3_frame_set_text_utf16(frame, utf8);
}

std::string formatted(const char* format, int a, int b = 0)
{
    char text[16];
    // Both numbers are always passed; a format with one conversion uses only a.
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

} // namespace

std::string album_artist_text(const disc_handle& handle)
{
    std::string artist = disc_artist_text(handle);
    // An empty artist falls back to the album title.
    return artist.empty() ? album_title_text(handle) : artist;
}

std::string track_text(const disc_handle& handle, int area, int track, int slot)
{
    // An area or track out of range gives empty text, so callers fall back to the album's texts.
    if (area < 0 || area >= handle.area_count)
        return {};
    const area_info& info = handle.area[static_cast<std::size_t>(area)];
    if (track < 0 || static_cast<std::size_t>(track) >= info.texts.size())
        return {};
    return info.texts[static_cast<std::size_t>(track)][static_cast<std::size_t>(slot)];
}

int sacd_genre_to_id3(std::uint8_t code)
{
    static constexpr std::array<int, 32> map = {12, 12, 60, 40, 12, 32, 140, 2,  3,  98, 109, 80, 38, 7,  8,  86,
                                                77, 10, 103, 104, 13, 15, 16, 17, 14, 37, 24, 101, 48, 0, 12, 12};
    // Only the low 5 bits index the 32-entry table, so every code maps to an entry.
    return map[code & 31];
}

std::vector<std::uint8_t> sacd_track_tag(const disc_handle& handle, int area, int track)
{
    // A new, empty tag made from no bytes; when it cannot be made, no tag bytes are returned.
    std::unique_ptr<id3_tag, tag_closer> tag(id3_tag_from_memory(nullptr, 0, ID3_OPENF_CREATE));
    if (!tag)
        return {};
    std::string title = track_text(handle, area, track, track_text_title);
    if (title.empty())
        title = album_title_text(handle);
    std::string performer = track_text(handle, area, track, track_text_performer);
    if (performer.empty())
        performer = album_artist_text(handle);
    const std::string album = album_title_text(handle);

    if (!title.empty())
        add_text(tag.get(), id3_frame_id("TIT2"), title);
    if (!performer.empty())
        add_text(tag.get(), id3_frame_id("TPE1"), performer);
    if (!album.empty())
        add_text(tag.get(), id3_frame_id("TALB"), album);

    // Genre code 0 where the area or track has no entry.
    std::uint8_t genre = 0;
    if (area >= 0 && area < handle.area_count) {
        const auto& genres = handle.area[static_cast<std::size_t>(area)].track_genre;
        if (track >= 0 && static_cast<std::size_t>(track) < genres.size())
            genre = genres[static_cast<std::size_t>(track)];
    }
    add_text(tag.get(), id3_frame_id("TCON"), id3_genre_name(sacd_genre_to_id3(genre)));
    add_text(tag.get(), id3_frame_id("TYER"), formatted("%04d", handle.mtoc.disc_year));
    // TDAT takes the day before the month, e.g. day 5 of month 3 gives "0503".
    add_text(tag.get(), id3_frame_id("TDAT"), formatted("%02d%02d", handle.mtoc.disc_day, handle.mtoc.disc_month));
    // The track number counts from 1.
    add_text(tag.get(), id3_frame_id("TRCK"), formatted("%d", track + 1));

    std::vector<std::uint8_t> bytes(id3_tag_write_size(tag.get()));
    const long written = id3_write_tag(tag.get(), bytes.data(), bytes.size());
    // A failed or empty write leaves an empty vector, so no tag is written.
    bytes.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
    return bytes;
}

} // namespace sacd
