/*
 * Writes a DSF file from interleaved DSD bytes. start records the channel count and track tag and
 * writes a provisional header. write bit-reverses each byte and deals the bytes round-robin into
 * one 4096-byte block per channel, flushing all blocks together whenever they fill. finish flushes
 * the last partial blocks, appends the tag, seeks back to offset 0 and rewrites the header with
 * the final sizes. The running totals block_bytes_ and data_bytes_ feed that header, so finish
 * must come after every write.
 */
#include "output/byte_buffer.h"
#include "output/extract_job.h"
#include "output/output_format.h"
#include "output/track_tag.h"

#include <array>

namespace sacd {

namespace {

constexpr std::size_t BLOCK_SIZE = 4096;
constexpr std::uint64_t HEADER_SIZE = 92;
constexpr std::uint32_t SAMPLE_RATE = 2822400;

// Builds at compile time a table that maps each byte to its bit-reversed value, so 0x01 becomes
// 0x80 and 0x0E becomes 0x70.
constexpr std::array<std::uint8_t, 256> make_reversed()
{
    std::array<std::uint8_t, 256> table{};
    for (unsigned v = 0; v < 256; ++v) {
        unsigned r = 0;
        for (int b = 0; b < 8; ++b)
            r |= ((v >> b) & 1u) << (7 - b);
        table[v] = static_cast<std::uint8_t>(r);
    }
    return table;
}
constexpr std::array<std::uint8_t, 256> reversed = make_reversed();

// DSF channel type by channel count: mono, stereo, 3 channels, quad, 5 channels, 5.1.
std::uint32_t channel_type(int channels)
{
    static constexpr std::array<std::uint32_t, 7> types = {2, 1, 2, 3, 4, 6, 7};
    return channels >= 1 && channels <= 6 ? types[static_cast<std::size_t>(channels)] : 2;
}

class dsf_writer final : public output_writer {
public:
    int start(extract_job& job) override
    {
        channels_ = job.channel_count;
        tag_ = sacd_track_tag(*job.handle, job.area, job.track);
        return write_header(job);
    }

    // Input is interleaved one byte per channel: for stereo, L0 R0 L1 R1 go to blocks_[0][0],
    // blocks_[1][0], blocks_[0][1] and blocks_[1][1]. fill_ advances only once every channel has
    // its byte for the current column.
    int write(extract_job& job, const std::uint8_t* data, std::size_t length) override
    {
        for (std::size_t i = 0; i < length; ++i) {
            blocks_[next_channel_][fill_] = reversed[data[i]];
            if (++next_channel_ == channels_) {
                next_channel_ = 0;
                if (++fill_ == BLOCK_SIZE && flush_blocks(job, BLOCK_SIZE) != 0)
                    return -1;
            }
        }
        return 0;
    }

    int finish(extract_job& job) override
    {
        // A partly filled frame column still counts for the channels that received it.
        const std::size_t used = fill_ + (next_channel_ > 0 ? 1 : 0);
        if (used > 0 && flush_blocks(job, used) != 0)
            return -1;
        // The tag is written after the audio blocks and before seeking back, because every write
        // after seek(0) overwrites the header area.
        if (!job.write(tag_.data(), tag_.size()) || !job.seek(0))
            return -1;
        return write_header(job);
    }

private:
    // Writes every channel's block (zero-padded); used bytes per block count as audio data.
    int flush_blocks(extract_job& job, std::size_t used)
    {
        for (int c = 0; c < channels_; ++c) {
            if (!job.write(blocks_[static_cast<std::size_t>(c)].data(), BLOCK_SIZE))
                return -1;
            // The block is cleared so that a short last block is padded with zeros rather than
            // stale bytes.
            blocks_[static_cast<std::size_t>(c)].fill(0);
            block_bytes_ += BLOCK_SIZE;
        }
        data_bytes_ += used * static_cast<std::uint64_t>(channels_);
        fill_ = 0;
        next_channel_ = 0;
        return 0;
    }

    int write_header(extract_job& job)
    {
        // The chunk sizes written below are 28, 52 and 12 bytes, which add up to HEADER_SIZE 92.
        // The file size adds every padded block and the tag, and a tag offset of 0 marks no tag.
        const std::uint64_t tag_offset = tag_.empty() ? 0 : HEADER_SIZE + block_bytes_;
        byte_buffer h;
        h.put("DSD ");
        h.le(28, 8);
        h.le(HEADER_SIZE + block_bytes_ + tag_.size(), 8);
        h.le(tag_offset, 8);
        h.put("fmt ");
        h.le(52, 8);
        h.le(1, 4);
        h.le(0, 4);
        h.le(channel_type(channels_), 4);
        h.le(static_cast<std::uint64_t>(channels_), 4);
        h.le(SAMPLE_RATE, 4);
        h.le(1, 4);
        // The sample count per channel counts only the used bytes, at eight per byte: 1000 bytes
        // in each of 2 channels give 8000, and the zero padding of the last block is left out.
        h.le(channels_ > 0 ? data_bytes_ / static_cast<std::uint64_t>(channels_) * 8 : 0, 8);
        h.le(BLOCK_SIZE, 4);
        h.le(0, 4);
        h.put("data");
        // The data chunk size counts the padded blocks plus the chunk's own 12-byte header.
        h.le(block_bytes_ + 12, 8);
        return job.write(h.data(), h.size()) ? 0 : -1;
    }

    int channels_ = 2;
    std::vector<std::uint8_t> tag_;
    std::uint64_t block_bytes_ = 0;
    std::uint64_t data_bytes_ = 0;
    std::array<std::array<std::uint8_t, BLOCK_SIZE>, 6> blocks_{};
    std::size_t fill_ = 0;
    int next_channel_ = 0;
};

} // namespace

// The flag argument is not used.
std::unique_ptr<output_writer> make_dsf_writer(bool)
{
    return std::make_unique<dsf_writer>();
}

} // namespace sacd
