// The writers, the frame assembly and the output queue's job ranges, on hand-made inputs.
#include "libid3/id3.h"
#include "libsacd/scarletbook_read.h"
#include "output/cue_sheet.h"
#include "output/extract_job.h"
#include "output/frame_assembly.h"
#include "output/frame_list.h"
#include "output/output_format.h"
#include "output/output_queue.h"
#include "output/track_ranges.h"
#include "tests/sacd/ExtractSupport.h"
#include "tests/sacd/MemorySectorInput.h"
#include "tests/support/OtherUser.h"

#include <unistd.h>
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <tuple>

using namespace vorn::test;
using namespace sacd;

namespace {

// Builds one two-channel area with two tracks at sectors 100 and 200. Track 1 starts at 0:02 and
// lasts 0:50, so it ends at 0:52; track 2 starts at 1:00, which leaves an 8 s gap. Only track 2
// has a performer.
disc_handle discWithTexts()
{
    disc_handle d;
    d.texts[text_album_title] = "Album";
    d.texts[text_album_artist] = "Album Artist";
    // The date is 2001-02-03, which the tags and the sheet show.
    d.mtoc.disc_year = 2001;
    d.mtoc.disc_month = 2;
    d.mtoc.disc_day = 3;
    d.area_count = 1;
    d.two_channel_area = 0;
    area_info& a = d.area[0];
    a.toc.channel_count = 2;
    a.toc.track_count = 2;
    a.toc.frame_format = 2;
    a.track_start = {100, 200};
    a.track_length = {100, 100};
    a.texts.assign(2, track_texts{});
    a.texts[0][track_text_title] = "First";
    a.texts[1][track_text_title] = "Second";
    a.texts[1][track_text_performer] = "Soloist";
    a.track_start_time = {{0, 2, 0, 0}, {1, 0, 0, 0}};
    a.track_length_time = {{0, 50, 0, 0}, {0, 30, 0, 0}};
    return d;
}

// Writes frames through a format's writer into a file and returns the file.
std::string writeJob(const disc_handle& d, const char* format, int channels, bool dst, int track,
                     const std::vector<std::string>& frames)
{
    // The TempDir is removed on return, so the file is read into a string before that.
    TempDir dir;
    extract_job job;
    job.handle = &d;
    job.area = 0;
    job.track = track;
    job.channel_count = channels;
    job.dst_area = dst;
    job.plain_dsd_output = !dst;
    job.format = output_format_find(format);
    job.path = dir.file("out");
    // The writer is told whether the format carries the edit-master flag.
    job.writer = job.format->create_writer((job.format->flags & OUTPUT_FLAG_EDIT_MASTER) != 0);
    // The order is fixed: create the file, start, write each frame, finish, then commit.
    EXPECT_TRUE(job.create_file(-1));
    EXPECT_EQ(job.writer->start(job), 0);
    for (const std::string& f : frames)
        EXPECT_EQ(job.writer->write(job, reinterpret_cast<const std::uint8_t*>(f.data()), f.size()), 0);
    EXPECT_EQ(job.writer->finish(job), 0);
    EXPECT_TRUE(job.commit_file());
    return readFile(job.path);
}

std::vector<Chunk> trailerOf(const std::string& f)
{
    // The sound data chunk sits at 128 in a DST file and at 132 otherwise.
    const std::size_t sound = f.find("DST ", 100) != std::string::npos && f.substr(98, 4) == "DST " ? 128 : 132;
    // Skips the 12-byte header and the big-endian size read at sound+4; DST data of 30054 bytes
    // puts the trailer at 128 + 12 + 30054 = 30194.
    return dsdiffChunks(f, sound + 12 + be(f, sound + 4, 8), f.size());
}

std::string tagText(const std::string& tag, const char (&id)[5])
{
    id3_tag* t = id3_tag_from_memory(tag.data(), tag.size(), 0);
    if (!t)
        return "<no tag>";
    id3_frame* frame = id3_find_frame(t, id3_frame_id(id));
    const std::string text = frame ? id3_frame_get_text(frame).value_or("") : "<none>";
    id3_tag_close(t);
    return text;
}

} // namespace

TEST(OutputFormats, FoundByNameWithoutRegardToCase)
{
    EXPECT_EQ(output_format_find("DSF")->flags, OUTPUT_FLAG_DSD);
    EXPECT_EQ(output_format_find("dsdiff")->flags, 6);
    EXPECT_EQ(output_format_find("DSDIFF_Edit_Master")->flags, 14);
    EXPECT_EQ(output_format_find("iso")->flags, OUTPUT_FLAG_RAW);
    EXPECT_EQ(output_format_find("wav"), nullptr);
}

