// Extraction of images as a rescue copy of a damaged disc leaves them: zero-filled sectors,
// tables of contents that disagree with the frames or with themselves, an image cut short.
// What a track holds is judged against what the disc declares for it.
#include "sacd/isodsd_driver.h"
#include "tests/sacd/ExtractSupport.h"
#include "tests/support/ScopedChdir.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>

using namespace vorn::test;
namespace si = vorn::test::sacdimage;

namespace {

// Where a frame of an area lies: the sector it begins in and every sector holding a piece of it.
struct FramePlace {
    // The sector holding the frame's first packet; sectors[0] is always this same sector.
    std::uint32_t start;
    std::vector<std::uint32_t> sectors;
};

// Scans each data sector of the area in order. The top three bits of byte 0 give how many two-byte
// entries follow from byte 1, so byte 0 = 0x60 means three entries. Only entries whose bits 3 to 5
// read 2 count. One with bit 7 set opens a new frame here, and any other adds this sector to the
// last frame once. Entries before the first frame start are ignored. Must be given the undamaged
// image, since zero-filled sectors hold no entries.
std::vector<FramePlace> framePlaces(const si::Image& img, const si::AreaLayout& layout)
{
    std::vector<FramePlace> places;
    for (std::uint32_t s = layout.dataStart; s <= layout.dataEnd; ++s) {
        const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(img.bytes[s * si::kSectorSize + at]); };
        for (int p = 0; p < byte(0) >> 5; ++p) {
            const unsigned flags = byte(1 + 2 * static_cast<std::size_t>(p));
            if (((flags >> 3) & 7) != 2)
                continue;
            if (flags & 0x80)
                places.push_back({s, {s}});
            else if (!places.empty() && places.back().sectors.back() != s)
                places.back().sectors.push_back(s);
        }
    }
    return places;
}

// Formats a frame count at 75 per second as hours, minutes, seconds and frames: 4540 frames give
// 00:01:00.40.
std::string trackTime(std::uint64_t frames)
{
    char text[32];
    std::snprintf(text, sizeof text, "%02llu:%02llu:%02llu.%02llu", static_cast<unsigned long long>(frames / 75 / 3600),
                  static_cast<unsigned long long>(frames / 75 / 60 % 60), static_cast<unsigned long long>(frames / 75 % 60),
                  static_cast<unsigned long long>(frames % 75));
    return text;
}

// What a job must say and write for tracks from..to when the sectors in zeroed are zero-filled:
// a frame that begins in one of them is missing, one that only reaches into one is incomplete.
struct Expected {
    std::string message;            // empty: the job loses nothing
    std::vector<long> written;      // the area's frames the file holds
    std::vector<std::optional<long>> starts;   // each track's first frame in the file
};

// Sums the frame counts of the tracks before from to find the area frame number of from's first
// frame. It then classifies each frame of tracks from..to by its FramePlace: a start in a zeroed
// sector makes it missing, and any other zeroed sector makes it incomplete. places must be indexed
// by area frame number and cover every frame through track to.
Expected expect(const si::AreaLayout& layout, const std::vector<FramePlace>& places, const std::set<std::uint32_t>& zeroed,
                std::size_t from, std::size_t to, const std::string& file)
{
    Expected e;
    std::size_t firstFrame = 0;
    for (std::size_t k = 0; k < from; ++k)
        firstFrame += layout.trackFrames[k];
    std::uint64_t lost = 0, declared = 0;
    std::vector<std::string> gaps;
    // f0 is the area frame number of track k's first frame; it advances by each track's frame
    // count.
    for (std::size_t k = from, f0 = firstFrame; k <= to; f0 += layout.trackFrames[k], ++k) {
        declared += layout.trackFrames[k];
        e.starts.emplace_back();
        std::string previous;
        std::size_t runStart = 0;
        // Records the run that ends at frame end, with times relative to the track's start; runs
        // of kept frames (empty reason) are not recorded.
        const auto close = [&](std::size_t end) {
            if (!previous.empty())
                gaps.push_back("track " + std::to_string(k + 1) + ": " + trackTime(runStart) + " to " + trackTime(end) + " "
                               + previous);
        };
        for (std::size_t i = 0; i < layout.trackFrames[k]; ++i) {
            const std::size_t f = f0 + i;
            const FramePlace& p = places[f];
            std::string why;
            if (zeroed.count(p.start)) {
                why = "missing";
            } else if (std::any_of(p.sectors.begin(), p.sectors.end(), [&](std::uint32_t s) { return zeroed.count(s) > 0; })) {
                why = "incomplete";
            } else {
                // A track's start is the index in written of its first kept frame, so it stays
                // empty when every frame of the track is lost.
                if (!e.starts.back())
                    e.starts.back() = static_cast<long>(e.written.size());
                e.written.push_back(static_cast<long>(f));
            }
            lost += why.empty() ? 0 : 1;
            // A change of reason closes the run before it. Example: in a 40-frame track 2, frames
            // 10 to 19 missing and frame 20 incomplete give 'track 2: 00:00:00.10 to 00:00:00.20
            // missing' and 'track 2: 00:00:00.20 to 00:00:00.21 incomplete'.
            if (why != previous) {
                close(i);
                previous = why;
                runStart = i;
            }
        }
        close(layout.trackFrames[k]);
    }
    if (lost == 0)
        return e;
    // declared counts every frame of tracks from..to, so that example reads '11 of 40 frames of
    // FILE were lost: ...'. Only the first ten runs are listed and the rest are counted.
    e.message = std::to_string(lost) + " of " + std::to_string(declared) + " frames of " + file + " were lost";
    for (std::size_t i = 0; i < std::min<std::size_t>(gaps.size(), 10); ++i)
        e.message += (i ? ", " : ": ") + gaps[i];
    if (gaps.size() > 10)
        e.message += ", and " + std::to_string(gaps.size() - 10) + " more";
    return e;
}

