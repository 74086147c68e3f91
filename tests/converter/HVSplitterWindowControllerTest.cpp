/*
 * Tests the splitter window controller, which cuts CUE sheets and SACD ISO images into separate
 * track files. Each cue test writes a sheet, parses it with HVCueParser and hands the controller
 * the output folder, title, artist, sheet path and tracks, as prepareCue does. It then starts
 * spliteFilesDefault or spliteFiles and waits in ended() until the run stops and the info label
 * shows the expected summary. The checks cover file names, tags, covers, and sample-exact lengths
 * or samples against the decoded source. They also cover failure reporting, refusing files outside
 * the sheet's folder, and cancelling alongside a converter batch. SACD tests use initControlsISO
 * and spliteDSDFiles in the same way.
 */
#include "Converter/ui/HVSplitterWindowController.h"

#include "Converter/encoder/ConvertFormat.h"
#include "Converter/encoder/HVAVEncoder.h"
#include "Converter/encoder/HVConverterJobs.h"
#include "core/ConvertListEntry.h"
#include "core/HVCueParser.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/TextEncoding.h"
#include "platform/ui/ScriptedModal.h"
#include "tests/support/AudioProbe.h"
#include "tests/converter/EncoderFixture.h"
#include "tests/converter/TaggedSources.h"
#include "tests/converter/MatroskaSource.h"
#include "tests/converter/QuietConverterView.h"
#include "tests/converter/UiTestSupport.h"
#include "tests/support/CoverBytes.h"
#include "tests/support/FlacFixture.h"
#include "tests/support/Fixtures.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/OtherUser.h"
#include "tests/support/SacdImage.h"
#include "tests/support/TempDir.h"
#include "tests/support/ScopedChdir.h"
#include "tests/support/WavFixture.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>

using namespace vorn::test;
namespace fs = std::filesystem;

namespace {

// A track's expected audio: pieces of decoded sources, one after the other (count -1: to the end).
struct Piece {
    // A pointer into a DecodedPcm that the caller owns, which must outlive the call to joined.
    const DecodedPcm* source;
    int64_t from, count;
};

// Concatenates the pieces' samples. The first piece's source sets the output format through an
// empty slice, so pieces must not be empty. For example, {&mkv, 50 * 588, -1} takes mkv from frame
// 29400 to its end.
DecodedPcm joined(const std::vector<Piece>& pieces)
{
    DecodedPcm all = pcmSlice(*pieces.front().source, 0, 0);
    for (const Piece& p : pieces) {
        const DecodedPcm part = pcmSlice(*p.source, p.from, p.count < 0 ? p.source->frames() - p.from : p.count);
        all.samples.insert(all.samples.end(), part.samples.begin(), part.samples.end());
    }
    return all;
}

class SplitterTest : public ConverterTest {
protected:
    platform::ui::ScopedScriptedModal modal;
    std::unique_ptr<HVSplitterWindowController> splitter;

    void SetUp() override
    {
        ConverterTest::SetUp();
        uiApp();
        fs::create_directories(out);
        // The default format that spliteFilesDefault uses, as shown in labelFormat: FLAC(Mid
        // Compression), 16Bit, 44.1KHz.
        globals.setConvSampleFormat("FLAC(Mid Compression)");
        globals.setConvSampleBit("16Bit");
        globals.setConvSampleRate("44.1KHz");
        HVSplitterWindowController::Deps deps;
        deps.sleeper = std::make_shared<QuickSleeper>();
        splitter = std::make_unique<HVSplitterWindowController>(globals, std::move(deps));
    }
    void TearDown() override
    {
        // The controller is destroyed, and its queued events drained, before the base fixture's
        // own teardown runs.
        splitter.reset();
        processEvents();
        ConverterTest::TearDown();
    }

    // Writes the sheet, parses it and hands the job to the splitter as the delegate does.
    void prepareCue(const std::string& text, const std::string& title = "The Album", const std::string& name = "album.cue")
    {
        const std::string path = dir.file(name);
        writeFile(path, text);
        HVCueParser parser;
        // If parsing fails, an empty track array is passed on, so sheets that cannot be read still
        // reach the splitter and it reports them.
        const auto tracks = parser.doParse(path);
        splitter->setOutFolder(out);
        splitter->setCueTitle(title);
        splitter->setCueArtist("The Band");
        splitter->setCueFilePath(path);
        splitter->setCueArray(tracks.value_or(nlohmann::json::array()));
        splitter->showWindow();
        splitter->initControls();
    }

    // A fresh output folder, then the sheet split in the default format given.
    void splitFresh(const std::string& format, const std::string& sheet, const std::string& title = "The Album")
    {
        // Earlier outputs are removed, because a name that is already taken would otherwise get a
        // "(1)" suffix, as in CueSheetIsCutIntoTracks.
        for (const auto& name : outputs())
            fs::remove(out + "/" + name);
        globals.setConvSampleFormat(format);
        prepareCue(sheet, title);
        splitter->spliteFilesDefault();
    }

