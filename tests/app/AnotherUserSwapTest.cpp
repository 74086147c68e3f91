// Another local account that may write a shared music folder swaps something in at the moment
// between a program's check of a file or folder and its write or open (platform::SwapMoment):
// a link to the victim's private file in place of the file checked, a link to the victim's
// private folder in place of the output folder, a link at a new file's name, or a FIFO. No
// program writes, replaces or makes anything in the victim's folder, and none hangs.

#include "Converter/encoder/HVConverterJobs.h"
#include "Converter/encoder/OutputName.h"
#include "Converter/ui/HVSplitterWindowController.h"
#include "core/ApeTag.h"
#include "core/AsfHeader.h"
#include "core/ConvertListEntry.h"
#include "core/DsdId3.h"
#include "core/HVCueParser.h"
#include "core/HVGlobalData.h"
#include "core/HVPlaylistFiles.h"
#include "core/StreamOpen.h"
#include "platform/foundation/FileReplace.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/SwapSeam.h"
#include "platform/ui/ScriptedModal.h"
#include "sacd/isodsd_driver.h"
#include "tagging/editor/HVMetaFileSaver.h"
#include "tagging/flac_tool/MetadataTool.h"
#include "tagging/mp4_tool/Mp4ToolCommand.h"
#include "tests/converter/EncoderFixture.h"
#include "tests/converter/QuietConverterView.h"
#include "tests/converter/UiTestSupport.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/OtherUser.h"
#include "tests/support/SacdImage.h"
#include "tests/support/ScopedChdir.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/WavFixture.h"
#include "tests/tagging/MetaEditorFixtures.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace vorn::test;
using platform::SwapMoment;

namespace {

struct Globals : HVGlobalData {};

std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// An argument vector of writable copies, as a shell gives it.
struct Argv {
    explicit Argv(std::vector<std::string> args) : texts(std::move(args))
    {
        for (std::string& text : texts)
            pointers.push_back(text.data());
        pointers.push_back(nullptr);
    }
    int argc() const { return int(texts.size()); }
    char** argv() { return pointers.data(); }
    std::vector<std::string> texts;
    std::vector<char*> pointers;
};

// A shared folder "album" (every user may write it) and the victim's private folder holding the
// victim's own file of the row's format. The swap is made at the given moment's `nth` passing.
struct Scene {
    TempDir dir;
    SharedAndPrivate place{dir.path()};
    std::string album = place.shared + "/album";
    std::string victim;   // the victim's private file the swap aims at
    std::string victimBytes;
    std::vector<std::string> privateNames;   // what the private folder held before the run
    std::atomic<bool> swapped{false};

    Scene()
    {
        fs::create_directories(album);
        ::chmod(album.c_str(), 0777);
    }
    ~Scene() { platform::setSwapHook({}); }

    // The victim's file at `name` in the private folder, made by `write`.
    void victimFile(const std::string& name, const std::function<void(const std::string&)>& write)
    {
        victim = place.privateFolder + "/" + name;
        write(victim);
        ::chmod(victim.c_str(), 0600);
        victimBytes = readFile(victim);
    }
    // Ready to check: the private folder as it is now.
    void seal() { privateNames = namesIn(place.privateFolder); }

    // At the `nth` passing of `moment`, the other user does `act`.
    void swapAt(SwapMoment moment, int nth, std::function<bool()> act)
    {
        seal();
        auto passed = std::make_shared<std::atomic<int>>(0);
        platform::setSwapHook([this, moment, nth, passed, act = std::move(act)](SwapMoment now) {
            if (now == moment && ++*passed == nth && !swapped.exchange(true)) {
                EXPECT_TRUE(asOtherUser(act)) << "the other user's swap";
            }
        });
    }
    // The file `path` (in a shared folder) swapped for a link to the victim's file.
    bool fileForLink(const std::string& path) const
    {
        return ::rename(path.c_str(), (path + ".old").c_str()) == 0 && ::symlink(victim.c_str(), path.c_str()) == 0;
    }
    // The folder `path` moved aside for a link to the victim's folder.
    bool folderForLink(const std::string& path) const
    {
        return ::rename(path.c_str(), (path + "-moved").c_str()) == 0
            && ::symlink(place.privateFolder.c_str(), path.c_str()) == 0;
    }