// The places in the file (frames of 1/75 s) of the sheet's INDEX 01 lines, and of the DSDIFF's
// marks of a type.
std::vector<long> sheetStarts(const std::string& cue)
{
    std::vector<long> starts;
    std::istringstream lines(cue);
    std::string line;
    while (std::getline(lines, line)) {
        unsigned m = 0, s = 0, f = 0;
        // Whitespace in the format matches any amount, so indentation is not checked. 01:02:03
        // gives 1*4500 + 2*75 + 3 = 4653.
        if (std::sscanf(line.c_str(), "      INDEX 01 %u:%u:%u", &m, &s, &f) == 3)
            starts.push_back(static_cast<long>(m * 4500 + s * 75 + f));
    }
    return starts;
}

// type 0: track starts; 4: a track file's end of track.
std::vector<long> marks(const std::string& path, unsigned type)
{
    // Looks inside top-level DIIN chunks for MARK chunks whose two-byte field at offset 12 equals
    // type. The time is built from hours (2 bytes at 0), minutes and seconds (1 byte each at 2 and
    // 3), counted in frames of 1/75 s. The 4-byte field at offset 4, divided by 37632, adds whole
    // frames.
    const DsdiffFile f = readDsdiff(path);
    std::vector<long> starts;
    for (const Chunk& top : f.top)
        if (top.id == "DIIN")
            for (const Chunk& c : f.inside(top))
                if (c.id == "MARK" && f.number(c, 12, 2) == type)
                    starts.push_back(static_cast<long>((f.number(c, 0, 2) * 3600 + f.number(c, 2, 1) * 60 + f.number(c, 3, 1)) * 75
                                                       + f.number(c, 4, 4) / 37632));
    return starts;
}

// A kind of area a damage is tried on: its label for messages, whether the multichannel layout and
// driver argument are used, and a maker of its disc.
struct AreaKind {
    const char* what;
    bool multichannel;
    std::function<si::Disc()> disc;
};

std::vector<AreaKind> areaKinds()
{
    // Plain DSD tracks get 40 frames in stereo and 8 in 5.1; the DST discs take their frame counts
    // from the list given to dstDisc.
    return {
        {"plain DSD stereo", false,
         [] {
             si::Disc d = si::stereoDisc();
             for (si::Track& t : d.twoChannel->tracks)
                 t.frameCount = 40;
             return d;
         }},
        {"plain DSD 5.1", true,
         [] {
             si::Disc d = si::stereoDisc();
             // The two-channel area is removed so the image holds only the multichannel one, which
             // is given a third track.
             d.twoChannel.reset();
             d.multichannel = si::multichannelArea();
             d.multichannel->tracks.push_back(si::track("Multi Three", "Ensemble"));
             for (si::Track& t : d.multichannel->tracks)
                 t.frameCount = 8;
             return d;
         }},
        {"DST stereo", false, [] { return dstDisc({12, 12, 12}).disc; }},
        {"DST 5.1", true, [] { return dstDisc({6, 6, 6}, 6).disc; }},
    };
}

} // namespace

