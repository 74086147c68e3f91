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
#include "tests/app/EditorTitleSave.h"
#include "tests/converter/EncoderFixture.h"
#include "tests/converter/QuietConverterView.h"
#include "tests/converter/UiTestSupport.h"
#include "tests/support/ArgumentVector.h"
#include "tests/support/AvFixture.h"
#include "tests/support/DsdFixtures.h"
#include "tests/support/FlacFixture.h"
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
#include <map>
#include <mutex>
#include <set>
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

    // What the other user does at the `nth` passing of `moment`.
    struct Act {
        SwapMoment moment;
        int nth;
        std::function<bool()> act;
    };
    // At the `nth` passing of `moment`, the other user does `act`.
    void swapAt(SwapMoment moment, int nth, std::function<bool()> act) { actAt({{moment, nth, std::move(act)}}); }
    // The other user's acts, each once at its moment; `swapped` once the first has been done.
    void actAt(std::vector<Act> acts)
    {
        seal();
        struct Passing {
            std::mutex mutex;
            std::map<SwapMoment, int> passed;
        };
        auto passing = std::make_shared<Passing>();
        platform::setSwapHook([this, passing, acts = std::move(acts)](SwapMoment now) {
            int count = 0;
            {
                const std::lock_guard guard(passing->mutex);
                count = ++passing->passed[now];
            }
            for (std::size_t i = 0; i < acts.size(); ++i) {
                if (acts[i].moment == now && acts[i].nth == count && (i > 0 || !swapped.exchange(true))) {
                    EXPECT_TRUE(asOtherUser(acts[i].act)) << "the other user's act " << i;
                }
            }
        });
    }
    // The file `path` (in a shared folder) swapped for a link to the victim's file.
    bool fileForLink(const std::string& path) const
    {
        return ::rename(path.c_str(), (path + ".old").c_str()) == 0 && ::symlink(victim.c_str(), path.c_str()) == 0;
    }
    // The link fileForLink put at `path` taken away, the file moved back.
    bool fileBack(const std::string& path) const
    {
        return ::unlink(path.c_str()) == 0 && ::rename((path + ".old").c_str(), path.c_str()) == 0;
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
    // ... and no file in the shared folder holds `marker`, bytes of the victim's file alone.
    void expectVictimUntouchedAndUnread(const std::string& marker) const
    {
        expectVictimUntouched();
        ASSERT_NE(victimBytes.find(marker), std::string::npos);
        for (const auto& entry : fs::recursive_directory_iterator(place.shared))
            if (entry.is_regular_file() && !entry.is_symlink()) {
                EXPECT_TRUE(readFile(entry.path()).find(marker) == std::string::npos) << entry.path() << " holds the victim's bytes";
            }
    }
};

// A small file of the extension's format with the tags (keys as FFmpeg names them); `otherSound`:
// its test signal at 48 kHz, where a file of the fixtures holds it at 44.1 kHz.
void writeSong(const std::string& path, const metaedit::Tags& tags, bool otherSound = false)
{
    const std::string extension = fs::path(path).extension().string();
    const std::map<std::string, std::pair<const char*, const char*>> muxed = {
        {".mp3", {"mp3", "libmp3lame"}}, {".wv", {"wv", "wavpack"}},  {".ogg", {"ogg", "libvorbis"}},
        {".aiff", {"aiff", "pcm_s16be"}}, {".wma", {"asf", "wmav2"}}, {".m4a", {"ipod", "aac"}},
        {".mka", {"matroska", "flac"}}};
    const auto found = muxed.find(extension);
    if (found == muxed.end())
        return metaedit::writeTagged(path, tags);
    AvSpec spec;
    spec.format = found->second.first;
    spec.codec = found->second.second;
    spec.tags = tags;
    if (otherSound)
        spec.pcm.sampleRate = 48000;
    writeAvFile(path, spec);
}

