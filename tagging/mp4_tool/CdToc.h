#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorn::mp4_tool {

// One track descriptor of a CD table of contents.
struct TocEntry {
    uint8_t session = 1;
    uint8_t controlAdr = 0x10;
    uint8_t point = 0;     // track 1-99, or a special entry (0xA2 the lead-out)
    uint8_t pmin = 0;
    uint8_t psec = 0;
    uint8_t pframe = 0;
};
using CdToc = std::vector<TocEntry>;

inline constexpr uint8_t kLeadOutPoint = 0xA2;

inline bool is_data_track(uint8_t controlAdr) { return (controlAdr & 0x40) != 0; }
bool toc_has_audio_track(const CdToc& toc);
std::optional<TocEntry> toc_lead_out(const CdToc& toc);
// Writes one 8-byte MCDI entry at `out`; returns 8.
size_t toc_entry_to_mcdi(const TocEntry& entry, uint8_t* out);
// The MCDI frame body: header, one entry per audio track, then the lead-out. Empty for an
// empty table; the result's size is the body's byte count.
std::vector<uint8_t> toc_to_mcdi(const CdToc& toc);
// The table of contents of the disc the text names, as an MCDI body. This system reads no
// disc, so the result is always empty.
std::vector<uint8_t> read_cd_toc(const std::string& disc);

} // namespace vorn::mp4_tool
