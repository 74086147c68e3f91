/*
 * Writes DSDIFF files, either one track or a whole-area edit master, as an output_writer driven by
 * an extract_job. start writes a header with zero counts. write appends each frame either as raw
 * DSD bytes or as a DSTF chunk whose offset is recorded for the DST index. finish pads the sound
 * data, appends a trailer and rewrites the header at offset 0 with the final sizes. The trailer
 * holds the DST index, a DIIN chunk with marks and artist and title texts, two comments, and ID3
 * tags; header and trailer are rebuilt together because the form size counts both.
 */
#include "libsacd/charset.h"
#include "libsacd/string_utils.h"
#include "output/byte_buffer.h"
#include "output/frame_list.h"
#include "output/extract_job.h"
#include "output/output_format.h"
#include "output/track_tag.h"

#include <cstdio>
#include <ctime>
#include <string>

namespace sacd {

namespace {

// 2822400 / 75 = 37632, so SAMPLES_PER_FRAME is the sample count of one 1/75-second frame at this
// rate.
constexpr std::uint32_t SAMPLE_RATE = 2822400;
constexpr std::uint32_t SAMPLES_PER_FRAME = 37632;
constexpr const char* BANNER = "Extracted by isodsd of Vorn Player 0.1.0";

enum mark_type : std::uint16_t { mark_track_start = 0, mark_track_stop = 1, mark_program_start = 2, mark_index = 4 };

// One entry of the DSTI index: where a frame's data starts in the file, and its length in bytes.
struct dst_index_entry {
    std::uint64_t offset;
    std::uint32_t length;
};

void channel_ids(byte_buffer& b, int n)
{
    // Fixed IDs for 2, 5 and 6 channels. Any other count gets "C" and a three-digit number, of
    // which only the first four characters are written, e.g. "C000".
    static const char* five[] = {"MLFT", "MRGT", "C   ", "LS  ", "RS  "};
    static const char* six[] = {"MLFT", "MRGT", "C   ", "LFE ", "LS  ", "RS  "};
    for (int c = 0; c < n; ++c) {
        if (n == 2) {
            b.put(c == 0 ? "SLFT" : "SRGT");
        } else if (n == 5) {
            b.put(five[c]);
        } else if (n == 6) {
            b.put(six[c]);
        } else {
            char id[16];
            std::snprintf(id, sizeof id, "C%03i", c);
            b.put(std::string_view(id, 4));
        }
    }
}

std::uint16_t loudspeaker_config(int n)
{
    return n == 2 ? 0 : n == 5 ? 3 : n == 6 ? 4 : 65535;
}

// A chunk of 4 + length + text (+ pad): DIAR, DITI.
void text_chunk(byte_buffer& b, const char* id, const std::string& text)
{
    b.put(id);
    // The size is 4 bytes of count plus the text padded to even: a 5-byte text gives 6 + 4 = 10.
    b.be((text.size() + 1) / 2 * 2 + 4, 8);
    b.be(text.size(), 4);
    b.put(text);
    b.pad_even();
}

// A text of the disc for DIAR and DITI: ISO-8859-1 where it fits, else the bytes the disc
// holds in its own character set (code 0-7).
std::string chunk_text(const std::string& utf8, std::uint8_t charset)
{
    // Latin-1 is tried first; only text that it cannot hold exactly is converted to the disc's own
    // character set.
    if (auto latin1 = utf8_to_latin1_exact(utf8))
        return std::move(*latin1);
    return convert_charset(utf8, "UTF-8", disc_charset_name(charset));
}

// chunk_text of a text shortened at a character to at most max_bytes. No character of the
// disc's sets takes more bytes than in UTF-8, so dropping the excess from the UTF-8 text never
// drops a character that would fit.
std::string fitted_chunk_text(std::string utf8, std::uint8_t charset, std::size_t max_bytes)
{
    std::string text = chunk_text(utf8, charset);
    // Each pass shortens the UTF-8 text by the converted text's excess and converts again, until
    // the result fits; an excess as large as the text empties it.
    while (text.size() > max_bytes) {
        const std::size_t excess = text.size() - max_bytes;
        cut_utf8(utf8, utf8.size() > excess ? utf8.size() - excess : 0);
        text = chunk_text(utf8, charset);
    }
    return text;
}

// A track's own text (in its area's character set), else the disc text given.
std::string track_or_disc_text(const disc_handle& d, int area, int track, int slot, const std::string& disc_text)
{
    // The track's own text is converted with the area's character set, and the fallback disc text
    // with the master TOC's first one.
    const std::string own = track_text(d, area, track, slot);
    if (!own.empty())
        return chunk_text(own, d.area[static_cast<std::size_t>(area)].toc.character_set);
    return disc_text.empty() ? std::string() : chunk_text(disc_text, d.mtoc.text_charset[0]);
}

// Mark flags: bit 0 from bit 6 of the time code's flags, bits 1-3 from its bits 3-5.
std::uint16_t mark_flags(const time_code& t)
{
    return static_cast<std::uint16_t>(((t.flags >> 6) & 1) | (((t.flags >> 3) & 7) << 1));
}

void mark(byte_buffer& b, std::uint32_t frames, mark_type type, std::uint16_t flags)
{
    const std::uint32_t seconds = frames / 75;
    b.put("MARK");
    // 22 data bytes: hours 2, minutes 1, seconds 1, samples 4, offset 4, type 2, channel 2, flags
    // 2, text length 4. Example: 4651 frames is 62 s, which gives 0 h, 1 min, 2 s; 4651 % 75 = 1
    // frame, which is 37632 samples.
    b.be(22, 8);
    b.be(seconds / 3600, 2);
    b.put8(static_cast<std::uint8_t>(seconds % 3600 / 60));
    b.put8(static_cast<std::uint8_t>(seconds % 60));
    b.be(static_cast<std::uint64_t>(frames % 75) * SAMPLES_PER_FRAME, 4);
    b.be(0, 4);       // offset
    b.be(type, 2);
    b.be(0, 2);       // channel
    b.be(flags, 2);
    b.be(0, 4);       // text length
}

void comment(byte_buffer& b, int year, int month, int day, int hour, int minute, std::uint16_t reference,
             const std::string& text)
{
    b.be(static_cast<std::uint64_t>(year), 2);
    b.put8(static_cast<std::uint8_t>(month));
    b.put8(static_cast<std::uint8_t>(day));
    b.put8(static_cast<std::uint8_t>(hour));
    b.put8(static_cast<std::uint8_t>(minute));
    b.be(3, 2);   // comment type
    b.be(reference, 2);
    b.be(text.size(), 4);
    b.put(text);
    b.pad_even();
}

class dsdiff_writer final : public output_writer {
public:
    explicit dsdiff_writer(bool edit_master) : edit_master_(edit_master) {}