// The victim's file of the extension's format: the tags of the shared file (so that no check of
// the tags written tells the two apart) over a sound of its own: another rate, 24-bit samples, or
// a DSD sine where the shared file is silent.
void writeVictimSong(const std::string& path, const std::string& title, const std::string& artist)
{
    const std::string extension = fs::path(path).extension().string();
    PcmSpec wide;
    wide.bits = 24;
    if (extension == ".dsf" || extension == ".dff") {
        DsdSpec dsd;
        dsd.bytesPerChannel = 4096;
        dsd.sine = true;
        writeFile(path, extension == ".dsf" ? dsfBytes(dsd) : dffBytes(dsd));
    } else if (extension == ".flac") {
        writeFlac(path, wide, {{"TITLE", title}, {"ARTIST", artist}});
    } else if (extension == ".wav") {
        const std::string info = riffChunk("INAM", title + '\0') + riffChunk("IART", artist + '\0');
        writeFile(path, wavBytes(wide, riffChunk("LIST", "INFO" + info)));
    } else {
        writeSong(path, {{"title", title}, {"artist", artist}}, true);
    }
}

// 48 bytes of the victim's file, from its middle on (its sound), that are nowhere in `other`.
std::string victimSlice(const std::string& victim, const std::string& other)
{
    constexpr std::size_t kLength = 48;
    for (std::size_t at = victim.size() / 2; at + kLength <= victim.size(); at += 16) {
        const std::string slice = victim.substr(at, kLength);
        const std::set<char> distinct(slice.begin(), slice.end());
        if (distinct.size() >= 8 && other.find(slice) == std::string::npos)
            return slice;
    }
    ADD_FAILURE() << "the victim's file has no bytes of its own";
    return victim;
}