    // Waits until the run has stopped, and then up to 2000 ms for the label, which can update
    // after isRunning turns false. The label must match exactly, including any failure summary.
    bool ended(const QString& label = "Finished")
    {
        return waitFor([this] { return !splitter->isRunning(); }) &&
               waitFor([&] { return splitter->labelInfo()->text() == label; }, 2000);
    }
    // Splits the sheet to WAV and to FLAC; every track must hold exactly its pieces.
    void expectTracks(const std::string& sheet, const std::vector<std::pair<std::string, std::vector<Piece>>>& tracks)
    {
        // WAV and FLAC are both lossless, so each decoded track must equal its joined pieces
        // sample for sample. pcmDifference returns an empty string when they match.
        for (const std::string format : {"PCM(wav)", "FLAC(Mid Compression)"}) {
            SCOPED_TRACE(format);
            splitFresh(format, sheet);
            ASSERT_TRUE(ended());
            const std::string extension = format == "PCM(wav)" ? ".wav" : ".flac";
            for (const auto& [name, pieces] : tracks)
                EXPECT_EQ(pcmDifference(decodedPcm(out + "/" + name + extension), joined(pieces)), "") << name;
        }
    }
    std::vector<std::string> outputs() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(out))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Three tracks on one image, starting at 0, 1 s and 2.2 s (00:02:15 is 2 s plus 15 of 75 CD
// frames). The slash in "A/B" tests how names are cleaned.
const char* kSheet = "TITLE \"The Album\"\nPERFORMER \"The Band\"\nFILE \"image.wav\" WAVE\n"
                     "  TRACK 01 AUDIO\n    TITLE \"A/B\"\n    INDEX 01 00:00:00\n"
                     "  TRACK 02 AUDIO\n    TITLE \"Intro\"\n    INDEX 01 00:01:00\n"
                     "  TRACK 03 AUDIO\n    TITLE \"Outro\"\n    INDEX 01 00:02:15\n";

} // namespace

TEST_F(SplitterTest, CueSheetIsCutIntoTracks)
{
    writeWav(dir.file("image.wav"), 8000, 1, 3.0);
    // A file already holding track 2's name has to survive, so the new track is written beside it
    // as "02. Intro(1).flac".
    std::ofstream(out + "/02. Intro.flac") << "taken";
    prepareCue(kSheet);
    EXPECT_EQ(splitter->window()->windowTitle(), "CUE Splitter");
    EXPECT_EQ(splitter->labelFile()->text(), "album.cue");
    EXPECT_EQ(splitter->labelFormat()->text(), "Default Format : FLAC(Mid Compression), 16Bit, 44.1KHz");
    EXPECT_EQ(splitter->labelFormat2()->text(), "(You can change it on the Vorn Converter Window.)");
    EXPECT_EQ(splitter->cueTotal(), 3u);

    splitter->spliteFilesDefault();
    EXPECT_TRUE(globals.isSpliteRunning());
    ASSERT_TRUE(ended());
    EXPECT_FALSE(globals.isSpliteRunning());
    // The slash is dropped from "A/B" in the file name, while the title tag keeps it.
    EXPECT_EQ(outputs(), (std::vector<std::string>{"01. AB.flac", "02. Intro(1).flac", "02. Intro.flac", "03. Outro.flac"}));
    struct Cut {
        const char* name;
        double seconds;
        const char* title;
        const char* track;
    } cuts[] = {{"01. AB.flac", 1.0, "A/B", "01"}, {"02. Intro(1).flac", 1.2, "Intro", "02"}, {"03. Outro.flac", 0.8, "Outro", "03"}};
    for (const auto& c : cuts) {
        const Probe p = probe(out + "/" + c.name);
        EXPECT_EQ(p.codec, "flac") << c.name;
        EXPECT_NEAR(p.seconds, c.seconds, 0.05) << c.name;
        EXPECT_EQ(p.title, c.title) << c.name;
        EXPECT_EQ(p.album, "The Album") << c.name;
        EXPECT_EQ(p.artist, "The Band") << c.name;
        EXPECT_EQ(p.track, c.track) << c.name;
    }
    EXPECT_EQ(splitter->btnCancel()->text(), "Close");
    // One step per written track, and the secondary bar is hidden once the run has ended.
    EXPECT_EQ(splitter->indicatorSplitter()->value(), 3);
    EXPECT_TRUE(splitter->indicatorSplitter2()->isHidden());

    // Close once ended just closes; Show in Finder shows the output folder.
    ScopedDesktop desktop;
    splitter->showInFinder();
    EXPECT_EQ(desktop->revealed, (std::vector<std::string>{out}));
    splitter->btnCancel()->click();
    EXPECT_FALSE(splitter->window()->isVisible());
}

// Each FILE line is its own source. Each track starts at 0 in its own file and runs to that file's
// end, so the lengths are 1.0 s and 1.5 s.
TEST_F(SplitterTest, EveryFileOfAMultiFileSheetIsCut)
{
    writeWav(dir.file("1.wav"), 8000, 1, 1.0);
    writeWav(dir.file("2.wav"), 8000, 1, 1.5);
    prepareCue("TITLE \"A\"\nFILE \"1.wav\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"First\"\n    INDEX 01 00:00:00\n"
               "FILE \"2.wav\" WAVE\n  TRACK 02 AUDIO\n    TITLE \"Second\"\n    INDEX 01 00:00:00\n");
    splitter->spliteFilesDefault();
    ASSERT_TRUE(ended());
    ASSERT_EQ(outputs(), (std::vector<std::string>{"01. First.flac", "02. Second.flac"}));
    EXPECT_NEAR(probe(out + "/01. First.flac").seconds, 1.0, 0.05);
    EXPECT_NEAR(probe(out + "/02. Second.flac").seconds, 1.5, 0.05);
}

// Samples at 44.1 kHz from the start of a sheet's mm:ss:ff.
uint64_t samplesAt(int mm, int ss, int ff) { return (uint64_t(mm) * 60 + uint64_t(ss)) * 44100 + uint64_t(ff) * 588; }

// An output of counter samples: its length and the counter indexes of its first and last sample
// (last defaults to first + frames - 1, one piece of one file).
struct Span {
    const char* name;
    uint64_t start, frames;
    std::optional<uint64_t> last = std::nullopt;
};

// Checks each named WAV's frame count and the counter values of its first and last samples. A
// track joined from two files sets last explicitly, because the counter restarts in the second
// file.
void expectSpans(const std::string& folder, const std::vector<Span>& spans)
{
    for (const auto& s : spans) {
        const auto span = readWavSpan(folder + "/" + s.name);
        ASSERT_TRUE(span) << s.name;
        EXPECT_EQ(span->frames, s.frames) << s.name;
        EXPECT_EQ(span->first, counterSample(s.start)) << s.name;
        EXPECT_EQ(span->last, counterSample(s.last.value_or(s.start + s.frames - 1))) << s.name;
    }
}

// A 25-minute image checks that large offsets are still cut to the exact sample. Track 2 starts at
// samplesAt(12, 34, 56) = 754 * 44100 + 56 * 588 = 33284328.
TEST_F(SplitterTest, LongImageIsCutToTheSample)
{
    globals.setConvSampleFormat("PCM(wav)");
    const uint64_t total = samplesAt(25, 0, 0);
    writeCounterWav(dir.file("image.wav"), 44100, total);
    prepareCue("FILE \"image.wav\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"One\"\n    INDEX 01 00:00:00\n"
               "  TRACK 02 AUDIO\n    TITLE \"Two\"\n    INDEX 01 12:34:56\n"
               "  TRACK 03 AUDIO\n    TITLE \"Three\"\n    INDEX 01 20:00:37\n");
    splitter->spliteFilesDefault();
    ASSERT_TRUE(ended());
    const uint64_t two = samplesAt(12, 34, 56), three = samplesAt(20, 0, 37);
    expectSpans(out, {{"01. One.wav", 0, two}, {"02. Two.wav", two, three - two}, {"03. Three.wav", three, total - three}});
}

TEST_F(SplitterTest, MultiFileSheetsTakeEachTrackFromItsFileAndKeepThePregaps)
{
    globals.setConvSampleFormat("PCM(wav)");
    writeCounterWav(dir.file("1.wav"), 44100, 44100);
    writeCounterWav(dir.file("2.wav"), 44100, 2 * 44100);
    // 28 CD frames of 588 samples each, which is 16464 samples.
    const uint64_t pregap = 28 * 588;
    struct Case {
        const char* layout;
        const char* sheet;
        std::vector<Span> spans;
    } cases[] = {
        {"next FILE between INDEX 00 and INDEX 01",
         "FILE \"1.wav\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"First\"\n    INDEX 01 00:00:00\n"
         "  TRACK 02 AUDIO\n    TITLE \"Second\"\n    INDEX 00 00:00:50\n"
         "FILE \"2.wav\" WAVE\n    INDEX 01 00:00:00\n",
         {{"01. First.wav", 0, 44100}, {"02. Second.wav", 0, 2 * 44100}}},
        {"pregap opening the next file",
         "FILE \"1.wav\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"First\"\n    INDEX 01 00:00:00\n"
         "FILE \"2.wav\" WAVE\n  TRACK 02 AUDIO\n    TITLE \"Second\"\n    INDEX 00 00:00:00\n"
         "    INDEX 01 00:00:28\n",
         {{"01. First.wav", 0, 44100 + pregap, pregap - 1}, {"02. Second.wav", pregap, 2 * 44100 - pregap}}},
    };
    // Case one: the INDEX 00 stretch that lies in 1.wav stays in track 1, and track 2 is the whole
    // of 2.wav. Case two: the pregap at the start of 2.wav joins the end of track 1, giving 44100
    // + 16464 frames whose last counter value is 16463, and track 2 starts at 16464.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        for (const auto& name : outputs())
            fs::remove(out + "/" + name);
        prepareCue(c.sheet);
        splitter->spliteFilesDefault();
        ASSERT_TRUE(ended());
        ASSERT_EQ(outputs(), (std::vector<std::string>{"01. First.wav", "02. Second.wav"}));
        expectSpans(out, c.spans);
    }
}

