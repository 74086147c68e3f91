/*
 * Reads the movie header (mvhd) and the initial object descriptor (iods) from the scanned atom
 * table through the shared source file, then prints the movie's duration, approximate bit rate
 * and, on request, its dates and track rows. The header reader picks its field layout from the
 * version byte. The descriptor reader returns a struct that keeps its defaults whenever the bytes
 * are not in the expected shape. print_movie_details puts the time scale and the profiles into a
 * MovieContext and hands it to print_track_rows.
 */
#include "tagging/mp4_tool/MovieDetails.h"

#include "tagging/mp4_tool/AtomTable.h"
#include "tagging/mp4_tool/ByteOrder.h"
#include "tagging/mp4_tool/Helpers.h"
#include "tagging/mp4_tool/Listing.h"
#include "tagging/mp4_tool/SourceFile.h"
#include "tagging/mp4_tool/TrackDetails.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace vorn::mp4_tool {

std::optional<MovieHeader> read_movie_header(ToolState& s)
{
    const int mvhd = find_atom(s, "moov.mvhd", FindOptions{});
    if (mvhd < 0) return std::nullopt;
    const AtomRecord& r = s.atoms[size_t(mvhd)];
    uint8_t b[46];
    const SourceFile& f = shared_source(s);
    // The first 12 bytes hold size, type, version (byte 8) and flags, so only this read can tell
    // how many bytes the rest of the header needs.
    if (!f.readAt(r.start, b, 12)) return std::nullopt;
    const bool v1 = b[8] != 0;
    // Version 1 widens the two times and the duration to 64 bits, so volume ends at 46 instead of
    // 34 (0: times 12–20, scale 20–24, duration 24–28, rate 28–32, volume 32–34).
    const size_t need = v1 ? 46 : 34;
    // An atom shorter than its version's layout counts as cut short and yields none, so no field
    // is read past it.
    if (atom_size(s, r) < need || !f.readAt(r.start, b, need)) return std::nullopt;
    MovieHeader h;
    if (v1) {
        h.creationTime = read_be64(b + 12);
        h.modificationTime = read_be64(b + 20);
        h.timeScale = read_be32(b + 28);
        h.duration = read_be64(b + 32);
        h.rate = read_be32(b + 40);
        h.volume = read_be16(b + 44);
    } else {
        h.creationTime = read_be32(b + 12);
        h.modificationTime = read_be32(b + 16);
        h.timeScale = read_be32(b + 20);
        h.duration = read_be32(b + 24);
        h.rate = read_be32(b + 28);
        h.volume = read_be16(b + 32);
    }
    return h;
}

ObjectDescriptorProfiles read_object_descriptor(ToolState& s)
{
    ObjectDescriptorProfiles p;
    const int iods = find_atom(s, "moov.iods", FindOptions{});
    if (iods < 0) return p;
    // `present` is set as soon as the atom exists, even when its bytes are then rejected and the
    // profile fields keep their defaults.
    p.present = true;
    const AtomRecord& r = s.atoms[size_t(iods)];
    if (r.versionFlags != 0) return p;
    // Tag, a length with its size prefix, two bytes of id and flags, then the five bytes.
    std::vector<uint8_t> b(size_t(std::min<uint64_t>(atom_size(s, r), 32)));
    const SourceFile& f = shared_source(s);
    // At most 32 bytes are read. At least 14 are needed: 12 of size, type, version and flags, the
    // descriptor tag that must be 0x10, and one length byte.
    if (b.size() < 14 || !f.readAt(r.start, b.data(), b.size()) || b[12] != 0x10) return p;
    // `at` lands on the last byte of the length. That byte must claim at least 7 bytes (two of id
    // and flags, five of profiles), and all eight bytes from `at` must have been read.
    const size_t at = 13 + count_size_prefix(b, 13);
    if (at + 8 > b.size() || b[at] < 7) return p;
    p.objectDescriptor = b[at + 3];
    p.scene = b[at + 4];
    p.audio = b[at + 5];
    p.visual = b[at + 6];
    p.graphics = b[at + 7];
    return p;
}

void print_movie_details(ToolState& s, int flags)
{
    // A missing or cut-short header prints zeros instead of ending the run.
    const MovieHeader h = read_movie_header(s).value_or(MovieHeader{});
    // Time scale and duration come from the file: either may be 0.
    const double seconds = h.timeScale ? double(h.duration) / h.timeScale : 0.0;
    // For example, a duration of 441000 at a scale of 44100 gives 10 s, and 1,250,000 counted
    // media bytes give 1,250,000 × 8 / 10 / 1000 = 1000 kbps.
    const double kbps = seconds > 0 ? double(s.mediaDataTotal) * 8 / seconds / 1000 : 0.0;
    std::printf("Movie duration: %.3lf seconds (%s) - %.2lf* kbp/sec bitrate (*=approximate)\n", seconds,
        format_duration(seconds).c_str(), kbps);
    if (flags & kDetailsDates) {
        std::printf("  Presentation Creation Date (UTC):     %s\n", mac_time_text(h.creationTime).c_str());
        std::printf("  Presentation Modification Date (UTC): %s\n", mac_time_text(h.modificationTime).c_str());
    }
    MovieContext movie;
    movie.timeScale = h.timeScale;
    movie.iods = read_object_descriptor(s);
    // Only the dates bit is passed on, as a boolean, so track rows show dates only when movie
    // dates were asked for.
    if (flags & kDetailsTracks) print_track_rows(s, movie, flags & kDetailsDates);
}

} // namespace vorn::mp4_tool
