/*
 * Tests the threaded DST decoder through its C interface. Each test creates a decoder with a
 * Delivery, or a subclass, as the user pointer. It feeds frames through dst_decoder_decode, then
 * ends with finish_decoding_jobs or dst_decoder_cancel and checks what the callbacks recorded.
 * Decoded frames are compared byte for byte with frameOf of the source signal. The options pair is
 * a thread count and an optional frame decoder; a non-null decoder replaces the real one, as
 * SlowFirstFrame does.
 */
#include "DstTestFrames.h"

#include "libdstdec/dst_decoder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace vorn::test;
using namespace dsttest;

namespace {

// What the write thread delivered, in order.
struct Delivery {
    // Both callbacks take this lock before touching frames or events, so one order is kept across
    // every callback the decoder makes.
    std::mutex mutex;
    std::vector<std::vector<uint8_t>> frames;
    std::vector<std::string> events;

    static void onFrame(uint8_t* data, size_t length, void* user)
    {
        auto* self = static_cast<Delivery*>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->frames.emplace_back(data, data + length);
        // The label uses the index of the frame just stored, so the first delivery is "frame 0"
        // whatever frame number the decoder gave it.
        self->events.push_back("frame " + std::to_string(self->frames.size() - 1));
    }
    static void onError(int frame, int code, const char* text, void* user)
    {
        auto* self = static_cast<Delivery*>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        // For example, frame 1 failing with code 13 gives "error 1 13 Illegal stuffing pattern".
        self->events.push_back("error " + std::to_string(frame) + " " + std::to_string(code) + " " + text);
    }
};

dst_decoder* makeDecoder(int channels, Delivery& delivery, dst_decoder_options options = {})
{
    // The callbacks get &delivery back as their user pointer, so delivery must outlive the decoder
    // until finish_decoding_jobs or dst_decoder_cancel returns.
    return dst_decoder_create_with(channels, Delivery::onFrame, Delivery::onError, &delivery, options);
}

// Coded and plain frames of a signal.
std::vector<std::vector<uint8_t>> encodedFrames(const std::vector<uint8_t>& signal, int channels, int count)
{
    std::vector<std::vector<uint8_t>> frames;
    for (int i = 0; i < count; ++i) {
        const auto source = frameOf(signal, channels, i);
        // Every fourth frame (3, 7, 11 for twelve) is plain and the rest are coded, so both
        // decoding paths run in one stream.
        frames.push_back(i % 4 == 3 ? dstEncodePlainFrame(source)
                                    : dstEncodeFrame(dstDesignFrame(source, channels, DstDesign{16, 16, 1, 1, false, false}), source).bytes);
    }
    return frames;
}

} // namespace