// Sheets as Windows rippers and people write them: UTF-16 of either byte order with CR LF,
// keywords in lower case, Shift-JIS and Windows-1252 text. Each is cut to the sample, its
// tracks named by their titles.
TEST_F(SplitterTest, SheetsAsOtherSystemsWriteThemAreCutToTheSample)
{
    writeWav(dir.file("image.wav"), 44100, 1, 3.0);
    const DecodedPcm source = decodedPcm(dir.file("image.wav"));
    // 00:01:30 is one second plus 30 CD frames: 44100 + 17640 = 61740 samples.
    const int64_t second = 44100 + 30 * 588; // 00:01:30
    const auto sheet = [](const std::string& first, const std::string& next) {
        return "FILE \"image.wav\" WAVE\r\n  TRACK 01 AUDIO\r\n    TITLE \"" + first + "\"\r\n    INDEX 01 00:00:00\r\n"
               "  TRACK 02 AUDIO\r\n    TITLE \"" + next + "\"\r\n    INDEX 01 00:01:30\r\n";
    };
    const std::string utf8 = sheet("Caf\xc3\xa9", "\xe6\x97\xa5\xe6\x9c\xac"); // Café, 日本
    const struct {
        const char* what;
        std::string bytes, first, next;
    } cases[] = {
        {"UTF-16LE", "\xFF\xFE" + *platform::text::convert(utf8, "UTF-8", "UTF-16LE"), "Café", "日本"},
        {"UTF-16BE", "\xFE\xFF" + *platform::text::convert(utf8, "UTF-8", "UTF-16BE"), "Café", "日本"},
        {"lower case", "file \"image.wav\" wave\n  track 01 audio\n    title \"One\"\n    index 01 00:00:00\n"
                       "  track 02 audio\n    title \"Two\"\n    index 01 00:01:30\n", "One", "Two"},
        {"Shift-JIS", sheet("\x82\xb3\x82\xad\x82\xe7", "\x93\xfa\x96{"), "さくら", "日本"},
        {"Windows-1252", sheet("Caf\xe9", "\x93No\x94"), "Café", "“No”"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Track 1 runs up to the second index, and track 2 runs from there to the image's end.
        expectTracks(c.bytes, {{"01. " + c.first, {{&source, 0, second}}}, {"02. " + c.next, {{&source, second, -1}}}});
        EXPECT_EQ(outputs().size(), 2u);
    }
}

// A sheet named by a relative path finds its image beside it; an image whose audio is followed
// by tags (WavPack with ID3v1 and APEv2, holding a cover) gives every track whole.
TEST_F(SplitterTest, ARelativeSheetFindsItsTaggedImage)
{
    AvSpec spec;
    spec.format = "wv";
    spec.codec = "wavpack";
    spec.pcm = PcmSpec{1, 44100, 16, false, 3 * 44100};
    writeAvFile(dir.file("plain.wv"), spec);
    // The tags are appended after the WavPack audio. The expected samples come from plain.wv, so
    // any tag bytes decoded as audio would show up as a difference.
    writeFile(dir.file("image.wv"), readFile(dir.file("plain.wv")) + id3v1Tag("x")
                                        + apeTag({{"Title", "The Album"},
                                                  {"Cover Art (Front)", std::string("front.png\0", 10) + makePng(8, 8), 2}}));
    const DecodedPcm image = decodedPcm(dir.file("plain.wv"));
    std::string sheet = kSheet;
    // Nine is the length of "image.wav", which is swapped for "image.wv" in the shared sheet.
    sheet.replace(sheet.find("image.wav"), 9, "image.wv");
    writeFile(dir.file("album.cue"), sheet);
    globals.setConvSampleFormat("PCM(wav)");
    // With the working folder set to the sheet's folder, the bare path "album.cue" is relative,
    // and the image must be found next to it.
    ScopedChdir inSheetFolder(dir.path());
    HVCueParser parser;
    const auto tracks = parser.doParse("album.cue");
    ASSERT_TRUE(tracks);
    splitter->setOutFolder(out);
    splitter->setCueTitle("The Album");
    splitter->setCueArtist("The Band");
    splitter->setCueFilePath("album.cue");
    splitter->setCueArray(*tracks);
    splitter->showWindow();
    splitter->initControls();
    splitter->spliteFilesDefault();
    ASSERT_TRUE(ended()) << splitter->labelInfo()->text().toStdString();
    EXPECT_TRUE(splitter->lastCueResult().failed.empty());
    ASSERT_EQ(outputs(), (std::vector<std::string>{"01. AB.wav", "02. Intro.wav", "03. Outro.wav"}));
    // Track boundaries are 0, 44100 (00:01:00) and 97020 (00:02:15 = 88200 + 15 * 588) of the
    // 132300 frames. That gives lengths 44100, 52920 and 35280.
    EXPECT_EQ(pcmDifference(decodedPcm(out + "/01. AB.wav"), pcmSlice(image, 0, 44100)), "");
    EXPECT_EQ(pcmDifference(decodedPcm(out + "/02. Intro.wav"), pcmSlice(image, 44100, 52920)), "");
    EXPECT_EQ(pcmDifference(decodedPcm(out + "/03. Outro.wav"), pcmSlice(image, 97020, 35280)), "");
}

// FLAC frames joined in Matroska packets with millisecond times, cut at sample 65856 and 91140.
TEST_F(SplitterTest, MatroskaSourceIsCutToTheSample)
{
    writeAvFile(dir.file("image.mkv"), matroskaFlac(120000, 16, 5));
    const DecodedPcm source = decodedPcm(dir.file("image.mkv"));
    ASSERT_EQ(source.frames(), 120000);
    // 00:01:37 is 44100 + 37 * 588 = 65856, and 00:02:05 is 88200 + 5 * 588 = 91140. Both fall
    // inside packets, so the cutter has to find them by sample, not by packet time.
    expectTracks("FILE \"image.mkv\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"One\"\n    INDEX 01 00:00:00\n"
                 "  TRACK 02 AUDIO\n    TITLE \"Two\"\n    INDEX 01 00:01:37\n"
                 "  TRACK 03 AUDIO\n    TITLE \"Three\"\n    INDEX 01 00:02:05\n",
                 {{"01. One", {{&source, 0, 65856}}},
                  {"02. Two", {{&source, 65856, 91140 - 65856}}},
                  {"03. Three", {{&source, 91140, -1}}}});
}

// APE packets of 73728 samples without durations; then a pregap in the APE file that goes with a
// Matroska track before it.
TEST_F(SplitterTest, ApeSourceIsCutToTheSample)
{
    fs::copy_file(realFixture("mac-399.ape"), dir.file("image.ape"));
    writeAvFile(dir.file("first.mkv"), matroskaFlac(60000, 16, 3));
    const DecodedPcm ape = decodedPcm(dir.file("image.ape"));
    const DecodedPcm mkv = decodedPcm(dir.file("first.mkv"));
    ASSERT_GT(ape.frames(), 100000);
    expectTracks("FILE \"image.ape\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"One\"\n    INDEX 01 00:00:00\n"
                 "  TRACK 02 AUDIO\n    TITLE \"Two\"\n    INDEX 01 00:01:37\n"
                 "  TRACK 03 AUDIO\n    TITLE \"Three\"\n    INDEX 01 00:02:05\n",
                 {{"01. One", {{&ape, 0, 65856}}},
                  {"02. Two", {{&ape, 65856, 91140 - 65856}}},
                  {"03. Three", {{&ape, 91140, -1}}}});
    const int64_t pregap = 28 * 588;
    // Track 1 starts 50 CD frames into first.mkv and runs to its end, then takes the 16464-sample
    // pregap that opens image.ape. Track 2 starts right after that pregap.
    expectTracks("FILE \"first.mkv\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"One\"\n    INDEX 01 00:00:50\n"
                 "FILE \"image.ape\" WAVE\n  TRACK 02 AUDIO\n    TITLE \"Two\"\n    INDEX 00 00:00:00\n"
                 "    INDEX 01 00:00:28\n",
                 {{"01. One", {{&mkv, 50 * 588, -1}, {&ape, 0, pregap}}},
                  {"02. Two", {{&ape, pregap, -1}}}});
}

// A sheet over a real FLAC image, cut in every default format: each track has its length to
// the sample (lossless formats: its very samples), the sheet's tags and, where the format's cut
// keeps pictures (FLAC, MP3), the image's cover once, byte for byte.
TEST_F(SplitterTest, RealFlacImageIsCutInEveryFormat)
{
    const std::string image = realFixture("silence-44-s.flac");
    const DecodedPcm source = decodedPcm(image);
    ASSERT_EQ(source.frames(), 162496);
    const std::vector<std::string> cover = coverBytes(image);
    ASSERT_EQ(cover.size(), 1u);
    fs::copy_file(image, dir.file("image.flac"));
    // Track 2 starts at 95 CD frames (55860 samples) and track 3 at 200 (117600). Non-ASCII titles
    // check names and tags.
    const std::string sheet = "FILE \"image.flac\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"Één\"\n    INDEX 01 00:00:00\n"
                              "  TRACK 02 AUDIO\n    TITLE \"서울\"\n    INDEX 01 00:01:20\n"
                              "  TRACK 03 AUDIO\n    TITLE \"Drei\"\n    INDEX 01 00:02:50\n";
    struct Track {
        const char* name;
        const char* title;
        const char* number;
        int64_t from, frames;
    } tracks[] = {{"01. Één", "Één", "1", 0, 95 * 588},
                  {"02. 서울", "서울", "2", 95 * 588, 105 * 588},
                  {"03. Drei", "Drei", "3", 200 * 588, 162496 - 200 * 588}};
    // Every format in the converter's list is cut, with the sheet's album title given in place of
    // its own.
    for (const auto& format : converter::convertFormats()) {
        SCOPED_TRACE(format.label);
        splitFresh(format.label, sheet, "Ålbum");
        ASSERT_TRUE(ended());
        for (const Track& t : tracks) {
            const std::string path = out + "/" + t.name + "." + format.extension;
            const Probe p = probe(path);
            ASSERT_TRUE(p.opened) << t.name;
            EXPECT_EQ(p.title, t.title);
            EXPECT_EQ(p.artist, "The Band");
            EXPECT_EQ(p.album, "Ålbum");
            EXPECT_EQ(std::stoi(p.track), std::stoi(t.number));
            // Only the FLAC and MP3 builders are expected to carry the image's cover. Every other
            // format must carry none.
            const bool keepsPictures = format.builder == converter::ConvertFormat::Builder::Flac
                                    || format.builder == converter::ConvertFormat::Builder::Mp3;
            EXPECT_EQ(coverBytes(path), keepsPictures ? cover : std::vector<std::string>{}) << t.name;
            // MP3 is checked by its decoded sample count and AAC by the length its container
            // records. Every other builder is expected to keep the source samples exactly.
            switch (format.builder) {
            case converter::ConvertFormat::Builder::Mp3:
                EXPECT_EQ(decodedSamples(path), t.frames) << t.name;
                break;
            case converter::ConvertFormat::Builder::Aac:
                EXPECT_EQ(containerLength(path), t.frames) << t.name;
                break;
            default:
                EXPECT_EQ(pcmDifference(decodedPcm(path), pcmSlice(source, t.from, t.frames)), "") << t.name;
            }
        }
    }
}

// Images with covers: every track keeps the image's cover as the very bytes it came as, a track
// joined with the pregap that opens the next file too.
TEST_F(SplitterTest, TracksJoinedWithAPregapKeepTheCover)
{
    const std::string jpeg = makeJpeg(32, 32);
    for (const char* name : {"1.flac", "2.flac"}) {
        FlacPicture picture;
        picture.mime = "image/jpeg";
        picture.data = jpeg;
        writeFlac(dir.file(name), PcmSpec{2, 44100, 16, false, 44100}, {}, &picture);
    }
    const std::string sheet = "FILE \"1.flac\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"First\"\n    INDEX 01 00:00:00\n"
                              "FILE \"2.flac\" WAVE\n  TRACK 02 AUDIO\n    TITLE \"Second\"\n    INDEX 00 00:00:00\n"
                              "    INDEX 01 00:00:28\n";
    std::vector<std::string> formats = {"FLAC(Mid Compression)"};
    // The MP3 format is tried only when FFmpeg offers that encoder.
    if (avcodec_find_encoder_by_name("libmp3lame"))
        formats.push_back("MP3 128K");
    for (const std::string& format : formats) {
        SCOPED_TRACE(format);
        splitFresh(format, sheet);
        ASSERT_TRUE(ended());
        const std::string extension = converter::formatByLabel(format)->extension;
        // Track 1 is joined from 1.flac and the pregap of 2.flac. It must still hold the cover
        // exactly once, as the same JPEG bytes.
        for (const char* track : {"01. First.", "02. Second."}) {
            const std::string path = out + "/" + track + extension;
            EXPECT_EQ(coverBytes(path), std::vector<std::string>{jpeg}) << track;
        }
    }
}

TEST_F(SplitterTest, FlacVariant)
{
    writeWav(dir.file("image.wav"), 8000, 1, 3.0);
    prepareCue("FILE \"image.wav\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"../../escape\"\n    INDEX 01 00:00:00\n"
               "  TRACK 02 AUDIO\n    TITLE \"Two\"\n    INDEX 01 00:01:00\n");
    // The non-default entry point, which still writes FLAC here.
    splitter->spliteFiles();
    ASSERT_TRUE(ended());
    // Names from the sheet never leave the output folder.
    EXPECT_EQ(outputs(), (std::vector<std::string>{"01. ....escape.flac", "02. Two.flac"}));
    EXPECT_EQ(probe(out + "/02. Two.flac").codec, "flac");
}

TEST_F(SplitterTest, FailedCutsAreShownAndLeaveNoFile)
{
    writeWav(dir.file("image.wav"), 8000, 1, 3.0);
    const std::string twoTracks = "  TRACK 01 AUDIO\n    TITLE \"One\"\n    INDEX 01 00:00:00\n"
                                  "  TRACK 02 AUDIO\n    TITLE \"Two\"\n    INDEX 01 00:01:00\n";
    // Of a 3 s image: 2 s to 4 s (1 s of it there), 4 s to 5 s and 5 s to the end (nothing there).
    const std::string truncatedTail = "  TRACK 03 AUDIO\n    INDEX 01 00:02:00\n  TRACK 04 AUDIO\n    INDEX 01 00:04:00\n"
                                      "  TRACK 05 AUDIO\n    INDEX 01 00:05:00\n";
    struct Case {
        const char* what;
        std::string sheet;
        const char* format;
        QString label;
        std::vector<int64_t> failed;
        std::vector<int64_t> shorter = {};
    } cases[] = {
        {"missing file", "FILE \"gone.wav\" WAVE\n" + twoTracks, "FLAC(Mid Compression)",
         "Finished - Tracks not written: 1, 2", {1, 2}},
        {"second file missing", "FILE \"image.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                "FILE \"gone.wav\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n",
         "FLAC(Mid Compression)", "Finished - Tracks not written: 2", {2}},
        {"unknown default format", "FILE \"image.wav\" WAVE\n" + twoTracks, "Ogg Vorbis",
         "Finished - Tracks not written: 1, 2", {1, 2}},
        {"no tracks", "FILE \"image.wav\" WAVE\n", "FLAC(Mid Compression)", "The CUE sheet holds no tracks.", {}},
        {"UTF-16 without a byte-order mark", std::string("F\0I\0L\0E\0 \0\"\0i\0.\0w\0a\0v\0\"\0", 24), "FLAC(Mid Compression)",
         "The CUE sheet cannot be read.", {}},
        {"track past the file's end", "FILE \"image.wav\" WAVE\n" + twoTracks + "  TRACK 03 AUDIO\n    INDEX 01 00:05:00\n",
         "PCM(wav)", "Finished - Tracks not written: 3 - Tracks shorter than the sheet says: 2", {3}, {2}},
        {"truncated image, FLAC", "FILE \"image.wav\" WAVE\n" + twoTracks + truncatedTail, "FLAC(Mid Compression)",
         "Finished - Tracks not written: 4, 5 - Tracks shorter than the sheet says: 3", {4, 5}, {3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        splitFresh(c.format, c.sheet);
        ASSERT_TRUE(ended(c.label)) << splitter->labelInfo()->text().toStdString();
        EXPECT_EQ(splitter->lastCueResult().failed, c.failed);
        EXPECT_EQ(splitter->lastCueResult().shorter, c.shorter);
        // Every track not listed as failed produced exactly one file, and the progress bar counts
        // exactly those files.
        EXPECT_EQ(outputs().size(), splitter->lastCueResult().tracks - c.failed.size());
        EXPECT_EQ(splitter->indicatorSplitter()->value(), static_cast<int>(outputs().size()));
    }
}

// FILE names as the player takes them: a name in another case or with another extension than
// the disk's is found; a track whose file lies outside the sheet's folder is refused and its name
// shown, while the others are cut.
TEST_F(SplitterTest, SheetFileNamesAreFoundAsThePlayerFindsThemInsideTheSheetsFolder)
{
    globals.setConvSampleFormat("PCM(wav)");
    fs::create_directories(dir.file("sheets"));
    // All files are one second long. The cut track 1 spans the whole file, so it must equal the
    // decoded file.
    writeCounterWav(dir.file("sheets/image.wav"), 44100, 44100);
    writeFlac(dir.file("sheets/converted.flac"), PcmSpec{2, 44100, 16, false, 44100});
    writeCounterWav(dir.file("private.wav"), 44100, 44100);
    fs::create_directories(dir.file("sheets/CD1"));
    writeCounterWav(dir.file("sheets/CD1/01.wav"), 44100, 30000);
    // Links another user may plant in a shared folder: out of it (a folder and a file) and to a
    // folder inside it.
    fs::create_directory_symlink(dir.path(), dir.file("sheets/l"));
    fs::create_symlink(dir.file("private.wav"), dir.file("sheets/p.wav"));
    fs::create_directory_symlink("CD1", dir.file("sheets/disc"));
    const std::string track = "  TRACK 01 AUDIO\n    TITLE \"One\"\n    INDEX 01 00:00:00\n";
    struct Case {
        const char* what;
        std::string sheet;
        QString label;
        std::string source;  // the file track 1 is cut from
        std::vector<std::string> outside;
    } cases[] = {
        {"other case", "FILE \"Image.WAV\" WAVE\n" + track, "Finished", "image.wav", {}},
        {"other extension", "FILE \"converted.wav\" WAVE\n" + track, "Finished", "converted.flac", {}},
        {"outside the folder",
         "FILE \"image.wav\" WAVE\n" + track + "FILE \"../private.wav\" WAVE\n  TRACK 02 AUDIO\n    TITLE \"Two\"\n"
         "    INDEX 01 00:00:00\nFILE \"/x.wav\" WAVE\n  TRACK 03 AUDIO\n    TITLE \"Three\"\n    INDEX 01 00:00:00\n",
         "Finished - Tracks not written: 2, 3 - Files outside the sheet's folder: ../private.wav, /x.wav", "image.wav",
         {"../private.wav", "/x.wav"}},
        {"links out of the folder and one to a folder in it",
         "FILE \"disc/01.wav\" WAVE\n" + track + "FILE \"l/private.wav\" WAVE\n  TRACK 02 AUDIO\n    TITLE \"Two\"\n"
         "    INDEX 01 00:00:00\nFILE \"p.wav\" WAVE\n  TRACK 03 AUDIO\n    TITLE \"Three\"\n    INDEX 01 00:00:00\n",
         "Finished - Tracks not written: 2, 3 - Files outside the sheet's folder: l/private.wav, p.wav", "CD1/01.wav",
         {"l/private.wav", "p.wav"}},
        {"a Windows path from a drive", "FILE \"C:\\Music\\Album\\Image.wav\" WAVE\n" + track, "Finished", "image.wav", {}},
        {"a Windows path to a folder", "FILE \"CD1\\01.wav\" WAVE\n" + track, "Finished", "CD1/01.wav", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& name : outputs())
            fs::remove(out + "/" + name);
        prepareCue(c.sheet, "The Album", "sheets/album.cue");
        splitter->spliteFilesDefault();
        ASSERT_TRUE(ended(c.label)) << splitter->labelInfo()->text().toStdString();
        // Only track 1 is ever written. In the cases that list files outside the folder, tracks 2
        // and 3 are refused.
        ASSERT_EQ(outputs(), std::vector<std::string>{"01. One.wav"});
        // Refused FILE names are reported as the sheet wrote them, in sheet order.
        EXPECT_EQ(splitter->lastCueResult().outside, c.outside);
        EXPECT_EQ(pcmDifference(decodedPcm(out + "/01. One.wav"), decodedPcm(dir.file("sheets/" + c.source))), "");
    }
}

// Another user swaps what a shared sheet folder holds while the split runs: the folder of track
// 2's file for a link to the victim's private folder while track 1 is cut (track 2 is refused and
// its file named), or track 2's file for a link to the victim's file once it was opened (track 2
// is cut from the true file, its cover look-up included). The victim's file (3 s, 48 kHz, with a
// cover) goes into no track.
TEST_F(SplitterTest, AFileSwappedByAnotherUserWhileTheSplitRunsIsNeverCut)
{
    // Needs to run as a second user, which only root can do, so the test is skipped otherwise.
    if (!canActAsOtherUser())
        GTEST_SKIP() << "needs root to act as another user";
    const std::string sheet = "TITLE \"A\"\nFILE \"disc1/a.wav\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"One\"\n    INDEX 01 00:00:00\n"
                              "FILE \"disc2/b.wav\" WAVE\n  TRACK 02 AUDIO\n    TITLE \"Two\"\n    INDEX 01 00:00:00\n";
    struct Case {
        const char* what;
        std::string when;  // the start of the splitter's log line at which the swap is made
        bool folder;       // the folder swapped, else the file
        QString label;
        std::vector<std::string> outputs;
    } const cases[] = {
        {"the folder, while track 1 is cut", "destPath=" + out + "/01. One.flac", true,
         "Finished - Tracks not written: 2 - Files outside the sheet's folder: disc2/b.wav", {"01. One.flac"}},
        {"the file, once it was opened", "", false, "Finished", {"01. One.flac", "02. Two.flac"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir root;
        const SharedAndPrivate place(root.path());
        // The shared folder and both disc folders are open to everyone, so the second user can
        // rename and relink inside them.
        const std::string disc2 = place.shared + "/disc2", b = disc2 + "/b.wav";
        for (const std::string& folder : {place.shared + "/disc1", disc2}) {
            fs::create_directory(folder);
            ::chmod(folder.c_str(), 0777);
        }
        writeWav(place.shared + "/disc1/a.wav", 8000, 1, 1.0);
        writeWav(b, 8000, 1, 1.5);
        const std::string victim = place.privateFolder + "/b.wav", cover = jpegBytes();
        const FlacPicture picture{"image/jpeg", cover};
        writeFlac(victim, PcmSpec{2, 48000, 16, false, 3 * 48000}, {}, &picture);
        for (const auto& name : outputs())
            fs::remove(out + "/" + name);

        // The folder case swaps on the log line for track 1's destination. The file case swaps on
        // the first log line that starts with b's path followed by " : ".
        const std::string when = c.folder ? c.when : b + " : ";
        // Set only by the log hook and read by the test afterwards. It is atomic in case the hook
        // runs on another thread.
        std::atomic<bool> swapped = false;
        const platform::LogHook previous = platform::setLogHook([&](const std::string& line) {
            // A prefix test, run only once, so the swap happens at exactly one point in the run.
            if (swapped.load() || line.rfind(when, 0) != 0)
                return;
            swapped = asOtherUser([&] {
                if (c.folder)
                    return ::rename(disc2.c_str(), (disc2 + "-moved").c_str()) == 0
                        && ::symlink(place.privateFolder.c_str(), disc2.c_str()) == 0;
                return ::rename(b.c_str(), (b + ".old").c_str()) == 0 && ::symlink(victim.c_str(), b.c_str()) == 0;
            });
        });
        writeFile(place.shared + "/album.cue", sheet);
        const auto tracks = HVCueParser().doParse(place.shared + "/album.cue");
        splitter->setOutFolder(out);
        splitter->setCueFilePath(place.shared + "/album.cue");
        splitter->setCueArray(tracks.value_or(nlohmann::json::array()));
        splitter->initControls();
        splitter->spliteFilesDefault();
        const bool done = ended(c.label);
        // The earlier hook is restored before any assertion can return, so the hook that captures
        // this loop's locals never outlives them.
        platform::setLogHook(previous);
        ASSERT_TRUE(done) << splitter->labelInfo()->text().toStdString();
        EXPECT_TRUE(swapped.load());
        ASSERT_EQ(outputs(), c.outputs);
        for (const std::string& name : c.outputs)
            EXPECT_TRUE(coverBytes(out + "/" + name).empty()) << name;
        if (!c.folder) {
            // The true file's one channel and 1.5 s, not the victim's two and 3 s.
            const DecodedPcm two = decodedPcm(out + "/02. Two.flac");
            EXPECT_EQ(two.channels, 1);
            EXPECT_NEAR(double(two.frames()) / two.sampleRate, 1.5, 0.01);
        }
    }
}

// A 60 s stereo image cut with high compression keeps the split running long enough to be
// cancelled while a converter batch of another file runs too.
TEST_F(SplitterTest, CancelStopsOnlyTheSplit)
{
    globals.setConvSampleFormat("FLAC(High Compression)");
    writeWav(dir.file("image.wav"), 44100, 2, 60.0);
    prepareCue("FILE \"image.wav\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"One\"\n    INDEX 01 00:00:00\n"
               "  TRACK 02 AUDIO\n    TITLE \"Two\"\n    INDEX 01 00:20:00\n"
               "  TRACK 03 AUDIO\n    TITLE \"Three\"\n    INDEX 01 00:40:00\n");

    // A converter batch runs beside the split.
    const std::string other = dir.file("other");
    writeWav(dir.file("other.wav"), 44100, 2, 30.0);
    globals.convertList()->append({{ConvertListEntry::source, dir.file("other.wav")}});
    QuietConverterView view;
    HVConverterJobs jobs(globals, view, std::make_shared<QuickSleeper>());
    HVConverterChoices choices;
    choices.format = "FLAC(High Compression)";
    choices.outputFolder = other;
    // No second argument is given, using std::nullopt.
    ASSERT_EQ(jobs.convertFiles(choices, std::nullopt), HVConverterJobs::Start::Started);

    splitter->spliteFilesDefault();
    // A second start while the first is running must be refused with exactly one alert and no
    // second run.
    splitter->spliteFilesDefault();  // refused while the first runs
    ASSERT_EQ(modal->alerts.size(), 1u);
    EXPECT_EQ(modal->alerts[0].message, "The splitter is still running.");
    // Cancelling stops the split and closes its window, but the converter batch must still finish
    // its 30 s file.
    splitter->cancelSplit();
    EXPECT_FALSE(splitter->isRunning());
    EXPECT_FALSE(splitter->window()->isVisible());
    ASSERT_TRUE(waitFor([&] { return !jobs.isRunning() && !globals.isFormatConverting(); }));
    jobs.waitForIdle();
    EXPECT_EQ(globals.convertList()->at(0)->value(ConvertListEntry::status, 0), HVConverterJobs::kDone);
    EXPECT_NEAR(probe(other + "/other.flac").seconds, 30.0, 0.1);
    // The cut that was running left no truncated track behind, and the bar counts what was written.
    EXPECT_TRUE(outputs().empty());
    EXPECT_TRUE(waitFor([this] { return splitter->labelInfo()->text() == "Finished"; }, 2000));
    EXPECT_TRUE(splitter->lastCueResult().cancelled);
    EXPECT_EQ(splitter->indicatorSplitter()->value(), 0);
    EXPECT_EQ(splitter->btnCancel()->text(), "Close");
}

TEST_F(SplitterTest, ConverterCancelLeavesTheSplitWhole)
{
    globals.setConvSampleFormat("PCM(wav)");
    // samplesAt(12, 0, 0) is 720 * 44100 = 31752000 samples, and the whole image is 66150000.
    const uint64_t total = samplesAt(25, 0, 0), two = samplesAt(12, 0, 0);
    writeCounterWav(dir.file("image.wav"), 44100, total);
    prepareCue("FILE \"image.wav\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"One\"\n    INDEX 01 00:00:00\n"
               "  TRACK 02 AUDIO\n    TITLE \"Two\"\n    INDEX 01 12:00:00\n");
    // A batch of one long conversion, on work slot 0.
    writeWav(dir.file("song.wav"), 44100, 2, 120.0);
    globals.convertList()->append({{ConvertListEntry::source, dir.file("song.wav")}});
    QuietConverterView view;
    HVConverterJobs jobs(globals, view, std::make_shared<QuickSleeper>());
    HVConverterChoices choices;
    choices.format = "FLAC(High Compression)";
    choices.outputFolder = dir.file("converted");

    // The split starts first, so cancelling the batch that starts afterwards must not reach the
    // split.
    splitter->spliteFilesDefault();
    ASSERT_EQ(jobs.convertFiles(choices, std::nullopt), HVConverterJobs::Start::Started);
    const auto converting = [&] {
        const auto entry = globals.convertList()->at(0);
        return entry && entry->value(ConvertListEntry::status, 0) == HVConverterJobs::kConverting;
    };
    ASSERT_TRUE(waitFor(converting));
    ASSERT_TRUE(splitter->isRunning());
    jobs.cancel();
    jobs.waitForIdle();
    ASSERT_TRUE(ended());
    EXPECT_TRUE(splitter->lastCueResult().failed.empty());
    expectSpans(out, {{"01. One.wav", 0, two}, {"02. Two.wav", two, total - two}});
    // The stopped conversion keeps no truncated file.
    EXPECT_TRUE(fs::is_empty(dir.file("converted")));
}

TEST_F(SplitterTest, SacdImageIsExtractedPerTrack)
{
    const std::string image = dir.file("disc.iso");
    sacdimage::build(sacdimage::stereoDisc()).write(image);
    struct Case {
        bool dsf;
        const char* extension;
        const char* format;
    } cases[] = {{true, ".dsf", "DSF - DSD Disc Format"},
                 {false, ".dff", "DFF - DSDIFF(Direct Stream Digital Interchange File Format)"}};
    // The dsf flag picks the DSF or DFF format label and extension. The folder is wiped each round
    // so the three outputs can be counted.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extension);
        fs::remove_all(out);
        fs::create_directories(out);
        splitter->setOutFolder(out);
        splitter->setCueFilePath(image);
        splitter->showWindow();
        splitter->initControlsISO(c.dsf);
        EXPECT_EQ(splitter->window()->windowTitle(), "SACD ISO Splitter");
        EXPECT_EQ(splitter->labelFormat()->text(), c.format);
        EXPECT_EQ(splitter->labelFile()->text(), "disc.iso");
        EXPECT_EQ(splitter->cueTotal(), 3u);
        EXPECT_FALSE(splitter->cueTitle().empty());
        splitter->spliteDSDFiles();
        ASSERT_TRUE(ended());
        const auto names = outputs();
        ASSERT_EQ(names.size(), 3u);
        for (const auto& n : names)
            EXPECT_EQ(fs::path(n).extension(), c.extension) << n;
        // DSD extraction reports progress as a percentage out of 100, not as a track count.
        EXPECT_EQ(splitter->indicatorSplitter()->maximum(), 100);
        EXPECT_EQ(splitter->indicatorSplitter()->value(), 100);
        EXPECT_EQ(splitter->btnCancel()->text(), "Close");
    }
}

TEST_F(SplitterTest, SacdTracksFromADamagedDiscAreKeptAndTheDamageIsShown)
{
    // A DST area whose frames are stored uncoded, one of track 2's noise as a scratch leaves it.
    sacdimage::Disc disc = sacdimage::stereoDisc();
    sacdimage::Area& area = *disc.twoChannel;
    area.frameFormat = 0;
    // Each track gets three frames. Each frame is a zero byte followed by DSD data, seeded by
    // track index times ten plus frame index, so no two frames are the same.
    for (std::size_t k = 0; k < area.tracks.size(); ++k)
        for (int f = 0; f < 3; ++f)
            area.tracks[k].frames.push_back(std::string(1, '\0') + sacdimage::dsdFrame(2, static_cast<int>(k * 10) + f));
    // Track 2's middle frame, index 1, is the one damaged frame. That is why the summary says 1 of
    // 3 and gives the time 00:00:00.01.
    area.tracks[1].frames[1] = sacdimage::scratchedDstFrame(3, 2000);
    const std::string image = dir.file("disc.iso");
    sacdimage::build(disc).write(image);

    splitter->setOutFolder(out);
    splitter->setCueFilePath(image);
    splitter->showWindow();
    splitter->initControlsISO(true);
    splitter->spliteDSDFiles();
    const QString said = QStringLiteral("Finished\n1 of 3 DST frames of %1/02. Vienna Orchestra-Andante con moto.dsf could "
                                        "not be decoded: track 2: 00:00:00.01").arg(QString::fromStdString(out));
    ASSERT_TRUE(ended(said)) << splitter->labelInfo()->text().toStdString();
    // Damage is reported, but all three tracks are still written and progress reaches 100.
    EXPECT_EQ(outputs().size(), 3u);
    EXPECT_EQ(splitter->indicatorSplitter()->value(), 100);
}

// An extraction into a folder it cannot write into (here a file stands at the folder's name,
// which refuses every user as a read-only folder refuses others) ends saying which tracks were
// not written and why, not a bare "Finished" at 0 of 100.
TEST_F(SplitterTest, SacdTracksNotWrittenAreNamedWithTheFolderThatRefusedThem)
{
    const std::string image = dir.file("disc.iso");
    sacdimage::build(sacdimage::stereoDisc()).write(image);
    const std::string folder = dir.file("not-a-folder");
    writeFile(folder, "a file");
    splitter->setOutFolder(folder);
    splitter->setCueFilePath(image);
    splitter->showWindow();
    splitter->initControlsISO(true);
    splitter->spliteDSDFiles();
    const QString said =
        QStringLiteral("Finished - Tracks not written: 1, 2, 3 - File Read/write error: %1").arg(QString::fromStdString(folder));
    ASSERT_TRUE(ended(said)) << splitter->labelInfo()->text().toStdString();
    EXPECT_LT(splitter->indicatorSplitter()->value(), 100);
    // The file standing in the folder's place is left unchanged.
    EXPECT_EQ(readFile(folder), "a file");
}

TEST_F(SplitterTest, ImageWithoutDiscInformation)
{
    // A CUE job first, so that its tracks could linger.
    writeWav(dir.file("image.wav"), 8000, 1, 3.0);
    // A cue job is set up first, so the test can check that the ISO setup clears its tracks, title
    // and count.
    prepareCue(kSheet);
    const std::string broken = dir.file("broken.iso");
    // An image of filler bytes only, which has no readable disc information.
    std::ofstream(broken) << std::string(64 * 2048, 'x');
    splitter->setCueFilePath(broken);
    splitter->initControlsISO(true);
    EXPECT_EQ(splitter->cueTotal(), 0u);
    EXPECT_TRUE(splitter->cueTitle().empty());
    EXPECT_EQ(splitter->labelFile()->text(), "broken.iso");
    splitter->spliteDSDFiles();
    ASSERT_TRUE(ended());
    EXPECT_TRUE(outputs().empty());
    EXPECT_LT(splitter->indicatorSplitter()->value(), 100);  // nothing was written
}

TEST_F(SplitterTest, Screenshots)
{
    writeWav(dir.file("image.wav"), 8000, 1, 3.0);
    // Shoots the finished window in light and then dark palette. The pixel checked near the corner
    // must be dark exactly when the dark palette is on.
    for (bool dark : {false, true}) {
        platform::ui::setupApplication(qtApp(), dark);
        for (const auto& name : outputs())
            fs::remove(out + "/" + name);
        prepareCue(kSheet);
        splitter->spliteFilesDefault();
        ASSERT_TRUE(ended());
        processEvents();
        const QImage shot = splitter->window()->grab().toImage();
        ASSERT_FALSE(shot.isNull());
        const QString path = QStringLiteral(VORN_SCREENSHOT_DIR "/splitter-%1.png").arg(dark ? "dark" : "light");
        EXPECT_TRUE(shot.save(path));
        EXPECT_EQ(shot.pixelColor(2, 2).lightness() < 128, dark);
        splitter->window()->hide();
    }
    // The light palette is restored so later tests do not inherit the dark one.
    platform::ui::applyPalette(false);
}
