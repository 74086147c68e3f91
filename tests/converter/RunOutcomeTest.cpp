// How a run ended, as its result says: tags after the audio end an input that gave every sample
// it declares, a file cut short fails; an output never becomes one of the files the inputs read;
// a set-up that fails leaves an existing output as it was; an audio source that gives its output
// no audio fails the run.
#include "Converter/driver/DriverInstance.h"
#include "platform/foundation/TrailingTags.h"
#include "tests/converter/DriverHarness.h"
#include "tests/converter/TaggedSources.h"
#include "tests/support/AudioProbe.h"
#include "tests/support/AiffFixture.h"
#include "tests/support/AvFixture.h"
#include "tests/support/CoverBytes.h"
#include "tests/support/DsdFixtures.h"
#include "tests/support/Fixtures.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/OtherToolFiles.h"
#include "tests/support/TempDir.h"
#include "tests/support/WavFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;
using namespace vorn::test;

namespace {

int64_t wavPackSamples = 3 * 44100 + 17;

std::string writeWavPack(const TempDir& dir)
{
    const std::string path = dir.file("plain.wv");
    AvSpec spec;
    spec.format = "wv";
    spec.codec = "wavpack";
    spec.pcm.frames = static_cast<size_t>(wavPackSamples);
    writeAvFile(path, spec);
    return path;
}

std::string withTail(const TempDir& dir, const std::string& name, const std::string& head, const std::string& tail)
{
    writeFile(dir.file(name), head + tail);
    return dir.file(name);
}

} // namespace