TEST(DsdiffWriter, DstFramesIndexAndPadding)
{
    const disc_handle d = discWithTexts();
    const std::vector<std::string> frames = {std::string(10000, 'a'), std::string(10001, 'b'), std::string(9998, 'c')};
    const std::string f = writeJob(d, "dsdiff", 2, true, 0, frames);
    ASSERT_EQ(f.substr(128, 4), "DST ");
    // 30054 bytes are three frame chunks of 10012, 10014 and 10010 bytes, plus an 18-byte first
    // chunk whose payload starts with the frame count 3.
    EXPECT_EQ(be(f, 132, 8), 30054u);
    const auto sound = dsdiffChunks(f, 140, 140 + 30054);
    ASSERT_EQ(sound.size(), 4u);
    EXPECT_EQ(be(f, sound[0].offset + 12, 4), 3u);
    const std::uint64_t sizes[] = {10012, 10014, 10010};
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(12 + sound[i + 1].size + sound[i + 1].size % 2, sizes[i]);
    const auto trailer = trailerOf(f);
    ASSERT_EQ(trailer[0].id, "DSTI");
    // Three index entries of 12 bytes each: an 8-byte offset of the frame's data and a 4-byte
    // length.
    EXPECT_EQ(trailer[0].size, 36u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(be(f, trailer[0].offset + 12 + 12 * i, 8), sound[i + 1].offset + 12);
        EXPECT_EQ(be(f, trailer[0].offset + 20 + 12 * i, 4), frames[i].size());
    }
    // The form size counts everything after the file's first 12 bytes.
    EXPECT_EQ(be(f, 4, 8), f.size() - 12);
}

TEST(DsdiffWriter, ChannelIdsAndLoudspeakerConfiguration)
{
    struct Case {
        int channels;
        std::string ids;
        std::uint64_t config;
    } cases[] = {{5, "MLFTMRGTC   LS  RS  ", 3}, {6, "MLFTMRGTC   LFE LS  RS  ", 4}, {3, "C000C001C002", 65535}};
    const disc_handle d = discWithTexts();
    for (const Case& c : cases) {
        const std::string f = writeJob(d, "dsdiff", c.channels, false, 0, {std::string(4704u * c.channels, 'x')});
        // The channel count is 2 bytes at offset 76, and the ids follow at 78.
        EXPECT_EQ(be(f, 76, 2), static_cast<std::uint64_t>(c.channels));
        EXPECT_EQ(f.substr(78, c.ids.size()), c.ids);
        // The loudspeaker chunk begins 32 bytes after the ids.
        const std::size_t lsco = 78 + c.ids.size() + 32;
        EXPECT_EQ(f.substr(lsco, 4), "LSCO") << c.channels;
        EXPECT_EQ(be(f, lsco + 12, 2), c.config);
    }
}

TEST(DsdiffWriter, MissingPerformerFallsBackToTheAlbumArtist)
{
    const disc_handle d = discWithTexts();
    const std::string f = writeJob(d, "dsdiff", 2, false, 0, {std::string(9408, 'x')});
    const auto trailer = trailerOf(f);
    // The trailer's first chunk holds sub-chunks, of which the second is the artist.
    const auto diin = dsdiffChunks(f, trailer[0].offset + 12, trailer[0].offset + 12 + trailer[0].size);
    ASSERT_EQ(diin.at(1).id, "DIAR");
    // Track 1 has no performer, so the album artist is written in its place.
    EXPECT_EQ(f.substr(diin[1].offset + 16, 12), "Album Artist");
    const Chunk* id3 = findChunk(trailer, "ID3 ");
    ASSERT_TRUE(id3);
    const std::string tag = f.substr(id3->offset + 12, id3->size);
    EXPECT_EQ(tagText(tag, "TPE1"), "Album Artist");
    EXPECT_EQ(tagText(tag, "TIT2"), "First");
    EXPECT_EQ(tagText(tag, "TCON"), "Other");
    EXPECT_EQ(tagText(tag, "TYER"), "2001");
    // Day then month: 3 February gives 0302.
    EXPECT_EQ(tagText(tag, "TDAT"), "0302");
    // Track index 0 is track number 1.
    EXPECT_EQ(tagText(tag, "TRCK"), "1");
    // The second track has its own performer.
    const std::string g = writeJob(d, "dsdiff", 2, false, 1, {std::string(9408, 'x')});
    const auto trailerB = trailerOf(g);
    const Chunk* id3b = findChunk(trailerB, "ID3 ");
    EXPECT_EQ(tagText(g.substr(id3b->offset + 12, id3b->size), "TPE1"), "Soloist");
}

TEST(DsdiffWriter, EditMasterMarksAGapWithAStop)
{
    const disc_handle d = discWithTexts();   // track 1 ends at 0:52, track 2 starts at 1:00
    const std::string f = writeJob(d, "dsdiff_edit_master", 2, false, 0, {std::string(9408, 'x')});
    const auto trailer = trailerOf(f);
    const auto diin = dsdiffChunks(f, trailer[0].offset + 12, trailer[0].offset + 12 + trailer[0].size);
    std::vector<std::uint64_t> types;
    for (const Chunk& c : diin)
        if (c.id == "MARK")
            types.push_back(be(f, c.offset + 24, 2));
    // The mark types in order, one list for the whole area.
    EXPECT_EQ(types, (std::vector<std::uint64_t>{2, 0, 1, 0, 1}));
    // The first stop at 0:52: minutes 0, seconds 52.
    EXPECT_EQ(be(f, diin[3].offset + 14, 1), 0u);
    EXPECT_EQ(be(f, diin[3].offset + 15, 1), 52u);
    int id3 = 0;
    for (const Chunk& c : trailer)
        id3 += c.id == "ID3 ";
    // One ID3 chunk per track.
    EXPECT_EQ(id3, 2);
}

