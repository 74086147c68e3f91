// Headless checks of the ALSA code through ALSA's "null" PCM: no sound card needed.
#include "platform/audio/AlsaHardwareBackend.h"
#include "platform/audio/AlsaSink.h"
#include "platform/audio/AudioHardware.h"
#include "platform/audio/AudioQueue.h"
#include "tests/platform/AudioQueueHarness.h"
#include "tests/support/ScopedEnv.h"

#include <gtest/gtest.h>

using namespace platform;

// hw: names gain the plug prefix, and names already using plug, as well as default, pass
// unchanged. Any other name is wrapped as plug:'name'.
TEST(AlsaSmoke, PlugNamesOfPcmNames)
{
    EXPECT_EQ(alsaPlugName("hw:CARD=PCH,DEV=0"), "plughw:CARD=PCH,DEV=0");
    EXPECT_EQ(alsaPlugName("default"), "default");
    EXPECT_EQ(alsaPlugName("plughw:1,0"), "plughw:1,0");
    EXPECT_EQ(alsaPlugName("null"), "plug:'null'");
}

TEST(AlsaSmoke, SinkPlaysIntoTheNullPcmInEveryFormat)
{
    // Each sample format is played at 44100 and 768000 Hz. The Int32 buffer of 512 values holds
    // 256 stereo frames of any of the three formats. Writing after a pause and resume must still
    // succeed.
    for (SampleFormat f : {SampleFormat::Int16, SampleFormat::Int32, SampleFormat::Float32}) {
        for (double rate : {44100.0, 768000.0}) {
            std::unique_ptr<AudioSink> sink;
            ASSERT_EQ(AlsaSink::open({{rate, 2, f}, "null", std::nullopt}, sink), kAudioOk);
            std::vector<std::int32_t> silence(2 * 256);
            EXPECT_EQ(sink->write(silence.data(), 256), kAudioOk);
            sink->pause(true);
            sink->pause(false);
            EXPECT_EQ(sink->write(silence.data(), 256), kAudioOk);
            sink->drain();
        }
    }
}

TEST(AlsaSmoke, AnotherRequestedDeviceRateGoesThroughThePlugLayer)
{
    // The third field is a requested device rate. One that differs from the stream's 44100 opens
    // through plug:'null', and an equal one opens the bare name. The second open replaces the
    // first sink.
    std::unique_ptr<AudioSink> sink;
    ASSERT_EQ(AlsaSink::open({{44100, 2, SampleFormat::Int32}, "null", 48000.0}, sink), kAudioOk);
    EXPECT_EQ(static_cast<AlsaSink&>(*sink).pcmName(), "plug:'null'");
    ASSERT_EQ(AlsaSink::open({{44100, 2, SampleFormat::Int32}, "null", 44100.0}, sink), kAudioOk);
    EXPECT_EQ(static_cast<AlsaSink&>(*sink).pcmName(), "null");
}

TEST(AlsaSmoke, AMissingPcmIsAnOpenError)
{
    std::unique_ptr<AudioSink> sink;
    EXPECT_EQ(AlsaSink::open({{44100, 2, SampleFormat::Int16}, "hw:CARD=NoSuchCard,DEV=0", std::nullopt}, sink),
              kAudioErrDeviceOpenFailed);
    // A failed open leaves sink null.
    EXPECT_EQ(sink, nullptr);
}

TEST(AlsaSmoke, QueuePlaysToTheNullPcm)
{
    // Selects the ALSA sink by environment variable and installs the ALSA backend, both for this
    // test's scope.
    vorn::test::ScopedEnv sink("VORN_AUDIO_SINK", "alsa");
    ScopedAudioHardware hw(std::make_shared<AlsaHardwareBackend>());
    vorn::test::QueueEvents events;
    std::shared_ptr<AudioQueue> q;
    ASSERT_EQ(AudioQueue::newOutput({48000, 2, SampleFormat::Int16}, vorn::test::QueueEvents::output, &events, q), kAudioOk);
    q->addIsRunningListener(vorn::test::QueueEvents::runningChanged, &events);
    ASSERT_EQ(q->setCurrentDevice("null"), kAudioOk);
    // 4 × 480 zero bytes are 480 frames of 2-channel Int16. Once the queue reports it has stopped
    // running, its time must equal those 480 frames.
    ASSERT_EQ(q->enqueueBuffer(vorn::test::filledBuffer(*q, std::string(4 * 480, '\0'), 0)), kAudioOk);
    ASSERT_EQ(q->start(), kAudioOk);
    q->stop(false);
    ASSERT_TRUE(events.waitFor("running 0", 1));
    double time = 0;
    q->getCurrentTime(time);
    EXPECT_EQ(time, 480);
}

TEST(AlsaSmoke, HardwareListingIsConsistentWithOrWithoutCards)
{
    // Listing must succeed even with no cards. Each listed device must have an hw:CARD= UID and an
    // output stream, and a default must exist only when the list is not empty. The unknown id
    // 99999 must fail, and "null" must count as another output name.
    AlsaHardwareBackend hw;
    std::vector<AudioDeviceID> ids;
    ASSERT_EQ(hw.devices(ids), kAudioOk);
    for (AudioDeviceID id : ids) {
        std::string uid;
        std::uint32_t streams = 0;
        EXPECT_EQ(hw.deviceUID(id, uid), kAudioOk);
        EXPECT_EQ(uid.rfind("hw:CARD=", 0), 0u);
        EXPECT_EQ(hw.outputStreams(id, streams), kAudioOk);
        EXPECT_GT(streams, 0u);
    }
    AudioDeviceID def = 0;
    EXPECT_EQ(hw.defaultOutputDevice(def) == kAudioOk, !ids.empty());
    std::string uid;
    EXPECT_NE(hw.deviceUID(99999, uid), kAudioOk);
    EXPECT_TRUE(hw.isOtherOutputName("null"));
    EXPECT_FALSE(hw.isOtherOutputName("no-such-pcm"));
}
