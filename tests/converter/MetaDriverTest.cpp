#include "Converter/driver/DriverEntries.h"
#include "Converter/driver/DriverInstance.h"
#include "Converter/driver/DriverStages.h"
#include "Converter/driver/ReportFile.h"
#include "tests/support/AvFixture.h"
#include "tests/support/FlacFixture.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/WavFixture.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <unistd.h>

#include <filesystem>
#include <map>

using vorn::test::TempDir;

namespace {

// What a written file holds: audio packet bytes, attached pictures, global tags.
struct Contents {
    bool ok = false;
    std::vector<std::string> audio;
    std::vector<std::string> pictures;
    std::map<std::string, std::string> tags;
};

Contents readContents(const std::string& path)
{
    Contents c;
    AVFormatContext* ic = nullptr;
    if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0)
        return c;
    if (avformat_find_stream_info(ic, nullptr) >= 0) {
        c.ok = true;
        const AVDictionaryEntry* e = nullptr;
        while ((e = av_dict_get(ic->metadata, "", e, AV_DICT_IGNORE_SUFFIX)))
            c.tags[e->key] = e->value;
        AVPacket* pkt = av_packet_alloc();
        while (av_read_frame(ic, pkt) >= 0) {
            const AVMediaType type = ic->streams[pkt->stream_index]->codecpar->codec_type;
            const std::string bytes(reinterpret_cast<const char*>(pkt->data), pkt->size);
            if (type == AVMEDIA_TYPE_AUDIO)
                c.audio.push_back(bytes);
            else if (type == AVMEDIA_TYPE_VIDEO)
                c.pictures.push_back(bytes);
            av_packet_unref(pkt);
        }
        av_packet_free(&pkt);
    }
    avformat_close_input(&ic);
    return c;
}

// The tag writer's fourteen -metadata pairs.
std::vector<std::string> tagPairs(const std::string& artist, const std::string& title)
{
    const std::vector<std::string> items = {"artist=" + artist, "title=" + title, "album=Meta Album", "composer=",
                                            "performer=", "genre=Jazz", "disc=1", "track=02", "date=2024",
                                            "comment= ", "copyright= ", "albumartist=Band", "album_artist=Band",
                                            "encodedby= "};
    std::vector<std::string> pairs;
    for (const std::string& item : items) {
        pairs.push_back("-metadata");
        pairs.push_back(item);
    }
    return pairs;
}

std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

int runEntry(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    testing::internal::CaptureStdout();
    const int ret = meta_encoder_main(static_cast<int>(argv.size()), argv.data(), nullptr);
    testing::internal::GetCapturedStdout();
    return ret;
}

vorn::test::AvSpec mp3Spec(const std::string& picture = {})
{
    vorn::test::AvSpec spec;
    spec.format = "mp3";
    spec.codec = "libmp3lame";
    spec.pcm.frames = 44100;
    spec.tags = {{"artist", "Old Artist"}, {"title", "Old Title"}};
    spec.picture = picture;
    return spec;
}

class MetaDriver : public testing::Test {
protected:
    void SetUp() override { av_log_set_level(AV_LOG_QUIET); }
    TempDir dir;
};

} // namespace

TEST_F(MetaDriver, TagWriterShapesKeepTheAudioPacketsAndSetTheTags)
{
    const std::string jpeg = vorn::test::makeJpeg(32, 32);
    const std::string art = dir.file("art.jpg");
    vorn::test::writeFile(art, jpeg);
    const std::string mp3 = dir.file("song.mp3");
    vorn::test::writeAvFile(mp3, mp3Spec());
    const std::string mp3Art = dir.file("art.mp3");
    vorn::test::writeAvFile(mp3Art, mp3Spec(vorn::test::makeJpeg(16, 16)));
    const std::string flac = dir.file("song.flac");
    vorn::test::PcmSpec pcm;
    pcm.frames = 44100;
    vorn::test::writeFlac(flac, pcm, {{"ARTIST", "Old Artist"}});
    const std::string m4a = dir.file("song.m4a");
    vorn::test::AvSpec m4aSpec;
    m4aSpec.format = "ipod";
    m4aSpec.codec = "aac";
    m4aSpec.pcm.frames = 44100;
    m4aSpec.picture = vorn::test::makePng(16, 16);
    m4aSpec.pictureCodec = "png";
    vorn::test::writeAvFile(m4a, m4aSpec);

    const std::vector<std::string> tail = {"-id3v2_version", "3", "-write_id3v2", "1"};
    struct Case {
        std::string name;
        std::string source;
        std::vector<std::string> args; // without "halvoran" and the output
        std::string out;
        std::vector<std::string> pictures; // expected in the output
    };
    const std::vector<Case> cases = {
        {"S1 picture replaced", mp3Art,
         join({{"-y", "-i", mp3Art, "-i", art, "-map", "0:0", "-map", "1:0"}, tagPairs("New Artist", "New Title"),
               {"-c", "copy"}, tail}),
         dir.file("__tmp__art.mp3"), {jpeg}},
        {"S2 picture dropped", mp3Art,
         join({{"-y", "-i", mp3Art, "-q", "1", "-map", "a"}, tagPairs("New Artist", "New Title"), {"-c", "copy"},
               tail}),
         dir.file("__tmp__2art.mp3"), {}},
        {"S3 tags only", flac,
         join({{"-y", "-i", flac}, tagPairs("New Artist", "New Title"), {"-c:a", "copy"}, tail}),
         dir.file("__tmp__song.flac"), {}},
        {"S4 MPEG-4 audio", m4a,
         join({{"-y", "-i", m4a, "-vn", "-c:a", "copy"}, tagPairs("New Artist", "New Title"), tail}),
         m4a + "_tmp_.m4a", {}},
        {"S1 on a file without art", mp3,
         join({{"-y", "-i", mp3, "-i", art, "-map", "0:0", "-map", "1:0"}, tagPairs("", "T"), {"-c", "copy"}, tail}),
         dir.file("__tmp__song.mp3"), {jpeg}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "halvoran");
        args.push_back(c.out);
        ASSERT_EQ(runEntry(args), 0) << c.name;
        const Contents before = readContents(c.source);
        Contents after = readContents(c.out);
        ASSERT_TRUE(after.ok) << c.name;
        ASSERT_FALSE(before.audio.empty()) << c.name;
        EXPECT_EQ(after.audio.size(), before.audio.size()) << c.name;
        EXPECT_TRUE(after.audio == before.audio) << c.name;
        EXPECT_TRUE(after.pictures == c.pictures) << c.name << " " << after.pictures.size();
        const std::string artist = c.name == "S1 on a file without art" ? "" : "New Artist";
        if (artist.empty()) {
            EXPECT_EQ(after.tags.count("artist"), 0u) << c.name;
        } else {
            EXPECT_EQ(after.tags["artist"], artist) << c.name;
        }
        EXPECT_EQ(after.tags["album"], "Meta Album") << c.name;
        EXPECT_EQ(after.tags["genre"], "Jazz") << c.name;
    }
}
