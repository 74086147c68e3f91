/*
 * Picks a disc text by trying slots in a fixed order and returning a copy of the first one that is
 * not empty. The title and artist helpers try both album slots before both disc slots.
 */
#include "libsacd/disc_texts.h"

namespace sacd {

std::string first_disc_text(const disc_handle& handle, std::initializer_list<disc_text_slot> slots)
{
    // An empty text counts as absent, so the next slot is tried.
    for (disc_text_slot slot : slots)
        if (!handle.texts[slot].empty())
            return handle.texts[slot];
    return {};
}

std::string album_title_text(const disc_handle& handle)
{
    return first_disc_text(handle, {text_album_title, text_album_title_2, text_disc_title, text_disc_title_2});
}

std::string disc_artist_text(const disc_handle& handle)
{
    return first_disc_text(handle, {text_album_artist, text_album_artist_2, text_disc_artist, text_disc_artist_2});
}

} // namespace sacd