    int start(extract_job& job) override
    {
        dst_ = job.dst_area && !job.plain_dsd_output;
        build(job);
        return job.write(header_.data(), header_.size()) ? 0 : -1;
    }

    int write(extract_job& job, const std::uint8_t* data, std::size_t length) override
    {
        ++frame_count_;
        // Plain DSD frames go straight to the file, and their bytes are counted as sound data.
        if (!dst_) {
            sound_bytes_ += length;
            return job.write(data, length) ? 0 : -1;
        }
        // The frame's data begins after the DSTF id and its 8-byte size, 12 bytes past the current
        // position.
        index_.push_back({job.tell() + 12, static_cast<std::uint32_t>(length)});
        byte_buffer chunk;
        chunk.put("DSTF");
        chunk.be(length, 8);
        chunk.put(data, length);
        chunk.pad_even();
        // The DST sound size counts each DSTF chunk whole, including its header and pad.
        sound_bytes_ += chunk.size();
        return job.write(chunk.data(), chunk.size()) ? 0 : -1;
    }

    int finish(extract_job& job) override
    {
        // The sound data is padded to an even length before the trailer, so the chunks after it
        // stay aligned.
        if (sound_bytes_ % 2) {
            const std::uint8_t zero = 0;
            if (!job.write(&zero, 1))
                return -1;
            ++sound_bytes_;
        }
        // Rebuilt with the final frame count and sound size. The header's length depends only on
        // the channel count and the DST choice, so the new header has the same length as the one
        // start wrote and fits over it at offset 0.
        build(job);
        if (!job.write(trailer_.data(), trailer_.size()) || !job.seek(0))
            return -1;
        return job.write(header_.data(), header_.size()) ? 0 : -1;
    }

private:
    void build(const extract_job& job)
    {
        // The trailer is built first because the header's FRM8 size includes the trailer's length.
        build_trailer(job);
        build_header(job);
    }

