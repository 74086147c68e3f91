/*
 * Exercises HVConverterJobs against a recording view and a manual main queue, which the test
 * serves by calling pump. Each test fills the shared convert list with generated WAV files,
 * missing paths, a FIFO or damaged files. It then starts a batch through convertFiles or
 * renameAllFiles and pumps the queue until neither the jobs object nor the globals' converting
 * flag reports work. Results are read back from the row statuses stored in the list, from what
 * RecordingView captured, and from the files left in the output folder. SetUp installs the manual
 * queue before building the jobs object, and TearDown destroys the jobs object before pumping the
 * queue and restoring the previous one.
 */
#include "Converter/encoder/HVConverterJobs.h"

#include "core/ConvertListEntry.h"
#include "platform/foundation/MainQueue.h"
#include "tests/converter/EncoderFixture.h"
#include "tests/converter/TaggedSources.h"
#include "tests/support/AudioProbe.h"
#include "tests/support/AvFixture.h"
#include "tests/support/FlacFixture.h"
#include "tests/support/WavFixture.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>

namespace fs = std::filesystem;
using namespace vorn::test;
using Sender = HVConverterView::Sender;

namespace {

// Captures the view callbacks so tests can check their order and values. Enable, disable and
// wait-alert go into calls in arrival order, statuses keeps every status per row in order, errors
// holds only the last count shown, and progressRows is the set of rows that got progress.
struct RecordingView : HVConverterView {
    std::vector<std::string> calls;
    std::map<int64_t, std::vector<int>> statuses;
    uint64_t errors = 0;
    void disableControls(Sender) override { calls.push_back("disable"); }
    void enableControls(Sender) override { calls.push_back("enable"); }
    void statusChanged(int64_t row, int status) override { statuses[row].push_back(status); }
    void listChanged() override {}
    void showErrorCount(uint64_t count) override { errors = count; }
    void showProgressCount(uint64_t, uint64_t) override {}
    std::set<int32_t> progressRows;
    void progress(int32_t row, int32_t, int32_t) override { progressRows.insert(row); }
    void showWaitingForCancelAlert() override { calls.push_back("wait-alert"); }
};

class JobsTest : public ConverterTest {
protected:
    // Each fixture makes its own queue, so nothing queued in one test can run in another.
    std::shared_ptr<platform::ManualMainQueue> queue = std::make_shared<platform::ManualMainQueue>();
    std::shared_ptr<platform::MainQueue> previous;
    RecordingView view;
    std::unique_ptr<HVConverterJobs> jobs;

    void SetUp() override
    {
        ConverterTest::SetUp();
        // Installed before the jobs object is built; the queue it replaces is kept so TearDown can
        // put it back.
        previous = platform::setMainQueue(queue);
        // The sleeper is handed in, so the test decides how the jobs object waits.
        jobs = std::make_unique<HVConverterJobs>(globals, view, std::make_shared<QuickSleeper>());
    }
    void TearDown() override
    {
        // The jobs object goes first, and the pump then runs whatever it posted while shutting
        // down, all while the manual queue is still installed.
        jobs.reset();
        queue->pump();
        platform::setMainQueue(previous);
        ConverterTest::TearDown();
    }

