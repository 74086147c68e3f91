#pragma once

#include "libsacd/disc_handle.h"
#include "libsacd/disc_texts.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sacd {

// The ID3v2.3 tag of a track (from 0) of an area, built from the disc texts.
std::vector<std::uint8_t> sacd_track_tag(const disc_handle& handle, int area, int track);

// ID3v1 genre index of an SACD genre code (low 5 bits used; code 31 counts as "Other").
int sacd_genre_to_id3(std::uint8_t code);

// The artist (else the album title), shared by the writers.
std::string album_artist_text(const disc_handle& handle);
// Track text slot of a track, empty when the area has no such track.
std::string track_text(const disc_handle& handle, int area, int track, int slot);

} // namespace sacd
