/*
 * Shared pieces for converter tests: a globals object, a sleeper that shortens every wait, a probe
 * that reads a written file back through libavformat, and a fixture that isolates HOME, the
 * conversion temp folder and the log. In SetUp the fixture quiets the library log, creates the
 * temp folder and points the globals at it, then collects log lines through a hook. TearDown
 * removes that hook again.
 */
#pragma once

#include "core/HVGlobalData.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vorn::test {

// Adds nothing to HVGlobalData; each ConverterTest holds one as globals.
struct ConverterGlobals : HVGlobalData {};

// A sleeper that barely waits: polling loops keep their order without real pauses.
class QuickSleeper : public platform::Sleeper {
public:
    // Ignores the requested duration and always waits 200 µs, so polling loops run almost at once
    // while still yielding to other threads.
    void sleepFor(platform::Duration) override { std::this_thread::sleep_for(std::chrono::microseconds(200)); }
};

// What FFmpeg reads of a written file's first audio stream.
struct Probe {
    bool opened = false;
    std::string codec;
    int sampleRate = 0;
    int sampleFormat = -1;
    double seconds = 0;
    std::string title, artist, album, track;
    int attachedPictures = 0;
};

inline Probe probe(const std::string& path)
{
    Probe p;
    AVFormatContext* c = nullptr;
    // If the file cannot be opened, the probe returns with opened false and every other field at
    // its default.
    if (avformat_open_input(&c, path.c_str(), nullptr, nullptr) < 0)
        return p;
    // Tags and the picture count are read whenever stream info is found, even without an audio
    // stream; opened is set only when an audio stream exists.
    if (avformat_find_stream_info(c, nullptr) >= 0) {
        const int s = av_find_best_stream(c, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (s >= 0) {
            const AVCodecParameters* par = c->streams[s]->codecpar;
            p.opened = true;
            p.codec = avcodec_get_name(par->codec_id);
            p.sampleRate = par->sample_rate;
            p.sampleFormat = par->format;
            // The duration is in AV_TIME_BASE units of microseconds, so 2,500,000 gives 2.5 s; an
            // unknown or non-positive duration leaves 0.
            p.seconds = c->duration > 0 ? c->duration / double(AV_TIME_BASE) : 0;
        }
        const auto tag = [&](const char* key) {
            const AVDictionaryEntry* e = av_dict_get(c->metadata, key, nullptr, 0);
            return e ? std::string(e->value) : std::string();
        };
        p.title = tag("title");
        p.artist = tag("artist");
        p.album = tag("album");
        p.track = tag("track");
        // Attached pictures are counted over all streams, not only the audio one.
        for (unsigned i = 0; i < c->nb_streams; ++i)
            if (c->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC)
                ++p.attachedPictures;
    }
    avformat_close_input(&c);
    return p;
}

// A home of its own, the conversion temp folder and captured log lines.
class ConverterTest : public ::testing::Test {
protected:
    // dir is declared first because home, temp and out are built from it, and members are
    // initialised in declaration order.
    TempDir dir;
    // HOME points into dir for the fixture's lifetime, so code that writes under the home folder
    // stays inside the test folder.
    ScopedEnv home{"HOME", dir.path().string()};
    ConverterGlobals globals;
    std::string temp = dir.file("temp");
    std::string out = dir.file("out");
    std::mutex logMutex;
    std::vector<std::string> logLines;

    void SetUp() override
    {
        av_log_set_level(AV_LOG_QUIET);
        std::filesystem::create_directories(temp);
        globals.setHV_CONVERT_TEMP_FOLDER(temp);
        // Log lines may arrive from worker threads, so the hook appends under logMutex.
        platform::setLogHook([this](const std::string& line) {
            std::lock_guard<std::mutex> g(logMutex);
            logLines.push_back(line);
        });
    }
    // The hook captures this, so it is cleared before the fixture is destroyed.
    void TearDown() override { platform::setLogHook({}); }

    // Matches a substring of any captured line, not a whole line.
    bool logged(const std::string& text)
    {
        std::lock_guard<std::mutex> g(logMutex);
        for (const auto& l : logLines)
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }
    std::vector<std::string> tempFiles() const
    {
        std::vector<std::string> names;
        // Lists only the top-level entry names, with no recursion; directory_iterator throws if
        // temp cannot be opened.
        for (const auto& e : std::filesystem::directory_iterator(temp))
            names.push_back(e.path().filename().string());
        return names;
    }
};

} // namespace vorn::test
