/*
 * Drives output audio queues end to end against a fake hardware backend and a sink chosen through
 * the VORN_AUDIO_SINK setting, most often a WAV capture in a per-test temporary folder. Each test
 * builds a queue through makeQueue, which wires QueueEvents in as both the output callback and the
 * running listener. It then enqueues buffers made by filledBuffer, starts the queue and waits on
 * the event log before checking the log, the reported time in frames and the captured bytes. A
 * queue is released before its capture is read. The tests cover pause, both kinds of stop, reset,
 * volume, metering, devices, error codes and disposal while a callback is still running.
 */
#include "platform/audio/AudioHardware.h"
#include "platform/audio/AudioQueue.h"
#include "platform/audio/FakeAudioHardwareBackend.h"
#include "platform/audio/WavSink.h"
#include "tests/platform/AudioQueueHarness.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <thread>

using namespace platform;
using vorn::test::bytesOf;
using vorn::test::filledBuffer;
using vorn::test::QueueEvents;

namespace {

// Two-channel format at 44100 Hz unless another rate is given; for Int16 a frame is 4 bytes, as
// the 6-byte "frame and a half" case further down relies on.
AudioFormat stereo(SampleFormat f, double rate = 44100)
{
    return {rate, 2, f};
}

// Interleaved S16 ramp: distinct values, so order and gaps show.
std::string s16Ramp(std::size_t frames, int start)
{
    // Two samples per frame; values climb by one per sample and wrap at 30000, so s16Ramp(700, 0)
    // gives 1400 samples 0..1399, all within int16 range.
    std::vector<std::int16_t> v(frames * 2);
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<std::int16_t>((start + static_cast<int>(i)) % 30000);
    return bytesOf(v);
}

class AudioQueueTest : public ::testing::Test {
protected:
    std::string capturePath() const { return dir.file("out.wav"); }
    // Drops the canonical 44-byte WAV header so only the sample bytes remain for comparison with
    // what was enqueued; capturedHeader keeps just those 44 bytes.
    std::string captured(const std::string& path) const { return vorn::test::readFile(path).substr(44); }
    std::string capturedHeader(const std::string& path) const { return vorn::test::readFile(path).substr(0, 44); }

    // Uses EXPECT rather than ASSERT because gtest's fatal assertions only work in functions
    // returning void; when newOutput fails the null pointer comes back and no listener is
    // attached.
    std::shared_ptr<AudioQueue> makeQueue(const AudioFormat& format, QueueEvents& events)
    {
        std::shared_ptr<AudioQueue> q;
        EXPECT_EQ(AudioQueue::newOutput(format, QueueEvents::output, &events, q), kAudioOk);
        if (q) {
            EXPECT_EQ(q->addIsRunningListener(QueueEvents::runningChanged, &events), kAudioOk);
        }
        return q;
    }