TEST(DsfWriter, BitsReversedAndChannelsInBlocks)
{
    disc_handle d = discWithTexts();
    std::string frame;
    // The bytes are interleaved, so channel 0 gets every 0x01 and channel 1 every 0x0F.
    for (int i = 0; i < 4704; ++i)
        frame += std::string("\x01\x0F", 2);
    const std::string f = writeJob(d, "dsf", 2, false, 0, {frame});
    // Bits are reversed, so 0x01 becomes 0x80; channel 1's block starts 4096 bytes later, with
    // 0x0F written as 0xF0.
    EXPECT_EQ(static_cast<unsigned char>(f[92]), 0x80);
    EXPECT_EQ(static_cast<unsigned char>(f[92 + 4096]), 0xF0);
    // Channel type 2 for two channels.
    EXPECT_EQ(le(f, 48, 4), 2u);
    // Samples per channel: 4704 bytes of 8 bits each.
    EXPECT_EQ(le(f, 64, 8), 4704u * 8);
    // Two blocks per channel: 4704 bytes are one full block and 608 bytes of the next.
    EXPECT_EQ(le(f, 84, 8), 4 * 4096u + 12);
    // Byte 607 of channel 0's second block is its last data byte; the rest of that block is zero.
    EXPECT_EQ(f[92 + 2 * 4096 + 607], '\x80');
    EXPECT_EQ(f[92 + 2 * 4096 + 608], '\0');
    // The tag's offset is the 8-byte value at offset 20.
    EXPECT_EQ(tagText(f.substr(le(f, 20, 8)), "TALB"), "Album");
}

