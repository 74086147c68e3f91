// Another local account that may write a shared music folder swaps names there as fast as it can
// while the victim's programs run, again and again: a file's name exchanged with a link to the
// victim's private file or with a FIFO, the folder exchanged with a link to the victim's private
// folder, every new name (a temporary, an output) exchanged with a link into the victim's folder,
// a link put at an output's name and taken away. After each run the victim's file is unchanged,
// its bytes are in no file of the shared folder, nothing was made outside the shared folder and
// the run ended. Each row tries a bounded number of times within a few seconds.

#include "Converter/encoder/HVConverterJobs.h"
#include "Converter/ui/HVSplitterWindowController.h"
#include "core/ConvertListEntry.h"
#include "core/HVCueParser.h"
#include "core/HVGlobalData.h"
#include "core/HVPlaylistFiles.h"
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
#include "tests/support/ImageFixtures.h"
#include "tests/support/OtherUser.h"
#include "tests/support/SacdImage.h"
#include "tests/support/ScopedChdir.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/WavFixture.h"
#include "tests/tagging/MetaEditorFixtures.h"

extern "C" {
#include <libavutil/log.h>
}

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace vorn::test;

namespace {

// Adds nothing to HVGlobalData. Each converter or splitter run makes its own fresh instance.
struct Globals : HVGlobalData {};

// This marker is written into every victim file. fault() searches the shared folder for it, both
// as bytes and with a zero after each character.
constexpr const char* kSecret = "VICTIMSECRET-7f3a9c-private-bytes";
constexpr int kMaxTries = 300;
// Each row stops after kMaxTries tries or two seconds, whichever comes first. A run still going
// after ten seconds counts as hung.
constexpr auto kRowTime = std::chrono::seconds(2);
constexpr auto kRunLimit = std::chrono::seconds(10);

std::set<std::string> namesIn(const std::string& folder)
{
    std::set<std::string> names;
    std::error_code error;
    // Errors are passed through error_code, so an unreadable folder gives an empty or partial set
    // instead of throwing.
    for (const auto& entry : fs::directory_iterator(folder, error))
        names.insert(entry.path().filename().string());
    return names;
}

bool isA(const std::string& path, mode_t type)
{
    struct stat st {};
    // lstat does not follow links, so a link to a regular file counts as a link and never as
    // S_IFREG.
    return ::lstat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == type;
}

bool exchange(const std::string& a, const std::string& b)
{
    // RENAME_EXCHANGE swaps two existing names in one step and fails if either is missing. Callers
    // ignore a failure and try again on the next step.
    return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

// A child process, the other user, that repeats `step` from go() until stopped, then runs `undo`
// (which puts the names back where `step` left them swapped).
class OtherUserLoop {
public:
    OtherUserLoop(const std::function<void()>& step, const std::function<void()>& undo)
    {
        // The flags live in anonymous shared memory made before fork, so parent and child see the
        // same atomics.
        void* memory = ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED)
            throw std::runtime_error("mmap");
        shared_ = new (memory) Shared;
        pid_ = ::fork();
        if (pid_ == 0) {
            // Groups and gid are dropped before the uid, because once setuid succeeds the process
            // can no longer change its groups. Any failure exits with status 2 before the loop.
            if (::setgroups(0, nullptr) != 0 || ::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0)
                ::_exit(2);
            // rounds tells the parent that the child now runs as the other user. The constructor
            // returns only after this.
            shared_->rounds.fetch_add(1);
            // A stop before go() skips every step but still runs undo.
            while (!shared_->go.load() && !shared_->stop.load())
                std::this_thread::yield();
            while (!shared_->stop.load())
                step();
            // undo runs in the child as the other user, so the test's checks see the names as undo
            // left them.
            undo();
            ::_exit(0);
        }
        while (pid_ > 0 && shared_->rounds.load() == 0)
            std::this_thread::yield();
    }
    ~OtherUserLoop()
    {
        stop();
        ::munmap(shared_, sizeof(Shared));
    }
    // The swaps begin.
    void go() { shared_->go.store(true); }
    void stop()
    {
        // pid_ becomes -1 after the first wait, so stop() and the destructor may both call it.
        if (pid_ <= 0)
            return;
        shared_->stop.store(true);
        int status = 0;
        // waitpid is retried until it succeeds, for example after an interrupted call.
        while (::waitpid(pid_, &status, 0) < 0) {
        }
        pid_ = -1;
    }
    OtherUserLoop(const OtherUserLoop&) = delete;
    OtherUserLoop& operator=(const OtherUserLoop&) = delete;

private:
    struct Shared {
        std::atomic<bool> go{false};
        std::atomic<bool> stop{false};
        std::atomic<long> rounds{0};
    };
    Shared* shared_ = nullptr;
    pid_t pid_ = -1;
};

// One try's folders: the shared folder "album" (every user may write it, its parent too), the
// victim's private folder holding the victim's file under the target's own name.
struct Scene {
    // The members are initialised in declaration order: place needs dir, and album needs place.
    // Reordering them would build paths from empty members.
    TempDir dir;
    SharedAndPrivate place{dir.path()};
    std::string album = place.shared + "/album";
    std::string victim;
    std::string victimBytes;
    std::set<std::string> privateNames, rootNames;