    void build_header(const extract_job& job)
    {
        const int n = job.channel_count;
        byte_buffer& h = header_;
        h.clear();
        h.put("FRM8");
        h.be(0, 8);   // set below
        h.put("DSD ");
        h.put("FVER");
        h.be(4, 8);
        h.be(0x01050000, 4);
        h.put("PROP");
        h.be(0, 8);   // set below
        // The PROP size, written as zero above, is filled in at prop_at - 8 once its contents
        // (from "SND " to the end of LSCO) are known.
        const std::size_t prop_at = h.size();
        h.put("SND ");
        h.put("FS  ");
        h.be(4, 8);
        h.be(SAMPLE_RATE, 4);
        h.put("CHNL");
        // 2 bytes of channel count plus a four-character ID per channel.
        h.be(2 + 4 * static_cast<std::uint64_t>(n), 8);
        h.be(static_cast<std::uint64_t>(n), 2);
        channel_ids(h, n);
        const std::string_view name = dst_ ? "DST Encoded" : "not compressed";
        h.put("CMPR");
        // 4 bytes of type, 1 byte of name length and the name, padded to even: "not compressed"
        // (14 bytes) gives 20, and "DST Encoded" (11 bytes) gives 16.
        h.be((5 + name.size() + 1) / 2 * 2, 8);
        h.put(dst_ ? "DST " : "DSD ");
        h.put8(static_cast<std::uint8_t>(name.size()));
        h.put(name);
        h.pad_even();
        h.put("LSCO");
        h.be(2, 8);
        h.be(loudspeaker_config(n), 2);
        h.be_at(prop_at - 8, h.size() - prop_at, 8);
        if (dst_) {
            h.put("DST ");
            // The DST chunk holds the 18-byte FRTE chunk (4 id, 8 size, 4 frame count, 2 rate)
            // ahead of the DSTF chunks.
            h.be((sound_bytes_ + 18 + 1) / 2 * 2, 8);
            h.put("FRTE");
            h.be(6, 8);
            h.be(frame_count_, 4);
            h.be(75, 2);
        } else {
            h.put("DSD ");
            h.be((sound_bytes_ + 1) / 2 * 2, 8);
        }
        h.pad_even();
        // The FRM8 size leaves out its own 12-byte id and size field; one is added when the
        // trailer's and the sound's lengths differ in parity.
        std::uint64_t form = trailer_.size() + h.size() + sound_bytes_ - 12;
        if ((trailer_.size() % 2) != (sound_bytes_ % 2))
            ++form;
        h.be_at(4, form, 8);
    }

    void build_trailer(const extract_job& job)
    {
        const disc_handle& d = *job.handle;
        byte_buffer& t = trailer_;
        t.clear();
        // The DSTI index is written only for DST output with at least one frame.
        if (dst_ && frame_count_ > 0) {
            t.put("DSTI");
            t.be(12 * index_.size(), 8);
            for (const dst_index_entry& e : index_) {
                t.be(e.offset, 8);
                t.be(e.length, 4);
            }
        }

        byte_buffer diin;
        const area_info* area = job.area >= 0 && job.area < d.area_count ? &d.area[static_cast<std::size_t>(job.area)]
                                                                          : nullptr;
        if (edit_master_) {
            // The EMID chunk is written with a size of zero.
            diin.put("EMID");
            diin.be(0, 8);
            if (area)
                edit_master_marks(diin, *area, job.accounts);
        } else if (const std::uint32_t length = area ? declared_frames(*area, job.track) : 0; length > 0) {
            // The track's length in its track times.
            mark(diin, length, mark_index, 0);
        } else {
            // Without them, where its frames end in the file.
            mark(diin, static_cast<std::uint32_t>(job.accounts.empty() ? 0 : job.accounts[0].end.value_or(0)), mark_index, 0);
        }
        // The edit master carries the album's texts, a track file its track's.
        const int track = edit_master_ ? -1 : job.track;
        const std::string artist = track_or_disc_text(d, job.area, track, track_text_performer, album_artist_text(d));
        if (!artist.empty())
            text_chunk(diin, "DIAR", artist);
        const std::string title = track_or_disc_text(d, job.area, track, track_text_title, album_title_text(d));
        if (!title.empty())
            text_chunk(diin, "DITI", title);
        t.put("DIIN");
        t.be(diin.size(), 8);
        t.put(diin.data(), diin.size());

        byte_buffer comt;
        // The count of comments that follow: the disc date with the album, then the time of
        // extraction.
        comt.be(2, 2);
        std::string album = album_title_text(d);
        if (album.empty())
            album = "Unknown";
        // The prefix is 27 bytes, so cutting the album to 512 - 28 = 484 bytes keeps the comment
        // text at 511 bytes or fewer.
        comment(comt, d.mtoc.disc_year, d.mtoc.disc_month, d.mtoc.disc_day, 0, 0, 0,
                "Material ripped from SACD: " + fitted_chunk_text(album, d.mtoc.text_charset[0], 512 - 28));
        const std::time_t now = std::time(nullptr);
        // localtime_r fills a local struct; the extraction's date, hour and minute go into the
        // second comment.
        std::tm local{};
        ::localtime_r(&now, &local);
        comment(comt, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, 2, BANNER);
        t.put("COMT");
        t.be(comt.size(), 8);
        t.put(comt.data(), comt.size());

        if (edit_master_) {
            // The edit master carries one ID3 chunk per track of the area; a track file carries
            // only its own.
            const int tracks = area ? area->toc.track_count : 0;
            for (int k = 0; k < tracks; ++k)
                id3_chunk(t, sacd_track_tag(d, job.area, k));
        } else {
            id3_chunk(t, sacd_track_tag(d, job.area, job.track));
        }
    }