    // rfind(..., 0) == 0 is a prefix test: names starting with "missing" get a list row but no
    // file, which is how tests produce an unreadable source. Every other name gets a 0.2 second
    // WAV.
    void addSources(const std::vector<std::string>& names)
    {
        for (const auto& n : names) {
            const std::string path = dir.file(n);
            if (n.rfind("missing", 0) != 0)
                writeWav(path, 8000, 1, 0.2);
            globals.convertList()->append({{ConvertListEntry::source, path}});
        }
    }
    // Serves the main queue until the batch has ended.
    void runToEnd()
    {
        // Both flags are polled because they can differ: after a cancel, isRunning is already
        // false while the converting flag stays set until the workers finish. The 20 second
        // deadline keeps a stuck batch from hanging the run, and the ASSERT below then reports it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while ((jobs->isRunning() || globals.isFormatConverting()) && std::chrono::steady_clock::now() < deadline) {
            queue->pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // One more pump delivers anything posted as the batch ended, such as the final enable
        // call.
        queue->pump();
        ASSERT_FALSE(jobs->isRunning());
    }
    // Yields nullopt both for a row that doesn't exist and for one never given a status; tests
    // rely on the latter to spot rows that no run touched.
    std::optional<int> status(size_t row)
    {
        const auto entry = globals.convertList()->at(row);
        if (!entry || !entry->contains(ConvertListEntry::status))
            return std::nullopt;
        return (*entry)[ConvertListEntry::status].get<int>();
    }
    // Only the format label and output folder are set. A default HVConverterChoices has no output
    // folder, which ListMaintenance shows yields NoFolder.
    HVConverterChoices choices(const char* format = "PCM(wav)")
    {
        HVConverterChoices c;
        c.format = format;
        c.outputFolder = out;
        return c;
    }
};

} // namespace

// Two threads over five rows, one of them missing. Only the missing row ends at 9, the other four
// end at 3, the view sees exactly one disable/enable pair, and no work slot is left held.
TEST_F(JobsTest, BatchConvertsEveryRowAndEnds)
{
    addSources({"a.wav", "b.wav", "missing.wav", "c.wav", "d.wav"});
    globals.setConvThreads(2);
    // The converting flag is already set when convertFiles returns, before any pump.
    ASSERT_EQ(jobs->convertFiles(choices(), std::nullopt), HVConverterJobs::Start::Started);
    EXPECT_TRUE(globals.isFormatConverting());
    runToEnd();
    EXPECT_EQ(status(0), 3);
    EXPECT_EQ(status(1), 3);
    EXPECT_EQ(status(2), 9);
    EXPECT_EQ(status(3), 3);
    // The FIFO is a source that cannot be read, the undecodable file one that was.
    EXPECT_EQ(view.errors, 1u);
    EXPECT_EQ(status(4), 3);
    EXPECT_EQ(view.errors, 1u);
    // Row 0 is reported as 2 and then 3, with nothing in between.
    EXPECT_EQ(view.statuses[0], (std::vector<int>{2, 3}));
    // Every row but the missing row 2 got progress.
    EXPECT_EQ(view.progressRows, (std::set<int32_t>{0, 1, 3, 4}));
    EXPECT_EQ(view.calls, (std::vector<std::string>{"disable", "enable"}));
    EXPECT_FALSE(globals.isFormatConverting());
    for (const char* name : {"a.wav", "b.wav", "c.wav", "d.wav"})
        EXPECT_EQ(probe(out + "/" + name).codec, "pcm_s16le") << name;
    EXPECT_EQ(jobs->workSlot().getWorkingSlotConut(), 0u);
}

// With FLAC output, a damaged FLAC and a FIFO both end at 9. Only the two good outputs stay in the
// folder, and no temporary file is left behind.
TEST_F(JobsTest, FailingSourceInABatchIsMarkedAndLeavesNothing)
{
    addSources({"a.wav"});
    globals.convertList()->append({{ConvertListEntry::source, writeUndecodableFlac(dir.file("bad.flac"))}});
    // A FIFO under an audio name: no run waits for a writer.
    ASSERT_EQ(::mkfifo(dir.file("pipe.flac").c_str(), 0600), 0);
    globals.convertList()->append({{ConvertListEntry::source, dir.file("pipe.flac")}});
    addSources({"c.wav"});
    ASSERT_EQ(jobs->convertFiles(choices("FLAC(Low Compression)"), std::nullopt), HVConverterJobs::Start::Started);
    runToEnd();
    EXPECT_EQ(status(0), 3);
    EXPECT_EQ(status(1), 9);
    EXPECT_EQ(status(2), 9);
    EXPECT_EQ(status(3), 3);
    // The FIFO is a source that cannot be read, the undecodable file one that was.
    EXPECT_EQ(view.errors, 1u);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(out))
        names.push_back(e.path().filename().string());
    // Sorted so directory iteration order doesn't matter. Exactly two names means the failed rows
    // left no partial output.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.flac", "c.flac"}));
    EXPECT_TRUE(tempFiles().empty());
}