namespace {

// How a run over a damaged image must end, beyond what its lost frames say.
struct Verdict {
    std::set<std::size_t> refused;   // tracks (from 0) not written; the edit master is not either
    std::map<std::size_t, std::vector<std::string>> said;   // further messages of each track's file (FILE)
    bool trackTimes = true;          // the track times can be read: they place a track file's end mark
};

std::string named(std::string text, const std::string& file)
{
    // The search resumes past the inserted path, so a path that itself contains FILE is not
    // replaced again.
    for (std::size_t at = text.find("FILE"); at != std::string::npos; at = text.find("FILE", at + file.size()))
        text.replace(at, 4, file);
    return text;
}

// Extracts image (as bytes holds it) in track files and as an edit master. The files hold what
// the sectors in lost leave (a frame beginning in one of them is missing, one reaching into one
// is incomplete), which is said in track time and fails the run; the sheet and the marks follow
// the audio. places: the area's frames, read from the undamaged image.
void checkDamagedRun(const std::string& what, const si::Image& img, const std::string& bytes, bool multichannel,
                     const std::vector<FramePlace>& places, const std::set<std::uint32_t>& lost, const Verdict& verdict = {})
{
    const si::AreaLayout& area = multichannel ? img.multichannel : img.twoChannel;
    TempDir dir;
    const std::string iso = dir.file("disc.iso");
    writeFile(iso, bytes);

    // Both runs write into one captured stderr, so every expected message is looked for in a
    // single text.
    testing::internal::CaptureStderr();
    const char* areaArg = multichannel ? "m" : "2";
    const DriverRun tracks = runDriver(isodsd_mount_main, {"isodsd", areaArg, "t", "n", iso, dir.file("out")});
    DriverRun master;
    {
        // The edit-master run is made from inside dir, where Master.dff and Master.cue are then
        // looked for.
        const ScopedChdir in(dir.path());
        master = runDriver(isodsd_mount_main, {"isodsd", areaArg, "e", "n", iso, "", "", "Master"});
    }
    const std::string messages = testing::internal::GetCapturedStderr();

    const std::size_t n = area.trackFrames.size();
    bool anyLost = false;
    for (std::size_t k = 0; k < n; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "out/%02zu.dff", k + 1);
        const std::string file = dir.file(name);
        const auto said = verdict.said.find(k);
        // Each expected message of this track has FILE replaced by the track file's path before it
        // is searched for.
        for (const std::string& s : said == verdict.said.end() ? std::vector<std::string>{} : said->second)
            EXPECT_NE(messages.find(named(s, file)), std::string::npos) << what << "\n" << named(s, file) << "\n" << messages;
        // A refused track must leave no file; it adds no lost frames, but it fails both runs
        // through verdict.refused.
        if (verdict.refused.count(k)) {
            EXPECT_FALSE(std::filesystem::exists(file)) << what << ": track " << k + 1;
            continue;
        }
        // Each track file is judged alone, with from and to both k, so its written frames and lost
        // count cover that track only.
        const Expected e = expect(area, places, lost, k, k, file);
        if (!std::filesystem::exists(file)) {
            ADD_FAILURE() << what << ": track " << k + 1 << " is not written\n" << messages;
            anyLost = true;
            continue;
        }
        anyLost = anyLost || !e.message.empty();
        // A track with no loss and no expected message must not be named in stderr at all.
        if (e.message.empty() && said == verdict.said.end()) {
            EXPECT_EQ(messages.find(file), std::string::npos) << what << messages;
        } else if (!e.message.empty()) {
            // The message is searched for with a newline on each side, so it has to stand as a
            // whole line.
            EXPECT_NE(messages.find("\n" + e.message + "\n"), std::string::npos) << what << "\n" << e.message << "\n" << messages;
        }
        EXPECT_EQ(frameNumbers(file, area), e.written) << what << ": track " << k + 1;
        // At the track's length in the track times, else where its frames end.
        const long length = verdict.trackTimes ? static_cast<long>(area.trackFrames[k]) : static_cast<long>(e.written.size());
        EXPECT_EQ(marks(file, 4), (std::vector<long>{length})) << what << ": track " << k + 1;
    }
    // Any loss or refusal makes both runs return -1; otherwise both must return 0.
    const bool failed = anyLost || !verdict.refused.empty();
    EXPECT_EQ(tracks.result, failed ? -1 : 0) << what << messages;
    EXPECT_EQ(master.result, failed ? -1 : 0) << what << messages;
    // A refused track stops the edit master entirely, so neither its audio nor its sheet may
    // exist.
    if (!verdict.refused.empty()) {
        EXPECT_FALSE(std::filesystem::exists(dir.file("Master.dff"))) << what;
        EXPECT_FALSE(std::filesystem::exists(dir.file("Master.cue"))) << what;
        return;
    }