TEST(RunOutcome, TagsAfterTheAudioEndTheInputWhileAFileCutShortFails)
{
    TempDir dir;
    const std::string wv = writeWavPack(dir);
    const std::string audio = readFile(wv);
    const DecodedPcm whole = decodedPcm(wv);
    ASSERT_EQ(whole.frames(), wavPackSamples);
    const std::string ape = apeTag({{"Title", "Song"}, {"Artist", "Band"}});
    const std::string mpc = mpcBytes();
    const std::string cut = audio.substr(0, audio.size() / 2);
    const struct Case {
        std::string what;
        std::string source;
        int result;
        int64_t frames; // of the output
    } cases[] = {
        {"WavPack, APEv2 then ID3v1", withTail(dir, "a.wv", audio, ape + id3v1Tag("Song")), 0, wavPackSamples},
        {"WavPack, ID3v1", withTail(dir, "b.wv", audio, id3v1Tag("Song")), 0, wavPackSamples},
        {"WavPack, ID3v1 then APEv2", withTail(dir, "c.wv", audio, id3v1Tag("Song") + ape), 0, wavPackSamples},
        {"Musepack, ID3v1", withTail(dir, "a.mpc", mpc, id3v1Tag("Song")), 0, 40 * 1152},
        {"Musepack, APEv2 then ID3v1", withTail(dir, "b.mpc", mpc, ape + id3v1Tag("Song")), 0, 40 * 1152},
        {"WavPack cut short", withTail(dir, "cut.wv", cut, ""), 1, -1},
        {"WavPack cut short, tags after", withTail(dir, "cuttag.wv", cut, ape + id3v1Tag("Song")), 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DriverHarness h(Open::Everything);
        const std::string out = dir.file("out.wav");
        EXPECT_EQ(h.run({"halvoran", "-y", "-i", c.source, "-c:a", "pcm_s16le", out}), c.result);
        const driver::RunOutcome& outcome = h.instance.state().outcome;
        ASSERT_EQ(outcome.inputs.size(), 1u);
        EXPECT_EQ(outcome.inputs[0].end,
                  c.result == 0 ? driver::RunOutcome::End::ToEnd : driver::RunOutcome::End::CutShort);
        EXPECT_TRUE(outcome.outputs_finished);
        const bool namedTheError = std::any_of(h.messages.begin(), h.messages.end(), [](const auto& m) {
            return m.first == AV_LOG_ERROR && m.second.rfind("Error reading input file #0: ", 0) == 0;
        });
        EXPECT_EQ(namedTheError, c.result != 0);
        if (c.frames < 0)
            continue;
        const DecodedPcm written = decodedPcm(out);
        if (c.source.size() > 4 && c.source.substr(c.source.size() - 3) == ".wv") {
            EXPECT_EQ(pcmDifference(written, whole), "");
        } else {
            EXPECT_EQ(written.frames(), c.frames);
            EXPECT_TRUE(std::all_of(written.samples.begin(), written.samples.end(), [](int32_t s) { return s == 0; }));
        }
    }
}

// A cover in the APEv2 tag after the audio, as taggers store it ("Cover Art (Front)", a binary
// item), is an attached picture whose packet libavformat hands out first, from its place inside
// the tag: it never ends the audio, which arrives whole.
TEST(RunOutcome, ACoverInTheTagsAfterTheAudioLeavesTheAudioWhole)
{
    TempDir dir;
    AvSpec tta;
    tta.format = "tta";
    tta.codec = "tta";
    tta.pcm.frames = 2 * 44100 + 7;
    writeAvFile(dir.file("plain.tta"), tta);
    writeFile(dir.file("plain.mpc"), mpcBytes());
    const std::string cover = jpegBytes();
    const std::string tags =
        apeTag({{"Title", "Song"}, {"Cover Art (Front)", std::string("front.jpg\0", 10) + cover, 2}});
    std::vector<std::pair<std::string, std::string>> sources = {
        {"wv", writeWavPack(dir)}, {"tta", dir.file("plain.tta")}, {"mpc", dir.file("plain.mpc")}};
    if (const std::optional<std::string> ape = realFixtureIfPresent("mac-399.ape"))
        sources.emplace_back("ape", *ape);
    for (const auto& [extension, plain] : sources) {
        SCOPED_TRACE(extension);
        const std::string source = withTail(dir, "covered." + extension, readFile(plain), tags);
        ASSERT_EQ(coverBytes(source), std::vector<std::string>{cover});
        const DecodedPcm whole = decodedPcm(plain);
        ASSERT_GT(whole.frames(), 0);
        DriverHarness h(Open::Everything);
        const std::string out = dir.file("out.wav");
        EXPECT_EQ(h.run({"halvoran", "-y", "-i", source, "-vn", "-c:a", "pcm_s16le", out}), 0);
        EXPECT_EQ(h.instance.state().outcome.inputs.at(0).end, driver::RunOutcome::End::ToEnd);
        EXPECT_EQ(pcmDifference(decodedPcm(out), whole), "");
    }
}

namespace {

// A WAV file whose RIFF and data sizes are what a streaming writer leaves.
std::string withDataSize(std::string wav, uint32_t size)
{
    const size_t at = wav.find("data") + 4;
    wav.replace(at, 4, le(size, 4));
    wav.replace(4, 4, le(size == 0 ? 0 : size + static_cast<uint32_t>(at), 4));
    return wav;
}

// The bytes with `count` zero bytes written over them half-way, as a damaged copy holds them.
std::string damagedMidWay(std::string bytes, size_t count)
{
    bytes.replace(bytes.size() / 2, count, std::string(count, '\0'));
    return bytes;
}

} // namespace

// A run is judged by where its read ended against where the file says its audio ends, each
// format by its own rule (the bytes of its audio chunk or the samples its header counts): a file
// cut short fails and says how much it gave; a whole one passes, also where its header names more
// than its audio chunk holds (an AIFF's COMM count), where a streaming writer left a placeholder
// size, or where a damaged spot lies inside (the error rate's to judge).
TEST(RunOutcome, AReadIsJudgedByWhereItEndedAgainstWhereTheFileSaysItsAudioEnds)
{
    TempDir dir;
    const PcmSpec pcm{2, 44100, 16, false, 2 * 44100};
    const int64_t frames = 2 * 44100;
    const auto encoded = [&](const char* name, const char* format, const char* codec) {
        AvSpec spec;
        spec.format = format;
        spec.codec = codec;
        spec.pcm = pcm;
        writeAvFile(dir.file(name), spec);
        return readFile(dir.file(name));
    };
    const auto cut = [](const std::string& bytes) { return bytes.substr(0, bytes.size() * 6 / 10); };
    const std::string wav = wavBytes(pcm);
    std::string aiffOver = aiffBytes(pcm);
    aiffOver.replace(22, 4, be(frames + 4, 4)); // COMM's frame count, 4 more than SSND holds
    DsdSpec dsd;
    dsd.bytesPerChannel = 20 * 4096;
    const DsdAudio partFilled = dsdSignal(2, 20, 1000);
    const DsdAudio dst = dsdSignal(2, 30);
    const std::string dstWhole = dstDffFile(dst, dstFrames(dst));
    // A recorder's ADPCM WAV (blocks of 2,048 bytes), and a PCM WAV whose data ends in a partial
    // frame (2 bytes of a 4-byte frame), which the demuxer does not hand out.
    const std::string adpcm = encoded("adpcm.wav", "wav", "adpcm_ima_wav");
    std::string partialFrame = wav + "\x01\x02";
    partialFrame.replace(partialFrame.find("data") + 4, 4, le(frames * 4 + 2, 4));
    partialFrame.replace(4, 4, le(partialFrame.size() - 8, 4));
    // What streaming writers leave in the size fields: CAF's -1, AU's 0xFFFFFFFF.
    std::string cafStreamed = cafFile(pcm);
    cafStreamed.replace(cafStreamed.find("data") + 4, 8, std::string(8, '\xff'));
    std::string auStreamed = auFile(pcm);
    auStreamed.replace(8, 4, std::string(4, '\xff'));
    const std::string flac = encoded("whole.flac", "flac", "flac");
    const std::string tta = encoded("whole.tta", "tta", "tta");
    const struct Case {
        std::string what;
        std::string extension;
        std::string bytes;
        int result;
        int64_t frames = -1; // of the output, when the row checks it
        std::string says = {}; // part of the error that names the verdict
    } cases[] = {
        {"WAV, whole", "wav", wav, 0, frames},
        {"WAV cut at 60 %", "wav", cut(wav), 1, -1, "its data chunk declares"},
        {"WAV, streamed: data size 0xFFFFFF9B", "wav", withDataSize(wav, 0xFFFFFF9Bu), 0, frames},
        {"WAV, streamed: data size 0x7FFFFFFF", "wav", withDataSize(wav, 0x7FFFFFFFu), 0, frames},
        {"WAV, streamed: data size 0xFFFFFFFF", "wav", withDataSize(wav, 0xFFFFFFFFu), 0, frames},
        {"WAV, streamed: data size 0", "wav", withDataSize(wav, 0), 0, frames},
        {"WAV whose data ends in a partial frame", "wav", partialFrame, 0, frames},
        {"WAV (IMA ADPCM), whole", "wav", adpcm, 0},
        {"WAV (IMA ADPCM), its last 1,000 bytes cut", "wav", adpcm.substr(0, adpcm.size() - 1000), 1, -1,
         "its data chunk declares"},
        {"WAV, a plausible data size past its end", "wav", withDataSize(wav, 3 * frames * 4), 1, -1,
         "its data chunk declares"},
        {"AIFF, COMM over-declares by 4 frames", "aif", aiffOver, 0, frames},
        {"AIFF cut at 60 %", "aif", cut(aiffBytes(pcm)), 1, -1, "its SSND chunk declares"},
        {"AIFF-C (sowt), COMM over-declares by 5 frames", "aif", sowtAifc(pcm, frames + 5), 0, frames},
        {"RF64, whole", "wav", rf64Wav(pcm), 0, frames},
        {"RF64 cut at 60 %", "wav", cut(rf64Wav(pcm)), 1, -1, "its ds64 chunk declares"},
        {"BW64 cut at 60 %", "wav", cut(rf64Wav(pcm, "BW64")), 1, -1, "its ds64 chunk declares"},
        {"W64, whole", "w64", w64File(pcm), 0, frames},
        {"W64 cut at 60 %", "w64", cut(w64File(pcm)), 1, -1, "its data chunk declares"},
        {"CAF, whole", "caf", cafFile(pcm), 0, frames},
        {"CAF cut at 60 %", "caf", cut(cafFile(pcm)), 1, -1, "its data chunk declares"},
        {"CAF, streamed: data size -1", "caf", cafStreamed, 0, frames},
        {"AU, whole", "au", auFile(pcm), 0, frames},
        {"AU, streamed: data size 0xFFFFFFFF", "au", auStreamed, 0, frames},
        {"AU cut at 60 %", "au", cut(auFile(pcm)), 1, -1, "its header declares"},
        {"DSF, whole", "dsf", dsfBytes(dsd), 0},
        {"DSF cut at 60 %", "dsf", cut(dsfBytes(dsd)), 1, -1, "its data chunk declares"},
        {"DSDIFF, whole", "dff", dffBytes(dsd), 0},
        {"DSDIFF cut at 60 %", "dff", cut(dffBytes(dsd)), 1, -1, "its sound chunk declares"},
        {"DSF, its last block part-filled", "dsf", dsfFile(partFilled), 0},
        {"DSDIFF, DST with CRC chunks and an index", "dff", dstWhole, 0},
        {"DSDIFF, DST, cut at 60 %", "dff", cut(dstWhole), 1, -1, "its sound chunk declares"},
        {"DSDIFF, DST, cut inside its last frame", "dff", dstWhole.substr(0, dstWhole.rfind("DSTF") + 12 + 500), 1, -1,
         "its sound chunk declares"},
        {"TTA, whole", "tta", tta, 0, frames},
        {"TTA cut at 60 %", "tta", cut(tta), 1, -1, "its seek table declares"},
        {"FLAC, whole", "flac", flac, 0, frames},
        {"FLAC cut at 60 %", "flac", cut(flac), 1, -1, "samples it declares"},
        {"FLAC, 3,000 zero bytes half-way", "flac", damagedMidWay(flac, 3000), 0},
    };
    std::vector<Case> rows(std::begin(cases), std::end(cases));
    if (avcodec_find_encoder_by_name("libmp3lame")) {
        const std::string mp3 = encoded("whole.mp3", "mp3", "libmp3lame");
        rows.push_back({"MP3, whole", "mp3", mp3, 0});
        rows.push_back({"MP3 cut at 60 %", "mp3", cut(mp3), 1, -1, "its info frame declares"});
        rows.push_back({"MP3, 2,000 zero bytes half-way", "mp3", damagedMidWay(mp3, 2000), 0});
        rows.push_back({"MP3, 2,000 zero bytes half-way, ID3v1 after", "mp3", damagedMidWay(mp3, 2000) + id3v1Tag("Song"), 0});
    }
    {
        // Its sample table before its samples, as taggers and players' encoders write it.
        writeFile(dir.file("source.wav"), wav);
        DriverHarness h(Open::Everything);
        ASSERT_EQ(h.run({"halvoran", "-y", "-i", dir.file("source.wav"), "-c:a", "aac", "-movflags", "+faststart",
                         dir.file("moov-first.m4a")}),
                  0);
        const std::string m4a = readFile(dir.file("moov-first.m4a"));
        ASSERT_LT(m4a.find("moov"), m4a.find("mdat"));
        rows.push_back({"M4A (AAC), its sample table first, whole", "m4a", m4a, 0});
        rows.push_back({"M4A (AAC), its sample table first, cut at 60 %", "m4a", cut(m4a), 1, -1, "samples it declares"});
    }
    {
        const std::string wma = encoded("whole.wma", "asf", "wmav2");
        rows.push_back({"WMA, whole", "wma", wma, 0});
        rows.push_back({"WMA cut at 60 %", "wma", cut(wma), 1, -1, "its data object declares"});
    }
    // The segment's duration in its info: lossless, a long Vorbis block, Opus' padding.
    for (const auto& [format, codec] : std::vector<std::pair<const char*, const char*>>{
             {"matroska", "flac"}, {"webm", "libvorbis"}, {"webm", "libopus"}}) {
        if (!avcodec_find_encoder_by_name(codec))
            continue;
        const std::string name = std::string(format) + "-" + codec;
        // Long enough for a cut to end between blocks, where the demuxer sees a plain end.
        AvSpec spec;
        spec.format = format;
        spec.codec = codec;
        spec.pcm = pcm;
        spec.pcm.sampleRate = std::string(codec) == "libopus" ? 48000 : 44100; // Opus takes no 44.1 kHz
        spec.pcm.frames = 10 * spec.pcm.sampleRate;
        writeAvFile(dir.file(name + ".mka"), spec);
        const std::string mkv = readFile(dir.file(name + ".mka"));
        rows.push_back({name + ", whole", "mka", mkv, 0});
        rows.push_back({name + " cut at 60 %", "mka", cut(mkv), 1, -1, "samples it declares"});
    }
    {
        AvSpec spec;
        spec.format = "ogg";
        spec.codec = "flac";
        spec.pcm = pcm;
        spec.pcm.frames = 10 * 44100;
        writeAvFile(dir.file("made.oga"), spec);
        const std::string oga = withStreamInfoSamples(readFile(dir.file("made.oga")), 10 * 44100);
        rows.push_back({"Ogg FLAC counting its samples, whole", "oga", oga, 0, 10 * 44100});
        rows.push_back({"Ogg FLAC counting its samples, cut at 60 %", "oga", cut(oga), 1, -1, "samples it declares"});
    }
    for (const char* name : {"silence-1.wma", "silence-2.wma"}) {
        if (const std::optional<std::string> wma = realFixtureIfPresent(name)) {
            rows.push_back({std::string(name) + " of another tool, whole", "wma", readFile(*wma), 0});
            rows.push_back({std::string(name) + " of another tool, cut at 60 %", "wma", cut(readFile(*wma)), 1, -1,
                            "its data object declares"});
        }
    }
    if (const std::optional<std::string> ape = realFixtureIfPresent("mac-399.ape")) {
        rows.push_back({"APE, whole", "ape", readFile(*ape), 0});
        rows.push_back({"APE cut at 60 %", "ape", cut(readFile(*ape)), 1, -1, "samples it declares"});
    }
    // Written by another tool: an ID3 chunk after the SSND chunk.
    if (const std::optional<std::string> aif = realFixtureIfPresent("with-id3.aif"))
        rows.push_back({"AIFF of another tool, an ID3 chunk after its audio", "aif", readFile(*aif), 0, 8000});
    for (const Case& c : rows) {
        SCOPED_TRACE(c.what);
        const std::string source = dir.file("in." + c.extension);
        writeFile(source, c.bytes);
        const std::string out = dir.file("out.wav");
        DriverHarness h(Open::Everything);
        EXPECT_EQ(h.run({"halvoran", "-y", "-i", source, "-vn", "-c:a", "pcm_s16le", out}), c.result);
        const driver::RunOutcome::Input& in = h.instance.state().outcome.inputs.at(0);
        EXPECT_EQ(in.end, c.result ? driver::RunOutcome::End::CutShort : driver::RunOutcome::End::ToEnd);
        if (c.result != 0) {
            EXPECT_FALSE(fs::exists(out));
            EXPECT_TRUE(std::any_of(h.messages.begin(), h.messages.end(), [&](const auto& m) {
                return m.first == AV_LOG_ERROR && m.second.find(c.says) != std::string::npos;
            }));
        } else if (c.frames >= 0) {
            EXPECT_EQ(decodedPcm(out).frames(), c.frames);
        }
        fs::remove(out);
    }
}

// An ADTS file ending in an ID3v1 tag, copied: no packet carries a byte of the tag, also where
// the last frame's header names more bytes than come before it (the demuxer then reads the tag
// into that frame), so that readers of the output never find the source's old tag after its audio.
TEST(RunOutcome, NoCopiedPacketCarriesTheTagsAfterTheAudio)
{
    TempDir dir;
    AvSpec spec;
    spec.format = "adts";
    spec.codec = "aac";
    spec.pcm.frames = 44100;
    writeAvFile(dir.file("plain.aac"), spec);
    const std::string audio = readFile(dir.file("plain.aac"));
    const struct Case {
        std::string what;
        std::string audio; // what comes before the tag
    } cases[] = {
        {"whole", audio},
        {"the last frame runs into the tag", audio.substr(0, audio.size() - 100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string source = withTail(dir, "tagged.aac", c.audio, id3v1Tag("Old Title"));
        const std::string out = dir.file("out.aac");
        DriverHarness h(Open::Everything);
        EXPECT_EQ(h.run({"halvoran", "-y", "-i", source, "-c:a", "copy", "-f", "adts", out}), 0);
        EXPECT_EQ(readFile(out), c.audio);
    }
}

// The last track of a CUE image over a streamed WAV file runs to the file's end and passes.
TEST(RunOutcome, TheLastTrackOfAnImageOverAStreamedWavPasses)
{
    TempDir dir;
    const PcmSpec pcm{2, 44100, 16, false, 3 * 44100};
    writeFile(dir.file("image.wav"), withDataSize(wavBytes(pcm), 0xFFFFFF9Bu));
    DriverHarness h(Open::Everything);
    EXPECT_EQ(h.run({"halvoran", "-y", "-i", dir.file("image.wav"), "-ss", "1.000000", "-t", "99999.000000", "-c:a",
                     "flac", dir.file("03.flac")}),
              0);
    EXPECT_EQ(decodedPcm(dir.file("03.flac")).frames(), 2 * 44100);
}

TEST(RunOutcome, TheTagsAtAFilesEndAreFoundInAnyOrder)
{
    const std::string audio(1000, 'a');
    const std::string ape = apeTag({{"Title", "Song"}});
    const std::string footer = ape.substr(ape.size() - 32);
    const std::string id3Frames = std::string("TIT2\0\0\0\x05\0\0", 10) + std::string("\0Song", 5);
    const std::string id3Head = std::string("ID3\x04\0\x10\0\0\0\x0f", 10);
    const std::string appendedId3 = id3Head + id3Frames + "3DI" + id3Head.substr(3);
    // Lyrics3 version 2: its fields, their size in six digits, "LYRICS200".
    const std::string lyrics = std::string("LYRICSBEGIN") + "IND0000210" + "LYR00005la la";
    const std::string lyrics3 = lyrics + "0000" + std::to_string(lyrics.size()) + "LYRICS200";
    const struct Case {
        std::string what;
        std::string bytes;
        int64_t start;
    } cases[] = {
        {"nothing", audio, -1},
        {"ID3v1", audio + id3v1Tag("x"), 1000},
        {"APEv2", audio + ape, 1000},
        {"APEv2 without its header", audio + apeTag({{"Title", "Song"}}, false), 1000},
        {"APEv2, ID3v1", audio + ape + id3v1Tag("x"), 1000},
        {"ID3v1, APEv2, ID3v1", audio + id3v1Tag("x") + ape + id3v1Tag("y"), 1000},
        {"an APEv2 footer claiming more than the file", "ab" + footer, -1},
        {"ID3v2 with a footer, ID3v1", audio + appendedId3 + id3v1Tag("x"), 1000},
        {"APEv2, ID3v2 with a footer", audio + ape + appendedId3, 1000},
        {"an ID3v2 footer without its header", audio + appendedId3.substr(10), -1},
        {"APEv2, Lyrics3, ID3v1", audio + ape + lyrics3 + id3v1Tag("x"), 1000},
        {"a Lyrics3 size past its start", audio + "LYRICSBEGIN" + "009999LYRICS200", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string& bytes = c.bytes;
        const int64_t start = platform::trailing_tags_start(
            static_cast<int64_t>(bytes.size()), [&](int64_t offset, uint8_t* to, size_t n) {
                if (offset < 0 || static_cast<size_t>(offset) + n > bytes.size())
                    return false;
                std::memcpy(to, bytes.data() + offset, n);
                return true;
            });
        EXPECT_EQ(start, c.start);
    }
}

// A concat list that names the output: refused before the output is opened, the file as it was.
TEST(RunOutcome, AnOutputNamedInsideAConcatListIsRefused)
{
    TempDir dir;
    const std::string kept = dir.file("cc.wav");
    writeWav(kept, 44100, 2, 2.0);
    const std::string before = readFile(kept);
    const std::string other = dir.file("other.wav");
    writeWav(other, 44100, 2, 1.0);
    const struct Case {
        std::string what;
        std::string list;
    } cases[] = {
        {"twice", "file 'cc.wav'\nfile 'cc.wav'\n"},
        {"second, by its full path", "file 'other.wav'\nfile '" + kept + "'\n"},
        {"quoted and escaped", "ffconcat version 1.0\nfile other.wav\nfile 'c'\\''c.wav'\n"},
        {"in a list the list names", "file 'other.wav'\nfile 'inner.ffconcat'\n"},
    };
    fs::copy_file(kept, dir.file("c'c.wav"));
    writeFile(dir.file("inner.ffconcat"), "ffconcat version 1.0\nfile other.wav\nfile cc.wav\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string list = dir.file("list.txt");
        writeFile(list, c.list);
        const std::string output = c.what == "quoted and escaped" ? dir.file("c'c.wav") : kept;
        const std::string was = readFile(output);
        DriverHarness h(Open::Everything);
        EXPECT_EQ(h.run({"halvoran", "-y", "-f", "concat", "-safe", "0", "-i", list, "-c:a", "pcm_s16le", output}), -1);
        EXPECT_TRUE(std::any_of(h.messages.begin(), h.messages.end(), [](const auto& m) {
            return m.second.find("itself; name another output") != std::string::npos;
        }));
        EXPECT_EQ(readFile(output), was);
    }
    EXPECT_EQ(readFile(kept), before);
    // Another output of the same list is written whole.
    writeFile(dir.file("list.txt"), "file 'cc.wav'\nfile 'other.wav'\n");
    DriverHarness h(Open::Everything);
    EXPECT_EQ(h.run({"halvoran", "-y", "-f", "concat", "-safe", "0", "-i", dir.file("list.txt"), "-c:a", "pcm_s16le",
                     dir.file("joined.wav")}),
              0);
    EXPECT_EQ(decodedPcm(dir.file("joined.wav")).frames(), 3 * 44100);
}

// A concat list whose entry cannot be opened gives less than the list names: the run fails,
// whatever the list file's read position says.
TEST(RunOutcome, AConcatEntryThatCannotBeOpenedFailsTheRun)
{
    TempDir dir;
    writeWav(dir.file("one.wav"), 44100, 2, 1.0);
    writeWav(dir.file("two.wav"), 44100, 2, 1.0);
    const struct Case {
        std::string what;
        std::string list;
        int result;
    } cases[] = {
        {"every entry there", "file 'one.wav'\nfile 'two.wav'\n", 0},
        {"the second missing", "file 'one.wav'\nfile 'missing.wav'\n", 1},
        {"one in the middle missing", "file 'one.wav'\nfile 'missing.wav'\nfile 'two.wav'\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(dir.file("list.txt"), c.list);
        DriverHarness h(Open::Everything);
        EXPECT_EQ(h.run({"halvoran", "-y", "-f", "concat", "-safe", "0", "-i", dir.file("list.txt"), "-c:a", "pcm_s16le",
                         dir.file("joined.wav")}),
                  c.result);
        EXPECT_EQ(h.instance.state().outcome.inputs.at(0).end,
                  c.result == 0 ? driver::RunOutcome::End::ToEnd : driver::RunOutcome::End::CutShort);
    }
}

// With -y, a run whose set-up or header fails leaves an existing output as it was: the new one
// takes its place only once complete.
TEST(RunOutcome, AFailedSetUpOrHeaderLeavesTheExistingOutputAsItWas)
{
    TempDir dir;
    const std::string input = dir.file("in.wav");
    writeWav(input, 44100, 2, 1.0);
    writeWav(dir.file("old.wav"), 8000, 1, 0.5);
    const std::string old = readFile(dir.file("old.wav"));
    const struct Case {
        std::string what;
        std::vector<std::string> options;
        const char* name = "out.flac";
    } cases[] = {
        {"unknown filter", {"-af", "nosuchfilter"}},
        {"unusable sample format", {"-c:a", "flac", "-sample_fmt", "dbl"}},
        {"encoder option out of range", {"-c:a", "flac", "-compression_level", "99"}},
        {"a header the muxer refuses (FLAC into MP3)", {"-c:a", "flac"}, "out.mp3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string output = dir.file(c.name);
        writeFile(output, old);
        std::vector<std::string> args = {"halvoran", "-y", "-i", input};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(output);
        DriverHarness h(Open::Everything);
        EXPECT_EQ(h.run(args), -1);
        EXPECT_EQ(readFile(output), old);
    }
    // A run that makes its output and fails in its set-up leaves no file behind.
    DriverHarness h(Open::Everything);
    EXPECT_EQ(h.run({"halvoran", "-y", "-i", input, "-af", "nosuchfilter", dir.file("new.flac")}), -1);
    EXPECT_FALSE(fs::exists(dir.file("new.flac")));
}

// An audio source that gives its output no audio fails the run, whatever the output holds.
TEST(RunOutcome, AnAudioSourceThatGivesNoAudioFailsTheRun)
{
    TempDir dir;
    const std::string input = dir.file("in.wav");
    writeWav(input, 44100, 2, 1.0);
    // FLAC's encoder ends with a packet that carries only the final stream info.
    const struct Case {
        std::string what;
        std::vector<std::string> options;
        const char* output;
        int result;
    } cases[] = {
        {"start past the end", {"-ss", "5"}, "out.wav", 1},
        {"start past the end, to FLAC", {"-ss", "5"}, "out.flac", 1},
        {"the whole source", {}, "out.wav", 0},
        {"the whole source, to FLAC", {}, "out.flac", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"halvoran", "-y", "-i", input};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(dir.file(c.output));
        DriverHarness h(Open::Everything);
        EXPECT_EQ(h.run(args), c.result);
        EXPECT_EQ(h.instance.state().outcome.has(driver::RunOutcome::NoAudio), c.result != 0);
    }
}
