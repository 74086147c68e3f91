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
#include <set>
#include <sstream>

using namespace vorn::test;
namespace si = vorn::test::sacdimage;

namespace {

// Where a frame of an area lies: the sector it begins in and every sector holding a piece of it.
struct FramePlace {
    std::uint32_t start;
    std::vector<std::uint32_t> sectors;
};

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

Expected expect(const si::AreaLayout& layout, const std::vector<FramePlace>& places, const std::set<std::uint32_t>& zeroed,
                std::size_t from, std::size_t to, const std::string& file)
{
    Expected e;
    std::size_t firstFrame = 0;
    for (std::size_t k = 0; k < from; ++k)
        firstFrame += layout.trackFrames[k];
    std::uint64_t lost = 0, declared = 0;
    std::vector<std::string> gaps;
    for (std::size_t k = from, f0 = firstFrame; k <= to; f0 += layout.trackFrames[k], ++k) {
        declared += layout.trackFrames[k];
        e.starts.emplace_back();
        std::string previous;
        std::size_t runStart = 0;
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
                if (!e.starts.back())
                    e.starts.back() = static_cast<long>(e.written.size());
                e.written.push_back(static_cast<long>(f));
            }
            lost += why.empty() ? 0 : 1;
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
        if (std::sscanf(line.c_str(), "      INDEX 01 %u:%u:%u", &m, &s, &f) == 3)
            starts.push_back(static_cast<long>(m * 4500 + s * 75 + f));
    }
    return starts;
}

// type 0: track starts; 4: a track file's end of track.
std::vector<long> marks(const std::string& path, unsigned type)
{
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

struct AreaKind {
    const char* what;
    bool multichannel;
    std::function<si::Disc()> disc;
};

std::vector<AreaKind> areaKinds()
{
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

TEST(DamagedDisc, MissingFramesFailTheRunAreNamedInTrackTimeAndTheSheetFollowsTheAudio)
{
    // Sectors [first, end) zero-filled; a run of at most ten, within the track it is named after.
    using Range = std::function<std::pair<std::uint32_t, std::uint32_t>(const si::AreaLayout&)>;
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
             const std::uint32_t third = (a.trackStart[2] - a.trackStart[1]) / 3;
             return run(a.trackStart[1] + third, third);
         }},
        {"zeroed sectors at the area's start", [&](const si::AreaLayout& a) { return run(a.dataStart, (a.trackStart[1] - a.dataStart) / 3); }},
    };
    for (const AreaKind& kind : areaKinds()) {
        const si::Disc disc = kind.disc();
        for (const auto& damage : damages) {
            const std::string what = std::string(kind.what) + ", " + damage.what;
            TempDir dir;
            si::Image img = si::build(disc);
            const si::AreaLayout& area = kind.multichannel ? img.multichannel : img.twoChannel;
            const std::vector<FramePlace> places = framePlaces(img, area);
            ASSERT_EQ(places.size(), area.frames.size()) << what;
            const auto [first, end] = damage.zeroed(area);
            std::set<std::uint32_t> zeroed;
            for (std::uint32_t s = first; s < end; ++s) {
                img.patch(s, 0, std::string(si::kSectorSize, '\0'));
                zeroed.insert(s);
            }
            const std::string iso = dir.file("disc.iso");
            img.write(iso);

            testing::internal::CaptureStderr();
            const char* areaArg = kind.multichannel ? "m" : "2";
            const DriverRun tracks = runDriver(isodsd_mount_main, {"isodsd", areaArg, "t", "n", iso, dir.file("out")});
            DriverRun master;
            {
                const ScopedChdir in(dir.path());
                master = runDriver(isodsd_mount_main, {"isodsd", areaArg, "e", "n", iso, "", "", "Master"});
            }
            const std::string messages = testing::internal::GetCapturedStderr();
            EXPECT_EQ(tracks.result, -1) << what;
            EXPECT_EQ(master.result, -1) << what;

            const std::size_t n = area.trackFrames.size();
            for (std::size_t k = 0; k < n; ++k) {
                char name[32];
                std::snprintf(name, sizeof name, "out/%02zu.dff", k + 1);
                const Expected e = expect(area, places, zeroed, k, k, dir.file(name));
                if (e.message.empty()) {
                    EXPECT_EQ(messages.find(dir.file(name)), std::string::npos) << what << messages;
                } else {
                    EXPECT_NE(messages.find("\n" + e.message + "\n"), std::string::npos) << what << "\n" << e.message << "\n" << messages;
                }
                EXPECT_EQ(frameNumbers(dir.file(name), area), e.written) << what << ": track " << k + 1;
                EXPECT_EQ(marks(dir.file(name), 4), (std::vector<long>{static_cast<long>(e.written.size())})) << what << ": track " << k + 1;
            }

            // The edit master holds every whole frame; its sheet and its marks put each track where
            // its first frame is in it, and a track none of whose frames is there is named in a remark.
            const Expected e = expect(area, places, zeroed, 0, n - 1, "Master.dff");
            EXPECT_NE(messages.find("\n" + e.message + "\n"), std::string::npos) << what << "\n" << e.message << "\n" << messages;
            EXPECT_EQ(frameNumbers(dir.file("Master.dff"), area), e.written) << what;
            std::vector<long> starts;
            const std::string cue = readFile(dir.file("Master.cue"));
            for (std::size_t k = 0; k < n; ++k) {
                char remark[96];
                std::snprintf(remark, sizeof remark, "  REM TRACK %02zu is not in the audio file", k + 1);
                EXPECT_EQ(cue.find(remark) != std::string::npos, !e.starts[k]) << what << cue;
                if (e.starts[k])
                    starts.push_back(*e.starts[k]);
            }
            EXPECT_EQ(sheetStarts(cue), starts) << what << cue;
            EXPECT_EQ(marks(dir.file("Master.dff"), 0), starts) << what;
        }
    }
}

