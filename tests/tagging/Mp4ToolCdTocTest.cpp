/*
 * Checks how a CD table of contents becomes an MCDI body. The body is a 4-byte header (big-endian
 * total length, then the first and last track points) followed by 8-byte entries. Each entry holds
 * session, control, a zero byte, point, and a big-endian LBA. Audio tracks come first and the
 * lead-out last. The LBA is minutes × 4500 + seconds × 75 + frames − 150.
 */
#include "tagging/mp4_tool/ByteOrder.h"
#include "tagging/mp4_tool/CdToc.h"

#include <gtest/gtest.h>

using namespace vorn::mp4_tool;

namespace {

TocEntry track(uint8_t point, uint8_t m, uint8_t s, uint8_t f, uint8_t control = 0x10)
{
    return TocEntry{1, control, point, m, s, f};
}

// Entry n starts after the 4-byte header, at 8 bytes per entry, and its LBA is the entry's second
// 32-bit word.
uint32_t lba_at(const std::vector<uint8_t>& body, size_t entry) { return read_be32(body.data() + 4 + 8 * entry + 4); }

TEST(CdToc, AudioTracksThenLeadOut)
{
    CdToc toc;
    for (uint8_t n = 1; n <= 10; ++n) toc.push_back(track(n, uint8_t(n * 3), 0, 0));
    toc.push_back(track(11, 40, 0, 0, 0x54)); // data track
    toc.push_back(track(kLeadOutPoint, 45, 0, 0));
    const std::vector<uint8_t> body = toc_to_mcdi(toc);
    // 4 + 8 × 11 = 92: the ten audio tracks plus the lead-out. The data track with control 0x54 is
    // not in the body.
    ASSERT_EQ(body.size(), 92u);
    EXPECT_EQ(read_be16(body.data()), 92);
    EXPECT_EQ(body[2], 1);
    EXPECT_EQ(body[3], 10);
    EXPECT_EQ(body[4 + 8 * 10 + 3], kLeadOutPoint);
    // A lead-out at 45:00:00 gives 45 × 4500 − 150 = 202350.
    EXPECT_EQ(lba_at(body, 10), 45u * 4500 - 150);
    EXPECT_EQ(lba_at(body, 1), 6u * 4500 - 150);
    // session, control, 0, point
    EXPECT_EQ(body[4 + 8], 1);
    EXPECT_EQ(body[4 + 8 + 1], 0x10);
    EXPECT_EQ(body[4 + 8 + 2], 0);
    EXPECT_EQ(body[4 + 8 + 3], 2);
}

TEST(CdToc, EdgeCases)
{
    EXPECT_TRUE(toc_to_mcdi({}).empty());
    uint8_t entry[8];
    // 0:02:00 is frame 150, so its LBA comes out as 0.
    EXPECT_EQ(toc_entry_to_mcdi(track(1, 0, 2, 0), entry), 8u);
    EXPECT_EQ(read_be32(entry + 4), 0u);
    // Without a lead-out: the header and the tracks only.
    const std::vector<uint8_t> body = toc_to_mcdi({track(3, 0, 2, 0), track(4, 5, 1, 7)});
    ASSERT_EQ(body.size(), 20u);
    EXPECT_EQ(body[2], 3);
    EXPECT_EQ(body[3], 4);
    EXPECT_EQ(lba_at(body, 1), 5u * 4500 + 75 + 7 - 150);
    // Control 0x44 makes the only track a data track, so no audio track is found; the lead-out
    // does not count as one.
    EXPECT_FALSE(toc_has_audio_track({track(1, 0, 2, 0, 0x44), track(kLeadOutPoint, 1, 0, 0)}));
    EXPECT_TRUE(toc_has_audio_track({track(1, 0, 2, 0)}));
    EXPECT_FALSE(toc_lead_out({track(1, 0, 2, 0)}).has_value());
    EXPECT_TRUE(read_cd_toc("/dev/cdrom").empty());
}

} // namespace
