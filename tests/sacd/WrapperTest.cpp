// ISOMounter and ISOExtractor: argument vectors, the disc information record and its
// fallback, the running flag and progress that reaches the object that asked for it.
#include "sacd/ISOExtractor.h"
#include "sacd/ISOMounter.h"
#include "sacd/SacdDiscInfo.h"
#include "tests/sacd/ExtractSupport.h"
#include "tests/sacd/FakeSectorServer.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

using namespace vorn::test;
namespace si = vorn::test::sacdimage;

namespace {

// Polls until the object's run has ended (at most a few seconds).
bool waitIdle(const ISODriverClient& client)
{
    // Polls every millisecond for up to twenty seconds; a false result on timeout lets the ASSERT
    // fail the test instead of hanging it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (client.isExtratRunning()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Builds the image of the described disc and writes it into the directory under `name`, so several
// images can sit side by side.
std::string writeImage(const TempDir& dir, const si::Disc& disc, const std::string& name = "disc.iso")
{
    const std::string path = dir.file(name);
    si::build(disc).write(path);
    return path;
}

} // namespace

TEST(IsoWrapper, ExtractArguments)
{
    using V = std::vector<std::string>;
    // With no output directory, the image's own directory "/a" is used. The type "tmp" becomes
    // "t", and an absent track selection adds no element.
    EXPECT_EQ(ISODriverClient::extractArguments("/a/b.iso", std::nullopt, "tmp", std::nullopt),
              (V{"isodsd", "2", "t", "n", "/a/b.iso", "/a"}));
    // The type "dsf" becomes "s", and the selection "1 3" is passed as one last element, not
    // split.
    EXPECT_EQ(ISODriverClient::extractArguments("/a/b.iso", "/out", "dsf", "1 3"),
              (V{"isodsd", "2", "s", "n", "/a/b.iso", "/out", "1 3"}));
    // Type matching is exact: "dff" and the upper-case "DSF" both fall to "p", as does a missing
    // type below.
    for (const char* type : {"dff", "DSF"})
        EXPECT_EQ(ISODriverClient::extractArguments("/a/b.iso", "/o", std::string(type), std::nullopt)[2], "p") << type;
    EXPECT_EQ(ISODriverClient::extractArguments("/a/b.iso", "/o", std::nullopt, std::nullopt)[2], "p");
    // A bare file name has no directory part, so the output directory becomes ".".
    EXPECT_EQ(ISODriverClient::extractArguments("b.iso", std::nullopt, "tmp", std::nullopt)[5], ".");
}

TEST(IsoWrapper, FallbackRecord)
{
    // The text is not valid JSON. The count is taken from the first key spelled tracks in any case
    // ("Tracks": 4), not from the later "tracks": 2. The other fields get fixed defaults.
    const auto two = ISODriverClient::fallbackDiscInfo(
        "{\n\"album\": \"Greatest Tracks\",\n\"Tracks\": 4,\n\"track\": [\n]\n}\n\"tracks\": 2,\n");
    ASSERT_TRUE(two);
    EXPECT_EQ((*two)[SacdDiscInfo::tracks], 4);
    EXPECT_EQ((*two)[SacdDiscInfo::version], 1.2);
    EXPECT_EQ((*two)[SacdDiscInfo::date], "2021-01-01");
    EXPECT_EQ((*two)[SacdDiscInfo::catalog], "SACD");
    EXPECT_EQ((*two)[SacdDiscInfo::channel], 2);
    ASSERT_EQ((*two)[SacdDiscInfo::track].size(), 4u);
    // Track records are made from the count with two-digit names, so index 3 is "Track 04".
    EXPECT_EQ((*two)[SacdDiscInfo::track][3][SacdDiscInfo::title], "Track 04");
    // "tracks" inside a title is no count.
    EXPECT_FALSE(ISODriverClient::fallbackDiscInfo("\"album\": \"Greatest tracks 5\""));
    // Counts of 0 or 100, a non-numeric value and a text without the key all give no record.
    for (const char* text : {"\"tracks\": 0,", "\"tracks\": 100,", "\"tracks\": unknown", "unknown"})
        EXPECT_FALSE(ISODriverClient::fallbackDiscInfo(text)) << text;
    // 99 is the largest count accepted, and no space is needed after the colon.
    EXPECT_EQ((*ISODriverClient::fallbackDiscInfo("\"tracks\":99"))[SacdDiscInfo::tracks], 99);
}

TEST(IsoWrapper, DiscQueryRecordAndItsFallback)
{
    TempDir dir;
    auto mounter = ISOMounter::create();
    // The image is a real one built from the stereo disc, so the fields checked below come from
    // the disc rather than from the fallback defaults.
    const auto info = mounter->getIOSMetaInfomation(writeImage(dir, si::stereoDisc()));
    ASSERT_TRUE(info);
    EXPECT_EQ((*info)[SacdDiscInfo::version], 1.2);
    EXPECT_EQ((*info)[SacdDiscInfo::date], "2004-05-17");
    EXPECT_EQ((*info)[SacdDiscInfo::catalog], "4988001123456");
    EXPECT_EQ((*info)[SacdDiscInfo::album], "Symphony No. 5");
    EXPECT_EQ((*info)[SacdDiscInfo::artist], "Vienna Orchestra");
    EXPECT_EQ((*info)[SacdDiscInfo::tracks], 3);
    EXPECT_EQ((*info)[SacdDiscInfo::channel], 2);
    ASSERT_EQ((*info)[SacdDiscInfo::track].size(), 3u);
    EXPECT_EQ((*info)[SacdDiscInfo::track][1][SacdDiscInfo::title], "Andante con moto");
    // A metadata query leaves the running flag unset.
    EXPECT_FALSE(mounter->isExtratRunning());

    // Two listed areas are no valid JSON: the fallback counts the first area's tracks.
    si::Disc both = si::stereoDisc();
    both.multichannel = si::multichannelArea(4, 0);
    // The query also works through an ISOExtractor. Its generated track titles show that the
    // fallback path was taken.
    const auto fallback = ISOExtractor::create()->getIOSMetaInfomation(writeImage(dir, both, "both.iso"));
    ASSERT_TRUE(fallback);
    EXPECT_EQ((*fallback)[SacdDiscInfo::tracks], 3);
    EXPECT_EQ((*fallback)[SacdDiscInfo::track][0][SacdDiscInfo::title], "Track 01");

    // An unreadable image afterwards gives none, not the earlier record.
    writeFile(dir.file("bad.iso"), std::string(2048, 'x'));
    // Stderr is captured so the driver's error output for the unreadable image stays out of the
    // test log.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(mounter->getIOSMetaInfomation(dir.file("bad.iso")));
    testing::internal::GetCapturedStderr();
}

TEST(IsoWrapper, RunningFlagUntilEveryFileIsComplete)
{
    TempDir dir;
    const std::string iso = writeImage(dir, si::stereoDisc());
    auto mounter = ISOMounter::create();
    // The call returns before the work is done, so the flag is expected to be set right after it.
    mounter->extractDSDFromISO(iso, dir.file("out"), "tmp", std::nullopt);
    EXPECT_TRUE(mounter->isExtratRunning());
    ASSERT_TRUE(waitIdle(*mounter));
    // The "tmp" type gives numbered .dff files, one for each track.
    EXPECT_EQ(filesIn(dir.file("out")), (std::vector<std::string>{"01.dff", "02.dff", "03.dff"}));
    // At the end, progress reads 100 and the current track equals the total.
    EXPECT_EQ(mounter->getTotalProcessed(), 100u);
    EXPECT_EQ(mounter->getTotalTrack(), 3u);
    EXPECT_EQ(mounter->getCurrentTrack(), 3u);
    EXPECT_EQ(mounter->getCurrentProcessed(), 100u);
}

TEST(IsoWrapper, ProgressReachesTheObjectThatRuns)
{
    TempDir dir;
    si::Disc two = si::stereoDisc();
    // Dropping the last track gives a two-track image, so each object's totals show whose progress
    // reached it.
    two.twoChannel->tracks.pop_back();
    const std::string isoThree = writeImage(dir, si::stereoDisc(), "three.iso");
    const std::string isoTwo = writeImage(dir, two, "two.iso");

    // Two mounters share one driver instance (the second waits) and an extractor runs beside.
    auto first = ISOMounter::create();
    auto second = ISOMounter::create();
    auto extractor = ISOExtractor::create();
    first->extractDSDFromISO(isoThree, dir.file("a"), "tmp", std::nullopt);
    second->extractDSDFromISO(isoTwo, dir.file("b"), "tmp", std::nullopt);
    // The selection "2" limits the extractor to a single track, hence its total of 1 below.
    extractor->extractDSDFromISO(isoTwo, dir.file("c"), "dsf", "2");
    // A query on a new mounter meanwhile gets its own record and takes no progress.
    auto query = ISOMounter::create();
    const auto info = query->getIOSMetaInfomation(isoTwo);
    ASSERT_TRUE(waitIdle(*first));
    ASSERT_TRUE(waitIdle(*second));
    ASSERT_TRUE(waitIdle(*extractor));

    ASSERT_TRUE(info);
    EXPECT_EQ((*info)[SacdDiscInfo::tracks], 2);
    EXPECT_EQ(first->getTotalTrack(), 3u);
    EXPECT_EQ(second->getTotalTrack(), 2u);
    EXPECT_EQ(extractor->getTotalTrack(), 1u);
    // The three objects have different types, so they are compared through their common
    // ISODriverClient base.
    for (const auto* c : {static_cast<ISODriverClient*>(first.get()), static_cast<ISODriverClient*>(second.get()),
                          static_cast<ISODriverClient*>(extractor.get())})
        EXPECT_EQ(c->getTotalProcessed(), 100u);
    // The query object never ran an extraction, so no progress reached it.
    EXPECT_EQ(query->getTotalProcessed(), 0u);
    EXPECT_EQ(filesIn(dir.file("b")).size(), 2u);
    EXPECT_EQ(filesIn(dir.file("c")).size(), 1u);
}

TEST(IsoWrapper, CancelStopsTheObjectsOwnRunOnly)
{
    TempDir dir;
    si::Disc big = si::stereoDisc();
    // Longer tracks keep the run going long enough for the cancel below to land before it ends.
    for (auto& t : big.twoChannel->tracks)
        t.frameCount = 150;
    const std::string iso = writeImage(dir, big);
    auto cancelled = ISOMounter::create();
    auto other = ISOExtractor::create();
    cancelled->extractDSDFromISO(iso, dir.file("a"), "tmp", std::nullopt);
    other->extractDSDFromISO(iso, dir.file("b"), "tmp", std::nullopt);
    // Only the first object's run is cancelled; the extractor working on the same image must still
    // write all three files.
    cancelled->cancelExtract();
    ASSERT_TRUE(waitIdle(*cancelled));
    ASSERT_TRUE(waitIdle(*other));
    EXPECT_LT(cancelled->getTotalProcessed(), 100u);
    const auto left = filesIn(dir.file("a"));
    EXPECT_LT(left.size(), 3u);
    // A leading dot marks an unfinished output file, and the cancel must leave none behind.
    for (const std::string& name : left)
        EXPECT_NE(name[0], '.') << "temporary file left: " << name;
    EXPECT_EQ(other->getTotalProcessed(), 100u);
    EXPECT_EQ(filesIn(dir.file("b")).size(), 3u);
}

TEST(IsoWrapper, ASecondExtractionIsQueuedWithoutWaitingOnTheCaller)
{
    // The same scenario runs twice: once finishing normally, and once cancelled while the second
    // request is still queued.
    for (bool cancel : {false, true}) {
        TempDir dir;
        const si::Image img = si::build(si::stereoDisc());
        const std::string iso = dir.file("disc.iso");
        img.write(iso);
        // The first run reads its image from a sector server that answers once released.
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        const auto serve = imageHandler(img.bytes);
        // Every sector request blocks until release, so the first run cannot make progress and
        // stays running.
        FakeSectorServer server([&](const SectorRequest& request) {
            released.wait();
            return serve(request);
        });

        auto extractor = ISOExtractor::create();
        extractor->extractDSDFromISO(server.path(), dir.file("first"), "dsf", std::nullopt);
        // The second request is made from another thread. If it blocked until the first run ended,
        // the timed wait below would report that rather than deadlock the test.
        auto second = std::async(std::launch::async, [&] {
            extractor->extractDSDFromISO(iso, dir.file("second"), "dsf", std::nullopt);
        });
        // The second call must return within two seconds, while the first run is still held up by
        // the server.
        const bool returned = second.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
        EXPECT_TRUE(extractor->isExtratRunning());
        // A cancel made while the server still blocks is expected to drop both the running and the
        // queued extraction: no files in either directory and no progress.
        if (cancel)
            extractor->cancelExtract();
        // The server is released only after the checks and the optional cancel, so the first run
        // could not have finished before them.
        release.set_value();
        second.wait();
        ASSERT_TRUE(waitIdle(*extractor));

        EXPECT_TRUE(returned) << "the second call waited for the first run";
        const std::size_t files = cancel ? 0 : 3;
        EXPECT_EQ(filesIn(dir.file("first")).size(), files) << "cancel: " << cancel;
        EXPECT_EQ(filesIn(dir.file("second")).size(), files) << "cancel: " << cancel;
        EXPECT_EQ(extractor->getTotalProcessed(), cancel ? 0u : 100u) << "cancel: " << cancel;
    }
}

TEST(IsoWrapper, DamageReportsNameTheFilesOfTheLatestRun)
{
    TempDir dir;
    DstDisc dst = dstDisc({2, 3});
    const std::string sound = writeImage(dir, dst.disc, "sound.iso");
    // The sound image is written first, so only the copy written afterwards carries the scratched
    // frame in its second track.
    dst.disc.twoChannel->tracks[1].frames[1] = si::scratchedDstFrame(11, 1500);
    const std::string scratched = writeImage(dir, dst.disc, "scratched.iso");

    auto extractor = ISOExtractor::create();
    // Case holds a reference to the image path; both path strings outlive the loop.
    struct Case {
        const std::string& image;
        const char* out;
        std::vector<std::string> reports;
    } cases[] = {
        {scratched, "a",
         {"1 of 3 DST frames of " + dir.file("a") + "/02. Vienna Orchestra-Andante con moto.dsf could not be decoded: track 2: 00:00:00.01"}},
        {sound, "b", {}},   // a later run keeps no report of an earlier one
    };
    // One extractor runs both cases in turn, so the second case checks that reports are reset for
    // each run.
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        extractor->extractDSDFromISO(c.image, dir.file(c.out), "dsf", std::nullopt);
        ASSERT_TRUE(waitIdle(*extractor)) << c.out;
        // The captured stderr is thrown away; damage is checked through damageReports instead.
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(extractor->damageReports(), c.reports) << c.out;
        // The files are all there; a damaged one holds silence where its frames could not be decoded.
        EXPECT_EQ(filesIn(dir.file(c.out)), (std::vector<std::string>{"01. Vienna Orchestra-Allegro con brio.dsf",
                                                                       "02. Vienna Orchestra-Andante con moto.dsf"}))
            << c.out;
        // Damage does not stop a run: progress still reaches 100.
        EXPECT_EQ(extractor->getTotalProcessed(), 100u) << c.out;
    }
}
