/*
 * Turns a CD table of contents into an MCDI body: a 4-byte header, then one 8-byte entry per audio
 * track in table order, then the lead-out entry when the table has one. Audio tracks are points 1
 * to 99 whose control byte lacks the data bit.
 */
#include "tagging/mp4_tool/CdToc.h"

#include "tagging/mp4_tool/ByteOrder.h"

namespace vorn::mp4_tool {

namespace {

bool is_audio_track(const TocEntry& e) { return e.point >= 1 && e.point <= 99 && !is_data_track(e.controlAdr); }

} // namespace

bool toc_has_audio_track(const CdToc& toc)
{
    for (const TocEntry& e : toc)
        if (is_audio_track(e)) return true;
    return false;
}

std::optional<TocEntry> toc_lead_out(const CdToc& toc)
{
    for (const TocEntry& e : toc)
        if (e.point == kLeadOutPoint) return e;
    return std::nullopt;
}

size_t toc_entry_to_mcdi(const TocEntry& entry, uint8_t* out)
{
    out[0] = entry.session;
    out[1] = entry.controlAdr;
    out[2] = 0;
    out[3] = entry.point;
    // Logical block address: 75 frames a second, less the 150-frame lead-in.
    const int64_t lba = int64_t(entry.pmin) * 4500 + int64_t(entry.psec) * 75 + entry.pframe - 150;
    // Example: 00:02:00 gives 150 - 150 = 0, and 03:00:00 gives 13500 - 150 = 13350.
    write_be32(out + 4, uint32_t(lba));
    return 8;
}

std::vector<uint8_t> toc_to_mcdi(const CdToc& toc)
{
    if (toc.empty()) return {};
    std::vector<uint8_t> body(4);
    uint8_t first = 0, last = 0;
    auto append = [&](const TocEntry& e) {
        body.resize(body.size() + 8);
        toc_entry_to_mcdi(e, body.data() + body.size() - 8);
    };
    for (const TocEntry& e : toc) {
        if (!is_audio_track(e)) continue;
        if (!first) first = e.point;
        last = e.point;
        append(e);
    }
    if (auto leadOut = toc_lead_out(toc)) append(*leadOut);
    // The first two header bytes hold the whole body's size: two audio tracks and a lead-out give
    // 4 + 3 * 8 = 28. A table with no audio track still gives 4 bytes, with first and last 0.
    write_be16(body.data(), uint16_t(body.size()));
    body[2] = first;
    body[3] = last;
    return body;
}

std::vector<uint8_t> read_cd_toc(const std::string&) { return {}; }

} // namespace vorn::mp4_tool
