/*
 * Tests the metadata variant of the converter driver through its C entry and through
 * DriverInstance::metaMain. It covers tag rewrites that copy audio packets, log-level prescanning,
 * reader threads, stop handling, FFREPORT report files, device listings, signal handlers and
 * -benchmark_all. readContents snapshots a written file so packets and tags can be compared before
 * and after a run. MetaHarness collects the driver's messages through its message_hook and
 * captures stdout. Some tests swap the instance's stage functions, clock or stop_flag to observe
 * or steer a run from inside.
 */
#include "Converter/driver/DeviceListing.h"
#include "Converter/driver/DriverEntries.h"
#include "Converter/driver/DriverInstance.h"
#include "Converter/driver/DriverStages.h"
#include "Converter/driver/ReportFile.h"
#include "tests/converter/TaggedSources.h"
#include "tests/support/AvFixture.h"
#include "tests/support/FlacFixture.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/ScopedChdir.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/WavFixture.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/time.h>
}

#include <csignal>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

using vorn::test::durationOf;
using vorn::test::TempDir;

namespace {

// What a written file holds: audio packet bytes, attached pictures, global tags.
struct Contents {
    // Set only when the file both opens and yields stream info, so an unreadable output fails the
    // ok assertion rather than looking empty.
    bool ok = false;
    // Raw packet payloads in read order, so two snapshots compare byte for byte.
    std::vector<std::string> audio;
    // Video packets, which for these audio files are the attached cover pictures.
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
        // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, so this walks the whole
        // global dictionary.
        while ((e = av_dict_get(ic->metadata, "", e, AV_DICT_IGNORE_SUFFIX)))
            c.tags[e->key] = e->value;
        AVPacket* pkt = av_packet_alloc();
        while (av_read_frame(ic, pkt) >= 0) {
            const AVMediaType type = ic->streams[pkt->stream_index]->codecpar->codec_type;
            // The bytes are copied before av_packet_unref, because the same packet is reused for
            // each read.
            const std::string bytes(reinterpret_cast<const char*>(pkt->data), pkt->size);
            if (type == AVMEDIA_TYPE_AUDIO)
                c.audio.push_back(bytes);
            else if (type == AVMEDIA_TYPE_VIDEO)
                c.pictures.push_back(bytes);
            av_packet_unref(pkt);
        }
        av_packet_free(&pkt);
    }
    // Closing runs whether or not stream info was found, since the context is open once
    // avformat_open_input succeeded.
    avformat_close_input(&ic);
    return c;
}