// Only rows 1 and 3 get any status; rows 0 and 2 keep none at all.
TEST_F(JobsTest, SelectedRowsOnly)
{
    addSources({"a.wav", "b.wav", "c.wav", "d.wav"});
    ASSERT_EQ(jobs->convertFiles(choices("FLAC(Mid Compression)"), std::set<size_t>{1, 3}),
              HVConverterJobs::Start::Started);
    runToEnd();
    EXPECT_EQ(status(0), std::nullopt);
    EXPECT_EQ(status(1), 3);
    EXPECT_EQ(status(2), std::nullopt);
    EXPECT_EQ(status(3), 3);
    EXPECT_TRUE(fs::exists(out + "/b.flac"));
    EXPECT_FALSE(fs::exists(out + "/a.flac"));
}

// An unknown format label fails every row, even the good one. A second run with the default PCM
// label then converts row 0, while bad.wav, which holds text rather than audio, fails again and
// writes nothing.
TEST_F(JobsTest, FailuresMarkTheRow)
{
    addSources({"a.wav"});
    writeFile(dir.file("bad.wav"), "no audio");
    globals.convertList()->append({{ConvertListEntry::source, dir.file("bad.wav")}});
    ASSERT_EQ(jobs->convertFiles(choices("Unknown label"), std::nullopt), HVConverterJobs::Start::Started);
    runToEnd();
    EXPECT_EQ(status(0), 9);
    EXPECT_EQ(status(1), 9);
    ASSERT_EQ(jobs->convertFiles(choices(), std::nullopt), HVConverterJobs::Start::Started);
    runToEnd();
    EXPECT_EQ(status(0), 3);
    EXPECT_EQ(status(1), 9);
    EXPECT_FALSE(fs::exists(out + "/bad.wav"));

    // Only rows at 3 are dropped, so the failed row moves up to index 0.
    jobs->removeConvertedPlaylist();
    ASSERT_EQ(globals.convertList()->size(), 1u);
    EXPECT_EQ(status(0), 9);
}

