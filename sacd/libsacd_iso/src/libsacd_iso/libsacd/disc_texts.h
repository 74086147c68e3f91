#pragma once

// The disc texts that names, tags and edit masters fall back on.

#include "libsacd/disc_handle.h"

#include <initializer_list>
#include <string>

namespace sacd {

// The first of the slots whose text is present, else empty.
std::string first_disc_text(const disc_handle& handle, std::initializer_list<disc_text_slot> slots);
// The album title, its second form, the disc title, its second form: the first present.
std::string album_title_text(const disc_handle& handle);
// The album artist, its second form, the disc artist, its second form: the first present.
std::string disc_artist_text(const disc_handle& handle);

} // namespace sacd
