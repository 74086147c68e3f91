/*
 * Tests of the converter driver's run results, each starting it through DriverHarness with a
 * halvoran argument list and checking its return value, the messages it logged at given levels,
 * and the files it wrote. Before each test the fixture writes a two-second 44.1 kHz stereo WAV
 * into a temporary folder. audioSeconds reads an output back with libavformat to measure its
 * length and its packet starts in samples. The cases cover failures after the start followed by a
 * successful run on the same harness, unknown output formats, attachment names dumped into the
 * current folder, MP3 packet spacing, and a cancel from the progress callback.
 */
#include "Converter/driver/DriverInstance.h"
#include "tests/converter/DriverHarness.h"
#include "tests/support/TempDir.h"
#include "tests/support/WavFixture.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <filesystem>

using vorn::test::DriverHarness;

namespace {

// Duration in seconds of the first audio stream (by its packets), -1 when unreadable.
double audioSeconds(const std::string& path, std::vector<int64_t>* packetStarts = nullptr)
{
    // ic stays null until avformat_open_input succeeds; from then on every path reaches
    // avformat_close_input.
    AVFormatContext* ic = nullptr;
    if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0)
        return -1;
    double seconds = -1;
    // Without stream info the stream lookup is skipped, so the index stays -1 and the result is -1
    // even though the file opened.
    const int index = avformat_find_stream_info(ic, nullptr) >= 0
        ? av_find_best_stream(ic, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0)
        : -1;
    if (index >= 0) {
        const AVStream* st = ic->streams[index];
        // One sample as the time unit, so packet starts are rescaled into sample counts: with time
        // base 1/14112000 at 44100 Hz, a pts of 368640 becomes 1152.
        const AVRational samples{1, st->codecpar->sample_rate};
        AVPacket* pkt = av_packet_alloc();
        int64_t end = 0;
        while (av_read_frame(ic, pkt) >= 0) {
            if (pkt->stream_index == index) {
                if (packetStarts)
                    packetStarts->push_back(av_rescale_q(pkt->pts, st->time_base, samples));
                // The furthest pts plus duration of any packet, so packets read out of order
                // cannot shorten the result.
                end = std::max(end, pkt->pts + pkt->duration);
            }
            av_packet_unref(pkt);
        }
        av_packet_free(&pkt);
        // For example, end 88200 in time base 1/44100 gives 2.0 seconds.
        seconds = static_cast<double>(end) * av_q2d(st->time_base);
    }
    avformat_close_input(&ic);
    return seconds;
}

class RunResult : public testing::Test {
protected:
    void SetUp() override { vorn::test::writeWav(input, 44100, 2, 2.0); }

    vorn::test::TempDir dir;
    // Declared after dir, so the TempDir already exists when this path is built.
    std::string input = dir.file("in.wav");
};

// Moves into a folder for the scope's length.
class InFolder {
public:
    // The old folder is taken before the move so the destructor can return to it.
    explicit InFolder(const std::filesystem::path& path) : old_(std::filesystem::current_path())
    {
        std::filesystem::current_path(path);
    }
    ~InFolder() { std::filesystem::current_path(old_); }

private:
    std::filesystem::path old_;
};

} // namespace