// Six 60 second stereo rows over three threads. A second convertFiles during the run acts as a
// cancel and returns Cancelled at once, without waiting for the workers.
TEST_F(JobsTest, CancelStopsTheBatch)
{
    const std::string big = dir.file("big.wav");
    writeWav(big, 44100, 2, 60.0);
    for (int i = 0; i < 6; ++i)
        globals.convertList()->append({{ConvertListEntry::source, big}});
    globals.setConvThreads(3);
    ASSERT_EQ(jobs->convertFiles(choices("FLAC(High Compression)"), std::nullopt), HVConverterJobs::Start::Started);
    // Any status on row 0 means at least one job has begun.
    while (!status(0)) {
        queue->pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(jobs->convertFiles(choices(), std::nullopt), HVConverterJobs::Start::Cancelled);
    EXPECT_FALSE(jobs->isRunning());
    // The pump delivers the enable that the cancel posted.
    queue->pump();
    EXPECT_EQ(view.calls.back(), "enable");
    // Cancelled jobs may still hold slots. Only while they do does a new start return Busy and ask
    // the view for the waiting alert; the branch is conditional because they may already have
    // finished.
    if (jobs->workSlot().getWorkingSlotConut() > 0) {
        EXPECT_EQ(jobs->convertFiles(choices(), std::nullopt), HVConverterJobs::Start::Busy);
        EXPECT_EQ(view.calls.back(), "wait-alert");
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (globals.isFormatConverting() && std::chrono::steady_clock::now() < deadline) {
        queue->pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(globals.isFormatConverting());
    // With three threads, row 5 was still waiting when the cancel came, so it never gets a status.
    EXPECT_EQ(status(5), std::nullopt);
    // Stopped conversions are failures and leave no truncated files.
    EXPECT_EQ(status(0), 9);
    // Any file present must be complete, which here means longer than 59 of its 60 seconds.
    for (const auto& e : fs::directory_iterator(out))
        EXPECT_GT(probe(e.path().string()).seconds, 59.0) << e.path();
}

// The test cancels and then waits on the workers without pumping, so the first batch's end is
// still queued when the second batch starts. After one pump, the second batch must still be
// running, and the view must have seen only its own disable.
TEST_F(JobsTest, ACancelledBatchEndingLateLeavesTheNextBatchAlone)
{
    writeWav(dir.file("big.wav"), 44100, 2, 20.0);
    globals.convertList()->append({{ConvertListEntry::source, dir.file("big.wav")}});
    ASSERT_EQ(jobs->convertFiles(choices("FLAC(High Compression)"), std::nullopt), HVConverterJobs::Start::Started);
    // No pump here: the status is read straight from the list, which the workers update without
    // the queue.
    while (status(0) != HVConverterJobs::kConverting)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    jobs->cancel();
    // The first batch's end is posted, but the window has not served it yet when the next starts.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((globals.isFormatConverting() || jobs->workSlot().getWorkingSlotConut() > 0) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    view.calls.clear();
    ASSERT_EQ(jobs->convertFiles(choices("FLAC(High Compression)"), std::nullopt), HVConverterJobs::Start::Started);
    queue->pump();
    EXPECT_TRUE(jobs->isRunning());
    EXPECT_TRUE(globals.isFormatConverting());
    EXPECT_EQ(view.calls, (std::vector<std::string>{"disable"}));
    runToEnd();
    EXPECT_EQ(view.calls, (std::vector<std::string>{"disable", "enable"}));
    EXPECT_EQ(status(0), 3);
}

// One thread. The test busy-waits without pumping until row 1 has begun or finished, then removes
// row 0. Progress queued for b must then land at its new row 0 and never at its old index 1.
TEST_F(JobsTest, ProgressFollowsTheJobsRowWhenTheListChanges)
{
    addSources({"a.wav", "b.wav"});
    globals.setConvThreads(1);
    ASSERT_EQ(jobs->convertFiles(choices(), std::nullopt), HVConverterJobs::Start::Started);
    // Nothing reaches the window until it serves its queue: by then row 0 is gone and b is row 0.
    while (status(1) != HVConverterJobs::kConverting && status(1) != HVConverterJobs::kDone)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    jobs->removeSelectedPlaylist({0});
    runToEnd();
    EXPECT_EQ(view.progressRows, (std::set<int32_t>{0}));
    EXPECT_EQ(status(0), 3);
}

TEST_F(JobsTest, RenameRun)
{
    addSources({"a.wav", "missing.wav"});
    auto c = choices();
    // With the default fileType there is nothing to rename, so no run starts.
    EXPECT_EQ(jobs->renameAllFiles(c), HVConverterJobs::Start::Empty); // "Same as source file"
    // Any other file type starts a run; the missing row fails and counts as the one error.
    c.fileType = 1;
    ASSERT_EQ(jobs->renameAllFiles(c), HVConverterJobs::Start::Started);
    runToEnd();
    EXPECT_EQ(status(0), 3);
    EXPECT_EQ(status(1), 9);
    EXPECT_TRUE(fs::exists(out + "/a.wav"));
    EXPECT_EQ(view.errors, 1u);
}

// Statuses are seeded by hand, so no conversion runs until the two start attempts at the end.
TEST_F(JobsTest, ListMaintenance)
{
    addSources({"a.wav", "b.wav", "c.wav"});
    globals.convertList()->modify([](nlohmann::json& items) {
        items[0][ConvertListEntry::status] = 3;
        items[1][ConvertListEntry::status] = 9;
    });
    // Only the row at 3 goes, taking the list from 3 rows to 2.
    jobs->removeConvertedPlaylist();
    EXPECT_EQ(globals.convertList()->size(), 2u);
    // Index 7 is out of range and is ignored; only row 0 is removed, leaving 1 row.
    jobs->removeSelectedPlaylist({0, 7});
    EXPECT_EQ(globals.convertList()->size(), 1u);
    jobs->resetConvertedList();
    EXPECT_EQ(status(0), std::nullopt);
    jobs->removeAll();
    EXPECT_TRUE(globals.convertList()->empty());
    EXPECT_EQ(jobs->convertFiles(choices(), std::nullopt), HVConverterJobs::Start::Empty);
    // The list is already empty here, yet the result is NoFolder, so the missing folder is checked
    // before the empty list.
    EXPECT_EQ(jobs->convertFiles(HVConverterChoices{}, std::nullopt), HVConverterJobs::Start::NoFolder);
}

// jobs.reset() runs with no pump in between. Destruction itself must stop the running jobs within
// 5 seconds and clear the converting flag.
TEST_F(JobsTest, ClosingDuringABatchStopsItWithoutWaitingForTheWindow)
{
    const std::string big = dir.file("big.wav");
    writeWav(big, 44100, 2, 30.0);
    for (int i = 0; i < 3; ++i)
        globals.convertList()->append({{ConvertListEntry::source, big}});
    ASSERT_EQ(jobs->convertFiles(choices("FLAC(High Compression)"), std::nullopt), HVConverterJobs::Start::Started);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto start = std::chrono::steady_clock::now();
    jobs.reset(); // the main queue is not served meanwhile
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_FALSE(globals.isFormatConverting());
}

// A source whose audio is followed by tags is converted whole and kept; one cut short fails and
// leaves nothing.
TEST_F(JobsTest, TagsAfterTheAudioAreNoFailureWhileACutSourceIs)
{
    // A 30000 frame WavPack file is written as the untouched source. tagged.wv appends APE and
    // ID3v1 tags, cut.wv keeps half the audio plus the same tags, and tagged.mpc is Musepack data
    // with an ID3v1 tag.
    AvSpec spec;
    spec.format = "wv";
    spec.codec = "wavpack";
    spec.pcm.frames = 30000;
    writeAvFile(dir.file("plain.wv"), spec);
    const std::string audio = readFile(dir.file("plain.wv"));
    const std::string tags = apeTag({{"Title", "Tagged"}}) + id3v1Tag("Tagged");
    writeFile(dir.file("tagged.wv"), audio + tags);
    writeFile(dir.file("cut.wv"), audio.substr(0, audio.size() / 2) + tags);
    writeFile(dir.file("tagged.mpc"), mpcBytes() + id3v1Tag("Tagged"));
    for (const char* name : {"tagged.wv", "cut.wv", "tagged.mpc"})
        globals.convertList()->append({{ConvertListEntry::source, dir.file(name)}});
    ASSERT_EQ(jobs->convertFiles(choices("FLAC(Low Compression)"), std::nullopt), HVConverterJobs::Start::Started);
    runToEnd();
    EXPECT_EQ(status(0), 3);
    EXPECT_EQ(status(1), 9);
    EXPECT_EQ(status(2), 3);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(out))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    // Both kept outputs take the name "tagged", so the second to be written gets "(1)".
    EXPECT_EQ(names, (std::vector<std::string>{"tagged(1).flac", "tagged.flac"}));
    // Every sample of each kept output (the two jobs may end in either order).
    std::map<int64_t, std::string> bySamples;
    for (const std::string& name : names)
        bySamples[decodedSamples(out + "/" + name)] = out + "/" + name;
    // Outputs are matched by decoded length rather than by name, since either job may finish
    // first.
    ASSERT_EQ(bySamples.size(), 2u);
    ASSERT_EQ(bySamples.count(30000), 1u);
    ASSERT_EQ(bySamples.count(40 * 1152), 1u);
    // An empty difference means the kept WavPack output matches the untagged source sample for
    // sample, so the trailing tags added no audio.
    EXPECT_EQ(pcmDifference(decodedPcm(bySamples[30000]), decodedPcm(dir.file("plain.wv"))), "");
    EXPECT_TRUE(tempFiles().empty());
}