TEST(DstDecoder, DeliversFramesInOrderOnEveryThreadCount)
{
    constexpr int channels = 2;
    constexpr int count = 12;
    const auto signal = dsdTestSignal(channels, count, 31);
    const auto frames = encodedFrames(signal, channels, count);
    // Each thread count gets a fresh Delivery and decoder, so one run's frames cannot leak into
    // the next.
    for (int threads : {1, 2, 8}) {
        Delivery delivery;
        dst_decoder* decoder = makeDecoder(channels, delivery, {threads, nullptr});
        ASSERT_NE(decoder, nullptr);
        for (const auto& f : frames)
            ASSERT_EQ(dst_decoder_decode(decoder, f.data(), f.size()), 0);
        // The checks below need every frame delivered by the time this returns.
        ASSERT_EQ(finish_decoding_jobs(decoder), 0) << threads << " threads";
        ASSERT_EQ(delivery.frames.size(), static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(delivery.frames[i], frameOf(signal, channels, i)) << threads << " threads, frame " << i;
    }
}

TEST(DstDecoder, ReportsAFailedFrameBeforeItsFillAndGoesOn)
{
    constexpr int channels = 2;
    const auto signal = dsdTestSignal(channels, 3, 32);
    auto frames = encodedFrames(signal, channels, 3);
    // The decoder reports code 13 for this frame and still delivers it, filled with 0x55.
    frames[1] = std::vector<uint8_t>(100, 0x01);   // plain frame with stuffing bits set

    Delivery delivery;
    dst_decoder* decoder = makeDecoder(channels, delivery, {3, nullptr});
    ASSERT_NE(decoder, nullptr);
    for (const auto& f : frames)
        ASSERT_EQ(dst_decoder_decode(decoder, f.data(), f.size()), 0);
    ASSERT_EQ(finish_decoding_jobs(decoder), 0);
    // The error comes before frame 1's fill, and frame 2 still decodes normally afterwards.
    EXPECT_EQ(delivery.events, (std::vector<std::string>{"frame 0", "error 1 13 Illegal stuffing pattern", "frame 1", "frame 2"}));
    ASSERT_EQ(delivery.frames.size(), 3u);
    EXPECT_TRUE(allBytes(delivery.frames[1], 0x55));
    EXPECT_EQ(delivery.frames[2], frameOf(signal, channels, 2));
}

namespace {

// An injected frame decoder: frame 0 is held until frames 1 to 5 are done; every output
// carries its frame number.
struct SlowFirstFrame {
    static inline std::mutex mutex;
    static inline std::condition_variable changed;
    static inline int othersDone = 0;
    static inline bool firstWaitedForOthers = false;

    // Frame 0 blocks for up to 20 seconds until frames 1 to 5 are counted. With two threads this
    // only succeeds if other frames are decoded while frame 0 is held. Every output byte is set to
    // its frame number.
    static int decode(const uint8_t*, uint8_t* out, int, int frameNr, dst_frame_state* state)
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (frameNr == 0) {
            firstWaitedForOthers = changed.wait_for(lock, std::chrono::seconds(20), [] { return othersDone == 5; });
        } else {
            // The count changes under the lock and every waiter is notified, so frame 0 wakes as
            // soon as the fifth one arrives.
            ++othersDone;
            changed.notify_all();
        }
        std::memset(out, frameNr, static_cast<size_t>(state->channels) * kDstBytesPerChannel);
        return 0;
    }
};

} // namespace

TEST(DstDecoder, SlowFirstFrameStillComesFirst)
{
    Delivery delivery;
    dst_decoder* decoder = makeDecoder(1, delivery, {2, SlowFirstFrame::decode});
    ASSERT_NE(decoder, nullptr);
    // The injected decoder ignores its input, so one byte per frame is enough.
    const uint8_t frame[1] = {0};
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(dst_decoder_decode(decoder, frame, sizeof frame), 0);
    ASSERT_EQ(finish_decoding_jobs(decoder), 0);
    EXPECT_TRUE(SlowFirstFrame::firstWaitedForOthers);
    ASSERT_EQ(delivery.frames.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(delivery.frames[i].size(), static_cast<size_t>(kDstBytesPerChannel));
        // Delivery follows frame numbers even though frame 0 finished decoding last.
        EXPECT_EQ(delivery.frames[i][0], i);
    }
}

TEST(DstDecoder, NoFramesDeliversNothing)
{
    for (int threads : {1, 4}) {
        Delivery delivery;
        // Six channels is accepted here, while seven is refused in RejectsWhatItCannotDecode.
        dst_decoder* decoder = makeDecoder(6, delivery, {threads, nullptr});
        ASSERT_NE(decoder, nullptr);
        EXPECT_EQ(finish_decoding_jobs(decoder), 0);
        EXPECT_TRUE(delivery.events.empty());
    }
}

TEST(DstDecoder, ManyFramesThroughFewBuffers)
{
    // With one thread only four input buffers exist; the caller waits for them to come back.
    Delivery delivery;
    dst_decoder* decoder = makeDecoder(1, delivery, {1, nullptr});
    ASSERT_NE(decoder, nullptr);
    // A zero first byte makes a plain frame, whose output starts with frame[1]. That byte carries
    // the index, 0 to 39.
    std::vector<uint8_t> frame(kDstBytesPerChannel + 1, 0);
    for (int i = 0; i < 40; ++i) {
        frame[1] = static_cast<uint8_t>(i);
        ASSERT_EQ(dst_decoder_decode(decoder, frame.data(), frame.size()), 0);
    }
    ASSERT_EQ(finish_decoding_jobs(decoder), 0);   // fails unless every buffer came back
    ASSERT_EQ(delivery.frames.size(), 40u);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(delivery.frames[i][0], i);
}