TEST(CueSheet, PregapIndexAndTextsCutBeforeEscaping)
{
    disc_handle d = discWithTexts();
    d.texts[text_disc_title] = std::string(510, 'a') + "\"xyz";
    const std::string cue = cue_sheet_text(d, "Album.dff", 0);
    // The sheet starts with a UTF-8 byte order mark.
    EXPECT_EQ(cue.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_NE(cue.find("  TRACK 01 AUDIO\n      TITLE \"First\"\n      INDEX 00 00:00:00\n      INDEX 01 00:02:00\n"),
              std::string::npos);
    // Track 1 ends at 0:52:00, before track 2's start: a pregap from there.
    EXPECT_NE(cue.find("      INDEX 00 00:52:00\n      INDEX 01 01:00:00\n"), std::string::npos);
    // The title is 510 'a', a quote, then 'xyz'. The text is cut to 511 characters before the
    // quote is escaped, so the escape cannot be split and 'xyz' is gone.
    EXPECT_NE(cue.find("TITLE \"" + std::string(510, 'a') + "\\\"\"\n"), std::string::npos);
    // The handle has no catalog, so the sheet has no CATALOG line.
    EXPECT_EQ(cue.find("CATALOG"), std::string::npos);
    EXPECT_NE(cue.find("REM DATE 2001-02-03\n"), std::string::npos);

    TempDir dir;
    // A missing folder is not created; writing fails with -1.
    EXPECT_EQ(cue_write(d, "Album.dff", 0, dir.file("missing/x.cue")), -1);
    EXPECT_EQ(cue_write(d, "Album.dff", 0, dir.file("x.cue")), 0);
    EXPECT_EQ(readFile(dir.file("x.cue")), cue);
}

// A frame's place in its track comes from its time code less the track's start time and the
// area's offset; a code that does not fit, or that runs ahead where no damaged sectors came
// before the frame, takes the place after the frame before it. The sheet
// places each track where its frames are in the audio: with ten frames of track 1 missing,
// everything after them comes ten frames earlier than the table of contents says.
TEST(FrameList, TracksAreAccountedInTrackTimeAndTheSheetFollowsTheWrittenFrames)
{
    const disc_handle d = discWithTexts();   // track 1 at 0:02:00 for 0:50:00, track 2 at 1:00:00 for 0:30:00
    for (const std::uint32_t offset : {0u, 30u}) {
        SCOPED_TRACE("time codes " + std::to_string(offset) + " frames ahead");
        std::vector<frame_record> frames;
        // One code per frame from 0 to 6749; leaving out codes 1000 to 1009 makes 6740 frames.
        for (std::uint32_t code = 0; code < 6750; ++code) {
            if (code >= 1000 && code < 1010)
                continue;   // zero-filled sectors
            // Sector 100, the time code shifted by the offset, track 0 before code 4500 and track
            // 1 after. The last flag is set only on code 1010, the first frame after the gap.
            frame_record f{100, code + offset, code < 4500 ? 0 : 1, {}, code == 1010};
            if (code == 5000)
                f.time = 7 + offset;   // a damaged code
            if (code == 6000)
                f.loss = frame_loss::incomplete;
            frames.push_back(f);
        }
        // The ranges get the same offset as the codes, so both passes yield the same accounts.
        const std::vector<track_account> accounts = account_tracks(d.area[0], track_ranges(d.area[0], offset), frames, 0, 1);
        ASSERT_EQ(accounts.size(), 2u);
        // Track 1 declares 50 s at 75 frames a second, which is 3750 frames, starting at 2 s,
        // which is frame 150.
        EXPECT_EQ(accounts[0].declared, 3750u);
        EXPECT_EQ(accounts[0].lead_in, 0u);
        EXPECT_EQ(accounts[0].start, 150u);
        // It ends at 150 + 3750 - 10 = 3890, ten frames early for the missing ones, and its pause
        // starts there.
        EXPECT_EQ(accounts[0].end, 3890u);
        EXPECT_EQ(accounts[0].pause, 3890u);
        // Track 2 starts at 4500 - 10 = 4490, and the damaged code on frame 5000 is its one
        // disagreement.
        EXPECT_EQ(accounts[1].start, 4490u);
        EXPECT_EQ(accounts[1].disagreeing, 1u);
        // Times are minutes, seconds and frames within the track: frame 1000 is 850 into track 1,
        // or 11 s 25 frames; code 6000 is 1500 into track 2, 20 s exactly. 6000 is the 3750 + 2250
        // declared frames.
        EXPECT_EQ(lost_frames_message("A.dff", accounts),
                  "11 of 6000 frames of A.dff were lost: track 1: 00:00:11.25 to 00:00:11.35 missing, track 2: 00:00:20.00 to "
                  "00:00:20.01 incomplete");
        const std::string cue = cue_sheet_text(d, "A.dff", 0, &accounts);
        EXPECT_NE(cue.find("      INDEX 00 00:00:00\n      INDEX 01 00:02:00\n"), std::string::npos) << cue;
        // Track 2's pregap at frame 3890 is 51 s 65 frames, and its start at 4490 is 59 s 65
        // frames.
        EXPECT_NE(cue.find("      INDEX 00 00:51:65\n      INDEX 01 00:59:65\n"), std::string::npos) << cue;
    }
}

// Line ends and other control characters in a disc's texts are written as spaces (no text adds a
// line of its own to the sheet or acts on a terminal showing it); quotes and backslashes are escaped.
TEST(CueSheet, LineEndsInTextsBecomeSpaces)
{
    struct Case {
        const char* name;
        std::string text;
        std::string written;
    };
    // Each control becomes one space, so CR LF before six spaces gives eight. Controls at the ends
    // are trimmed, a C1 control becomes a space, and a byte that is not UTF-8 becomes U+FFFD.
    const std::vector<Case> cases = {
        {"LF", "A\n  TRACK 99 AUDIO", "A   TRACK 99 AUDIO"},
        {"CR", "B\rREM x", "B REM x"},
        {"CR LF", "C\r\n      INDEX 01 00:00:00", "C        INDEX 01 00:00:00"},
        {"at the ends", "\nD\r", "D"},
        {"other controls", "E\x1b]0;x\x07y\x7f\tz", "E ]0;x y  z"},
        {"a C1 control and a byte that is not UTF-8", "F\xc2\x9b" "2Jg\xff", "F 2Jg\xef\xbf\xbd"},
        {"a quote and a backslash", "\"q\\", "\\\"q\\\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        disc_handle d = discWithTexts();
        // The same text goes to the disc title and artist, to track 1's title and to track 2's
        // performer.
        d.texts[text_disc_title] = c.text;
        d.texts[text_disc_artist] = c.text;
        d.area[0].texts[0][track_text_title] = c.text;
        d.area[0].texts[1][track_text_performer] = c.text;
        const std::string cue = cue_sheet_text(d, "Album.dff", 0);
        // No carriage return survives anywhere in the sheet.
        EXPECT_EQ(cue.find('\r'), std::string::npos);
        // The whole sheet is compared, so a text cannot add or shift a line.
        EXPECT_EQ(cue,
                  "\xEF\xBB\xBF\nREM Created by isodsd of Vorn Player 0.1.0\nREM DATE 2001-02-03\nPERFORMER \"" + c.written +
                      "\"\nTITLE \"" + c.written + "\"\nFILE \"Album.dff\" WAVE\n  TRACK 01 AUDIO\n      TITLE \"" + c.written +
                      "\"\n      INDEX 00 00:00:00\n      INDEX 01 00:02:00\n  TRACK 02 AUDIO\n      TITLE \"Second\"\n"
                      "      PERFORMER \"" + c.written + "\"\n      INDEX 00 00:52:00\n      INDEX 01 01:00:00\n");
    }
}

namespace {

// An audio sector of packets (frame-start flag, bytes) and frame entries (sector spans, time
// codes as frame counts).
std::string audioSector(bool dst, const std::vector<std::pair<bool, std::string>>& packets,
                        const std::vector<int>& spans, const std::vector<std::size_t>& lengths = {},
                        const std::vector<std::uint32_t>& times = {})
{
    std::string s(2048, '\0');
    // The header byte packs the packet count from bit 5, the entry count from bit 2 and the DST
    // flag in bit 0; more than seven of either spills into the next field.
    s[0] = static_cast<char>(packets.size() << 5 | spans.size() << 2 | (dst ? 1 : 0));
    std::size_t pos = 1;
    for (std::size_t i = 0; i < packets.size(); ++i) {
        const std::size_t length = i < lengths.size() ? lengths[i] : packets[i].second.size();
        // Two bytes per packet: 0x80 marks a frame start, the value 2 sits from bit 3, and the
        // 11-bit length is split over the low 3 bits and the next byte. lengths lets a header
        // claim a size other than the bytes written.
        s[pos++] = static_cast<char>((packets[i].first ? 0x80 : 0) | 2 << 3 | (length >> 8 & 7));
        s[pos++] = static_cast<char>(length & 0xFF);
    }
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const std::uint32_t time = i < times.size() ? times[i] : 0;
        // Time codes are minutes, seconds and frames at 75 a second; 4600 gives 1, 1, 25.
        s[pos++] = static_cast<char>(time / 4500);
        s[pos++] = static_cast<char>(time / 75 % 60);
        s[pos++] = static_cast<char>(time % 75);
        const int span = spans[i];
        // Only DST entries carry a span byte, shifted up two bits.
        if (dst)
            s[pos++] = static_cast<char>(span << 2);
    }
    for (const auto& p : packets) {
        // Payloads follow in order, and the rest of the 2048 bytes stay zero.
        s.replace(pos, p.second.size(), p.second);
        pos += p.second.size();
    }
    return s;
}

// What an assembly gave: the frames delivered and, for each frame lost, its number, the sector it
// began in and why.
struct Collected {
    std::vector<std::string> frames;
    std::vector<std::tuple<std::uint64_t, std::uint32_t, frame_loss>> lost;
    frame_assembly::sink sink()
    {
        frame_assembly::sink out;
        // The callbacks capture this, so a Collected must outlive the sinks it hands out; delivery
        // always returns true, so assembly goes on.
        out.deliver = [this](const std::uint8_t* f, std::size_t n) {
            frames.emplace_back(reinterpret_cast<const char*>(f), n);
            return true;
        };
        out.lost = [this](frame_loss why, std::uint64_t frame, std::uint32_t sector) { lost.emplace_back(frame, sector, why); };
        return out;
    }
    std::string firstLetters() const
    {
        std::string letters;
        for (const std::string& f : frames)
            letters += f[0];
        return letters;
    }
};

const std::uint8_t* bytesOf(const std::string& s)
{
    return reinterpret_cast<const std::uint8_t*>(s.data());
}

// An area of tracks starting at the given sectors (track data from the first to 99), with
// start times unless none are given.
area_info areaOf(std::vector<std::uint32_t> starts, std::vector<std::uint32_t> times)
{
    area_info a;
    a.toc.channel_count = 2;
    a.toc.track_count = static_cast<std::uint8_t>(starts.size());
    // The area's data runs from the first track's start to sector 99.
    a.toc.track_start = starts.at(0);
    a.toc.track_end = 99;
    a.track_start = std::move(starts);
    // Frame counts become minutes, seconds and frames; with no times given, the list stays empty.
    for (std::uint32_t t : times)
        a.track_start_time.push_back({static_cast<std::uint8_t>(t / 4500), static_cast<std::uint8_t>(t / 75 % 60),
                                      static_cast<std::uint8_t>(t % 75), 0});
    a.texts.assign(a.track_start.size(), track_texts{});
    return a;
}

} // namespace

// The track of each frame, decided once as they come: the next track begins at the frame that
// carries its start time, else in its first sector, parted there by a guess.
TEST(TrackCursor, ASectorOfOneTrackIsItsWholeAndASharedOneIsPartedWhereTheTrackBegins)
{
    constexpr std::nullopt_t none = std::nullopt;
    struct Case {
        const char* what;
        std::vector<std::uint32_t> starts, times;   // per track
        std::uint32_t sector;
        std::vector<std::optional<std::uint32_t>> codes;   // of the frames beginning there
        std::vector<int> owners;
    } cases[] = {
        {"inside a track, time codes that are no track's start", {10, 20, 30}, {0, 100, 200}, 25, {0, 999}, {1, 1}},
        {"inside a track, the next track's start time", {10, 20, 30}, {0, 100, 200}, 25, {199, 200}, {1, 2}},
        // A damaged code that reads as the next track's start, the track's own before it.
        {"inside a track, the next track's start time out of turn", {10, 20, 30}, {0, 100, 200}, 25, {150, 200, 152},
         {1, 1, 1}},
        {"shared: parted at the start time", {10, 20, 30}, {0, 100, 200}, 20, {98, 99, 100, 101}, {0, 0, 1, 1}},
        {"shared, time codes shifted: the last start begins the track", {10, 20, 30}, {0, 100, 200}, 20, {128, 129, 130},
         {0, 0, 1}},
        {"shared, time codes restarting", {10, 20, 30}, {0, 100, 200}, 30, {98, 99, 0, 1, 2}, {1, 1, 2, 2, 2}},
        {"shared, the track's first time code damaged", {10, 20, 30}, {0, 100, 200}, 20, {98, 99, 0, 101}, {0, 0, 1, 1}},
        {"shared, a damaged time code before the track's first", {10, 20, 30}, {0, 100, 200}, 20, {98, 0, 100},
         {0, 0, 1}},
        {"shared, a frame without an entry", {10, 20, 30}, {0, 100, 200}, 20, {99, none}, {0, 1}},
        {"shared, no track times", {10, 20, 30}, {}, 20, {99, 100}, {0, 1}},
        {"shared, no track times, time codes restarting", {10, 20, 30}, {}, 20, {99, 0, 1}, {0, 1, 1}},
        {"shared by three tracks", {10, 20, 20, 30}, {0, 100, 102, 200}, 20, {99, 100, 101, 102}, {0, 1, 1, 2}},
        {"shared by three tracks, time codes shifted", {10, 20, 20, 30}, {0, 100, 102, 200}, 20, {5, 6, 7}, {0, 0, 2}},
        {"the first track's first sector", {10, 20, 30}, {0, 100, 200}, 10, {0}, {0}},
        {"the area's last sector", {10, 20, 30}, {0, 100, 200}, 99, {7}, {2}},
    };
    // For example, in sector 20, where track 1 begins with start time 100, codes 98 and 99 stay in
    // track 0 and codes 100 and 101 go to track 1.
    for (const Case& c : cases) {
        const track_ranges ranges(areaOf(c.starts, c.times), 0);
        track_ranges::start_times times{};
        // Codes fill the front of the fixed array and the rest stay empty; a nullopt is a frame
        // without an entry.
        std::copy(c.codes.begin(), c.codes.end(), times.begin());
        // A cursor placed at the case's sector gives the owner of each frame that begins there.
        const track_ranges::owners owners = track_cursor(ranges, c.sector).next(c.sector, times, static_cast<int>(c.codes.size()));
        EXPECT_EQ(std::vector<int>(owners.begin(), owners.begin() + static_cast<std::ptrdiff_t>(c.codes.size())), c.owners)
            << c.what;
    }
}

TEST(FrameAssembly, ATrackTakesTheFramesOfItsSectorsAndItsPartOfTheSharedOne)
{
    // Tracks start in sectors 10, 11 and 12. Frame A (time 10) spans sectors 10 and 11; in 11
    // the small frames B and C (11, 12) end track 1 and D (13) begins track 2, which ends
    // in 12 where E begins track 3.
    const area_info area = areaOf({10, 11, 12}, {0, 13, 14});
    // Frame A has 1000 bytes here and 100 more in sector 11, so it is delivered as 1100 bytes.
    const std::string s10 = audioSector(true, {{true, std::string(1000, 'A')}}, {2}, {}, {10});
    const std::string s11 = audioSector(
        true, {{false, std::string(100, 'A')}, {true, "B"}, {true, "C"}, {true, std::string(50, 'D')}}, {1, 1, 1},
        {}, {11, 12, 13});
    const std::string s12 = audioSector(true, {{true, "E"}}, {1}, {}, {14});
    struct Case {
        const char* what;
        std::optional<int> track;   // none: the whole area (edit master)
        std::vector<std::uint32_t> sectors;
        std::string frames;   // first letters of the frames delivered
    } cases[] = {
        {"track 1", 0, {10, 11}, "ABC"},
        {"track 2", 1, {11, 12}, "D"},
        {"track 3", 2, {12}, "E"},
        {"the whole area", std::nullopt, {10, 11, 12}, "ABCDE"},
    };
    const track_ranges ranges(area, 0);
    for (const Case& c : cases) {
        // A track job gets the ranges, the track and its first sector; the whole area needs none
        // of these.
        frame_assembly assembly = c.track ? frame_assembly(2, true, &ranges, *c.track, c.sectors[0]) : frame_assembly(2, true);
        Collected out;
        for (std::uint32_t n : c.sectors)
            ASSERT_TRUE(assembly.sector(bytesOf(n == 10 ? s10 : n == 11 ? s11 : s12), n, out.sink()));
        assembly.end(out.sink());
        EXPECT_EQ(out.firstLetters(), c.frames) << c.what;
        EXPECT_TRUE(out.lost.empty()) << c.what;
        // frames() counts the frames begun, which here all arrive, one per letter.
        EXPECT_EQ(assembly.frames(), c.frames.size()) << c.what;
        if (c.frames[0] == 'A') {
            EXPECT_EQ(out.frames[0], std::string(1100, 'A')) << c.what;
        }
    }
}

TEST(FrameAssembly, FramesThatCannotBeWrittenAreReportedLostByNumberAndSector)
{
    using Lost = std::vector<std::tuple<std::uint64_t, std::uint32_t, frame_loss>>;
    // A plain DSD sector that starts a frame has one entry, and a continuing sector has none.
    const auto dsdStart = [](const std::string& bytes) { return audioSector(false, {{true, bytes}}, {0}); };
    const auto dsdMore = [](const std::string& bytes) { return audioSector(false, {{false, bytes}}, {}); };
    const std::string whole(1568, 'w');   // six of them make a stereo DSD frame (9408 bytes)
    struct Case {
        const char* what;
        bool dst;
        std::vector<std::string> sectors;
        std::size_t delivered;
        Lost lost;
        std::uint32_t foreignPackets = 0;
        std::uint32_t foreignSectors = 0;
    } cases[] = {
        {"a DSD frame that lacks its last packet (9000 bytes when the next starts)", false,
         {dsdStart(std::string(1800, 'x')), dsdMore(std::string(1800, 'x')), dsdMore(std::string(1800, 'x')),
          dsdMore(std::string(1800, 'x')), dsdMore(std::string(1800, 'x')), dsdStart(whole), dsdMore(whole),
          dsdMore(whole), dsdMore(whole), dsdMore(whole), dsdMore(whole)},
         1, {{1, 0, frame_loss::incomplete}}},
        {"a piece after a whole DSD frame, which is delivered as it is whole", false,
         {dsdStart(whole), dsdMore(whole), dsdMore(whole), dsdMore(whole), dsdMore(whole), dsdMore(whole), dsdMore("x"),
          dsdStart("y")},
         1, {{2, 7, frame_loss::cut_off}}, 1},
        {"a DSD frame longer than a frame within a packet", false,
         {dsdStart(whole), dsdMore(whole), dsdMore(whole), dsdMore(whole), dsdMore(whole), dsdMore(whole + "x"),
          dsdStart(whole)},
         0, {{1, 0, frame_loss::oversized}, {2, 6, frame_loss::cut_off}}},
        {"a sector flagged DST in a plain DSD area ends the frame running through it", false,
         {dsdStart(whole), dsdMore(whole), audioSector(true, {{false, whole}}, {}), dsdMore(whole), dsdStart(whole)},
         0, {{1, 0, frame_loss::incomplete}, {2, 4, frame_loss::cut_off}}, 0, 1},
        {"a plain sector in a DST area", true,
         {audioSector(true, {{true, "abc"}}, {2}), dsdMore("def"), audioSector(true, {{true, "g"}}, {1})}, 1,
         {{1, 0, frame_loss::incomplete}}, 0, 1},
        {"a sector that begins more frames than it has entries for", false,
         {audioSector(false, {{true, whole}, {true, whole}}, {0}), dsdStart(whole)}, 0, {{1, 1, frame_loss::cut_off}}, 0, 1},
        {"a frame past 65535 bytes", false,
         [&] {
             std::vector<std::string> s{dsdStart(std::string(2000, 'z'))};
             for (int i = 0; i < 33; ++i)
                 s.push_back(dsdMore(std::string(2000, 'z')));
             s.push_back(dsdStart(whole));
             return s;
         }(),
         0, {{1, 0, frame_loss::oversized}, {2, 34, frame_loss::cut_off}}},
        {"a DST frame that announces three sectors but ends after two", true,
         {audioSector(true, {{true, "abc"}}, {3}), audioSector(true, {{false, "def"}}, {})}, 0,
         {{1, 0, frame_loss::cut_off}}},
        {"a DST frame cut short by the next", true,
         {audioSector(true, {{true, "abc"}}, {3}), audioSector(true, {{false, "def"}, {true, "g"}}, {1})}, 1,
         {{1, 0, frame_loss::incomplete}}},
    };
    // A frame ended by the next start or by a foreign sector is incomplete, one past its size is
    // oversized, and one still open at the end is cut_off. 1800 × 5 = 9000 bytes fall short of
    // 9408, and 34 × 2000 = 68000 passes 65535.
    for (const Case& c : cases) {
        frame_assembly assembly(2, c.dst);
        Collected out;
        for (std::size_t n = 0; n < c.sectors.size(); ++n)
            ASSERT_TRUE(assembly.sector(bytesOf(c.sectors[n]), static_cast<std::uint32_t>(n), out.sink()));
        assembly.end(out.sink());
        EXPECT_EQ(out.frames.size(), c.delivered) << c.what;
        EXPECT_EQ(out.lost, c.lost) << c.what;
        // Every frame begun is counted, whether delivered or lost.
        EXPECT_EQ(assembly.frames(), c.delivered + c.lost.size()) << c.what;
        // Bytes past a whole frame count as foreign packets, and a sector of the wrong kind counts
        // as a foreign sector.
        EXPECT_EQ(assembly.foreign_packets(), c.foreignPackets) << c.what;
        EXPECT_EQ(assembly.foreign_sectors(), c.foreignSectors) << c.what;
    }
}

TEST(FrameAssembly, ASectorWhosePacketsDoNotFitItIsDamage)
{
    // The second packet claims 2047 bytes, past the sector's end.
    const std::string s = audioSector(true, {{true, "head"}, {true, std::string(2040 - 9 - 8, 'z')}, {true, "x"}},
                                      {1, 1, 1}, {4, 2047, 1});
    frame_assembly assembly(2, true);
    Collected out;
    assembly.sector(bytesOf(s), 0, out.sink());
    assembly.end(out.sink());
    // The whole sector is dropped, the 'head' packet included.
    EXPECT_TRUE(out.frames.empty());
    EXPECT_EQ(assembly.foreign_sectors(), 1u);
}

TEST(OutputQueue, TrackRangesIncludeTheNextTracksFirstSectorAndTheAreasLast)
{
    // Three tracks starting at 1000, 5000, 9000 in an area whose data runs from 900 to 12999.
    const std::string lastSector(2048, '\0');
    auto reader = disc_reader_from_input(std::make_unique<MemorySectorInput>(lastSector, 12999));
    disc_handle d;
    d.reader = reader.get();
    d.area_count = 1;
    d.two_channel_area = 0;
    area_info& a = d.area[0];
    a.toc.channel_count = 2;
    a.toc.frame_format = 2;
    a.toc.track_count = 3;
    a.toc.track_start = 900;
    a.toc.track_end = 12999;
    a.track_start = {1000, 5000, 9000};
    a.texts.assign(3, track_texts{});

    struct Seen {
        std::mutex mutex;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> items;   // item sectors, item done
        std::uint32_t total = 0;
    } seen;
    output_queue_hooks hooks;
    hooks.userdata = &seen;
    // Progress comes from the queue's worker, hence the mutex; an item is recorded when its done
    // count reaches its size.
    hooks.progress = [](std::uint32_t total, std::uint32_t, std::uint32_t item, std::uint32_t done, void* u) {
        auto* s = static_cast<Seen*>(u);
        std::lock_guard lock(s->mutex);
        s->total = total;
        if (done == item)
            s->items.emplace_back(item, done);
    };
    TempDir dir;
    output_queue* queue = output_queue_create(&d, hooks);
    for (int k = 0; k < 3; ++k)
        ASSERT_EQ(output_queue_add_track(queue, 0, k, dir.file(std::to_string(k) + ".dff"), "dsdiff", true), 0);
    // A track past the count, an area the disc lacks and an unknown format are refused.
    EXPECT_EQ(output_queue_add_track(queue, 0, 3, dir.file("x.dff"), "dsdiff", true), -1);
    EXPECT_EQ(output_queue_add_track(queue, 1, 0, dir.file("x.dff"), "dsdiff", true), -1);
    EXPECT_EQ(output_queue_add_track(queue, 0, 0, dir.file("x.wav"), "wav", true), -1);
    ASSERT_EQ(output_queue_start(queue), 0);
    // Jobs cannot be added once the queue has started.
    EXPECT_EQ(output_queue_add_track(queue, 0, 0, dir.file("late.dff"), "dsdiff", true), -1);
    output_queue_wait(queue);
    EXPECT_TRUE(output_queue_succeeded(queue));
    EXPECT_FALSE(output_queue_is_running(queue));
    output_queue_destroy(queue);
    EXPECT_EQ(seen.total, 12102u);
    // Track 1 runs from the area's start at 900 to track 2's first sector 5000, which is 4101
    // sectors. Track 2 from 5000 to 9000 is 4001, and track 3 from 9000 to 12999 is 4000, for a
    // total of 12102.
    EXPECT_EQ(seen.items, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{4101, 4101}, {4001, 4001}, {4000, 4000}}));

    // The edit master covers the whole area.
    seen.items.clear();
    queue = output_queue_create(&d, hooks);
    ASSERT_EQ(output_queue_add_track(queue, 0, 0, dir.file("em.dff"), "dsdiff_edit_master", true), 0);
    output_queue_start(queue);
    output_queue_destroy(queue);
    // The edit master spans the area's sectors 900 to 12999, which is 12100 sectors.
    EXPECT_EQ(seen.total, 12100u);
}