    // The edit master holds every whole frame; its sheet and its marks put each track where its
    // first frame is in it, and a track none of whose frames is there is named in a remark.
    const Expected e = expect(area, places, lost, 0, n - 1, "Master.dff");
    if (!e.message.empty()) {
        EXPECT_NE(messages.find("\n" + e.message + "\n"), std::string::npos) << what << "\n" << e.message << "\n" << messages;
    }
    if (!std::filesystem::exists(dir.file("Master.dff"))) {
        ADD_FAILURE() << what << ": the edit master is not written\n" << messages;
        return;
    }
    EXPECT_EQ(frameNumbers(dir.file("Master.dff"), area), e.written) << what;
    std::vector<long> starts;
    const std::string cue = readFile(dir.file("Master.cue"));
    for (std::size_t k = 0; k < n; ++k) {
        char remark[96];
        std::snprintf(remark, sizeof remark, "  REM TRACK %02zu is not in the audio file", k + 1);
        // The remark appears exactly when a track has no kept frame; such a track adds no INDEX
        // line and no start mark.
        EXPECT_EQ(cue.find(remark) != std::string::npos, !e.starts[k]) << what << cue;
        if (e.starts[k])
            starts.push_back(*e.starts[k]);
    }
    EXPECT_EQ(sheetStarts(cue), starts) << what << cue;
    EXPECT_EQ(marks(dir.file("Master.dff"), 0), starts) << what;
    // The area is read once, its progress shown.
    std::vector<std::uint32_t> percents;
    for (const Progress& p : master.progress)
        percents.push_back(p.totalPercent);
    // Progress may not go backwards; reaching 100 percent is required only when the run succeeded.
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end())) << what;
    if (!failed) {
        EXPECT_TRUE(!percents.empty() && percents.back() == 100) << what;
    }
}

// The plain stereo disc with each track cut to 40 frames, as in the first area kind.
si::Disc plainStereo()
{
    si::Disc d = si::stereoDisc();
    for (si::Track& t : d.twoChannel->tracks)
        t.frameCount = 40;
    return d;
}

} // namespace

TEST(DamagedDisc, MissingFramesFailTheRunAreNamedInTrackTimeAndTheSheetFollowsTheAudio)
{
    // Sectors [first, end) zero-filled; a run of at most ten, within the track it is named after.
    using Range = std::function<std::pair<std::uint32_t, std::uint32_t>(const si::AreaLayout&)>;
    // Gives [from, from + n) with n the smaller of 10 and room, so a damage never covers more than
    // ten sectors or more than the room it is given.
    const auto run = [](std::uint32_t from, std::uint32_t room) { return std::pair(from, from + std::min(10u, room)); };
    const struct {
        const char* what;
        Range zeroed;
    } damages[] = {
        {"a zeroed track", [](const si::AreaLayout& a) { return std::pair(a.trackStart[1], a.trackStart[2]); }},
        {"zeroed sectors at a track's start",
         [&](const si::AreaLayout& a) { return run(a.trackStart[1], (a.trackStart[2] - a.trackStart[1]) / 3); }},
        {"zeroed sectors in a track's middle",
         [&](const si::AreaLayout& a) {
             // third is a third of track 2's sectors. If track 2 spans 30 sectors, the damage
             // covers its sectors 10 to 19.
             const std::uint32_t third = (a.trackStart[2] - a.trackStart[1]) / 3;
             return run(a.trackStart[1] + third, third);
         }},
        {"zeroed sectors at the area's start", [&](const si::AreaLayout& a) { return run(a.dataStart, (a.trackStart[1] - a.dataStart) / 3); }},
    };
    for (const AreaKind& kind : areaKinds()) {
        const si::Disc disc = kind.disc();
        for (const auto& damage : damages) {
            // Each damage starts from a freshly built image, so damages never add up.
            si::Image img = si::build(disc);
            const si::AreaLayout& area = kind.multichannel ? img.multichannel : img.twoChannel;
            // Frame places are read before patching, since zeroed sectors no longer hold the
            // entries that framePlaces reads.
            const std::vector<FramePlace> places = framePlaces(img, area);
            const auto [first, end] = damage.zeroed(area);
            std::set<std::uint32_t> zeroed;
            for (std::uint32_t s = first; s < end; ++s) {
                img.patch(s, 0, std::string(si::kSectorSize, '\0'));
                zeroed.insert(s);
            }
            checkDamagedRun(std::string(kind.what) + ", " + damage.what, img, img.bytes, kind.multichannel, places, zeroed);
        }
    }
}