    // Members are built in declaration order, so dir must precede sink, whose value uses dir.file,
    // and hardware must precede useHardware, which takes it; all of this is in place before a test
    // body creates a queue.
    vorn::test::TempDir dir;
    vorn::test::ScopedEnv sink{"VORN_AUDIO_SINK", "wav:" + dir.file("out.wav")};
    vorn::test::ScopedEnv clock{"VORN_AUDIO_CLOCK", "fast"};
    std::shared_ptr<FakeAudioHardwareBackend> hardware = std::make_shared<FakeAudioHardwareBackend>();
    ScopedAudioHardware useHardware{hardware};
};

// One capture case: the sample format, the bytes of one buffer, and the WAV format code and bits
// per sample its header must carry.
struct FormatCase {
    SampleFormat format;
    std::string bytes; // one buffer's worth, whole frames
    int formatCode;
    int bits;
};

TEST_F(AudioQueueTest, CapturesTheEnqueuedBytesInOrderForEveryFormat)
{
    const std::vector<FormatCase> cases = {
        {SampleFormat::Int16, s16Ramp(700, 0), 1, 16},
        {SampleFormat::Int32, bytesOf(std::vector<std::int32_t>{INT32_MIN, INT32_MAX, -7, 7, 1 << 20, -(1 << 20)}), 1, 32},
        {SampleFormat::Float32, bytesOf(std::vector<float>{0.25f, -0.5f, 1.0f, -1.0f, 1.5f, 0.0f}), 3, 32},
    };
    for (const FormatCase& c : cases) {
        // bits + formatCode labels the three cases distinctly: 17, 33 and 35.
        SCOPED_TRACE(c.bits + c.formatCode);
        // Each case gets its own folder and sink setting, so every capture file and header
        // reflects only one sample format.
        vorn::test::TempDir caseDir;
        const std::string path = caseDir.file("cap.wav");
        vorn::test::ScopedEnv caseSink("VORN_AUDIO_SINK", "wav:" + path);
        QueueEvents events;
        auto q = makeQueue(stereo(c.format), events);
        std::string expected;
        for (std::uintptr_t i = 0; i < 3; ++i) {
            std::string bytes = c.bytes;
            bytes[0] = static_cast<char>(bytes[0] + i); // tell the buffers apart
            expected += bytes;
            ASSERT_EQ(q->enqueueBuffer(filledBuffer(*q, bytes, i)), kAudioOk);
        }
        ASSERT_EQ(q->start(), kAudioOk);
        ASSERT_EQ(q->stop(false), kAudioOk);
        // stop(false) lets the three queued buffers finish, so the log must show all three handed
        // back in enqueue order between the two running changes.
        ASSERT_TRUE(events.waitFor("running 0", 1));
        EXPECT_EQ(events.log(), (std::vector<std::string>{"running 1", "buffer 0", "buffer 1", "buffer 2", "running 0"}));
        double time = -1;
        EXPECT_EQ(q->getCurrentTime(time), kAudioOk);
        // Time counts frames played: for Int16, three buffers of 700 frames give 8400 bytes / 4 =
        // 2100; the Int32 and Float32 cases hold 6 samples, 3 frames, per buffer, giving 9.
        EXPECT_EQ(time, static_cast<double>(expected.size() / q->format().bytesPerFrame()));
        // The queue is released before its capture file is read and compared.
        q.reset();
        EXPECT_EQ(captured(path), expected);
        const std::string h = capturedHeader(path);
        // Offsets 20, 34 and 22 of the canonical WAV header hold the format code (1 for integer
        // PCM, 3 for IEEE float), the bits per sample and the channel count.
        EXPECT_EQ(h[20], c.formatCode);
        EXPECT_EQ(h[34], c.bits);
        EXPECT_EQ(h[22], 2);
    }
}

TEST_F(AudioQueueTest, CallbacksRefillUntilTheQueueIsToldToStop)
{
    // The engine's pattern: each callback refills its buffer until the data runs out, then
    // the last callback asks for a stop after what is queued.
    QueueEvents events;
    auto q = makeQueue(stereo(SampleFormat::Int16), events);
    // Guards refills and expected, which the callback thread writes and the test thread reads at
    // the end.
    std::mutex m;
    int refills = 0;
    std::string expected;
    events.onBuffer = [&](AudioQueue& queue, AudioQueueBuffer* b) {
        std::lock_guard lock(m);
        // After six refills, each further hand-back, here the last two, asks for a stop after the
        // queued data instead of refilling, so the capture ends with refill six.
        if (refills == 6) {
            queue.stop(false);
            return;
        }
        // Refill n ramps from 1000 × n, so a dropped or repeated refill changes the captured
        // bytes.
        const std::string bytes = s16Ramp(300, 1000 * ++refills);
        std::memcpy(b->audioData, bytes.data(), bytes.size());
        b->audioDataByteSize = static_cast<std::uint32_t>(bytes.size());
        expected += bytes;
        // The buffer goes back in from inside its own callback; the queue must accept a re-enqueue
        // there.
        EXPECT_EQ(queue.enqueueBuffer(b), kAudioOk);
    };
    std::string first;
    {
        std::lock_guard lock(m);
        for (std::uintptr_t i = 0; i < 2; ++i) {
            const std::string bytes = s16Ramp(300, static_cast<int>(i) * 7);
            first += bytes;
            ASSERT_EQ(q->enqueueBuffer(filledBuffer(*q, bytes, i)), kAudioOk);
        }
    }
    ASSERT_EQ(q->start(), kAudioOk);
    ASSERT_TRUE(events.waitFor("running 0", 1));
    const auto log = events.log();
    EXPECT_EQ(events.count("buffer"), 8u); // 2 primed + 6 refills, each handed back once
    EXPECT_EQ(log.back(), "running 0");
    EXPECT_EQ(events.count("running 0"), 1u);
    q.reset();
    std::lock_guard lock(m);
    // Primed bytes come first, then the refills in order; m is held so the last write to expected
    // is seen.
    EXPECT_EQ(captured(capturePath()), first + expected);
}

TEST_F(AudioQueueTest, PauseKeepsThePositionAndTheQueuedBuffers)
{
    QueueEvents events;
    auto q = makeQueue(stereo(SampleFormat::Int16), events);
    // Only the buffer tagged 0 has a null userData, so the queue pauses on the first hand-back
    // alone.
    events.onBuffer = [&](AudioQueue& queue, AudioQueueBuffer* b) {
        if (b->userData == nullptr)
            queue.pause();
    };
    std::string all;
    std::vector<AudioQueueBuffer*> buffers;
    for (std::uintptr_t i = 0; i < 3; ++i) {
        all += s16Ramp(1000, static_cast<int>(i) * 3);
        buffers.push_back(filledBuffer(*q, s16Ramp(1000, static_cast<int>(i) * 3), i));
        ASSERT_EQ(q->enqueueBuffer(buffers.back()), kAudioOk);
    }
    ASSERT_EQ(q->start(), kAudioOk);
    ASSERT_TRUE(events.waitFor("buffer", 1));
    // After the first buffer's 1000 frames the time must still read 1000 and no second buffer may
    // have come back.
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // a fast clock would have played on
    double time = 0;
    ASSERT_EQ(q->getCurrentTime(time), kAudioOk);
    EXPECT_EQ(time, 1000);
    bool running = false;
    // A paused queue still counts as running; only the stop below reports running 0.
    q->isRunning(running);
    EXPECT_TRUE(running);
    EXPECT_EQ(events.count("buffer"), 1u);
    // Pausing keeps buffers 1 and 2 queued rather than handing them back.
    EXPECT_TRUE(q->isBufferQueued(buffers[1]));
    EXPECT_TRUE(q->isBufferQueued(buffers[2]));

    ASSERT_EQ(q->start(), kAudioOk); // resumes
    ASSERT_TRUE(events.waitFor("buffer", 3));
    q->stop(false);
    ASSERT_TRUE(events.waitFor("running 0", 1));
    q->getCurrentTime(time);
    // Three buffers of 1000 frames each.
    EXPECT_EQ(time, 3000);
    EXPECT_EQ(events.count("running 1"), 1u); // a resume is no new start
    q.reset();
    EXPECT_EQ(captured(capturePath()), all);
}

TEST_F(AudioQueueTest, StopImmediatelyHandsBuffersBackWithoutCallbacks)
{
    QueueEvents events;
    auto q = makeQueue(stereo(SampleFormat::Int16), events);
    std::vector<AudioQueueBuffer*> buffers;
    for (std::uintptr_t i = 0; i < 3; ++i) {
        buffers.push_back(filledBuffer(*q, s16Ramp(500, 0), i));
        ASSERT_EQ(q->enqueueBuffer(buffers.back()), kAudioOk);
    }
    bool unqueuedAtOnce = false;
    // Runs on buffer 0's hand-back; stop(true) from inside it must unqueue buffers 1 and 2 before
    // it returns, without calling back for them.
    events.onBuffer = [&](AudioQueue& queue, AudioQueueBuffer* b) {
        if (b != buffers[0])
            return;
        EXPECT_EQ(queue.stop(true), kAudioOk);
        unqueuedAtOnce = !queue.isBufferQueued(buffers[1]) && !queue.isBufferQueued(buffers[2]);
    };
    ASSERT_EQ(q->start(), kAudioOk);
    ASSERT_TRUE(events.waitFor("running 0", 1));
    EXPECT_TRUE(unqueuedAtOnce);
    // No entries for buffers 1 and 2: an immediate stop hands them back silently.
    EXPECT_EQ(events.log(), (std::vector<std::string>{"running 1", "buffer 0", "running 0"}));
    // The buffers are the owner's again: they can be refilled and played after a new start.
    ASSERT_EQ(q->enqueueBuffer(buffers[2]), kAudioOk);
    ASSERT_EQ(q->start(), kAudioOk);
    // Two buffer events in all: buffer 0 from the first run and buffer 2 from this one.
    ASSERT_TRUE(events.waitFor("buffer", 2));
    EXPECT_EQ(events.log().back(), "buffer 2");
}

TEST_F(AudioQueueTest, ResetRestartsTheTimeAtZero)
{
    QueueEvents events;
    auto q = makeQueue(stereo(SampleFormat::Int16), events);
    AudioQueueBuffer* a = filledBuffer(*q, s16Ramp(800, 0), 0);
    AudioQueueBuffer* b = filledBuffer(*q, s16Ramp(200, 0), 1);
    ASSERT_EQ(q->enqueueBuffer(a), kAudioOk);
    ASSERT_EQ(q->start(), kAudioOk);
    ASSERT_TRUE(events.waitFor("buffer", 1));
    double time = 0;
    q->getCurrentTime(time);
    EXPECT_EQ(time, 800);
    // reset() zeroes the time without stopping the queue, so the next buffer is counted from 0:
    // its 200 frames read as 200, not 1000.
    ASSERT_EQ(q->reset(), kAudioOk);
    q->getCurrentTime(time);
    EXPECT_EQ(time, 0);
    ASSERT_EQ(q->enqueueBuffer(b), kAudioOk); // still running: plays on from 0
    ASSERT_TRUE(events.waitFor("buffer", 2));
    q->getCurrentTime(time);
    EXPECT_EQ(time, 200);
}

TEST_F(AudioQueueTest, VolumeScalesWhatIsPlayed)
{
    QueueEvents events;
    auto q = makeQueue(stereo(SampleFormat::Int16), events);
    // Gain 0.5 scales every sample before it reaches the sink.
    ASSERT_EQ(q->setVolume(0.5f), kAudioOk);
    const std::vector<std::int16_t> in = {1000, -1000, 32767, -32768, 2, -2, 0, 12345};
    ASSERT_EQ(q->enqueueBuffer(filledBuffer(*q, bytesOf(in), 0)), kAudioOk);
    ASSERT_EQ(q->start(), kAudioOk);
    q->stop(false);
    ASSERT_TRUE(events.waitFor("running 0", 1));
    q.reset();
    // The expected values round exact halves to the even neighbour: 32767 × 0.5 = 16383.5 becomes
    // 16384 and 12345 × 0.5 = 6172.5 becomes 6172, while -32768 gives -16384 exactly.
    EXPECT_EQ(captured(capturePath()), bytesOf(std::vector<std::int16_t>{500, -500, 16384, -16384, 1, -1, 0, 6172}));
}

TEST_F(AudioQueueTest, MeteringOfAFullScaleSquareWaveReadsFullScale)
{
    QueueEvents events;
    auto q = makeQueue(stereo(SampleFormat::Int16), events);
    ChannelLevels levels{};
    // Reading levels is an error until metering is switched on.
    EXPECT_EQ(q->getCurrentLevelMeter(levels), kAudioErrMeteringDisabled);
    ASSERT_EQ(q->setLevelMeteringEnabled(true), kAudioOk);
    std::vector<std::int16_t> square(2 * 441);
    for (std::size_t f = 0; f < 441; ++f) {
        // The sign flips every 20 frames, so all 441 frames sit at full magnitude: channel 0 at
        // 32767 or -32768, channel 1 at ±8192, a quarter of 32768.
        square[2 * f] = (f / 20) % 2 ? 32767 : -32768; // channel 0 full scale
        square[2 * f + 1] = (f / 20) % 2 ? 8192 : -8192; // channel 1 a quarter
    }
    AudioStatus readStatus = -1;
    // Levels are read inside the callback; onBuffer runs before QueueEvents logs the event, so
    // once waitFor returns, readStatus and levels are already written.
    events.onBuffer = [&](AudioQueue& queue, AudioQueueBuffer*) { readStatus = queue.getCurrentLevelMeter(levels); };
    ASSERT_EQ(q->enqueueBuffer(filledBuffer(*q, bytesOf(square), 0)), kAudioOk);
    ASSERT_EQ(q->start(), kAudioOk);
    ASSERT_TRUE(events.waitFor("buffer", 1));
    EXPECT_EQ(readStatus, kAudioOk);
    EXPECT_FLOAT_EQ(levels[0].peakPower, 1.0f);
    // The tolerance absorbs 32767 falling one step short of full scale on the positive half.
    EXPECT_NEAR(levels[0].averagePower, 1.0f, 1e-4);
    EXPECT_NEAR(levels[1].peakPower, 0.25f, 1e-4);
    EXPECT_NEAR(levels[1].averagePower, 0.25f, 1e-4);
}

TEST_F(AudioQueueTest, TwoQueuesPlayAtOnceIntoTwoCaptures)
{
    QueueEvents e1, e2;
    auto q1 = makeQueue(stereo(SampleFormat::Int16), e1);
    // Two rates, 44100 and 48000, play side by side.
    auto q2 = makeQueue(stereo(SampleFormat::Int16, 48000), e2);
    const std::string a = s16Ramp(4000, 1), b = s16Ramp(3000, 2);
    ASSERT_EQ(q1->enqueueBuffer(filledBuffer(*q1, a, 0)), kAudioOk);
    ASSERT_EQ(q2->enqueueBuffer(filledBuffer(*q2, b, 0)), kAudioOk);
    ASSERT_EQ(q1->start(), kAudioOk);
    ASSERT_EQ(q2->start(), kAudioOk);
    q1->stop(false);
    q2->stop(false);
    ASSERT_TRUE(e1.waitFor("running 0", 1));
    ASSERT_TRUE(e2.waitFor("running 0", 1));
    q1.reset();
    q2.reset();
    EXPECT_EQ(captured(capturePath()), a);
    // The second concurrent queue captures to the path wavCapturePath derives with index 2, so
    // each file holds only its own queue's bytes.
    EXPECT_EQ(captured(wavCapturePath(capturePath(), 2)), b);
}

TEST_F(AudioQueueTest, ALaterQueueOfTheSameFormatAppendsToTheCapture)
{
    std::string expected;
    for (int round = 0; round < 2; ++round) {
        QueueEvents events;
        // Each round's queue is destroyed at the end of the iteration; the second queue, of the
        // same format, adds to the existing capture instead of replacing it.
        auto q = makeQueue(stereo(SampleFormat::Int16), events);
        const std::string bytes = s16Ramp(100, round * 50);
        expected += bytes;
        ASSERT_EQ(q->enqueueBuffer(filledBuffer(*q, bytes, 0)), kAudioOk);
        ASSERT_EQ(q->start(), kAudioOk);
        q->stop(false);
        ASSERT_TRUE(events.waitFor("running 0", 1));
    }
    EXPECT_EQ(captured(capturePath()), expected);
}

TEST_F(AudioQueueTest, TheNullSinkPlaysWithoutADeviceOrAFile)
{
    // Replaces the fixture's WAV sink setting for this test.
    vorn::test::ScopedEnv null("VORN_AUDIO_SINK", "null");
    QueueEvents events;
    auto q = makeQueue(stereo(SampleFormat::Float32, 192000), events);
    ASSERT_EQ(q->enqueueBuffer(filledBuffer(*q, bytesOf(std::vector<float>(2 * 5000, 0.5f)), 0)), kAudioOk);
    ASSERT_EQ(q->start(), kAudioOk);
    q->stop(false);
    ASSERT_TRUE(events.waitFor("running 0", 1));
    double time = 0;
    q->getCurrentTime(time);
    // The null sink still advances time: 10000 floats over 2 channels are 5000 frames.
    EXPECT_EQ(time, 5000);
    // No file appears at the fixture's capture path.
    EXPECT_FALSE(std::filesystem::exists(capturePath()));
}

TEST_F(AudioQueueTest, RejectsBadFormatsAndBadBuffers)
{
    // Zero, negative and NaN rates, a single channel, a sample format outside the enum and a rate
    // twice kMaxSampleRate must each fail with no queue returned.
    const std::vector<AudioFormat> bad = {
        {0, 2, SampleFormat::Int16},          {-44100, 2, SampleFormat::Int16},
        {NAN, 2, SampleFormat::Int16},        {44100, 1, SampleFormat::Int16},
        {44100, 2, static_cast<SampleFormat>(9)}, {kMaxSampleRate * 2, 2, SampleFormat::Float32},
    };
    for (const AudioFormat& f : bad) {
        std::shared_ptr<AudioQueue> q;
        EXPECT_EQ(AudioQueue::newOutput(f, QueueEvents::output, nullptr, q), kAudioErrUnsupportedFormat);
        EXPECT_EQ(q, nullptr);
    }

    QueueEvents events;
    auto q = makeQueue(stereo(SampleFormat::Int16), events);
    // Both queues share one event log, which must stay empty because neither is started.
    auto other = makeQueue(stereo(SampleFormat::Int16), events);
    AudioQueueBuffer* b = filledBuffer(*q, s16Ramp(10, 0), 0);
    AudioQueueBuffer* foreign = filledBuffer(*other, s16Ramp(10, 0), 0);
    // A buffer allocated by another queue is refused.
    EXPECT_EQ(q->enqueueBuffer(foreign), kAudioErrInvalidBuffer);
    b->audioDataByteSize = 0;
    EXPECT_EQ(q->enqueueBuffer(b), kAudioErrBufferEmpty);
    b->audioDataByteSize = 6; // a frame and a half
    EXPECT_EQ(q->enqueueBuffer(b), kAudioErrInvalidParameter);
    // filledBuffer allocates 64 bytes beyond the data, so this overshoots the capacity by 4.
    b->audioDataByteSize = b->audioDataBytesCapacity + 4;
    EXPECT_EQ(q->enqueueBuffer(b), kAudioErrInvalidParameter);
    b->audioDataByteSize = 40;
    // 40 bytes are 10 whole Int16 stereo frames within capacity, so the buffer is accepted.
    EXPECT_EQ(q->enqueueBuffer(b), kAudioOk);
    EXPECT_TRUE(q->isBufferQueued(b));
    // While queued, a buffer can be neither enqueued again nor freed.
    EXPECT_EQ(q->enqueueBuffer(b), kAudioErrBufferInQueue);
    EXPECT_EQ(q->freeBuffer(b), kAudioErrBufferInQueue);
    // After dispose every call checked here, a second dispose included, returns kAudioErrDisposed.
    EXPECT_EQ(q->dispose(), kAudioOk);
    EXPECT_EQ(q->enqueueBuffer(b), kAudioErrDisposed);
    EXPECT_EQ(q->start(), kAudioErrDisposed);
    EXPECT_EQ(q->dispose(), kAudioErrDisposed);
    EXPECT_TRUE(events.log().empty());
}

TEST_F(AudioQueueTest, AnUnknownDeviceIsAnErrorAndKeepsTheOldDevice)
{
    // The fake backend lists one device; the queue reports "default" until a listed uid is chosen.
    FakeAudioDevice dac;
    dac.id = 7;
    dac.uid = "hw:CARD=Dac,DEV=0";
    dac.requestedRate = 96000;
    hardware->deviceList = {dac};
    QueueEvents events;
    auto q = makeQueue(stereo(SampleFormat::Int32, 96000), events);
    // An unknown uid fails and leaves the current device unchanged, both before and after a
    // successful switch.
    EXPECT_EQ(q->setCurrentDevice("hw:CARD=Gone,DEV=0"), kAudioErrUnknownDevice);
    EXPECT_EQ(q->currentDevice(), "default");
    EXPECT_EQ(q->setCurrentDevice(dac.uid), kAudioOk);
    EXPECT_EQ(q->setCurrentDevice("nope"), kAudioErrUnknownDevice);
    EXPECT_EQ(q->currentDevice(), dac.uid);
    ASSERT_EQ(q->enqueueBuffer(filledBuffer(*q, std::string(64, '\1'), 0)), kAudioOk);
    ASSERT_EQ(q->start(), kAudioOk);
    ASSERT_EQ(q->pause(), kAudioOk);
    ASSERT_EQ(q->start(), kAudioOk);
    q->stop(false);
    ASSERT_TRUE(events.waitFor("running 0", 1));
    ASSERT_EQ(q->reset(), kAudioOk);
    ASSERT_EQ(q->stop(true), kAudioOk);
    // The event log beside the capture records the chosen device and its rate, then each transport
    // call in order, including the reset and stop(true) made after the queue had already stopped.
    EXPECT_EQ(vorn::test::readFile(wavEventLogPath(capturePath())),
              "device hw:CARD=Dac,DEV=0\n"
              "device rate 96000\n"
              "start\npause\nstart\nstop queued\nstopped\nreset\nstop\n");
}

TEST_F(AudioQueueTest, AnOpenFailureIsAnErrorOfStart)
{
    QueueEvents events;
    {
        // The sink's folder does not exist; the failure is reported by start rather than by
        // newOutput.
        vorn::test::ScopedEnv unwritable("VORN_AUDIO_SINK", "wav:" + dir.file("missing/folder/out.wav"));
        auto q = makeQueue(stereo(SampleFormat::Int16), events);
        EXPECT_EQ(q->start(), kAudioErrDeviceOpenFailed);
        // Starts true so the check shows isRunning actually wrote false.
        bool running = true;
        q->isRunning(running);
        EXPECT_FALSE(running);
    }
    {
        // A sink value naming no known kind also fails at start.
        vorn::test::ScopedEnv unknown("VORN_AUDIO_SINK", "speakers");
        auto q = makeQueue(stereo(SampleFormat::Int16), events);
        EXPECT_EQ(q->start(), kAudioErrDeviceOpenFailed);
    }
}

TEST_F(AudioQueueTest, ABufferFreedInItsOwnCallbackGoesAfterIt)
{
    QueueEvents events;
    auto q = makeQueue(stereo(SampleFormat::Int16), events);
    AudioStatus freed = -1;
    events.onBuffer = [&](AudioQueue& queue, AudioQueueBuffer* b) {
        // Freeing the buffer being handed back is accepted, and the later enqueue then reports it
        // as an invalid buffer.
        freed = queue.freeBuffer(b);
        b->audioDataByteSize = 4; // still valid memory until the callback returns
    };
    AudioQueueBuffer* b = filledBuffer(*q, s16Ramp(50, 0), 0);
    ASSERT_EQ(q->enqueueBuffer(b), kAudioOk);
    ASSERT_EQ(q->start(), kAudioOk);
    ASSERT_TRUE(events.waitFor("buffer", 1));
    q->stop(true);
    ASSERT_TRUE(events.waitFor("running 0", 1));
    EXPECT_EQ(freed, kAudioOk);
    EXPECT_EQ(q->enqueueBuffer(b), kAudioErrInvalidBuffer);
}

TEST_F(AudioQueueTest, DisposeNeverWaitsForACallbackThatWaitsForTheCaller)
{
    QueueEvents events;
    auto q = makeQueue(stereo(SampleFormat::Int16), events);
    std::mutex engineLock; // stands for the engine's process-wide lock
    std::mutex flagMutex;
    std::condition_variable entered;
    bool inCallback = false;
    // The callback signals it has begun, then blocks on engineLock, which the test thread holds
    // until after dispose; a stop or dispose that waited for the callback would deadlock here.
    events.onBuffer = [&](AudioQueue&, AudioQueueBuffer*) {
        {
            std::lock_guard lock(flagMutex);
            inCallback = true;
        }
        entered.notify_all();
        std::lock_guard wait(engineLock);
    };
    ASSERT_EQ(q->enqueueBuffer(filledBuffer(*q, s16Ramp(50, 0), 0)), kAudioOk);
    {
        std::lock_guard hold(engineLock);
        ASSERT_EQ(q->start(), kAudioOk);
        std::unique_lock lock(flagMutex);
        // Waits until the callback is blocked, so stop and dispose run with a callback in
        // progress.
        ASSERT_TRUE(entered.wait_for(lock, std::chrono::seconds(10), [&] { return inCallback; }));
        lock.unlock();
        EXPECT_EQ(q->stop(true), kAudioOk);
        EXPECT_EQ(q->dispose(), kAudioOk);
        q.reset(); // the callback still runs; the queue lives on inside it
    }
    // Once engineLock is released the callback finishes and QueueEvents logs the buffer, so the
    // callback completes after the queue was disposed and released.
    ASSERT_TRUE(events.waitFor("buffer", 1));
}

} // namespace