TEST(OutputQueue, ReadErrorFailsTheJobWithoutLooping)
{
    const std::string sectors(4 * 2048, '\0');
    auto reader = disc_reader_from_input(std::make_unique<MemorySectorInput>(sectors, 100, 102));
    disc_handle d;
    d.reader = reader.get();
    TempDir dir;
    output_queue* queue = output_queue_create(&d, {});
    // The four-sector job fails on its read while the two-sector one succeeds; 'ISO' shows the
    // format name is matched without regard to case.
    ASSERT_EQ(output_queue_add_range(queue, 100, 4, dir.file("raw.iso"), "iso"), 0);
    ASSERT_EQ(output_queue_add_range(queue, 100, 2, dir.file("ok.iso"), "ISO"), 0);
    // Stderr is captured only to keep the failure's message out of the test output.
    testing::internal::CaptureStderr();
    output_queue_start(queue);
    output_queue_wait(queue);
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(output_queue_succeeded(queue));
    output_queue_destroy(queue);
    // The failed job leaves no file behind.
    EXPECT_EQ(filesIn(dir.path().string()), std::vector<std::string>{"ok.iso"});
    EXPECT_EQ(readFile(dir.file("ok.iso")).size(), 2u * 2048);
}

TEST(OutputQueue, ADstDecoderThatCannotBeMadeFailsItsJob)
{
    // Seven channels are more than the DST decoder takes.
    const std::string sectors(2 * 2048, '\0');
    auto reader = disc_reader_from_input(std::make_unique<MemorySectorInput>(sectors, 10));
    disc_handle d;
    d.reader = reader.get();
    d.area_count = 1;
    area_info& a = d.area[0];
    a.toc.channel_count = 7;
    a.toc.frame_format = 0;
    a.toc.track_count = 1;
    a.toc.track_start = 10;
    a.toc.track_end = 11;
    a.track_start = {10};
    a.texts.assign(1, track_texts{});
    TempDir dir;
    output_queue* queue = output_queue_create(&d, {});
    ASSERT_EQ(output_queue_add_track(queue, 0, 0, dir.file("t.dsf"), "dsf", true), 0);
    testing::internal::CaptureStderr();
    output_queue_start(queue);
    output_queue_wait(queue);
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(output_queue_succeeded(queue));
    output_queue_destroy(queue);
    // The failed job leaves the folder empty.
    EXPECT_TRUE(filesIn(dir.path().string()).empty());
}