// Other damage a rescue copy holds: sectors of another frame format than the area's, a table
// that cannot be read or contradicts itself, areas whose track data overlap, an image cut short,
// time codes that start late or run ahead of their frames.
TEST(DamagedDisc, EveryFrameIsCheckedAgainstTheAreaAndEveryTrackAgainstTheTable)
{
    // Each case builds a disc, damages its image, and states the lost sectors together with the
    // messages or refusals the runs must give.
    struct Case {
        const char* what;
        std::function<si::Disc()> disc;
        // Damages the image (img.bytes, or the bytes written in its place); gives the sectors whose
        // frames are lost as in zero-filled ones.
        std::function<std::set<std::uint32_t>(si::Image& img, std::string& bytes)> damage;
        std::function<Verdict(const si::AreaLayout&)> verdict;   // of the area run
        bool multichannel = false;   // the multichannel area is run, else the two-channel one
    };
    // Every sector from from through dataEnd inclusive; any frame that starts in or reaches into
    // them counts as lost.
    const auto dataSectors = [](const si::AreaLayout& a, std::uint32_t from) {
        std::set<std::uint32_t> s;
        for (std::uint32_t n = from; n <= a.dataEnd; ++n)
            s.insert(n);
        return s;
    };
    const auto dst = [] { return dstDisc({12, 12, 12}).disc; };
    // The entry of track (from 0) in the track list put past the area's end, the track times kept
    // or damaged; what the reader says of it.
    const auto entryPastTheEnd = [](std::size_t track, bool trackTimes) {
        return [track, trackTimes](si::Image& img, std::string&) {
            if (!trackTimes)
                img.patch(img.twoChannel.trackTimes, 0, "SACDTRLX");
            img.patch32(img.twoChannel.trackList, 8 + 4 * track, img.twoChannel.dataEnd + 50);
            return std::set<std::uint32_t>{};
        };
    };
    const auto entryOutside = [](const si::AreaLayout& a, std::size_t track) {
        return "The table of contents gives track " + std::to_string(track + 1) + " a first sector ("
               + std::to_string(a.dataEnd + 50) + ") outside the area's track data (" + std::to_string(a.dataStart) + " to "
               + std::to_string(a.dataEnd) + ")";
    };

    const auto none = [](const si::AreaLayout&) { return Verdict{}; };
    // Without track times the later tracks' beginnings in the sectors they share are guesses.
    const auto noTrackTimes = [](const si::AreaLayout&) {
        const auto guess = [](int track) { return "track " + std::to_string(track) + " of FILE: no track times tell where it begins"; };
        return Verdict{{}, {{1, {guess(2)}}, {2, {guess(3)}}}, false};
    };
    // Both areas: the stereo tracks of 40 frames, three multichannel ones of 8.
    const auto bothAreas = [] {
        si::Disc d = plainStereo();
        d.multichannel = si::multichannelArea();
        d.multichannel->tracks.push_back(si::track("Multi Three", "Ensemble"));
        for (si::Track& t : d.multichannel->tracks)
            t.frameCount = 8;
        return d;
    };
    const Case cases[] = {
        {"an area labelled DST over plain sectors", plainStereo,
         [&](si::Image& img, std::string&) {
             // Byte 21 of the area's table is changed to relabel the frame format, so every data
             // sector is read as the wrong format. All frames are lost, and each track file gets
             // the skip note.
             img.patchByte(img.twoChannel.toc, 21, 0);
             return dataSectors(img.twoChannel, img.twoChannel.dataStart);
         },
         [](const si::AreaLayout&) {
             const std::vector<std::string> note{"\nFILE: sectors that do not hold the area's DST frames were skipped: "};
             return Verdict{{}, {{0, note}, {1, note}, {2, note}}};
         }},
        {"an area labelled plain DSD over DST sectors", dst,
         [&](si::Image& img, std::string&) {
             // The reverse relabelling loses every frame as well, but no further message is
             // expected.
             img.patchByte(img.twoChannel.toc, 21, 2);
             return dataSectors(img.twoChannel, img.twoChannel.dataStart);
         },
         none},
        {"foreign bytes over two sectors", plainStereo,
         [](si::Image& img, std::string&) {
             const std::uint32_t s = img.twoChannel.dataStart;
             // The DST flag set in both headers, and a sector span for frame 0.
             img.patchByte(s, 0, 0x25);
             img.patchByte(s, 6, 5 << 2);
             img.patchByte(s + 1, 0, 0x21);
             return std::set<std::uint32_t>{s, s + 1};
         },
         none},
        {"a damaged SACDTRL2", plainStereo,
         [](si::Image& img, std::string&) {
             img.patch(img.twoChannel.trackTimes, 0, "SACDTRLX");
             return std::set<std::uint32_t>{};
         },
         noTrackTimes},
        {"a damaged SACDTRL2 and zeroed sectors in track 2", plainStereo,
         [](si::Image& img, std::string&) {
             img.patch(img.twoChannel.trackTimes, 0, "SACDTRLX");
             // Ten sectors, starting twenty into track 2, are zeroed; without track times the
             // files must still hold exactly the undamaged frames.
             const std::uint32_t s = img.twoChannel.trackStart[1] + 20;
             for (std::uint32_t n = s; n < s + 10; ++n)
                 img.patch(n, 0, std::string(si::kSectorSize, '\0'));
             std::set<std::uint32_t> zeroed;
             for (std::uint32_t n = s; n < s + 10; ++n)
                 zeroed.insert(n);
             return zeroed;
         },
         noTrackTimes},
        {"a damaged SACDTRL2 and zeroed sectors at track 2's end", plainStereo,
         [](si::Image& img, std::string&) {
             img.patch(img.twoChannel.trackTimes, 0, "SACDTRLX");
             std::set<std::uint32_t> zeroed;
             // The last ten sectors before track 3's start are zeroed, which the reader has to
             // place without track times.
             for (std::uint32_t n = img.twoChannel.trackStart[2] - 10; n < img.twoChannel.trackStart[2]; ++n) {
                 img.patch(n, 0, std::string(si::kSectorSize, '\0'));
                 zeroed.insert(n);
             }
             return zeroed;
         },
         noTrackTimes},
        {"a foreign audio packet after track 1's last frame",
         [] {
             si::Disc d = plainStereo();
             // An extra 100-byte packet follows frame 39, track 1's last. It belongs to no frame
             // and must be skipped with a note, not counted as lost.
             d.twoChannel->foreignAfter[39] = std::string(100, 'x');
             return d;
         },
         [](si::Image&, std::string&) { return std::set<std::uint32_t>{}; },
         [](const si::AreaLayout&) {
             return Verdict{{}, {{0, {"FILE: audio packets that belong to no frame were skipped: 1\n"}}}};
         }},
        {"a time code in track 1 that reads as track 2's start",
         [] {
             si::Disc d = plainStereo();
             // Only frame 20 carries code 40, the code of track 2's first frame (frame 40); one
             // disagreement is said and nothing is lost.
             d.twoChannel->frameTime = [](std::uint32_t f) { return f == 20 ? 40 : f; };
             return d;
         },
         [](si::Image&, std::string&) { return std::set<std::uint32_t>{}; },
         [](const si::AreaLayout&) {
             return Verdict{{}, {{0, {"track 1: 1 frame of FILE carry time codes that disagree with the table of contents"}}}};
         }},
        {"an image cut in track 2", plainStereo,
         [&](si::Image& img, std::string& bytes) {
             // The copy stops 700 bytes into the sector 30 past track 2's start; that sector and
             // all after it count as lost.
             const std::uint32_t cut = img.twoChannel.trackStart[1] + 30;
             bytes = img.bytes;
             bytes.resize(cut * si::kSectorSize + 700);
             return dataSectors(img.twoChannel, cut);
         },
         none},
        {"an image 100 bytes short", plainStereo,
         [&](si::Image& img, std::string& bytes) {
             bytes = img.bytes;
             // Cutting 100 bytes shortens only the last sector, which held no frame, so nothing is
             // lost, though track 3's file is told.
             bytes.resize(bytes.size() - 100);
             return std::set<std::uint32_t>{};
         },
         // The area's last sector is cut; it held no frame.
         [](const si::AreaLayout& a) {
             return Verdict{{}, {{2, {"The image ends at sector " + std::to_string(a.dataEnd) + ", within the sectors of FILE"}}}};
         }},
        {"time codes from 00:00:02.00, as the track times say",
         [] {
             si::Disc d = plainStereo();
             d.twoChannel->frameTime = [](std::uint32_t f) { return f + 150; };
             return d;
         },
         [](si::Image& img, std::string&) {
             for (std::uint32_t k = 0; k < 3; ++k) {
                 // Each track's start time is set to 40*k + 150 frames, written as minutes,
                 // seconds and frames. For k = 1, 190 gives 0, 2, 40. Codes and table then agree,
                 // so nothing is said.
                 const std::uint32_t t = 40 * k + 150;
                 img.patch(img.twoChannel.trackTimes, 8 + 4 * k,
                           std::string{static_cast<char>(t / 4500), static_cast<char>(t / 75 % 60), static_cast<char>(t % 75)});
             }
             return std::set<std::uint32_t>{};
         },
         none},
        {"a track length that reaches past the next track's start", plainStereo,
         [](si::Image& img, std::string&) {
             // Byte 1030 of the track times is set to 45, which the expected message reads as
             // track 1's length of 00:00:00.45, past its 40 frames.
             img.patchByte(img.twoChannel.trackTimes, 1028 + 2, 45);
             return std::set<std::uint32_t>{};
         },
         [](const si::AreaLayout&) {
             return Verdict{{}, {{0, {"track 1 of FILE: its length 00:00:00.45 reaches past the start of track 2 at 00:00:00.40; "
                                 "it was taken to end there"}}}};
         }},
        {"two tracks starting on one sector", plainStereo,
         [](si::Image& img, std::string&) {
             // Track 2's entry is given track 3's first sector; tracks 2 and 3 are both refused.
             img.patch32(img.twoChannel.trackList, 8 + 4 * 1, img.twoChannel.trackStart[2]);
             return std::set<std::uint32_t>{};
         },
         [](const si::AreaLayout& a) {
             return Verdict{{1, 2}, {{1, {"The table of contents contradicts itself: track 2 starts on the same sector as "
                                          "track 3 (" + std::to_string(a.trackStart[2]) + "), yet the table of contents "
                                          "declares 40 frames for it (from 00:00:00.40), more than can begin in one sector; "
                                          "FILE is not written.\n"}}}};
         }},
        // A damaged entry of the track list refuses its track, not the area; the track before
        // it ends at its start time.
        // Each area's track data is decided against the other's: the areas do not overlap.
        {"a multichannel area whose first sector lies in two-channel track 3", bothAreas,
         [](si::Image& img, std::string&) {
             // The multichannel table's field at offset 72 is moved 100 sectors back, into the
             // two-channel data. The reader restores the start and says so, losing nothing.
             img.patch32(img.multichannel.toc, 72, img.multichannel.dataStart - 100);
             return std::set<std::uint32_t>{};
         },
         [](const si::AreaLayout& a) {
             return Verdict{{}, {{0, {"sacdimage: The multichannel area's track data begins at sector " + std::to_string(a.dataStart - 100)
                                      + ", inside the two-channel area's, which ends at sector " + std::to_string(a.dataStart - 1)
                                      + "; it was taken to begin at sector " + std::to_string(a.dataStart) + ".\n"}}}};
         },
         true},
        {"a two-channel area whose last sector lies in the multichannel track data", bothAreas,
         [](si::Image& img, std::string&) {
             img.patch32(img.twoChannel.toc, 76, img.multichannel.dataStart + 5);
             return std::set<std::uint32_t>{};
         },
         [](const si::AreaLayout& a) {
             // a is the two-channel layout. The multichannel data begins at a.dataEnd + 1, so its
             // dataStart + 5 written into the table reads as a.dataEnd + 6.
             return Verdict{{}, {{0, {"sacdimage: The two-channel area's track data ends at sector " + std::to_string(a.dataEnd + 6)
                                      + ", inside the multichannel area's, which begins at sector " + std::to_string(a.dataEnd + 1)
                                      + "; it was taken to end at sector " + std::to_string(a.dataEnd) + ".\n"}}}};
         }},
        {"DST time codes that step by 2",
         [] {
             si::Disc d = dstDisc({12, 12, 12}).disc;
             // Codes of 2f agree only for frame 0. Track 1 therefore has 11 of its 12 frames
             // disagreeing and the later tracks all 12, and the later tracks' start times are
             // placed from their first sector's frames.
             d.twoChannel->frameTime = [](std::uint32_t f) { return 2 * f; };
             return d;
         },
         [](si::Image&, std::string&) { return std::set<std::uint32_t>{}; },
         // Only damage loses frames: codes that run ahead of their frames are a disagreement.
         [](const si::AreaLayout& a) {
             const auto codes = [](int track, int frames) {
                 return "track " + std::to_string(track) + ": " + std::to_string(frames)
                        + " frames of FILE carry time codes that disagree with the table of contents";
             };
             const auto guess = [&a](int track, const char* start) {
                 return "track " + std::to_string(track) + " of FILE: its start time " + start
                        + " is not among the time codes of the frames of its first sector "
                        + std::to_string(a.trackStart[static_cast<std::size_t>(track) - 1])
                        + "; it was taken to begin at the sector's last frame start";
             };
             return Verdict{{}, {{0, {codes(1, 11)}},
                                 {1, {guess(2, "00:00:00.12"), codes(2, 12)}},
                                 {2, {guess(3, "00:00:00.24"), codes(3, 12)}}}};
         }},
        {"a track list entry past the area's end", plainStereo, entryPastTheEnd(2, true),
         [&](const si::AreaLayout& a) { return Verdict{{2}, {{2, {entryOutside(a, 2) + "; FILE is not written.\n"}}}}; }},
        {"a track list entry past the area's end, without track times", plainStereo, entryPastTheEnd(2, false),
         [&](const si::AreaLayout& a) {
             return Verdict{{1, 2}, {{1, {entryOutside(a, 2) + ", and no track times tell where track 2 ends; FILE is not written.\n"}},
                                     {2, {entryOutside(a, 2) + "; FILE is not written.\n"}}}, false};
         }},
        {"track 2's track list entry past the area's end, without track times", plainStereo, entryPastTheEnd(1, false),
         [&](const si::AreaLayout& a) {
             return Verdict{{0, 1}, {{0, {entryOutside(a, 1) + ", and no track times tell where track 1 ends; FILE is not written.\n"}},
                                     {1, {entryOutside(a, 1) + "; FILE is not written.\n"}},
                                     {2, {"track 3 of FILE: no track times tell where it begins"}}}, false};
         }},
        {"track list entries out of order", plainStereo,
         [](si::Image& img, std::string&) {
             // Tracks 2 and 3 swap first sectors; both are refused, while track 1 is still
             // written.
             img.patch32(img.twoChannel.trackList, 8 + 4 * 1, img.twoChannel.trackStart[2]);
             img.patch32(img.twoChannel.trackList, 8 + 4 * 2, img.twoChannel.trackStart[1]);
             return std::set<std::uint32_t>{};
         },
         [](const si::AreaLayout& a) {
             const std::string order = "The table of contents gives track 3 a first sector (" + std::to_string(a.trackStart[1])
                                       + ") before that of track 2 (" + std::to_string(a.trackStart[2]) + "); FILE is not written.\n";
             return Verdict{{1, 2}, {{1, {order}}, {2, {order}}}};
         }},
    };
    for (const Case& c : cases) {
        si::Image img = si::build(c.disc());
        const si::AreaLayout& area = c.multichannel ? img.multichannel : img.twoChannel;
        const std::vector<FramePlace> places = framePlaces(img, area);
        std::string cut;
        const std::set<std::uint32_t> lost = c.damage(img, cut);
        // When the damage wrote no cut copy, the patched image itself is run.
        checkDamagedRun(c.what, img, cut.empty() ? img.bytes : cut, c.multichannel, places, lost, c.verdict(area));
    }
}