    // The victim's file and folder as they were.
    void expectVictimUntouched() const
    {
        EXPECT_TRUE(swapped.load()) << "the seam was never passed";
        EXPECT_EQ(readFile(victim), victimBytes);
        EXPECT_EQ(namesIn(place.privateFolder), privateNames);
        struct stat st {};
        ASSERT_EQ(::lstat(victim.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
};

// One tag editor save of a file of the format whose title changes.
MetaSaveOutcome editorSave(const std::string& path, const std::string& format)
{
    Globals g;
    platform::NotificationCenter center;
    MetaSaveInput input;
    input.path = path;
    input.codecFormat = format;
    input.changed = true;
    input.values[static_cast<std::size_t>(MetaField::Title)] = "Edited";
    input.edited[static_cast<std::size_t>(MetaField::Title)] = true;
    return saveMetaInfoFile(input, g, center);
}

// isodsd in one mode over a three-track disc, into `out` (none: the working folder); its status.
int isodsd(const std::string& mode, const std::string& iso, const std::string& out = {})
{
    sacd::isodsd_driver driver(false);
    std::vector<std::string> texts{"isodsd", "2", mode, "n", iso};
    if (!out.empty())
        texts.push_back(out);
    Argv args(std::move(texts));
    return driver.run(args.argc(), args.argv(), nullptr, nullptr, nullptr);
}

// The name a mode gives the disc's second track.
std::string secondTrackName(const std::string& mode, const std::string& iso)
{
    TempDir scratch;
    EXPECT_EQ(isodsd(mode, iso, scratch.file("names")), 0);
    const std::vector<std::string> names = namesIn(scratch.file("names"));
    return names.size() == 3 ? names[1] : std::string();
}

void extractRow(const std::string& mode)
{
    Scene s;
    const std::string iso = s.dir.file("disc.iso");
    sacdimage::build(sacdimage::stereoDisc()).write(iso);
    const std::string second = secondTrackName(mode, iso);
    ASSERT_FALSE(second.empty());
    s.victimFile(second, [](const std::string& path) { writeFile(path, "the victim's own recording"); });
    const std::string out = s.album + "/disc";
    // Once the folder is made and track 1 written, track 2's temporary is about to be made.
    s.swapAt(SwapMoment::Create, 3, [&] { return s.folderForLink(out); });
    EXPECT_EQ(isodsd(mode, iso, out), 0);
    s.expectVictimUntouched();
    EXPECT_EQ(namesIn(out + "-moved").size(), 3u);
}

// vornmp4 writing a cover into -o OUTPUT in the shared folder: the output that was there, once
// locked, swapped for a link to the victim's file; where none was, a link put at its name.
void vornmp4OutputRow(bool existing)
{
    Scene s;
    const std::string source = s.dir.file("song.m4a"), art = s.dir.file("art.jpg"), out = s.album + "/out.m4a";
    metaedit::writeTagged(source, {{"title", "Song"}});
    writeFile(art, jpegBytes());
    if (existing)
        metaedit::writeTagged(out, {{"title", "Old"}});
    s.victimFile("private.m4a", [](const std::string& p) { metaedit::writeTagged(p, {{"title", "Private"}}); });
    s.swapAt(SwapMoment::Replacement, 1,
             [&] { return existing ? s.fileForLink(out) : ::symlink(s.victim.c_str(), out.c_str()) == 0; });
    Argv args({"vornmp4", source, "--artwork", art, "-o", out});
    EXPECT_NE(vorn::mp4_tool::vornmp4_command(args.argc(), args.argv()), 0);
    s.expectVictimUntouched();
}

// Where the batch converter's outputs go: a chosen folder (the sources elsewhere), one chosen
// that is not there yet, or, with the same-folder option, the sources' own folder.
enum class BatchFolder { Chosen, ChosenToMake, Sources };

// A batch of a.wav and b.wav converted to WAV into album/converted, the folder swapped for a link
// to the victim's folder once the first job's output is made (a folder to make: once it is made,
// before it is opened).
// Beside the sources the victim's folder holds a b.wav that a reservation through the link would
// step around (b(1).wav); beside a chosen folder's b.wav nothing of that name is the victim's, so
// that the output is judged by the file made, not by what its name leads to then.
void batchRow(BatchFolder where)
{
    const bool sameFolder = where == BatchFolder::Sources;
    Scene s;
    Globals g;
    const ScopedEnv home("HOME", s.dir.path().string());
    g.setHV_CONVERT_TEMP_FOLDER(s.dir.file("temp"));
    fs::create_directories(s.dir.file("temp"));
    g.setConvThreads(1);
    g.setIsConvSameFolder(sameFolder);
    const auto queue = std::make_shared<platform::ManualMainQueue>();
    const auto previous = platform::setMainQueue(queue);
    const std::string out = s.album + "/converted";
    if (where != BatchFolder::ChosenToMake) {
        fs::create_directories(out);
        ::chmod(out.c_str(), 0777);
    }
    for (const char* name : {"a.wav", "b.wav"}) {
        const std::string source = sameFolder ? out + "/" + name : s.dir.file(name);
        writeWav(source, 8000, 1, 0.2);
        g.convertList()->append({{ConvertListEntry::source, source}});
    }
    s.victimFile(sameFolder ? "b.wav" : "private.wav", [](const std::string& p) { writeWav(p, 8000, 1, 0.2); });
    // Beside its source a.wav's output is reserved at its second try (a(1).wav).
    s.swapAt(SwapMoment::Create, sameFolder ? 3 : where == BatchFolder::ChosenToMake ? 1 : 2,
             [&] { return s.folderForLink(out); });
    QuietConverterView view;
    {
        HVConverterJobs jobs(g, view, std::make_shared<QuickSleeper>());
        HVConverterChoices choices;
        choices.format = "PCM(wav)";
        if (!sameFolder)
            choices.outputFolder = out;
        ASSERT_EQ(jobs.convertFiles(choices, std::nullopt), HVConverterJobs::Start::Started);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while ((jobs.isRunning() || g.isFormatConverting()) && std::chrono::steady_clock::now() < deadline) {
            queue->pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        queue->pump();
    }
    platform::setMainQueue(previous);
    s.expectVictimUntouched();
    std::vector<std::string> moved = namesIn(out + "-moved");
    if (where == BatchFolder::ChosenToMake) {
        // The folder made is no longer at its name: no job writes anywhere.
        EXPECT_EQ(moved, std::vector<std::string>{});
        return;
    }
    if (!sameFolder) {
        EXPECT_EQ(moved, (std::vector<std::string>{"a.wav", "b.wav"}));
        return;
    }
    // b's job reads its source by the name the link now leads through (the inputs' own road):
    // whether b(1).wav is made depends on that read, never where it is made.
    std::erase(moved, "b(1).wav");
    EXPECT_EQ(moved, (std::vector<std::string>{"a(1).wav", "a.wav", "b.wav"}));
}

struct Row {
    const char* what;
    std::function<void()> run;
};

const Row kRows[] = {
    {"vornflac, the file swapped once read",
     [] {
         Scene s;
         const std::string file = s.album + "/track.flac";
         metaedit::writeTagged(file, {{"TITLE", "Shared"}});
         s.victimFile("private.flac", [](const std::string& p) { metaedit::writeTagged(p, {{"TITLE", "Private"}}); });
         s.swapAt(SwapMoment::Replacement, 1, [&] { return s.fileForLink(file); });
         // A comment larger than any padding: the file is rewritten through a replacement.
         Argv args({"vornflac", "--set-tag=COMMENT=" + std::string(20000, 'x'), file});
         EXPECT_NE(vorn::flac_tool::metadata_tool_main(args.argc(), args.argv()), 0);
         s.expectVictimUntouched();
     }},
    {"the editor's saves, each route, the DSD ones included, the file swapped once read",
     [] {
         for (const char* extension : {"dsf", "dff", "mp3", "m4a", "flac", "wav", "aiff", "ogg"}) {
             SCOPED_TRACE(extension);
             Scene s;
             const std::string file = s.album + "/track." + extension;
             metaedit::writeTagged(file, {{"title", "Shared"}});
             s.victimFile(std::string("private.") + extension,
                          [](const std::string& p) { metaedit::writeTagged(p, {{"title", "Private"}}); });
             s.swapAt(SwapMoment::Replacement, 1, [&] { return s.fileForLink(file); });
             std::string format = extension;
             std::transform(format.begin(), format.end(), format.begin(), ::toupper);
             EXPECT_EQ(editorSave(file, format).result, MetaSaveResult::Failed);
             s.expectVictimUntouched();
         }
     }},
    {"vornmp4 -o, the existing output swapped once locked", [] { vornmp4OutputRow(true); }},
    {"vornmp4 -o, a link put at the name of a new output (its temporary's folder)", [] { vornmp4OutputRow(false); }},
    {"vornmp4 in place: every \"-temp-\" name beside the source taken by a dangling link",
     [] {
         Scene s;
         const std::string source = s.album + "/song.m4a", art = s.dir.file("art.jpg");
         metaedit::writeTagged(source, {{"title", "Song"}});
         writeFile(art, jpegBytes());
         s.victimFile("private.m4a", [](const std::string& p) { metaedit::writeTagged(p, {{"title", "Private"}}); });
         s.seal();
         s.swapped = asOtherUser([&] {
             for (int n = 0; n < 100000; ++n) {
                 const std::string name = "/song-temp-" + std::to_string(n) + ".m4a";
                 if (::symlink((s.place.privateFolder + name).c_str(), (s.album + name).c_str()) != 0)
                     return false;
             }
             return true;
         });
         Argv args({"vornmp4", source, "--artwork", art});
         EXPECT_NE(vorn::mp4_tool::vornmp4_command(args.argc(), args.argv()), 0);
         s.expectVictimUntouched();
     }},
    {"isodsd s, the output folder swapped after track 1", [] { extractRow("s"); }},
    {"isodsd t, the output folder swapped after track 1", [] { extractRow("t"); }},
    {"isodsd p, the output folder swapped after track 1", [] { extractRow("p"); }},
    {"isodsd s, the output folder it made swapped for a link before it is opened",
     [] {
         Scene s;
         const std::string iso = s.dir.file("disc.iso");
         sacdimage::build(sacdimage::stereoDisc()).write(iso);
         s.victimFile("private.dsf", [](const std::string& path) { writeFile(path, "the victim's own recording"); });
         const std::string out = s.album + "/disc";
         s.swapAt(SwapMoment::Create, 1, [&] { return s.folderForLink(out); });
         EXPECT_NE(isodsd("s", iso, out), 0);
         s.expectVictimUntouched();
         EXPECT_EQ(namesIn(out + "-moved"), std::vector<std::string>{});
     }},
    {"isodsd e, the reserved edit master swapped for a link",
     [] {
         Scene s;
         const std::string iso = s.dir.file("disc.iso");
         sacdimage::build(sacdimage::stereoDisc()).write(iso);
         s.victimFile("private.dff", [](const std::string& p) { writeFile(p, "the victim's own edit master"); });
         const ScopedChdir here(s.album);
         std::string master;
         s.swapAt(SwapMoment::Create, 1, [&] {
             for (const auto& entry : fs::directory_iterator(s.album))
                 if (entry.path().extension() == ".dff")
                     master = entry.path().string();
             return !master.empty() && ::unlink(master.c_str()) == 0 && ::symlink(s.victim.c_str(), master.c_str()) == 0;
         });
         EXPECT_EQ(isodsd("e", iso), 0);
         s.expectVictimUntouched();
     }},
    {"the splitter, the output folder swapped after track 1",
     [] {
         uiApp();
         Scene s;
         Globals g;
         const ScopedEnv home("HOME", s.dir.path().string());
         g.setHV_CONVERT_TEMP_FOLDER(s.dir.file("temp"));
         fs::create_directories(s.dir.file("temp"));
         g.setConvSampleFormat("PCM(wav)");
         g.setConvSampleBit("16Bit");
         g.setConvSampleRate("44.1KHz");
         const platform::ui::ScopedScriptedModal modal;
         HVSplitterWindowController::Deps deps;
         deps.sleeper = std::make_shared<QuickSleeper>();
         HVSplitterWindowController splitter(g, std::move(deps));
         const std::string out = s.album + "/split";
         fs::create_directories(out);
         ::chmod(out.c_str(), 0777);
         writeWav(s.dir.file("image.wav"), 8000, 1, 2.0);
         const std::string sheet = s.dir.file("album.cue");
         writeFile(sheet, "FILE \"image.wav\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"One\"\n    INDEX 01 00:00:00\n"
                          "  TRACK 02 AUDIO\n    TITLE \"Two\"\n    INDEX 01 00:01:00\n"
                          "  TRACK 03 AUDIO\n    TITLE \"Three\"\n    INDEX 01 00:01:50\n");
         s.victimFile("private.wav", [](const std::string& p) { writeFile(p, "the victim's own recording"); });
         s.swapAt(SwapMoment::Create, 2, [&] { return s.folderForLink(out); });
         splitter.setOutFolder(out);
         splitter.setCueTitle("The Album");
         splitter.setCueArtist("The Band");
         splitter.setCueFilePath(sheet);
         splitter.setCueArray(HVCueParser().doParse(sheet).value_or(nlohmann::json::array()));
         splitter.initControls();
         splitter.spliteFilesDefault();
         ASSERT_TRUE(waitFor([&] { return !splitter.isRunning(); }));
         s.expectVictimUntouched();
         EXPECT_EQ(namesIn(out + "-moved"), (std::vector<std::string>{"01. One.wav", "02. Two.wav", "03. Three.wav"}));
         // Each track's length is read from the file made, not from what its name leads to.
         EXPECT_EQ(splitter.lastCueResult().shorter, std::vector<int64_t>{});
     }},
    {"the batch converter into a chosen folder, the folder swapped after the first job",
     [] { batchRow(BatchFolder::Chosen); }},
    {"the batch converter into a chosen folder it makes, the folder swapped once made",
     [] { batchRow(BatchFolder::ChosenToMake); }},
    {"the batch converter beside each source, the source's folder swapped after the first job",
     [] { batchRow(BatchFolder::Sources); }},
    {"the playlist export, a link put at the free name once it was chosen",
     [] {
         Scene s;
         s.victimFile("private.m3u", [](const std::string& p) { writeFile(p, "#EXTM3U\n/the/victim's/own/list\n"); });
         const std::string list = s.album + "/list.m3u";
         s.swapAt(SwapMoment::Replacement, 1, [&] { return ::symlink(s.victim.c_str(), list.c_str()) == 0; });
         const nlohmann::json rows = nlohmann::json::array({{{"filepath", "/music/a.flac"}, {"title", "A"}}});
         const std::optional<std::string> written = HVPlaylistFiles::exportPlaylistFile(list, rows);
         ASSERT_TRUE(written);
         EXPECT_NE(*written, list);
         EXPECT_NE(readFile(*written).find("/music/a.flac"), std::string::npos);
         s.expectVictimUntouched();
     }},
    {"the playlist export, its folder swapped for a link once the free name was chosen",
     [] {
         Scene s;
         s.victimFile("private.m3u", [](const std::string& p) { writeFile(p, "#EXTM3U\n/the/victim's/own/list\n"); });
         const std::string list = s.album + "/list.m3u";
         s.swapAt(SwapMoment::Replacement, 1, [&] { return s.folderForLink(s.album); });
         const nlohmann::json rows = nlohmann::json::array({{{"filepath", "/music/a.flac"}, {"title", "A"}}});
         EXPECT_EQ(HVPlaylistFiles::exportPlaylistFile(list, rows), list);
         s.expectVictimUntouched();
         EXPECT_NE(readFile(s.album + "-moved/list.m3u").find("/music/a.flac"), std::string::npos);
     }},
    {"a FIFO swapped in for a checked input before it is opened: the play road and the metadata pass (FFmpeg, "
     "APE tags, ASF headers), the converter's renaming copy, vornflac, vornmp4, a DSD file's tags, a DSD save's "
     "source",
     [] {
         const struct Reader {
             const char* what;
             const char* extension;
             std::function<bool(const std::string&)> read;   // whether it read the file
         } readers[] = {
             {"FFmpeg", "wav",
              [](const std::string& path) {
                  AVFormatContext* context = nullptr;
                  const int result = openInput(&context, path);
                  closeInputContext(&context);
                  return result >= 0;
              }},
             // The tags the rows and the player read after the file's open: an APE tag's items,
             // an ASF header's attributes.
             {"an APE tag", "wav", [](const std::string& path) { return apetag::fileApeTag(path).has_value(); }},
             {"an ASF header", "wav",
              [](const std::string& path) {
                  std::string problem;
                  return asfheader::readHeader(path, problem).has_value();
              }},
             {"the converter's copy of a source under a new name", "wav",
              [](const std::string& path) {
                  const std::string out = converter::reserveOutputPath(platform::folderOf(path), "renamed", "wav");
                  const bool copied = converter::copyIntoReserved(path, out) == converter::ReservedCopy::Copied;
                  converter::releaseOutputPath(out, true);
                  return copied;
              }},
             {"DSD tags", "dsf",
              [](const std::string& path) {
                  const DsdId3TagsPtr tags(dsd_id3_tags_new());
                  return dsd_id3_read(path.c_str(), tags.get(), "dsf") == 0;
              }},
             {"vornflac", "flac",
              [](const std::string& path) {
                  Argv args({"vornflac", "--list", path});
                  return vorn::flac_tool::metadata_tool_main(args.argc(), args.argv()) == 0;
              }},
             {"vornmp4", "m4a",
              [](const std::string& path) {
                  writeFile(path + ".jpg", jpegBytes());
                  Argv args({"vornmp4", path, "--artwork", path + ".jpg", "-o", path + ".out.m4a"});
                  return vorn::mp4_tool::vornmp4_command(args.argc(), args.argv()) == 0;
              }},
             {"DSD save", "dsf",
              [](const std::string& path) {
                  std::string reason;
                  return dsd_save_file_with_tag(path.c_str(), (path + ".new").c_str(), std::string(10, '\0'), "dsf",
                                                &reason) != 0;
              }},
         };
         for (const Reader& reader : readers) {
             SCOPED_TRACE(reader.what);
             Scene s;
             const std::string file = s.album + "/track." + reader.extension;
             metaedit::writeTagged(file, {{"title", "Shared"}});
             s.victimFile("private.wav", [](const std::string& p) { writeWav(p, 8000, 1, 0.2); });
             s.swapAt(SwapMoment::Open, 1, [&] {
                 return ::rename(file.c_str(), (file + ".old").c_str()) == 0 && ::mkfifo(file.c_str(), 0666) == 0;
             });
             auto read = std::async(std::launch::async, [&] { return reader.read(file); });
             if (read.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
                 // Lets the open go (it waits for a writer) so that the test ends.
                 const int writer = ::open(file.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                 if (writer >= 0)
                     ::close(writer);
                 ADD_FAILURE() << "the open waited on the FIFO";
             }
             EXPECT_FALSE(read.get());
             s.expectVictimUntouched();
         }
     }},
};

} // namespace

TEST(AnotherUserSwap, NoProgramWritesOrWaitsThroughWhatIsSwappedInAfterItsCheck)
{
    if (!canActAsOtherUser())
        GTEST_SKIP() << "needs root to act as another user";
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.what);
        row.run();
    }
}