    static void id3_chunk(byte_buffer& t, const std::vector<std::uint8_t>& tag)
    {
        t.put("ID3 ");
        // The size is the tag's length padded to even.
        t.be((tag.size() + 1) / 2 * 2, 8);
        t.put(tag.data(), tag.size());
        t.pad_even();
    }

    // The marks where the tracks' frames are in the file (from the job's accounts once its frames
    // are read; before, from the table of contents).
    static void edit_master_marks(byte_buffer& b, const area_info& area, const std::vector<track_account>& accounts)
    {
        const std::size_t n = area.track_start_time.size();
        const auto start_flags = [&](std::size_t k) { return k < n ? mark_flags(area.track_start_time[k]) : std::uint16_t{0}; };
        const auto stop_flags = [&](std::size_t k) {
            return k < area.track_length_time.size() ? mark_flags(area.track_length_time[k]) : std::uint16_t{0};
        };
        // The program start mark is always written at 0, with the first track's start flags.
        mark(b, 0, mark_program_start, start_flags(0));
        if (!accounts.empty()) {
            for (std::size_t k = 0; k < accounts.size(); ++k) {
                const track_account& a = accounts[k];
                // A track none of whose frames were read gets no marks.
                if (!a.start)
                    continue;
                mark(b, static_cast<std::uint32_t>(*a.start), mark_track_start, start_flags(k));
                const track_account* next = k + 1 < accounts.size() ? &accounts[k + 1] : nullptr;
                // The stop mark is left out when the next track starts where this one ends. It is
                // written for the last track, before an unread track, and before a gap.
                if (!next || !next->start || *a.end < *next->start)
                    mark(b, static_cast<std::uint32_t>(*a.end), mark_track_stop, stop_flags(k));
            }
            return;
        }
        // Without accounts, marks come from the table of contents' start and length times, with
        // the same rule for stop marks.
        for (std::size_t k = 0; k < n; ++k) {
            const std::uint32_t start = frames_of(area.track_start_time[k]);
            const std::uint32_t end = start + frames_of(area.track_length_time[k]);
            mark(b, start, mark_track_start, start_flags(k));
            const bool last = k + 1 == n;
            if (last || end < frames_of(area.track_start_time[k + 1]))
                mark(b, end, mark_track_stop, stop_flags(k));
        }
    }

    bool edit_master_;
    // Set by start from the job: DST output is used only for a DST area when plain DSD was not
    // asked for.
    bool dst_ = false;
    byte_buffer header_;
    byte_buffer trailer_;
    std::uint64_t frame_count_ = 0;
    std::uint64_t sound_bytes_ = 0;
    std::vector<dst_index_entry> index_;
};

} // namespace

std::unique_ptr<output_writer> make_dsdiff_writer(bool edit_master)
{
    return std::make_unique<dsdiff_writer>(edit_master);
}

} // namespace sacd