TEST(DamagedDisc, ATableOfContentsThatContradictsItselfIsReportedNotGuessed)
{
    // Track 2 is said to start on track 3's first sector, while 40 frames are declared for it.
    TempDir dir;
    si::Disc disc = si::stereoDisc();
    for (si::Track& t : disc.twoChannel->tracks)
        t.frameCount = 40;
    si::Image img = si::build(disc);
    img.patch32(img.twoChannel.trackList, 8 + 4 * 1, img.twoChannel.trackStart[2]);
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
    EXPECT_EQ(tracks.result, -1);
    EXPECT_EQ(master.result, -1);
    const std::string said = "The table of contents contradicts itself: track 2 starts on the same sector as track 3 ("
                             + std::to_string(img.twoChannel.trackStart[2])
                             + "), yet the table of contents declares 40 frames for it (from 00:00:00.40), more than can "
                               "begin in one sector; ";
    EXPECT_NE(messages.find(said), std::string::npos) << messages;
    EXPECT_TRUE(filesIn(dir.file("out")).empty());
    EXPECT_EQ(filesIn(dir.path().string()), (std::vector<std::string>{"disc.iso"}));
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
            EXPECT_EQ(frameNumbers(dir.file(name), img.twoChannel), (std::vector<long>{6 * k, 6 * k + 1, 6 * k + 2, 6 * k + 3,
                                                                                      6 * k + 4, 6 * k + 5}))
                << c.what << ": track " << k + 1;
        }
        EXPECT_EQ(sheetStarts(readFile(dir.file("Master.cue"))), (std::vector<long>{0, 6, 12})) << c.what;
        EXPECT_EQ(messages.find("were lost"), std::string::npos) << c.what << messages;
        if (c.note.empty()) {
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
    EXPECT_EQ(filesIn(dir.path().string()), (std::vector<std::string>{"disc.iso"}));
}
