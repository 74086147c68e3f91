/*
 * Test helpers that drive the engine as the window and the audio queue do. setPlainPlayback puts
 * the shared state into plain playback, and pullDecoded pulls blocks as the refill does.
 * openAsWindow and playThroughWavSink open a file in a player and play it through a WAV sink named
 * in an environment variable. decodeAll gives the reference bytes a capture is compared with.
 */
#include "tests/support/EnginePlayback.h"

#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

namespace vorn::test {

void setPlainPlayback(HVGlobalData& g)
{
    g.setIsDACModeOn(false);
    g.setIsOSEQModeOn(false);
    g.setIsOSEQBypass(false);
    g.setIsPreviewPlay(false);
    g.setOutSampleBit(16);
    g.setOutSampleRate(1);
    g.setDsdPreDB(0);
    g.setVolume(1.0f);
    g.setIsMute(false);
    g.setRepeatMode(0);
    g.setHvCrossFadeOut(0);
    g.setOutIsDeviceDefault(true);
}

DecodedAudio pullDecoded(HVAudioDecoder& d, std::size_t maxBytes)
{
    // The refill gives a track up after a hundred pulls in a row that gave nothing (a resampler
    // at a high rate fills before it gives, a decoder full of packets gives nothing for one).
    constexpr int kRefillEmptyPulls = 100;
    DecodedAudio out;
    int empty = 0;
    while (empty <= kRefillEmptyPulls && out.bytes.size() < maxBytes) {
        const long n = d.decodeAudio();
        // A failed pull counts as an error without moving to the next packet.
        if (n < 0) {
            ++out.errors;
            // The eleventh failure ends the loop.
            if (out.errors > 10)
                break;
            continue;
        }
        if (n == 0) {
            ++empty;
            // An empty pull still advances, and only the run of empty pulls ends the loop.
            d.nextPacket();
            continue;
        }
        empty = 0;
        // The buffer grows by exactly n bytes, and getAudioBuffer fills them in place.
        const std::size_t at = out.bytes.size();
        out.bytes.resize(at + static_cast<std::size_t>(n));
        d.getAudioBuffer(out.bytes.data() + at, n);
        d.nextPacket();
    }
    return out;
}

std::string decodeAll(const std::string& path, double start)
{
    HVAudioDecoder d;
    // The last three characters, compared case-sensitively, decide DSD mode before the codec is
    // set up.
    const std::string ext = path.size() >= 3 ? path.substr(path.size() - 3) : std::string();
    d.setIsDSDFormat(ext == "dsf" || ext == "dff");
    d.initCodec();
    // A failed load is recorded without aborting, and the pull then proceeds.
    EXPECT_EQ(d.loadFile(path), 0) << path;
    nlohmann::json meta;
    std::vector<std::uint8_t> art;
    // Tags are read before any seek, in the same order the window follows.
    d.getAudioInfo(path, meta, art);
    if (start > 0)
        d.seekTime(start);
    const DecodedAudio out = pullDecoded(d);
    return std::string(out.bytes.begin(), out.bytes.end());
}

void readTagsAndStart(HVAudioPlayer& p)
{
    nlohmann::json meta;
    std::vector<std::uint8_t> art;
    p.mAudioDecoder().getAudioInfo(p.mPlayingFilePath(), meta, art);
    p.setIsStartReady(true);
}

void openAsWindow(HVAudioPlayer& p, const std::string& path, long track, double start)
{
    p.cmdOpen(path, track, start);
    EXPECT_TRUE(waitUntil([&] { return p.mLoaded(); })) << path;
    readTagsAndStart(p);
}

void finishPlayer(HVAudioPlayer& p)
{
    p.stopAudioQueue();
    p.removeAudioQueue();
    EXPECT_TRUE(waitUntil([&] { return !p.isCommandThreadRunning(); }));
}

WavPlayback playThroughWavSink(HVAudioPlayer& p, const std::string& path, const std::string& capture,
                               long track, double start)
{
    // The sink is chosen when the open makes the queue.
    ScopedEnv sink("VORN_AUDIO_SINK", "wav:" + capture);
    openAsWindow(p, path, track, start);
    // Waits for state 8 and reads the duration before the player is finished.
    EXPECT_TRUE(waitUntil([&] { return p.mState() == 8; })) << path << " state " << p.mState();
    const double duration = p.mDurationTime();
    finishPlayer(p);
    // The capture file is read only after the player is finished.
    return {readFile(capture), duration};
}

} // namespace vorn::test
