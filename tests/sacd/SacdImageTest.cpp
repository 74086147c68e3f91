// The image builder's audio sectors, read back by the sector layout alone: every frame comes
// back whole and in order, and each track's first sector holds its first frame start.

#include "tests/support/SacdImage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace img = vorn::test::sacdimage;

namespace {

// Frames rebuilt from the packets, the sector where each frame starts, and whether every sector
// carrying packets had its DST bit set exactly when dst was.
struct Reassembled {
    std::vector<std::string> frames;
    std::vector<std::uint32_t> startSectors;
    bool dstFlagsAgree = true;
};

Reassembled reassemble(const img::Image& image, const img::AreaLayout& area, bool dst)
{
    Reassembled out;
    std::string frame;
    int expectedSectors = 0;
    for (std::uint32_t s = area.dataStart; s <= area.dataEnd; ++s) {
        const auto* sector = reinterpret_cast<const std::uint8_t*>(image.bytes.data() + s * img::kSectorSize);
        // The header byte's top three bits count packets, bits 2 to 4 count frame starts, and bit
        // 0 marks DST.
        const int packets = sector[0] >> 5, starts = sector[0] >> 2 & 7;
        if (packets > 0)
            out.dstFlagsAgree = out.dstFlagsAgree && ((sector[0] & 1) != 0) == dst;
        // Payload begins after the header byte, two bytes per packet and one frame-info entry per
        // start: four bytes each with DST, three without. For example, 2 packets and 1 start with
        // DST give 1 + 4 + 4 = 9.
        std::size_t data = 1 + 2 * static_cast<std::size_t>(packets) + static_cast<std::size_t>(starts) * (dst ? 4 : 3);
        int startIndex = 0;
        for (int p = 0; p < packets; ++p) {
            const std::uint8_t b0 = sector[1 + 2 * p], b1 = sector[2 + 2 * p];
            // The length has eleven bits: the first byte's low three bits sit above the second
            // byte.
            const std::size_t length = (b0 & 7u) << 8 | b1;
            EXPECT_EQ(b0 >> 3 & 7, 2); // audio
            // The top bit marks a packet that begins a new frame, so the frame collected so far is
            // closed and this sector is recorded as a start.
            if (b0 & 0x80) {
                EXPECT_EQ(expectedSectors, 0); // the DST frame before spanned what it said
                if (!frame.empty())
                    out.frames.push_back(frame);
                frame.clear();
                out.startSectors.push_back(s);
                if (dst)
                    expectedSectors = sector[1 + 2 * packets + 4 * startIndex + 3] >> 2 & 0x1F;
                ++startIndex;
            }
            frame.append(reinterpret_cast<const char*>(sector) + data, length);
            data += length;
            if (dst)
                --expectedSectors;
        }
    }
    // The last frame must also end with its count used up.
    EXPECT_EQ(expectedSectors, 0);
    if (!frame.empty())
        out.frames.push_back(frame);
    return out;
}

} // namespace

TEST(SacdImageBuilder, AudioSectorsCarryTheFramesInOrder)
{
    img::Disc d = img::stereoDisc();
    d.multichannel = img::multichannelArea(5, 3);
    d.multichannel->frameFormat = 0;
    for (auto& t : d.multichannel->tracks)
        t.frames = {std::string(100, 'a'), std::string(7000, 'b'), std::string(3, 'c'), std::string(40000, 'd')};
    const img::Image image = img::build(d);

    // The two-channel area is read without DST and the multichannel area with DST.
    for (bool dst : {false, true}) {
        const img::AreaLayout& area = dst ? image.multichannel : image.twoChannel;
        const Reassembled back = reassemble(image, area, dst);
        EXPECT_EQ(back.frames, area.frames) << dst;
        EXPECT_TRUE(back.dstFlagsAgree) << dst;
        // Each track's first frame index is the sum of earlier tracks' frame counts; with counts 4
        // and 4, track 1 checks startSectors[4].
        std::size_t first = 0;
        for (std::size_t k = 0; k < area.trackStart.size(); ++k) {
            EXPECT_EQ(area.trackStart[k], back.startSectors.at(first)) << dst << " track " << k;
            first += area.trackFrames[k];
        }
    }
    EXPECT_EQ(image.twoChannel.frames.size(), 9u);
    EXPECT_EQ(image.twoChannel.frames[0].size(), 9408u);
    // The image must be a whole number of sectors.
    EXPECT_EQ(image.bytes.size() % img::kSectorSize, 0u);
}