// The tag writer's fourteen -metadata pairs.
std::vector<std::string> tagPairs(const std::string& artist, const std::string& title)
{
    // Empty and single-space values are passed through as given. The tests check only artist,
    // album and genre afterwards.
    const std::vector<std::string> items = {"artist=" + artist, "title=" + title, "album=Meta Album", "composer=",
                                            "performer=", "genre=Jazz", "disc=1", "track=02", "date=2024",
                                            "comment= ", "copyright= ", "albumartist=Band", "album_artist=Band",
                                            "encodedby= "};
    std::vector<std::string> pairs;
    for (const std::string& item : items) {
        // Every item gets its own -metadata flag, so the fourteen items give twenty-eight
        // arguments.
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

// args is taken by value so the char pointers into its strings stay valid for the whole call.
// Stdout is captured and discarded to keep the driver's echo out of the test log.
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
    // The old artist and title let the tests show that the -metadata pairs replace existing tags.
    spec.tags = {{"artist", "Old Artist"}, {"title", "Old Title"}};
    spec.picture = picture;
    return spec;
}

class MetaDriver : public testing::Test {
protected:
    // Logging is silenced for every test. LogLevelOptionsAreSeenByThePrescanOnly relies on QUIET
    // being the level to restore.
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

    // The ID3v2 options are appended to every case, including the FLAC and M4A ones.
    const std::vector<std::string> tail = {"-id3v2_version", "3", "-write_id3v2", "1"};
    struct Case {
        std::string name;
        std::string source;
        std::vector<std::string> args; // without "halvoran" and the output
        std::string out;
        std::vector<std::string> pictures; // expected in the output
    };
    // S1 maps the audio and a new JPEG as stream 1:0. S2 maps only audio, dropping the old cover.
    // S3 rewrites FLAC tags. S4 drops video with -vn. The last case runs S1 on a file with no
    // cover and an empty artist.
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
        // The source is read after the run because the run must leave it untouched, while the
        // output goes to a separate temporary name.
        const Contents before = readContents(c.source);
        Contents after = readContents(c.out);
        ASSERT_TRUE(after.ok) << c.name;
        ASSERT_FALSE(before.audio.empty()) << c.name;
        EXPECT_EQ(after.audio.size(), before.audio.size()) << c.name;
        // Identical packet bytes show the audio was stream-copied, not re-encoded.
        EXPECT_TRUE(after.audio == before.audio) << c.name;
        EXPECT_TRUE(after.pictures == c.pictures) << c.name << " " << after.pictures.size();
        // An empty -metadata value is expected to leave no artist key at all, not an empty one.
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

namespace {

// The metadata variant on an instance of its own, its messages collected.
struct MetaHarness {
    // The Metadata variant gives the instance its own names, so its state stays apart from other
    // instances in the process.
    MetaHarness()
        : instance("meta", "meta_debug_ts", driver::DriverInstance::Variant::Metadata)
    {
        // Every message's text is kept and its level ignored, so logged() matches text at any
        // level.
        instance.state().message_hook = [this](int, const std::string& text) { messages.push_back(text); };
    }
    int run(const std::vector<std::string>& args, driver::DriverMetaProgressFn progress = nullptr)
    {
        testing::internal::CaptureStdout();
        const int ret = instance.metaMain(args, progress);
        // The captured stdout is kept in echo so tests can check what the driver prints there.
        echo = testing::internal::GetCapturedStdout();
        return ret;
    }
    bool logged(const std::string& text) const
    {
        return std::find(messages.begin(), messages.end(), text) != messages.end();
    }
    driver::DriverInstance instance;
    std::vector<std::string> messages;
    std::string echo;
};

// A plain C callback has no user pointer, so reports go to this global, which each run clears
// first.
std::vector<std::pair<int32_t, uint32_t>> g_metaProgress;
extern "C" void onMetaProgress(int32_t* duration, uint32_t* position)
{
    g_metaProgress.emplace_back(*duration, *position);
}

} // namespace

// A tag rewrite of a WavPack file whose APEv2 tag after the audio holds a cover, in the shape the
// tag writer uses for it: every audio packet is copied, and the run succeeds.
TEST_F(MetaDriver, ACoverInTheTagsAfterTheAudioKeepsEveryPacket)
{
    vorn::test::AvSpec spec;
    spec.format = "wv";
    spec.codec = "wavpack";
    spec.pcm.frames = 2 * 44100;
    const std::string plain = dir.file("plain.wv");
    vorn::test::writeAvFile(plain, spec);
    const std::string source = dir.file("covered.wv");
    // The APEv2 tag is appended after the plain WavPack bytes. Its cover value is the name with
    // its terminating NUL, hence the 10 bytes, followed by the JPEG data.
    vorn::test::writeFile(source, vorn::test::readFile(plain)
                                      + vorn::test::apeTag({{"Cover Art (Front)",
                                                             std::string("front.jpg\0", 10) + vorn::test::makeJpeg(8, 8),
                                                             2}}));
    const std::string out = dir.file("out.wv");
    MetaHarness h;
    EXPECT_EQ(h.run(join({{"halvoran", "-y", "-i", source, "-vn", "-c:a", "copy"}, tagPairs("New", "Song"), {out}})), 0);
    // Comparing against the untagged file shows the appended tag and cover were not read as audio
    // packets.
    EXPECT_EQ(readContents(out).audio, readContents(plain).audio);
}

TEST_F(MetaDriver, EmptyVectorGivesTheUsage)
{
    MetaHarness h;
    EXPECT_EQ(h.run({}), -1);
    const std::string stars(67, '*');
    // Even with no arguments, the driver prints argc between two rows of 67 stars before failing
    // with the usage text.
    EXPECT_EQ(h.echo, stars + "\nargc=0\n" + stars + "\n");
    EXPECT_TRUE(h.logged("usage: hvplay [options] [[infile options] -i infile]... {[outfile options] outfile}...\n"));
    EXPECT_TRUE(h.logged("Use -h to get full help or, even better, run 'man hvplay'\n"));
    // the C entry takes a count of 0 as well
    testing::internal::CaptureStdout();
    // The C entry accepts a count of 0 with a null argv and takes the same path.
    EXPECT_EQ(meta_encoder_main(0, nullptr, nullptr), -1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("argc=0\n"), std::string::npos);
}

TEST_F(MetaDriver, LogLevelOptionsAreSeenByThePrescanOnly)
{
    av_log_set_level(AV_LOG_INFO);
    MetaHarness h;
    // The prescan applies -loglevel quiet, yet the main parse rejects 'loglevel', so the run fails
    // while the level has still changed.
    EXPECT_EQ(h.run({"halvoran", "-loglevel", "quiet", "-i", "x.wav", "o.wav"}), -1);
    EXPECT_EQ(av_log_get_level(), AV_LOG_QUIET);
    EXPECT_TRUE(h.logged("Unrecognized option 'loglevel'.\n"));

    av_log_set_level(AV_LOG_INFO);
    // The "repeat" flag clears AV_LOG_SKIP_REPEATED, and "error" sets the level.
    EXPECT_EQ(h.run({"halvoran", "-v", "repeat+error", "o.wav"}), -1);
    EXPECT_EQ(av_log_get_level(), AV_LOG_ERROR);
    EXPECT_FALSE(av_log_get_flags() & AV_LOG_SKIP_REPEATED);
    // the value of an option that takes one is never read as a name
    av_log_set_level(AV_LOG_INFO);
    // Here "-loglevel" is the value of -metadata, so the prescan must not treat it as an option
    // and the level stays INFO.
    EXPECT_EQ(h.run({"halvoran", "-metadata", "-loglevel", "o.wav"}), -1);
    EXPECT_EQ(av_log_get_level(), AV_LOG_INFO);
    // The defaults are restored so later tests start from the QUIET level that SetUp sets.
    av_log_set_flags(AV_LOG_SKIP_REPEATED);
    av_log_set_level(AV_LOG_QUIET);
}

TEST_F(MetaDriver, TwoInputsAreReadOnReaderThreadsThatAreJoined)
{
    const std::string a = dir.file("a.wav");
    const std::string b = dir.file("b.wav");
    vorn::test::writeWav(a, 44100, 2, 1.0);
    vorn::test::writeWav(b, 44100, 1, 1.0);
    for (int inputs : {1, 2}) {
        MetaHarness h;
        std::vector<std::pair<bool, bool>> readers; // per file: joined, queue gone
        // The transcode stage is wrapped so the real run_transcode runs, and each input file's
        // reader state is inspected right after it returns.
        h.instance.stages().transcode = [&](driver::DriverRunState& state) {
            const int ret = driver::run_transcode(state);
            for (const auto& file : state.input_files)
                readers.emplace_back(file->reader_joined != 0, file->packet_queue == nullptr);
            return ret;
        };
        std::vector<std::string> args = {"halvoran", "-y", "-i", a};
        if (inputs == 2)
            args.insert(args.end(), {"-i", b, "-map", "0:0", "-map", "1:0"});
        args.insert(args.end(), {"-c", "copy", dir.file("out.mkv")});
        g_metaProgress.clear();
        ASSERT_EQ(h.run(args, onMetaProgress), 0) << inputs;
        ASSERT_EQ(readers.size(), static_cast<size_t>(inputs));
        for (const auto& [joined, gone] : readers) {
            // A single input is expected to leave reader_joined at 0, while with two inputs every
            // file's reader is joined. Either way the packet queue must be freed.
            EXPECT_EQ(joined, inputs == 2);
            EXPECT_TRUE(gone);
        }
        const Contents out = readContents(dir.file("out.mkv"));
        EXPECT_EQ(out.audio.size(), inputs == 2 ? readContents(a).audio.size() + readContents(b).audio.size()
                                                : readContents(a).audio.size());
        ASSERT_FALSE(g_metaProgress.empty());
        // The last progress report gives a duration of 1, matching the one-second inputs.
        EXPECT_EQ(g_metaProgress.back().first, 1);
    }
}

TEST_F(MetaDriver, AStoppedRunIsNotASuccessAndStandardInputIsNotRead)
{
    const std::string in = dir.file("in.wav");
    vorn::test::writeWav(in, 44100, 2, 2.0);
    // a "q" waiting on standard input is not a command inside the application
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // A "q" waiting on the redirected stdin would stop a driver that reads keyboard commands.
    ASSERT_EQ(write(fds[1], "q", 1), 1);
    const int savedStdin = dup(STDIN_FILENO);
    dup2(fds[0], STDIN_FILENO);
    MetaHarness h;
    const int whole = h.run({"halvoran", "-y", "-i", in, "-c:a", "flac", dir.file("whole.flac")});
    // Stdin is restored at once so a failing assertion cannot leave the test process reading the
    // pipe.
    dup2(savedStdin, STDIN_FILENO);
    close(savedStdin);
    char left = 0;
    // The "q" is still unread, which shows metaMain never touched stdin, and the whole two seconds
    // were converted.
    EXPECT_EQ(read(fds[0], &left, 1), 1);
    EXPECT_EQ(left, 'q');
    close(fds[0]);
    close(fds[1]);
    EXPECT_EQ(whole, 0);
    EXPECT_NEAR(durationOf(dir.file("whole.flac")), 2.0, 0.05);

    // a stop (what a signal does) before the input ended: no part of it is left at the name, and
    // a file that was there stays as it was
    vorn::test::writeFile(dir.file("there.flac"), "bytes that were there");
    for (const char* name : {"part.flac", "there.flac"}) {
        SCOPED_TRACE(name);
        // Existence is checked before the run, because the run's outcome for each name depends on
        // it.
        const bool existed = std::filesystem::exists(dir.file(name));
        int turns = 0;
        // The third clock read sets stop_flag to 15, as a signal handler would, partway through
        // the two-second input. The run must then return 1.
        h.instance.state().clock = [&] {
            if (++turns == 3)
                h.instance.state().stop_flag.store(15);
            return av_gettime_relative();
        };
        EXPECT_EQ(h.run({"halvoran", "-y", "-i", in, "-c:a", "flac", dir.file(name)}), 1);
        EXPECT_TRUE(h.logged("Conversion stopped before the end of its input.\n"));
        if (existed) {
            EXPECT_EQ(vorn::test::readFile(dir.file(name)), "bytes that were there");
        } else {
            EXPECT_FALSE(std::filesystem::exists(dir.file(name)));
        }
        // The driver is expected to reset stop_flag after the run so the next run on this instance
        // is not stopped at once.
        EXPECT_EQ(h.instance.state().stop_flag.load(), 0);
        // Clearing the messages makes the next iteration's logged() check see only that run.
        h.messages.clear();
    }
}

TEST_F(MetaDriver, ReportQuotesElementsThatAreNotPlain)
{
    // Letters, digits, "/_.-+,@:" and the empty string stay bare. A space forces double quotes.
    // Quotes, $, backticks and backslashes get a backslash, and tab and non-ASCII bytes become
    // \xNN.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"-c:a", "-c:a"},
        {"", ""},
        {"/music/a_b-1.0+x,y@z", "/music/a_b-1.0+x,y@z"},
        {"title=New Title", "\"title=New Title\""},
        {"say \"hi\" $HOME `x` \\", "\"say \\\"hi\\\" \\$HOME \\`x\\` \\\\\""},
        {"caf\xc3\xa9\t", "\"caf\\xc3\\xa9\\x09\""},
    };
    for (const auto& [element, quoted] : cases)
        EXPECT_EQ(driver::report_quoted(element), quoted) << element;
}

TEST_F(MetaDriver, FfreportOpensOneReportThatLaterRunsContinue)
{
    const std::string in = dir.file("in.wav");
    vorn::test::writeWav(in, 8000, 1, 0.2);
    const std::vector<std::string> args = {"halvoran", "-y", "-i", in, "-metadata", "title=A \"B\"", "-c:a", "copy",
                                           dir.file("out.wav")};
    MetaHarness h;
    const auto reports = [&] {
        std::vector<std::string> logs;
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
            const std::string name = e.path().filename().string();
            // A report is matched by its prefix and by the length of a hvplay-date-time.log name.
            if (name.rfind("hvplay-", 0) == 0 && name.size() == std::string("hvplay-20240101-120000.log").size())
                logs.push_back(e.path().string());
        }
        return logs;
    };
    const auto commandLines = [](const std::string& text) {
        size_t n = 0;
        for (size_t at = text.find("Command line:"); at != std::string::npos; at = text.find("Command line:", at + 1))
            ++n;
        return n;
    };
    {
        // Empty text: hvplay-<date>-<time>.log in the current folder, every level up to debug. A
        // run a second later continues the same file instead of starting a new one.
        vorn::test::ScopedChdir here(dir.path());
        // An empty FFREPORT value selects the default name in the current folder, which
        // ScopedChdir makes the temp dir.
        vorn::test::ScopedEnv report("FFREPORT", "");
        ASSERT_EQ(h.run(args), 0);
        EXPECT_TRUE(driver::report_is_open());
        // Waiting over a second makes a newly opened report get a different timestamped name. A
        // single file therefore shows the second run continued the first.
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        ASSERT_EQ(h.run(args), 0);
        const auto logs = reports();
        ASSERT_EQ(logs.size(), 1u);
        const std::string text = vorn::test::readFile(logs[0]);
        EXPECT_NE(text.find("hvplay started on "), std::string::npos);
        EXPECT_NE(text.find("Command line:\nhalvoran -y -i " + in + " -metadata \"title=A \\\"B\\\"\" -c:a copy "),
                  std::string::npos);
        EXPECT_NE(text.find("Opening an input file: " + in), std::string::npos); // debug level
        // Each run appends its own command line to the shared report.
        EXPECT_EQ(commandLines(text), 2u);
    }
    // Closing the report lets the next FFREPORT setting open a new file.
    driver::report_close(); // as in a new process
    const std::string named = dir.file("named.log");
    {
        // Level 32 is AV_LOG_INFO, so the debug-level "Opening an input file" line must be absent
        // from this report.
        vorn::test::ScopedEnv report("FFREPORT", "file=" + named + ":level=32");
        ASSERT_EQ(h.run(args), 0);
    }
    // A later run without FFREPORT adds no command line, but its messages still reach the report.
    ASSERT_EQ(h.run(args), 0);
    driver::report_close();
    const std::string text = vorn::test::readFile(named);
    const size_t mapping = text.find("Stream mapping:");
    ASSERT_NE(mapping, std::string::npos);
    EXPECT_NE(text.find("Stream mapping:", mapping + 1), std::string::npos);
    EXPECT_EQ(text.find("Opening an input file"), std::string::npos);
    EXPECT_EQ(commandLines(text), 1u);
    {
        const std::string bad = dir.file("bad.log");
        // An unparsable level leaves the run successful but opens no report and creates no file.
        vorn::test::ScopedEnv report("FFREPORT", "file=" + bad + ":level=loud");
        EXPECT_EQ(h.run(args), 0);
        EXPECT_FALSE(std::filesystem::exists(bad));
        EXPECT_FALSE(driver::report_is_open());
    }
}