TEST(DamagedDisc, TimeCodesOffByAConstantKeepEveryFrameInItsTrack)
{
    // Each track ends with three small DST frames, which share a sector with the next track's
    // first frame, so only the time codes part that sector.
    struct Case {
        const char* what;
        std::function<std::uint32_t(std::uint32_t)> time;
        std::string note;   // said about the run, which still succeeds
    } cases[] = {
        {"codes one frame ahead", [](std::uint32_t f) { return f + 1; }, ""},
        {"codes 4500 frames ahead", [](std::uint32_t f) { return f + 4500; }, ""},
        {"codes restarting with every track", [](std::uint32_t f) { return f % 6; },
         "its start time 00:00:00.06 is not among the time codes of the frames of its first sector "},
    };
    for (const Case& c : cases) {
        TempDir dir;
        DstDisc dst = dstDisc({6, 6, 6});
        // Payloads of 43 to 45 bytes, each filled with its own letter, replace frames 3 to 5 of
        // tracks 1 and 2.
        for (std::size_t k = 0; k < 2; ++k)
            for (std::size_t f = 3; f < 6; ++f)
                dst.disc.twoChannel->tracks[k].frames[f] = std::string(40 + f, static_cast<char>('A' + 10 * k + f));
        dst.disc.twoChannel->frameTime = c.time;
        const si::Image img = si::build(dst.disc);
        const std::string iso = dir.file("disc.iso");
        img.write(iso);
        testing::internal::CaptureStderr();
        const DriverRun tracks = runDriver(isodsd_mount_main, {"isodsd", "2", "t", "n", iso, dir.file("out")});
        DriverRun master;
        {
            const ScopedChdir in(dir.path());
            master = runDriver(isodsd_mount_main, {"isodsd", "2", "e", "n", iso, "", "", "Master"});
        }
        const std::string messages = testing::internal::GetCapturedStderr();
        EXPECT_EQ(tracks.result, 0) << c.what << messages;
        EXPECT_EQ(master.result, 0) << c.what << messages;
        for (long k = 0; k < 3; ++k) {
            char name[32];
            std::snprintf(name, sizeof name, "out/%02ld.dff", k + 1);
            // Every file holds exactly its six frames, area frames 6k to 6k+5, whatever constant
            // the codes are off by.
            EXPECT_EQ(frameNumbers(dir.file(name), img.twoChannel), (std::vector<long>{6 * k, 6 * k + 1, 6 * k + 2, 6 * k + 3,
                                                                                      6 * k + 4, 6 * k + 5}))
                << c.what << ": track " << k + 1;
        }
        // The sheet places the tracks at 0, 6 and 12 frames into the master.
        EXPECT_EQ(sheetStarts(readFile(dir.file("Master.cue"))), (std::vector<long>{0, 6, 12})) << c.what;
        EXPECT_EQ(messages.find("were lost"), std::string::npos) << c.what << messages;
        if (c.note.empty()) {
            // With codes off by a constant, nothing about any track may be said.
            EXPECT_EQ(messages.find("track "), std::string::npos) << c.what << messages;
        } else {
            EXPECT_NE(messages.find("track 2 of " + dir.file("out/02.dff") + ": " + c.note), std::string::npos) << c.what << messages;
        }
    }
}

TEST(DamagedDisc, ARawCopyOfAnImageCutInsideASectorSaysSo)
{
    TempDir dir;
    const si::Image img = si::build(si::stereoDisc());
    const std::string iso = dir.file("disc.iso");
    // The last 1000 bytes are cut, so the image ends inside its last sector; the expected 1048 is
    // the sector's size less those 1000 bytes.
    writeFile(iso, img.bytes.substr(0, img.bytes.size() - 1000));
    testing::internal::CaptureStderr();
    DriverRun run;
    {
        const ScopedChdir in(dir.path());
        run = runDriver(isodsd_extract_main, {"isodsd", "2", "r", "n", iso, "", "", "Copy"});
    }
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_EQ(run.result, -1);
    EXPECT_NE(messages.find(iso + " is cut: it ends 1048 bytes into sector " + std::to_string(img.sectors() - 1)
                            + "; it is not copied.\n"), std::string::npos) << messages;
    // Refusing the copy leaves no output file beside the image.
    EXPECT_EQ(filesIn(dir.path().string()), (std::vector<std::string>{"disc.iso"}));
}
