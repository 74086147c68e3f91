#pragma once

#include "tagging/mp4_tool/ToolState.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::mp4_tool {

// Adds one image to the covr item of the file's item list (ItemList.h), or removes covr with
// "REMOVE_ALL". iTunes-style files only. An image that cannot be read, is empty or is neither
// JPEG nor PNG leaves the table as it was: false, with the reason reported (report_error).
bool set_artwork(ToolState& s, const std::string& imagePath);
// Adds one image of `type` (13 JPEG, 14 PNG) to the covr item, as set_artwork does.
void add_cover_image(ToolState& s, const std::vector<uint8_t>& image, int type);
// The image becomes the payload of the covr 'data' atom `data`, in its place.
void replace_cover_image(ToolState& s, int data, const std::vector<uint8_t>& image, int type);
void ensure_itunes_handler(ToolState& s);
// A value atom: empty payload of the given type, `length` = 16 + offset.
void prepare_value_atom(ToolState& s, int atom, uint32_t dataType, uint32_t valueOffset, size_t capacity);
// Appends a big-endian integer of `width` bits (0: none) to the payload.
void append_value(ToolState& s, int atom, uint32_t value, int width);
// Text kinds of append_text: 0 UTF-8 (at most 255 characters), 1 long UTF-8, 3 whole text,
// 8 with its terminating zero, 16 UTF-16 big-endian after FE FF.
void append_text(ToolState& s, int atom, std::string_view text, int textType);
// The data atom of the item `item` (its type, "\xA9nam") in the file's item list made ready for a
// value of `dataType` (an empty text removes the item); -1 when the file is not iTunes-style or
// the item was removed.
int set_itunes_item(ToolState& s, std::string_view item, std::string_view text, uint32_t dataType);
// A standard genre goes into gnre by number, any other text into the (A9)gen text item; an
// empty text removes both.
void set_genre(ToolState& s, std::string_view genre);
// A 3GPP asset (titl, auth, dscp, ...) at movie level (track 0) or in track n, with its packed
// language (0: a plain full box) as UTF-8 or UTF-16; an empty value removes it.
void set_3gp_asset(ToolState& s, std::string_view name, std::string_view value, unsigned track, uint16_t language,
    bool utf16);
// A uuid atom named by the tool's uuid for `name` under `path`: type 1 holds the text, type 88
// the file the value names (its description, its suffix from the name, its MIME type, then its
// bytes, each after its length); an empty value removes the atom.
void set_uuid_atom(ToolState& s, const std::string& path, std::string_view name, uint32_t dataType,
    std::string_view value, std::string_view description = {}, std::string_view mimeType = {});

// The domain of the reverse-DNS items of the iTunes metadata format itself.
inline constexpr std::string_view kITunesReverseDnsDomain = "com.apple.iTunes";
// A '----' item named `name` in `domain`: no or an empty value removes it; otherwise a value of
// `dataType` is set: in the iTunes domain the item keeps one value, in another domain each set
// adds one. Returns the data atom, -1 when nothing was set.
int set_reverse_dns_item(ToolState& s, std::string_view name, std::optional<std::string_view> value, uint32_t dataType,
    std::string_view domain);
// Adds the uuid that marks an AVC Baseline track of 301 to 1200 macroblocks (level 3.0 at most)
// as playable at a higher resolution to track n's avc1 entry; needs a deep scan. False, with a
// message, when the track does not qualify or the uuid is there already.
bool add_ipod_uuid(ToolState& s, unsigned track);
// Copies moov.udta from the source into "<media path less its last four characters>-dump-<n>.raw";
// the path written, empty when there is no moov.udta or the copy failed.
std::string dump_user_data(ToolState& s);

} // namespace vorn::mp4_tool