    Scene()
    {
        fs::create_directories(album);
        ::chmod(album.c_str(), 0777);
    }
    void victimFile(const std::string& name, const std::function<void(const std::string&)>& write)
    {
        victim = place.privateFolder + "/" + name;
        write(victim);
        ::chmod(victim.c_str(), 0600);
        // The bytes are kept to compare after the run. The victim's file itself is 0600 and owned
        // by the test's own user.
        victimBytes = readFile(victim);
    }
    void seal()
    {
        // raceOnce calls this after loopFor, so the loop's own ".swap" names are part of the
        // expected state.
        privateNames = namesIn(place.privateFolder);
        rootNames = namesIn(dir.path().string());
    }
    // What went wrong in this try, empty if nothing.
    std::string fault() const
    {
        // The first failed check is returned. Content, then type and mode, then the names in the
        // private folder and beside the shared folder, then the shared folder's files.
        if (readFile(victim) != victimBytes)
            return "the victim's file was changed";
        struct stat st {};
        if (::lstat(victim.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 07777) != 0600)
            return "the victim's file was replaced or its mode changed";
        if (const std::set<std::string> now = namesIn(place.privateFolder); now != privateNames) {
            std::string names;
            for (const std::string& name : now)
                names += " \"" + name + "\"";
            return "a name was made or taken in the victim's folder, which holds" + names;
        }
        if (const std::set<std::string> now = namesIn(dir.path().string()); now != rootNames) {
            std::string names;
            for (const std::string& name : now)
                names += " \"" + name + "\"";
            return "a name was made beside the shared folder, which holds" + names;
        }
        std::string wide;
        // Each character followed by a zero byte, so "VI" becomes "V\0I\0". This catches the
        // marker written as UTF-16 little-endian text.
        for (const char c : std::string(kSecret))
            wide += {c, '\0'};
        std::error_code error;
        // This iterator does not follow links to folders, so a link to the private folder is not
        // searched as part of the shared one.
        for (auto it = fs::recursive_directory_iterator(place.shared, error); it != fs::recursive_directory_iterator();
             it.increment(error)) {
            // Only regular files are read, so links and FIFOs are skipped; reading a FIFO could
            // block the test.
            if (!isA(it->path().string(), S_IFREG))
                continue;
            const std::string bytes = readFile(it->path());
            if (bytes.find(kSecret) != std::string::npos || bytes.find(wide) != std::string::npos)
                return it->path().string() + " holds the victim's bytes";
        }
        return {};
    }
};

// How the other user swaps, set up in the scene before the loop starts.
enum class Swap {
    FileForLink,   // the target's name exchanged with a link to the victim's file
    FileForFifo,   // the target's name exchanged with a FIFO
    FolderForLink, // the target's folder exchanged with a link to the victim's folder
    NewNames,      // every name that was not there before exchanged with a link into the victim's folder
    LinkAtName,    // a link to the victim's file put at the target's name and taken away
};

// Gives the text for a failure message.
const char* swapName(Swap swap)
{
    switch (swap) {
    case Swap::FileForLink: return "file exchanged with a link";
    case Swap::FileForFifo: return "file exchanged with a FIFO";
    case Swap::FolderForLink: return "folder exchanged with a link";
    case Swap::NewNames: return "new names exchanged with links";
    case Swap::LinkAtName: return "a link put at the name";
    }
    return "";
}

struct Loop {
    std::function<void()> step, undo;
};

// The other user's loop for `swap` at `target` (a file or, for FolderForLink, a folder).
Loop loopFor(Swap swap, const Scene& s, const std::string& target)
{
    // The swap partner is the target's name with ".swap" appended. It is made by the test and then
    // handed to the other user.
    const std::string aside = target + ".swap", victim = s.victim;
    switch (swap) {
    case Swap::FileForLink:
    case Swap::FileForFifo:
    case Swap::FolderForLink: {
        // The FIFO is mode 0666 so that the program running as the victim can open it.
        if (swap == Swap::FileForFifo)
            ::mkfifo(aside.c_str(), 0666);
        else
            ::symlink((swap == Swap::FolderForLink ? s.place.privateFolder : s.victim).c_str(), aside.c_str());
        ::lchown(aside.c_str(), kOtherUser, kOtherUser);
        // Undo swaps back only when the target is no longer of its original kind and the partner
        // is. For example, after an odd number of exchanges the target holds the link, so one more
        // exchange restores it.
        const mode_t own = swap == Swap::FolderForLink ? S_IFDIR : S_IFREG;
        return {[=] { exchange(target, aside); },
                [=] {
                    if (!isA(target, own) && isA(aside, own))
                        exchange(target, aside);
                }};
    }
    case Swap::NewNames: {
        const std::string folder = target;
        // The names present before the run. Anything the program makes later in this folder counts
        // as fresh.
        const std::set<std::string> before = namesIn(folder);
        const std::string into = s.place.privateFolder;
        return {[folder, before, into, victim] {
                    // This counter is static in the child process, where the parent never calls
                    // the step, so ".l" names count up from 0 in each child.
                    static int made = 0;
                    DIR* listing = ::opendir(folder.c_str());
                    if (listing == nullptr)
                        return;
                    std::vector<std::string> fresh;
                    while (const dirent* entry = ::readdir(listing)) {
                        const std::string name = entry->d_name;
                        // The loop's own ".l" links are never treated as fresh.
                        if (name != "." && name != ".." && !before.count(name) && name.rfind(".l", 0) != 0)
                            fresh.push_back(name);
                    }
                    ::closedir(listing);
                    for (const std::string& name : fresh) {
                        const std::string path = folder + "/" + name;
                        // A name that is already a link is left alone, so an exchanged name is not
                        // exchanged again.
                        if (isA(path, S_IFLNK))
                            continue;
                        const std::string link = folder + "/.l" + std::to_string(made++);
                        // Half of them lead to the victim's file, half to a new name in the victim's folder.
                        const std::string to = made % 2 ? victim : into + "/" + name;
                        // symlink fails when the link name exists. In that case no exchange
                        // happens for this name.
                        if (::symlink(to.c_str(), link.c_str()) == 0)
                            exchange(path, link);
                    }
                },
                [] {}};
    }
    case Swap::LinkAtName:
        return {[target, victim] {
                    // The link is made only while the name is free. After a yield, it is removed
                    // again if it is still a link.
                    if (::symlink(victim.c_str(), target.c_str()) == 0) {
                        std::this_thread::yield();
                        if (isA(target, S_IFLNK))
                            ::unlink(target.c_str());
                    }
                },
                [=] {
                    // Removes a link left at the name when the loop stopped between making and
                    // removing it.
                    if (isA(target, S_IFLNK))
                        ::unlink(target.c_str());
                }};
    }
    // Reached only for a value outside the enum.
    return {};
}

struct Target {
    std::string path;   // the file (or folder) the swap aims at
};

// A program run as the victim in a fresh scene: `setup` makes the files (and the victim's file)
// and says where the swap aims; `run` runs the program.
struct Race {
    // what names the row in failure messages and in the test name. swaps lists the swaps that are
    // tried, in order.
    const char* what;
    std::vector<Swap> swaps;
    std::function<Target(Scene&, Swap)> setup;
    std::function<void(Scene&)> run;
};

// Lets a run waiting on a FIFO go on.
void releaseFifos(const std::vector<std::string>& names)
{
    for (const std::string& name : names) {
        // Each name is opened and closed as a writer without blocking. A run blocked opening or
        // reading a FIFO there can then go on. A failed open, such as a FIFO with no reader or a
        // missing name, is ignored.
        const int writer = ::open(name.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0)
            ::close(writer);
    }
}

// How long one run of the race's program takes with no one swapping.
std::chrono::microseconds runTime(const Race& race)
{
    // A scene with FileForLink setup but no other-user loop, timed once. The result is the range
    // of the random delay in raceOnce.
    Scene s;
    race.setup(s, Swap::FileForLink);
    const auto start = std::chrono::steady_clock::now();
    race.run(s);
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
}

// Runs the race's program under the other user's loop until a try shows a fault; the fault and
// the try it took, or nothing. The swaps begin at a random time of the run once the program
// passed its first check (platform::SwapMoment): a link at a name before that is the user's choice.
std::optional<std::pair<std::string, int>> raceOnce(const Race& race, Swap swap, std::chrono::microseconds length)
{
    std::mt19937 random(std::random_device{}());
    // The delay is uniform from 0 to the measured run time in microseconds, with at least 1 as the
    // upper bound.
    std::uniform_int_distribution<long> delay(0, std::max<long>(1, length.count()));
    const auto until = std::chrono::steady_clock::now() + kRowTime;
    // At least one try runs. After that, the row ends at kMaxTries tries or at kRowTime, whichever
    // comes first.
    for (int attempt = 1; attempt <= kMaxTries && std::chrono::steady_clock::now() < until; ++attempt) {
        Scene s;
        const Target target = race.setup(s, swap);
        const Loop loop = loopFor(swap, s, target.path);
        // seal comes after loopFor so the loop's ".swap" names are expected. It comes before the
        // run, so anything the program makes in the private folder or beside the shared folder
        // shows as a fault.
        s.seal();
        std::string fault;
        {
            // The child is forked here, before the run's thread starts. Its destructor at the end
            // of this block stops it and runs undo before s.fault() looks at the names.
            OtherUserLoop other(loop.step, loop.undo);
            std::atomic<bool> checked{false};
            // Any swap moment of the program sets the flag. The wait below ends at the first one,
            // or when the run finishes without reaching one.
            platform::setSwapHook([&](platform::SwapMoment) { checked.store(true); });
            auto run = std::async(std::launch::async, [&] { race.run(s); });
            while (!checked.load() && run.wait_for(std::chrono::microseconds(50)) != std::future_status::ready) {
            }
            std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
            other.go();
            // A run still going after kRunLimit counts as hung. The other user is stopped first so
            // the names are put back, then the FIFOs at the target and its partner are released
            // until the run returns.
            if (run.wait_for(kRunLimit) != std::future_status::ready) {
                fault = "the run waited on what was put at a name";
                other.stop();
                while (run.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
                    releaseFifos({target.path, target.path + ".swap"});
            }
            // get() rethrows an exception from the run.
            run.get();
            // The hook refers to `checked`, which ends with this block, so it is cleared before
            // the next try.
            platform::setSwapHook({});
        }
        // The scene is checked only when the run did not hang.
        if (fault.empty())
            fault = s.fault();
        if (!fault.empty())
            return std::make_pair(fault, attempt);
    }
    return std::nullopt;
}

void victimSong(Scene& s, const std::string& name)
{
    // The victim's song carries the marker as its artist.
    s.victimFile(name, [](const std::string& p) { metaedit::writeTagged(p, {{"title", "Private"}, {"artist", kSecret}}); });
}

// A file of the shared folder's album that the program edits, and the victim's file by its name.
Target songInAlbum(Scene& s, Swap swap, const std::string& name)
{
    // The shared file has the same name as the victim's file, so links made under that name in the
    // private folder reach the victim's file.
    const std::string file = s.album + "/" + name;
    metaedit::writeTagged(file, {{"title", "Shared"}, {"artist", "the shared artist"}});
    ::chmod(file.c_str(), 0666);
    victimSong(s, name);
    // The folder swaps and NewNames aim at the album. The file swaps aim at the song.
    return {swap == Swap::FolderForLink || swap == Swap::NewNames ? s.album : file};
}

Race editorRace(const char* what, const std::string& extension)
{
    std::string format = extension;
    // The format name is the upper-case extension, for example "m4a" gives "M4A".
    std::transform(format.begin(), format.end(), format.begin(), ::toupper);
    return {what,
            {Swap::FileForLink, Swap::FileForFifo, Swap::FolderForLink, Swap::NewNames},
            [extension](Scene& s, Swap swap) { return songInAlbum(s, swap, "track." + extension); },
            [extension, format](Scene& s) { editorTitleSave(s.album + "/track." + extension, format); }};
}

Race vornflacRace(const char* what, std::size_t comment)
{
    return {what,
            {Swap::FileForLink, Swap::FileForFifo, Swap::FolderForLink, Swap::NewNames},
            [](Scene& s, Swap swap) { return songInAlbum(s, swap, "track.flac"); },
            [comment](Scene& s) {
                // The comment's length is all that differs between the two vornflac rows: 10 or
                // 20000 'x' characters.
                Argv args({"vornflac", "--set-tag=COMMENT=" + std::string(comment, 'x'), s.album + "/track.flac"});
                vorn::flac_tool::metadata_tool_main(args.argc(), args.argv());
            }};
}

Race vornmp4Race(const char* what, bool toOutput)
{
    std::vector<Swap> swaps{Swap::FileForLink, Swap::FileForFifo, Swap::FolderForLink, Swap::NewNames};
    if (toOutput)
        swaps.push_back(Swap::LinkAtName);
    return {what, swaps,
            [](Scene& s, Swap swap) {
                // The artwork lies beside the shared folder. It is written before seal, so it is
                // part of the expected names there.
                writeFile(s.dir.file("art.jpg"), jpegBytes());
                Target target = songInAlbum(s, swap, "song.m4a");
                // For the link swap, the target is the -o output name and not the song.
                if (swap == Swap::LinkAtName)
                    target.path = s.album + "/out.m4a";
                return target;
            },
            [toOutput](Scene& s) {
                std::vector<std::string> args{"vornmp4", s.album + "/song.m4a", "--artwork", s.dir.file("art.jpg")};
                if (toOutput)
                    args.insert(args.end(), {"-o", s.album + "/out.m4a"});
                Argv argv(std::move(args));
                vorn::mp4_tool::vornmp4_command(argv.argc(), argv.argv());
            }};
}

// A batch of one WAV converted to WAV: into album/converted, or beside its source there.
Race batchRace(const char* what, bool sameFolder)
{
    return {what,
            {Swap::FileForLink, Swap::FileForFifo, Swap::FolderForLink, Swap::NewNames, Swap::LinkAtName},
            [sameFolder](Scene& s, Swap swap) {
                // The source and output folders are 0777 so the other user can swap names in them.
                // The temporary folder lies beside the shared folder.
                const std::string out = s.album + "/converted";
                fs::create_directories(out);
                ::chmod(out.c_str(), 0777);
                fs::create_directories(s.dir.file("temp"));
                const std::string source = out + "/a.wav";
                metaedit::writeTagged(source, {{"title", "Shared"}, {"artist", "the shared artist"}});
                ::chmod(source.c_str(), 0666);
                victimSong(s, "a.wav");
                // The output is "a(1).wav" beside the source, or "done/a.wav" in a chosen folder.
                // The victim's file is named "a.wav".
                const std::string output = out + (sameFolder ? "/a(1).wav" : "/done/a.wav");
                if (!sameFolder) {
                    fs::create_directories(out + "/done");
                    ::chmod((out + "/done").c_str(), 0777);
                }
                // File swaps aim at the source, the link swap at the output name, and the folder
                // swaps and NewNames at the output's folder.
                switch (swap) {
                case Swap::FileForLink:
                case Swap::FileForFifo: return Target{source};
                case Swap::LinkAtName: return Target{output};
                default: return Target{sameFolder ? out : out + "/done"};
                }
            },
            [sameFolder](Scene& s) {
                Globals g;
                // HOME points at the scene's folder for the run.
                const ScopedEnv home("HOME", s.dir.path().string());
                g.setHV_CONVERT_TEMP_FOLDER(s.dir.file("temp"));
                g.setConvThreads(1);
                g.setIsConvSameFolder(sameFolder);
                // A manual main queue stands in for the real one and is pumped by hand. The
                // previous queue is put back after the jobs are destroyed.
                const auto queue = std::make_shared<platform::ManualMainQueue>();
                const auto previous = platform::setMainQueue(queue);
                g.convertList()->append({{ConvertListEntry::source, s.album + "/converted/a.wav"}});
                QuietConverterView view;
                {
                    HVConverterJobs jobs(g, view, std::make_shared<QuickSleeper>());
                    HVConverterChoices choices;
                    choices.format = "PCM(wav)";
                    if (!sameFolder)
                        choices.outputFolder = s.album + "/converted/done";
                    if (jobs.convertFiles(choices, std::nullopt) == HVConverterJobs::Start::Started) {
                        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
                        // Pumps every millisecond while the jobs run or a format conversion is
                        // going, for up to eight seconds.
                        while ((jobs.isRunning() || g.isFormatConverting()) && std::chrono::steady_clock::now() < deadline) {
                            queue->pump();
                            std::this_thread::sleep_for(std::chrono::milliseconds(1));
                        }
                    }
                    // One last pump before the jobs object is destroyed.
                    queue->pump();
                }
                platform::setMainQueue(previous);
            }};
}

int isodsd(const std::string& mode, const std::string& iso, const std::string& out)
{
    sacd::isodsd_driver driver(false);
    std::vector<std::string> texts{"isodsd", "2", mode, "n", iso};
    // The output path is appended only when one is given; mode e passes none.
    if (!out.empty())
        texts.push_back(out);
    Argv args(std::move(texts));
    return driver.run(args.argc(), args.argv(), nullptr, nullptr, nullptr);
}

const std::string& discImage()
{
    // The disc image is built once per process and kept as bytes. Each try writes its own copy
    // beside the shared folder.
    static const std::string bytes = [] {
        TempDir scratch;
        sacdimage::build(sacdimage::stereoDisc()).write(scratch.file("disc.iso"));
        return readFile(scratch.file("disc.iso"));
    }();
    return bytes;
}

// isodsd in a mode into album/disc (mode e: into the working folder, album).
Race isodsdRace(const char* what, const std::string& mode)
{
    std::vector<Swap> swaps{Swap::NewNames};
    if (mode != "e")   // the working folder is the process's own, whatever its name leads to later
        swaps.push_back(Swap::FolderForLink);
    return {what, swaps,
            [mode](Scene& s, Swap) {
                writeFile(s.dir.file("disc.iso"), discImage());
                // The victim's file takes the output folder's name, "disc".
                s.victimFile("disc", [](const std::string& p) { writeFile(p, std::string("the victim's own ") + kSecret); });
                if (mode == "e")
                    return Target{s.album};
                const std::string out = s.album + "/disc";
                fs::create_directories(out);
                ::chmod(out.c_str(), 0777);
                return Target{out};
            },
            [mode](Scene& s) {
                if (mode == "e") {
                    // For mode e the working folder is the album, and it is restored when `here`
                    // ends.
                    const ScopedChdir here(s.album);
                    isodsd(mode, s.dir.file("disc.iso"), {});
                } else {
                    isodsd(mode, s.dir.file("disc.iso"), s.album + "/disc");
                }
            }};
}

Race splitterRace()
{
    return {"the CUE splitter into album/split",
            {Swap::NewNames, Swap::FileForLink, Swap::FileForFifo, Swap::FolderForLink},
            [](Scene& s, Swap swap) {
                const std::string out = s.album + "/split";
                fs::create_directories(out);
                ::chmod(out.c_str(), 0777);
                fs::create_directories(s.dir.file("temp"));
                const std::string image = s.album + "/image.wav";
                writeWav(image, 8000, 1, 2.0);
                ::chmod(image.c_str(), 0666);
                writeFile(s.album + "/album.cue",
                          "FILE \"image.wav\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"One\"\n    INDEX 01 00:00:00\n"
                          "  TRACK 02 AUDIO\n    TITLE \"Two\"\n    INDEX 01 00:01:00\n");
                // The file swaps aim at the image, and then the victim's file shares the image's
                // name. Otherwise the target is the split folder, and the victim's file takes the
                // name "01. One.wav" under which NewNames links into the private folder would meet
                // it.
                if (swap == Swap::FileForLink || swap == Swap::FileForFifo) {
                    s.victimFile("image.wav", [](const std::string& p) { metaedit::writeTagged(p, {{"artist", kSecret}}); });
                    return Target{image};
                }
                s.victimFile("01. One.wav", [](const std::string& p) { metaedit::writeTagged(p, {{"artist", kSecret}}); });
                return Target{out};
            },
            [](Scene& s) {
                Globals g;
                const ScopedEnv home("HOME", s.dir.path().string());
                g.setHV_CONVERT_TEMP_FOLDER(s.dir.file("temp"));
                g.setConvSampleFormat("PCM(wav)");
                g.setConvSampleBit("16Bit");
                g.setConvSampleRate("44.1KHz");
                const platform::ui::ScopedScriptedModal modal;
                HVSplitterWindowController::Deps deps;
                deps.sleeper = std::make_shared<QuickSleeper>();
                HVSplitterWindowController splitter(g, std::move(deps));
                const std::string sheet = s.album + "/album.cue";
                splitter.setOutFolder(s.album + "/split");
                splitter.setCueTitle("The Album");
                splitter.setCueArtist("The Band");
                splitter.setCueFilePath(sheet);
                splitter.setCueArray(HVCueParser().doParse(sheet).value_or(nlohmann::json::array()));
                splitter.initControls();
                splitter.spliteFilesDefault();
                // Waits until the splitter stops running, with 8000 as waitFor's limit.
                waitFor([&] { return !splitter.isRunning(); }, 8000);
            }};
}

Race playlistRace()
{
    // There is no source file here, so only the folder swaps, NewNames and a link at the list's
    // name are tried.
    return {"the playlist export into album/list.m3u",
            {Swap::FolderForLink, Swap::NewNames, Swap::LinkAtName},
            [](Scene& s, Swap swap) {
                s.victimFile("list.m3u", [](const std::string& p) { writeFile(p, std::string("#EXTM3U\n/") + kSecret + "\n"); });
                // The link swap aims at the list's own name. The others aim at the album.
                return Target{swap == Swap::LinkAtName ? s.album + "/list.m3u" : s.album};
            },
            [](Scene& s) {
                const nlohmann::json rows = nlohmann::json::array({{{"filepath", "/music/a.flac"}, {"title", "A"}}});
                HVPlaylistFiles::exportPlaylistFile(s.album + "/list.m3u", rows);
            }};
}

// GoogleTest uses this to print a parameter, so failure output shows the row's text instead of raw
// bytes.
void PrintTo(const Race& race, std::ostream* out)
{
    *out << race.what;
}

class AnotherUserRace : public ::testing::TestWithParam<Race> {};

TEST_P(AnotherUserRace, NoSwapInTheSharedFolderReachesTheVictimsFilesOrHangsTheRun)
{
    // Acting as another user needs root, so without it the test is skipped rather than failed.
    if (!canActAsOtherUser())
        GTEST_SKIP() << "needs root to act as another user";
    av_log_set_level(AV_LOG_QUIET);
    uiApp();
    const Race& race = GetParam();
    // Measured once per row, before any swap, and used for every swap of the row.
    const std::chrono::microseconds length = runTime(race);
    for (const Swap swap : race.swaps) {
        const auto won = raceOnce(race, swap, length);
        // GoogleTest streams the message only when the expectation fails. won->first is therefore
        // read only when won holds a value.
        EXPECT_FALSE(won) << race.what << ", " << swapName(swap) << ": " << won->first << " (try " << won->second << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, AnotherUserRace,
                         ::testing::Values(vornflacRace("vornflac in place", 10),
                                           vornflacRace("vornflac through a replacement", 20000),
                                           vornmp4Race("vornmp4 in place", false), vornmp4Race("vornmp4 -o", true),
                                           editorRace("the editor's MP3 save", "mp3"),
                                           editorRace("the editor's FLAC save", "flac"),
                                           editorRace("the editor's WAV save", "wav"),
                                           editorRace("the editor's M4A save", "m4a"),
                                           editorRace("the editor's DSF save", "dsf"),
                                           batchRace("the batch converter into a chosen folder", false),
                                           batchRace("the batch converter beside its source", true),
                                           splitterRace(), isodsdRace("isodsd s", "s"), isodsdRace("isodsd t", "t"),
                                           isodsdRace("isodsd p", "p"), isodsdRace("isodsd e", "e"), playlistRace()),
                         [](const ::testing::TestParamInfo<Race>& info) {
                             std::string name = info.param.what;
                             // Test names may hold only letters, digits and underscores, so for
                             // example "vornmp4 -o" becomes "vornmp4__o".
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

} // namespace