// After each failing case the same harness must still convert small.wav with result 0.
TEST_F(RunResult, FailuresAfterTheStartReturnOneAndTheNextRunSucceeds)
{
    const std::string small = dir.file("small.wav");
    vorn::test::writeWav(small, 44100, 2, 0.1);
    // Raw samples with one stray byte at the end: the last packet cannot be decoded.
    const std::string odd = dir.file("odd.raw");
    vorn::test::writeFile(odd, vorn::test::readFile(small) + "x");
    struct Case {
        std::string what;
        std::vector<std::string> args;
        int result;
        std::string message;
    };
    const std::vector<Case> cases = {
        // Everything fits the write buffer, so only the trailer meets the full device.
        {"trailer", {"-i", small, "-f", "wav", "/dev/full"}, 1,
         "Error writing trailer of /dev/full: No space left on device\n"},
        {"read", {"-f", "s16le", "-ar", "44100", "-ac", "2", "-i", "/proc/self/mem", dir.file("mem.wav")}, 1,
         "Error reading input file #0: Input/output error\n"},
        {"error rate", {"-max_error_rate", "0", "-f", "s16le", "-ar", "44100", "-ac", "2", "-i", odd, dir.file("e0.wav")},
         1, "Too many decoding errors: 1 of 6, above the allowed rate 0.\n"},
        {"errors within the rate", {"-f", "s16le", "-ar", "44100", "-ac", "2", "-i", odd, dir.file("e1.wav")}, 0, ""},
        // With -xerror the first error ends the loop: what was written is finished, the run failed.
        {"read with -xerror",
         {"-xerror", "-f", "s16le", "-ar", "44100", "-ac", "2", "-i", "/proc/self/mem", dir.file("xmem.wav")}, 1,
         "Error while filtering: Operation not permitted\n"},
        {"decode with -xerror", {"-xerror", "-f", "s16le", "-ar", "44100", "-ac", "2", "-i", odd, dir.file("x1.wav")},
         1, "Error while filtering: Operation not permitted\n"},
    };
    for (const Case& c : cases) {
        DriverHarness h(vorn::test::Open::Everything);
        std::vector<std::string> args = {"halvoran", "-y"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(h.run(args), c.result) << c.what;
        if (!c.message.empty()) {
            EXPECT_TRUE(h.logged(c.message, AV_LOG_ERROR)) << c.what;
        }
        // A zero result here shows the failed run left nothing behind that stops the next one.
        EXPECT_EQ(h.run({"halvoran", "-y", "-i", small, dir.file("next.wav")}), 0) << c.what;
    }
    // The undecodable packet is skipped, the rest is kept.
    EXPECT_NEAR(audioSeconds(dir.file("e1.wav")), 0.1, 0.001);
}

// An output whose format is unknown, by its name or by -f, fails saying so.
TEST_F(RunResult, AnUnknownOutputFormatIsNamed)
{
    // Both cases must also log the fatal muxer line and never the fatal Operation not permitted
    // line.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"-i", input, dir.file("out.nosuchformat")}, dir.file("out.nosuchformat") + ": could not find a muxer for this name\n"},
        {{"-i", input, "-f", "nosuchformat", dir.file("out.wav")}, "Unknown output format: 'nosuchformat'\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        DriverHarness h(vorn::test::Open::Everything);
        std::vector<std::string> args = {"halvoran", "-y"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_NE(h.run(args), 0);
        EXPECT_TRUE(h.logged(c.message, AV_LOG_ERROR));
        EXPECT_TRUE(h.logged("Muxer not found\n", AV_LOG_FATAL));
        EXPECT_FALSE(h.logged("Operation not permitted\n", AV_LOG_FATAL));
    }
}

// A note is attached under a chosen filename tag and then dumped from inside work; each tag is
// written by its last path component or refused, and nothing is left behind.
TEST_F(RunResult, AttachmentNamesFromTheFileStayInTheCurrentFolder)
{
    const std::string note = dir.file("notes.txt");
    vorn::test::writeFile(note, "liner notes");
    std::filesystem::create_directory(dir.file("work"));
    struct Case {
        std::string tag;
        std::string written; // empty: refused
    };
    // Tags with folders keep only their final name; tags with no usable final name (.., /, sub/.)
    // are refused.
    const std::vector<Case> cases = {
        {"plain.txt", "plain.txt"},
        {"../up.txt", "up.txt"},
        {"/tmp/abs.txt", "abs.txt"},
        {"deep/er/name.txt", "name.txt"},
        {"..", ""},
        {"/", ""},
        {"sub/.", ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        DriverHarness h(vorn::test::Open::Everything);
        // One file per case: a0.mkv, a1.mkv and so on.
        const std::string mkv = dir.file("a" + std::to_string(n++) + ".mkv");
        // Stream 1 is the attachment, after the audio at stream 0.
        ASSERT_EQ(h.run({"halvoran", "-y", "-i", input, "-attach", note, "-metadata:s:1", "mimetype=text/plain",
                         "-metadata:s:1", "filename=" + c.tag, "-c:a", "flac", mkv}),
                  0)
            << c.tag;
        // The conversion above ran from the original folder; only the dump runs inside work, and
        // the folder is restored at the end of each iteration.
        InFolder work(dir.file("work"));
        EXPECT_EQ(h.run({"halvoran", "-y", "-dump_attachment:t", "", "-i", mkv, "-f", "null", "-"}), 0) << c.tag;
        if (c.written.empty()) {
            EXPECT_TRUE(h.logged("Refusing the attachment file name '" + c.tag + "' of stream #0:1.\n")) << c.tag;
        } else {
            EXPECT_EQ(vorn::test::readFile(c.written), "liner notes") << c.tag;
            std::filesystem::remove(c.written);
        }
        // The written file was removed above, so an empty folder shows that nothing else was
        // written there.
        EXPECT_TRUE(std::filesystem::is_empty(".")) << c.tag;
    }
    // Names that climb or are absolute must not land outside work.
    EXPECT_FALSE(std::filesystem::exists(dir.file("up.txt")));
    EXPECT_FALSE(std::filesystem::exists("/tmp/abs.txt") && vorn::test::readFile("/tmp/abs.txt") == "liner notes");
}

TEST_F(RunResult, Mp3PacketsStepByOneFrameAndTheMappingIsLogged)
{
    DriverHarness h(vorn::test::Open::Everything);
    const std::string out = dir.file("o.mp3");
    ASSERT_EQ(h.run({"halvoran", "-y", "-i", input, "-codec:a", "libmp3lame", "-b:a", "192k", out}), 0);
    EXPECT_TRUE(h.logged("Stream mapping:\n", AV_LOG_INFO));
    EXPECT_TRUE(h.logged("  Stream #0:0 -> #0:0 (pcm_s16le (native) -> mp3 (libmp3lame))\n", AV_LOG_INFO));
    std::vector<int64_t> starts;
    EXPECT_NEAR(audioSeconds(out, &starts), 2.0, 0.05);
    // Two seconds at 44100 Hz is 88200 samples, about 76 MP3 frames of 1152, so more than 70
    // packets shows the output was not cut short.
    ASSERT_GT(starts.size(), 70u);
    for (size_t i = 1; i < starts.size(); i++)
        EXPECT_EQ(starts[i] - starts[i - 1], 1152) << i;
}

namespace {
// A global, because the plain C callback gets no user data; each loop iteration sets it before
// running.
driver::DriverInstance* g_stopTarget = nullptr;
// Its three arguments are ignored; the first report cancels the instance.
extern "C" void stopOnFirstReport(int32_t*, int32_t*, uint32_t*)
{
    g_stopTarget->cancel();
}
} // namespace

TEST_F(RunResult, AStopMidRunLeavesFinishedFiles)
{
    for (const std::string name : {"stop.m4a", "stop.mp3", "stop.flac"}) {
        DriverHarness h(vorn::test::Open::Everything);
        int64_t now = 0;
        // Each clock read advances 300000, so time passes between reports without real waiting.
        h.instance.state().clock = [&now] { return now += 300000; };
        g_stopTarget = &h.instance;
        const std::string out = dir.file(name);
        // A stop is not a failure: the run still returns 0.
        EXPECT_EQ(h.run({"halvoran", "-y", "-i", input, "-vn", out}, stopOnFirstReport, 1), 0) << name;
        const double seconds = audioSeconds(out);
        EXPECT_GT(seconds, 0.0) << name;
        // Above zero shows the partial file was finished and readable; below 1.9 of the two-second
        // input shows the stop cut the run short.
        EXPECT_LT(seconds, 1.9) << name;
    }
}