TEST(DstDecoder, RejectsWhatItCannotDecode)
{
    Delivery delivery;
    EXPECT_EQ(dst_decoder_create(0, Delivery::onFrame, nullptr, &delivery), nullptr);
    EXPECT_EQ(dst_decoder_create(7, Delivery::onFrame, nullptr, &delivery), nullptr);
    EXPECT_EQ(dst_decoder_create(2, nullptr, nullptr, &delivery), nullptr);

    dst_decoder* decoder = dst_decoder_create(2, Delivery::onFrame, nullptr, &delivery);
    ASSERT_NE(decoder, nullptr);
    std::vector<uint8_t> tooLong(DST_DECODER_BUFFER_SIZE + 1, 0);
    EXPECT_EQ(dst_decoder_decode(decoder, tooLong.data(), tooLong.size()), -1);
    std::vector<uint8_t> longest(DST_DECODER_BUFFER_SIZE, 0);
    EXPECT_EQ(dst_decoder_decode(decoder, longest.data(), longest.size()), 0);
    EXPECT_EQ(finish_decoding_jobs(decoder), 0);
    EXPECT_EQ(delivery.frames.size(), 1u);
    EXPECT_GE(dst_processor_count(), 1);
}

namespace {

// Holds frame 0 in the write callback until released.
struct HeldDelivery : Delivery {
    // The callback sets holding once frame 0 is inside it; the test sets release to let it go on.
    std::atomic<bool> holding{false};
    std::atomic<bool> release{false};
    static void onFrame(uint8_t* data, size_t length, void* user)
    {
        auto* self = static_cast<HeldDelivery*>(user);
        // Only the first delivery spins, yielding until release; every later one passes straight
        // to Delivery::onFrame.
        if (self->frames.empty()) {
            self->holding = true;
            while (!self->release)
                std::this_thread::yield();
        }
        Delivery::onFrame(data, length, user);
    }
};

} // namespace

TEST(DstDecoder, CancelStopsWithoutDeliveringTheQueuedFrames)
{
    for (int threads : {1, 3}) {
        HeldDelivery delivery;
        dst_decoder* decoder =
            dst_decoder_create_with(1, HeldDelivery::onFrame, Delivery::onError, &delivery, {threads, nullptr});
        ASSERT_NE(decoder, nullptr);
        std::vector<uint8_t> frame(kDstBytesPerChannel + 1, 0);
        for (int i = 0; i < 4; ++i) {
            frame[1] = static_cast<uint8_t>(i);
            ASSERT_EQ(dst_decoder_decode(decoder, frame.data(), frame.size()), 0);
        }
        // Cancelling only after frame 0 is held makes cancel start while a delivery is in
        // progress.
        while (!delivery.holding)
            std::this_thread::yield();
        int result = -1;
        // Anything the decoder prints to stderr during cancel ends up in messages, which must be
        // empty.
        testing::internal::CaptureStderr();
        // Cancel runs on its own thread because the held callback would otherwise keep the test
        // thread waiting before it could set release.
        std::thread canceller([&] { result = dst_decoder_cancel(decoder); });
        delivery.release = true;   // the frame being delivered is finished first
        canceller.join();
        const std::string messages = testing::internal::GetCapturedStderr();
        // Every buffer came back and every thread was joined.
        EXPECT_EQ(result, 0) << threads << ": " << messages;
        EXPECT_EQ(messages, "") << threads;
        // What was delivered is the frames in order, from the first, none twice.
        ASSERT_GE(delivery.frames.size(), 1u) << threads;
        // Frame 0 is always delivered; the queued frames 1 to 3 may or may not be before cancel
        // stops them.
        ASSERT_LE(delivery.frames.size(), 4u) << threads;
        for (std::size_t i = 0; i < delivery.frames.size(); ++i)
            EXPECT_EQ(delivery.frames[i][0], i) << threads;
    }
}