TEST_F(MetaDriver, DeviceListingsNameWhatLibavdeviceHas)
{
    struct Case {
        const char* arg;
        bool sources;
        int result;              // 0 or negative
        const char* mustHave;    // in the output, or nullptr
        const char* mustNotHave; // nullptr: not checked
    };
    // With no argument each listing says no device name was given. An unknown device with a valid
    // option succeeds silently, and one with a valueless option fails as a sink listing.
    const std::vector<Case> cases = {
        {nullptr, true, 0, "\nDevice name is not provided.\n", "Audo-detected sinks"},
        {nullptr, false, 0, "\nDevice name is not provided.\n", "Audo-detected sources"},
        {"nosuchdevice,rate=1", true, 0, nullptr, "Audo-detected"},
        {"oss", true, 0, "Audo-detected sources for oss:\n", "Audo-detected sources for alsa"},
        {"nosuchdevice,novalue", false, -1, nullptr, "Audo-detected"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        const int ret = c.sources ? driver::list_device_sources(c.arg) : driver::list_device_sinks(c.arg);
        const std::string out = testing::internal::GetCapturedStdout();
        if (c.result == 0) {
            EXPECT_EQ(ret, 0) << (c.arg ? c.arg : "none");
        } else {
            EXPECT_LT(ret, 0) << (c.arg ? c.arg : "none");
        }
        if (c.mustHave) {
            EXPECT_NE(out.find(c.mustHave), std::string::npos) << out;
        }
        if (c.mustNotHave) {
            EXPECT_EQ(out.find(c.mustNotHave), std::string::npos) << out;
        }
    }
    // The listing functions are expected to restore the log level they changed.
    EXPECT_EQ(av_log_get_level(), AV_LOG_QUIET); // restored
}

TEST_F(MetaDriver, InsideTheApplicationNoSignalHandlerIsInstalled)
{
    const std::string in = dir.file("in.wav");
    vorn::test::writeWav(in, 8000, 1, 0.2);
    struct sigaction before{};
    ASSERT_EQ(sigaction(SIGTERM, nullptr, &before), 0);
    MetaHarness h;
    ASSERT_EQ(h.run({"halvoran", "-y", "-i", in, "-c:a", "copy", dir.file("o.wav")}), 0);
    // After a metadata-variant run, all four signals still have the default disposition.
    for (int sig : {SIGINT, SIGTERM, SIGQUIT, SIGXCPU}) {
        struct sigaction after{};
        ASSERT_EQ(sigaction(sig, nullptr, &after), 0);
        EXPECT_EQ(after.sa_handler, SIG_DFL) << sig;
    }
}

TEST_F(MetaDriver, BenchmarkAllMarksEveryDecodeEncodeAndFlushCall)
{
    const std::string in = dir.file("in.wav");
    vorn::test::writeWav(in, 44100, 2, 0.5);
    const std::vector<std::string> args = {"halvoran", "-y", "-benchmark_all", "-i", in, "-c:a", "flac",
                                           dir.file("o.flac")};
    auto benchLines = [](const std::vector<std::string>& messages, const std::string& label) {
        return std::count_if(messages.begin(), messages.end(), [&](const std::string& m) {
            // A match needs the "bench: " prefix, the label at the end, and a space just before
            // the label, so a longer label cannot match a shorter one's suffix.
            return m.rfind("bench: ", 0) == 0 && m.size() > label.size()
                && m.compare(m.size() - label.size(), label.size(), label) == 0 && m[m.size() - label.size() - 1] == ' ';
        });
    };
    MetaHarness h;
    ASSERT_EQ(h.run(args), 0);
    EXPECT_GT(benchLines(h.messages, "decode_audio 0.0 \n"), 10);
    // 0.5 s at 44.1 kHz is 22050 samples, which holds four full 4608-sample FLAC frames (4 × 4608
    // = 18432).
    EXPECT_GE(benchLines(h.messages, "encode_audio 0.0 \n"), 4); // 4608-sample frames
    // The encoder is flushed exactly once, at end of input.
    EXPECT_EQ(benchLines(h.messages, "flush Audio 0.0 \n"), 1);

    // the work-slot variant accepts the option and writes nothing
    driver::DriverInstance slot("av_0", "av_0_debug_ts");
    std::vector<std::string> messages;
    slot.state().message_hook = [&](int, const std::string& text) { messages.push_back(text); };
    testing::internal::CaptureStdout();
    ASSERT_EQ(slot.main(0, args, nullptr), 0);
    testing::internal::GetCapturedStdout();
    // The work-slot variant parses -benchmark_all yet emits no bench lines.
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [](const std::string& m) { return m.rfind("bench: ", 0) == 0; }),
              0);
}
