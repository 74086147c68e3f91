/*
 * Runs HVSacdIsoMounter against a small stereo SACD image written into a temporary folder.
 * Extraction starts with `extractDSDFromISO` and then runs on in the background, so each test
 * polls `isRunning` before it reads `succeeded` or the files. The tests cover a finished run, a
 * cancelled run, and two failures: a missing file, which is refused at once, and unreadable data,
 * which starts but then fails.
 */
#include "app/HVSacdIsoMounter.h"

#include "platform/foundation/FileManager.h"
#include "tests/support/SacdImage.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace vorn::test;

namespace {

// Polls every 5 ms for up to 20 seconds and returns true only if the mounter really stopped, so a
// hung extraction fails the test instead of blocking it.
bool waitUntilStopped(const HVSacdIsoMounter& mounter)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (mounter.isRunning() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return !mounter.isRunning();
}

class SacdMount : public ::testing::Test {
protected:
    TempDir dir;
    // The image is built before `folder` is set, since members initialise in declaration order and
    // `dir` must already exist.
    std::string image = [this] {
        const std::string path = dir.file("disc.iso");
        sacdimage::build(sacdimage::stereoDisc()).write(path);
        return path;
    }();
    std::string folder = dir.file("tracks");
};

TEST_F(SacdMount, FinishedExtractionHasEveryTrackFile)
{
    HVSacdIsoMounter mounter;
    // The metadata read does not start extraction; the image is built with three tracks.
    const auto info = mounter.getIOSMetaInfomation(image);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->value("tracks", 0), 3);
    // A true return only means the work started; the result is known after it stops.
    ASSERT_TRUE(mounter.extractDSDFromISO(image, folder));
    ASSERT_TRUE(waitUntilStopped(mounter));
    EXPECT_TRUE(mounter.succeeded());
    EXPECT_EQ(mounter.totalPercent(), 100u);
    for (const char* name : {"/01.dff", "/02.dff", "/03.dff"})
        EXPECT_TRUE(platform::fs::exists(folder + name)) << name;
    // One mounter serves one request.
    EXPECT_FALSE(mounter.extractDSDFromISO(image, folder));
}

TEST_F(SacdMount, CancelledExtractionDoesNotSucceed)
{
    HVSacdIsoMounter mounter;
    ASSERT_TRUE(mounter.extractDSDFromISO(image, folder));
    // Cancelling right after the start must still leave the mounter stopped and unsuccessful.
    mounter.cancel();
    ASSERT_TRUE(waitUntilStopped(mounter));
    EXPECT_FALSE(mounter.succeeded());
}

TEST_F(SacdMount, FailedExtractionDoesNotSucceed)
{
    HVSacdIsoMounter missing;
    // A missing image is refused before any work starts.
    EXPECT_FALSE(missing.extractDSDFromISO(dir.file("none.iso"), folder));
    EXPECT_FALSE(missing.succeeded());

    const std::string broken = dir.file("broken.iso");
    // 128 KiB of filler that is not a valid image: the mounter accepts the request, then fails
    // while running and writes no first track.
    writeFile(broken, std::string(64 * 2048, 'x'));
    HVSacdIsoMounter mounter;
    ASSERT_TRUE(mounter.extractDSDFromISO(broken, folder));
    ASSERT_TRUE(waitUntilStopped(mounter));
    EXPECT_FALSE(mounter.succeeded());
    EXPECT_FALSE(platform::fs::exists(folder + "/01.dff"));
}

} // namespace