// The editor's name of a file's format: its extension in capitals.
std::string formatOf(std::string extension)
{
    std::transform(extension.begin(), extension.end(), extension.begin(), ::toupper);
    return extension;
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
// locked, swapped for a link to the victim's file; where none was, a link put at its name (at the
// moment given: once the output's replacement is about to be made, or once the source is locked,
// before the run looks at the output at all).
void vornmp4OutputRow(bool existing, SwapMoment moment = SwapMoment::Replacement)
{
    Scene s;
    const std::string source = s.dir.file("song.m4a"), art = s.dir.file("art.jpg"), out = s.album + "/out.m4a";
    metaedit::writeTagged(source, {{"title", "Song"}});
    writeFile(art, jpegBytes());
    if (existing)
        metaedit::writeTagged(out, {{"title", "Old"}});
    s.victimFile("private.m4a", [](const std::string& p) { metaedit::writeTagged(p, {{"title", "Private"}}); });
    s.swapAt(moment, 1, [&] { return existing ? s.fileForLink(out) : ::symlink(s.victim.c_str(), out.c_str()) == 0; });
    Argv args({"vornmp4", source, "--artwork", art, "-o", out});
    EXPECT_NE(vorn::mp4_tool::vornmp4_command(args.argc(), args.argv()), 0);
    s.expectVictimUntouched();
}

// The editor's save of a file of the route's format in the shared folder: once the save's
// replacement was made, the file's name leads to the victim's file, until the commit looks.
void editorSourceRow(const std::string& extension)
{
    Scene s;
    const std::string file = s.album + "/track." + extension;
    writeSong(file, {{"title", "Shared"}, {"artist", "the shared artist"}});
    const std::string shared = readFile(file);
    s.victimFile("private." + extension,
                 [&](const std::string& p) { writeVictimSong(p, "Shared", "the shared artist"); });
    s.actAt({{SwapMoment::Prepared, 1, [&] { return s.fileForLink(file); }},
             {SwapMoment::Committing, 1, [&] { return s.fileBack(file); }}});
    const MetaSaveOutcome saved = editorTitleSave(file, formatOf(extension));
    platform::setSwapHook({});
    struct stat st {};
    if (::lstat(file.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        ASSERT_TRUE(s.fileBack(file));   // a save that stopped before its commit
    }
    s.expectVictimUntouchedAndUnread(victimSlice(s.victimBytes, shared));
    if (saved.result != MetaSaveResult::Written) {
        EXPECT_TRUE(readFile(file) == shared) << "the refused save changed the shared file";
    } else if (extension != "dff") {
        EXPECT_EQ(metaedit::probe(file).tags["title"], "Edited");
    }
}

// The editor's save of a WAV or AIFF file of the shared folder, written chunk by chunk into its
// replacement's temporary: once the temporary was made, its name leads to the victim's file.
void editorTemporaryRow(const std::string& extension)
{
    Scene s;
    const std::string file = s.album + "/track." + extension;
    writeSong(file, {{"title", "Shared"}});
    s.victimFile("private." + extension, [&](const std::string& p) { writeSong(p, {{"title", "Private"}}); });
    s.swapAt(SwapMoment::Prepared, 1, [&] {
        for (const std::string& name : namesIn(s.album))
            if (name != fs::path(file).filename().string()) {
                const std::string temporary = s.album + "/" + name;
                return ::rename(temporary.c_str(), (temporary + ".aside").c_str()) == 0
                    && ::symlink(s.victim.c_str(), temporary.c_str()) == 0;
            }
        return false;
    });
    editorTitleSave(file, formatOf(extension));
    s.expectVictimUntouched();
}

// The editor's save of a file of the shared folder: once the save's replacement was made, the
// file's folder is swapped for a link to the victim's folder, which holds a file of that name.
void editorFolderRow(const std::string& extension)
{
    Scene s;
    const std::string file = s.album + "/track." + extension;
    writeSong(file, {{"title", "Shared"}});
    s.victimFile("track." + extension, [&](const std::string& p) { writeSong(p, {{"title", "Private"}}); });
    s.swapAt(SwapMoment::Prepared, 1, [&] { return s.folderForLink(s.album); });
    std::string format = extension;
    std::transform(format.begin(), format.end(), format.begin(), ::toupper);
    editorTitleSave(file, format);
    s.expectVictimUntouched();
}

// vornflac rewriting a FLAC file of the shared folder whose name, once the file is locked, leads
// to the victim's file. `comment`: a large one takes a replacement, a small one is written in place.
void vornflacSourceRow(std::size_t comment)
{
    Scene s;
    const std::string file = s.album + "/track.flac";
    metaedit::writeTagged(file, {{"TITLE", "Shared"}});
    const std::string shared = readFile(file);
    s.victimFile("private.flac", [&](const std::string& p) { writeVictimSong(p, "Shared", "the shared artist"); });
    s.swapAt(SwapMoment::Locked, 1, [&] { return s.fileForLink(file); });
    Argv args({"vornflac", "--set-tag=COMMENT=" + std::string(comment, 'x'), file});
    EXPECT_NE(vorn::flac_tool::metadata_tool_main(args.argc(), args.argv()), 0);
    s.expectVictimUntouchedAndUnread(victimSlice(s.victimBytes, shared));
}

// vornmp4 writing a cover into an M4A file of the shared folder (in place, or into a new -o
// output there) whose name, once the file is locked, leads to the victim's file.
void vornmp4SourceRow(bool toOutput)
{
    Scene s;
    const std::string source = s.album + "/song.m4a", art = s.dir.file("art.jpg");
    metaedit::writeTagged(source, {{"title", "Song"}});
    writeFile(art, jpegBytes());
    const std::string shared = readFile(source);
    s.victimFile("private.m4a", [&](const std::string& p) { writeVictimSong(p, "Song", "the shared artist"); });
    s.swapAt(SwapMoment::Locked, 1, [&] { return s.fileForLink(source); });
    std::vector<std::string> args{"vornmp4", source, "--artwork", art};
    if (toOutput)
        args.insert(args.end(), {"-o", s.album + "/out.m4a"});
    Argv argv(std::move(args));
    EXPECT_NE(vorn::mp4_tool::vornmp4_command(argv.argc(), argv.argv()), 0);
    s.expectVictimUntouchedAndUnread(victimSlice(s.victimBytes, shared));
}

// vornmp4 writing a cover into an M4A file of the shared folder (in place, or into a new -o
// output beside it) whose folder, once the file was read and its result is about to be made, is
// swapped for a link to the victim's folder, which holds a file of that name.
void vornmp4FolderRow(bool toOutput)
{
    Scene s;
    const std::string source = s.album + "/song.m4a", art = s.dir.file("art.jpg");
    metaedit::writeTagged(source, {{"title", "Song"}});
    writeFile(art, jpegBytes());
    s.victimFile("song.m4a", [&](const std::string& p) { metaedit::writeTagged(p, {{"title", "Private"}}); });
    s.swapAt(SwapMoment::Replacement, 1, [&] { return s.folderForLink(s.album); });
    std::vector<std::string> args{"vornmp4", source, "--artwork", art};
    if (toOutput)
        args.insert(args.end(), {"-o", s.album + "/out.m4a"});
    Argv argv(std::move(args));
    vorn::mp4_tool::vornmp4_command(argv.argc(), argv.argv());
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
    // Longer than the sources, so that an output made of it shows.
    s.victimFile(sameFolder ? "b.wav" : "private.wav", [](const std::string& p) { writeWav(p, 8000, 1, 0.3); });
    // Beside its source a.wav's output is reserved at its second try (a(1).wav); b's job, and its
    // source's opening, start once a's job ended.
    s.swapAt(SwapMoment::Create, where == BatchFolder::ChosenToMake ? 1 : 2,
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
    // b's job reads its source in the folder held, not the victim's b.wav the link leads to.
    EXPECT_EQ(moved, (std::vector<std::string>{"a(1).wav", "a.wav", "b(1).wav", "b.wav"}));
    EXPECT_TRUE(readFile(out + "-moved/b(1).wav") == readFile(out + "-moved/a(1).wav"))
        << "b's output is not made of the b.wav beside it";
}

// The CUE splitter cutting a three-track image into album/split, the folder swapped for a link to
// the victim's folder at the nth passing of `moment`: the tracks written into the folder held
// (`written`, named in the folder moved aside), and those refused.
void splitterRow(SwapMoment moment, int nth, const std::vector<std::string>& written, const std::vector<int64_t>& refused)
{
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
    s.swapAt(moment, nth, [&] { return s.folderForLink(out); });
    splitter.setOutFolder(out);
    splitter.setCueTitle("The Album");
    splitter.setCueArtist("The Band");
    splitter.setCueFilePath(sheet);
    splitter.setCueArray(HVCueParser().doParse(sheet).value_or(nlohmann::json::array()));
    splitter.initControls();
    splitter.spliteFilesDefault();
    ASSERT_TRUE(waitFor([&] { return !splitter.isRunning(); }));
    s.expectVictimUntouched();
    EXPECT_EQ(namesIn(out + "-moved"), written);
    EXPECT_EQ(splitter.lastCueResult().failed, refused);
    // Each track's length is read from the file made, not from what its name leads to.
    EXPECT_EQ(splitter.lastCueResult().shorter, std::vector<int64_t>{});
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
             EXPECT_EQ(editorTitleSave(file, formatOf(extension)).result, MetaSaveResult::Failed);
             s.expectVictimUntouched();
         }
     }},
    {"the editor's save, ID3 in front (MP3), its source swapped once its replacement was made",
     [] { editorSourceRow("mp3"); }},
    {"the editor's save, APE behind (WavPack), its source swapped once its replacement was made",
     [] { editorSourceRow("wv"); }},
    {"the editor's save, FLAC, its source swapped once its replacement was made", [] { editorSourceRow("flac"); }},
    {"the editor's save, Ogg, its source swapped once its replacement was made", [] { editorSourceRow("ogg"); }},
    {"the editor's save, AIFF, its source swapped once its replacement was made", [] { editorSourceRow("aiff"); }},
    {"the editor's save, WAV, its source swapped once its replacement was made", [] { editorSourceRow("wav"); }},
    {"the editor's save, ASF (WMA), its source swapped once its replacement was made", [] { editorSourceRow("wma"); }},
    {"the editor's save, MPEG-4, its source swapped once its replacement was made", [] { editorSourceRow("m4a"); }},
    {"the editor's save, DSF, its source swapped once its replacement was made", [] { editorSourceRow("dsf"); }},
    {"the editor's save, DSDIFF, its source swapped once its replacement was made", [] { editorSourceRow("dff"); }},
    {"the editor's save, the driver's rewrite (Matroska), its source swapped once its replacement was made",
     [] { editorSourceRow("mka"); }},
    {"the editor's save, WAV, its temporary swapped for a link once made", [] { editorTemporaryRow("wav"); }},
    {"the editor's save, AIFF, its temporary swapped for a link once made", [] { editorTemporaryRow("aiff"); }},
    {"the editor's saves, each route, the file's folder swapped for a link once the replacement was made",
     [] {
         for (const char* extension : {"dsf", "dff", "mp3", "wv", "flac", "ogg", "aiff", "wav", "wma", "m4a", "mka"}) {
             SCOPED_TRACE(extension);
             editorFolderRow(extension);
         }
     }},
    {"vornflac in place, the file swapped once locked", [] { vornflacSourceRow(10); }},
    {"vornflac through a replacement, the file swapped once locked", [] { vornflacSourceRow(20000); }},
    {"vornflac --add-replay-gain, the file swapped before its audio is measured",
     [] {
         Scene s;
         const std::string file = s.album + "/track.flac";
         metaedit::writeTagged(file, {{"TITLE", "Shared"}});
         s.victimFile("private.flac", [](const std::string& p) { metaedit::writeTagged(p, {{"TITLE", "Private"}}); });
         s.swapAt(SwapMoment::Open, 2, [&] { return s.fileForLink(file); });
         Argv args({"vornflac", "--add-replay-gain", file});
         EXPECT_NE(vorn::flac_tool::metadata_tool_main(args.argc(), args.argv()), 0);
         s.expectVictimUntouched();
     }},
    {"vornmp4 in place, the source swapped once locked", [] { vornmp4SourceRow(false); }},
    {"vornmp4 -o, the source swapped once locked", [] { vornmp4SourceRow(true); }},
    {"vornmp4, a FIFO swapped in for its source once locked",
     [] {
         Scene s;
         const std::string source = s.album + "/song.m4a", art = s.dir.file("art.jpg");
         metaedit::writeTagged(source, {{"title", "Song"}});
         writeFile(art, jpegBytes());
         s.victimFile("private.m4a", [](const std::string& p) { metaedit::writeTagged(p, {{"title", "Private"}}); });
         s.swapAt(SwapMoment::Locked, 1, [&] {
             return ::rename(source.c_str(), (source + ".old").c_str()) == 0 && ::mkfifo(source.c_str(), 0666) == 0;
         });
         Argv args({"vornmp4", source, "--artwork", art});
         auto run = std::async(std::launch::async, [&] { return vorn::mp4_tool::vornmp4_command(args.argc(), args.argv()); });
         if (run.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
             // Lets the open go (it waits for a writer) so that the test ends.
             const int writer = ::open(source.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
             if (writer >= 0)
                 ::close(writer);
             ADD_FAILURE() << "vornmp4 waited on the FIFO";
         }
         EXPECT_NE(run.get(), 0);
         s.expectVictimUntouched();
     }},
    {"vornmp4 in place, the source's folder swapped once it was read", [] { vornmp4FolderRow(false); }},
    {"vornmp4 -o beside the source, the source's folder swapped once it was read", [] { vornmp4FolderRow(true); }},
    {"vornmp4 -o, the existing output swapped once locked", [] { vornmp4OutputRow(true); }},
    {"vornmp4 -o, a link put at the name of a new output (its temporary's folder)", [] { vornmp4OutputRow(false); }},
    {"vornmp4 -o, another user's link put at the name of a new output before the run looks at it",
     [] { vornmp4OutputRow(false, SwapMoment::Locked); }},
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
     [] { splitterRow(SwapMoment::Create, 2, {"01. One.wav", "02. Two.wav", "03. Three.wav"}, {}); }},
    // Once the sheet is read for the list, before the split starts: another user's link is no
    // folder of the user's choice.
    {"the splitter, another user's link put at the output folder's name before the split",
     [] { splitterRow(SwapMoment::Open, 1, {}, {1, 2, 3}); }},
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

namespace {

// The other user's file put at a source's name: half a second of a WAV named "Other", with a
// picture of its own, whatever the name's extension.
std::string otherUsersFile()
{
    PcmSpec pcm;
    pcm.frames = 22050;
    const std::string info = riffChunk("LIST", "INFO" + riffChunk("INAM", std::string("Other") + '\0'));
    const std::string picture = id3Frame("APIC", id3PictureContent("image/png", pngBytes(32, 32)));
    return wavBytes(pcm, info + riffChunk("id3 ", id3v2Tag(picture)));
}

// One batch job over `source` in format `label` (none: a rename run, the output named by the
// artist and title) into `folder`; the output's path once the batch ended.
std::string convertOne(const std::string& source, const std::string& label, const std::string& folder,
                       const std::string& temp)
{
    Globals g;
    g.setHV_CONVERT_TEMP_FOLDER(temp);
    g.setConvThreads(1);
    const auto queue = std::make_shared<platform::ManualMainQueue>();
    const auto previous = platform::setMainQueue(queue);
    g.convertList()->append({{ConvertListEntry::source, source}});
    QuietConverterView view;
    {
        HVConverterJobs jobs(g, view, std::make_shared<QuickSleeper>());
        HVConverterChoices choices;
        choices.format = label;
        choices.outputFolder = folder;
        choices.fileType = label.empty() ? 1 : 0;
        EXPECT_EQ(label.empty() ? jobs.renameAllFiles(choices) : jobs.convertFiles(choices, std::nullopt),
                  HVConverterJobs::Start::Started);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while ((jobs.isRunning() || g.isFormatConverting()) && std::chrono::steady_clock::now() < deadline) {
            queue->pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        queue->pump();
    }
    platform::setMainQueue(previous);
    const std::vector<std::string> names = namesIn(folder);
    return names.size() == 1 ? folder + "/" + names[0] : std::string();
}

} // namespace

// Once a job has opened its source, the other user moves it aside and puts a file of theirs at
// its name: the output is made from the file opened, its audio, its tags and its cover, and
// nothing of the other user's file.
TEST(AnotherUserSwap, ABatchJobConvertsTheFileItOpenedWhateverIsPutAtItsName)
{
    if (!canActAsOtherUser())
        GTEST_SKIP() << "needs root to act as another user";
    av_log_set_level(AV_LOG_QUIET);
    const struct Case {
        const char* extension;   // the source's layout: Vorbis comments, ID3v2, RIFF INFO, DSDIFF's ID3 tag
        const char* label;       // empty: a rename run
        bool cover;              // whether the output takes covers
    } cases[] = {
        {"flac", "MP3 320K", true},
        {"mp3", "FLAC(Low Compression)", true},
        {"dff", "AAC 256K(m4a)", true},
        {"wav", "PCM(wav)", false},
        {"flac", "", true},   // a rename run's copy
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.extension) + " " + c.label);
        Scene s;
        const ScopedEnv home("HOME", s.dir.path().string());
        fs::create_directories(s.dir.file("temp"));
        const std::string out = s.dir.file("out");
        fs::create_directories(out);
        const std::string source = s.album + "/track." + c.extension, other = s.album + "/other";
        const std::string cover = jpegBytes();
        metaedit::writeTagged(source, {{"title", "Opened"}, {"artist", "Band"}}, cover);
        writeFile(other, otherUsersFile());
        ::chmod(other.c_str(), 0666);
        const double seconds = probe(source).seconds;
        ASSERT_GT(seconds, 0);
        // The output's name is reserved once the job has opened its source.
        s.swapAt(SwapMoment::Create, 1, [&] {
            return ::rename(source.c_str(), (source + ".old").c_str()) == 0 && ::rename(other.c_str(), source.c_str()) == 0;
        });
        const std::string written = convertOne(source, c.label, out, s.dir.file("temp"));
        platform::setSwapHook({});
        EXPECT_TRUE(s.swapped.load()) << "the seam was never passed";
        ASSERT_FALSE(written.empty());
        const metaedit::Probe tags = metaedit::probe(written);
        ASSERT_TRUE(tags.ok);
        EXPECT_EQ(tags.tags.count("title") ? tags.tags.at("title") : "", "Opened");
        EXPECT_EQ(tags.tags.count("artist") ? tags.tags.at("artist") : "", "Band");
        EXPECT_NEAR(probe(written).seconds, seconds, 0.05);
        EXPECT_EQ(tags.pictures, c.cover ? std::vector<std::string>{cover} : std::vector<std::string>{});
    }
}

// The user's own link at vornmp4's -o output is followed, as an output named so always was: the
// file it leads to takes the result and the link stays.
TEST(AnotherUserSwap, AnOutputNamedByTheUsersOwnLinkIsTheFileItLeadsTo)
{
    TempDir dir;
    const std::string source = dir.file("song.m4a"), art = dir.file("art.jpg"), out = dir.file("out.m4a");
    const std::string kept = dir.file("kept/out.m4a");
    fs::create_directories(dir.file("kept"));
    metaedit::writeTagged(source, {{"title", "Song"}});
    metaedit::writeTagged(kept, {{"title", "Old"}});
    writeFile(art, jpegBytes());
    fs::create_symlink(kept, out);
    Argv args({"vornmp4", source, "--artwork", art, "-o", out});
    ASSERT_EQ(vorn::mp4_tool::vornmp4_command(args.argc(), args.argv()), 0);
    EXPECT_TRUE(fs::is_symlink(out));
    const metaedit::Probe written = metaedit::probe(kept);
    EXPECT_EQ(written.tags.count("title") ? written.tags.at("title") : "", "Song");
    EXPECT_EQ(written.pictures, std::vector<std::string>{jpegBytes()});
}
