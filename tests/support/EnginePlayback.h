#pragma once

#include "core/HVAudioDecoder.h"
#include "core/HVAudioPlayer.h"
#include "core/HVGlobalData.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace vorn::test {

// Plain playback in the shared state: no DAC mode, equaliser or preview, 16 bits at the output
// rate of the source, no DSD pre-gain, full volume, no repeat or cross-fade, the default device.
void setPlainPlayback(HVGlobalData& g);

// The blocks a decoder gave, joined, and the number of failed pulls on the way.
struct DecodedAudio {
    std::vector<std::uint8_t> bytes;
    long errors = 0;

    std::size_t frames(std::size_t bytesPerFrame) const { return bytes.size() / bytesPerFrame; }
    template <class T>
    std::vector<T> as() const
    {
        std::vector<T> v(bytes.size() / sizeof(T));
        std::memcpy(v.data(), bytes.data(), v.size() * sizeof(T));
        return v;
    }
};

// Pulls blocks as the queue refill does, until the decoder gave nothing for more than a hundred
// pulls in a row (as the refill waits), more than ten pulls failed, or maxBytes are reached.
DecodedAudio pullDecoded(HVAudioDecoder& d, std::size_t maxBytes = SIZE_MAX);

// Everything a fresh decoder gives for the file from `start` seconds (DSD for .dsf and .dff),
// opened as the player does: the oracle for what the engine plays.
std::string decodeAll(const std::string& path, double start = 0);

// What the window does once a file is loaded: reads its tags and marks the start ready.
void readTagsAndStart(HVAudioPlayer& p);
// Opens as the window does: the open command, the wait for the load, readTagsAndStart.
void openAsWindow(HVAudioPlayer& p, const std::string& path, long track = 0, double start = 0);
// Stops the queue and waits for the command thread to end.
void finishPlayer(HVAudioPlayer& p);

// A file played to its end through the WAV sink: the whole capture (header included) and the
// length the player gave the item.
struct WavPlayback {
    std::string wav;
    double duration = 0;
};
// Opens the file in the player as the window does and plays it into the WAV sink writing
// `capture`; the player is finished on return.
WavPlayback playThroughWavSink(HVAudioPlayer& p, const std::string& path, const std::string& capture,
                               long track = 0, double start = 0);

} // namespace vorn::test