TEST(DsfWriter, ChannelTypeFollowsTheChannelCount)
{
    const disc_handle d = discWithTexts();
    const std::uint64_t types[] = {1, 2, 3, 4, 6, 7};
    for (int channels = 1; channels <= 6; ++channels) {
        const std::string f = writeJob(d, "dsf", channels, false, 0, {std::string(4704u * channels, 'x')});
        // Channel types for 1 to 6 channels; five channels gives 6, not 5.
        EXPECT_EQ(le(f, 48, 4), types[channels - 1]) << channels;
        // The channel count itself is at offset 52.
        EXPECT_EQ(le(f, 52, 4), static_cast<std::uint64_t>(channels));
    }
}

// The edit master's sheet is written into its reservation: a link another user put at the
// reserved name is not written through, and the victim's file keeps its bytes.
TEST(CueSheet, ALinkAtTheReservedNameIsNotWrittenThrough)
{
    // Acting as another user needs root, so the test is skipped otherwise.
    if (!vorn::test::canActAsOtherUser())
        GTEST_SKIP() << "needs root to act as another user";
    TempDir dir;
    const vorn::test::SharedAndPrivate place(dir.path());
    const std::string cue = place.shared + "/Album.cue";
    vorn::test::writeFile(cue, "");
    // As the other user, the reserved file is replaced with a link to the victim file.
    ASSERT_TRUE(vorn::test::asOtherUser(
        [&] { return ::unlink(cue.c_str()) == 0 && ::symlink(place.victim.c_str(), cue.c_str()) == 0; }));
    // Writing refuses with -1 instead of following the link.
    EXPECT_EQ(cue_write(discWithTexts(), "Album.dff", 0, cue), -1);
    EXPECT_EQ(readFile(place.victim), "the victim's own bytes");
}
