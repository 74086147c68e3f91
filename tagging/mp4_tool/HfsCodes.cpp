/*
 * Picks the four-character HFS file type for an output file from the sample entry types found in
 * the scan, the file names and the audiobook switch. Each stsd atom at level 6 gives one entry
 * type; the flags it sets decide the code.
 */
#include "tagging/mp4_tool/Helpers.h"

#include "tagging/mp4_tool/AtomTable.h"
#include "tagging/mp4_tool/ByteOrder.h"

#include <algorithm>
#include <cctype>

namespace vorn::mp4_tool {

namespace {

bool ends_in_mp4(const std::string& path)
{
    if (path.size() < 4) return false;
    std::string tail = path.substr(path.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return tail == ".mp4";
}

} // namespace

std::string hfs_type_code(const ToolState& s, const std::string& source, const std::string& output, bool audiobook)
{
    // The audiobook switch wins over whatever the tracks hold.
    if (audiobook) return "M4B ";
    bool video = false, audio = false, pictureOrText = false;
    for (int a : list_order(s)) {
        const AtomRecord& r = s.atoms[size_t(a)];
        if (!r.is("stsd") || r.level != 6) continue;
        // A deep scan has the entries as atoms of their own.
        const int first = child_count_or_nth(s, a, 1);
        // The entry type comes from the name of the stsd's first child when it has one, else from
        // the value kept in `ancillary`.
        const uint32_t entry = first >= 0 ? read_be32(reinterpret_cast<const uint8_t*>(s.atoms[size_t(first)].name.data())) : r.ancillary;
        video = video || entry == four_cc("mp4v") || entry == four_cc("avc1") || entry == four_cc("drmi");
        audio = audio || entry == four_cc("mp4a");
        pictureOrText = pictureOrText || entry == four_cc("jpeg") || entry == four_cc("text") || entry == four_cc("tx3g");
    }
    // Example: an output named "book.MP4" with an mp4a and a tx3g entry and no video gives "M4B ".
    // Without an ".mp4" name and without video, the result is empty.
    if (ends_in_mp4(source) || ends_in_mp4(output)) return video ? "M4V " : audio && pictureOrText ? "M4B " : "M4A ";
    return video ? "M4V " : "";
}

} // namespace vorn::mp4_tool
