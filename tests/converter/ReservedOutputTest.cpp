#include "Converter/driver/DriverInstance.h"
#include "Converter/encoder/MediaCheck.h"
#include "Converter/encoder/OutputName.h"
#include "platform/foundation/HeldNames.h"
#include "tests/converter/DriverHarness.h"
#include "tests/support/Fixtures.h"
#include "tests/support/FlacFixture.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/OtherUser.h"
#include "tests/support/TempDir.h"
#include "tests/support/WavFixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>

namespace fs = std::filesystem;
using namespace vorn::test;

namespace {

// A shared folder "album" another user may write into, with a file of the victim's named as the
// output will be in the victim's private folder.
struct Scene {
    TempDir dir;
    SharedAndPrivate place{dir.path()};
    std::string album = place.shared + "/album";
    std::string victim = place.privateFolder + "/track.wav";
    std::string input = dir.file("in.wav");

    Scene()
    {
        fs::create_directories(album);
        ::chmod(album.c_str(), 0777);
        writeFile(victim, "the victim's own bytes");
        ::chmod(victim.c_str(), 0600);
        writeWav(input, 44100, 2, 1.0);
    }

    // The other user puts a link to the victim's file at the output's name, or a link to the
    // victim's folder in place of the output's folder.
    bool swap(const std::string& output, bool folder) const
    {
        return asOtherUser([&] {
            if (folder)
                return ::rename(album.c_str(), (album + "-moved").c_str()) == 0
                    && ::symlink(place.privateFolder.c_str(), album.c_str()) == 0;
            return ::unlink(output.c_str()) == 0 && ::symlink(victim.c_str(), output.c_str()) == 0;
        });
    }
};

} // namespace

// A reserved output whose name or folder another user swaps for a link after the reservation is
// written through what the reservation made, by the driver (with -y, as the converter and the
// splitter run it) and by the tag-named copy: the victim's file keeps its bytes and no file is
// made in the victim's folder. Where the folder was swapped, the output is in the folder the
// reservation was made in; where the name was, the writer says the output is not in its place.
TEST(ReservedOutput, ALinkSwappedInAfterTheReservationIsNeverWrittenThrough)
{
    if (!canActAsOtherUser())
        GTEST_SKIP() << "needs root to act as another user";
    const struct Writer {
        const char* what;
        std::function<bool(const Scene&, const std::string&)> write;
    } writers[] = {
        {"the driver",
         [](const Scene& s, const std::string& out) {
             DriverHarness h(Open::Everything);
             return h.run({"halvoran", "-y", "-i", s.input, out}) == 0;
         }},
        {"the tag-named copy",
         [](const Scene& s, const std::string& out) {
             return converter::copyIntoReserved(s.input, out) == converter::ReservedCopy::Copied;
         }},
    };
    for (const Writer& writer : writers) {
        for (const bool folder : {false, true}) {
            SCOPED_TRACE(std::string(writer.what) + (folder ? ", folder swapped" : ", name swapped"));
            const Scene scene;
            const std::string out = converter::reserveOutputPath(scene.album, "track", "wav");
            ASSERT_EQ(out, scene.album + "/track.wav");
            ASSERT_TRUE(scene.swap(out, folder));
            EXPECT_EQ(writer.write(scene, out), folder);
            converter::releaseOutputPath(out, false);
            EXPECT_EQ(readFile(scene.victim), "the victim's own bytes");
            // Its file, the file's second link and the victim's track: nothing new.
            EXPECT_EQ(std::distance(fs::directory_iterator(scene.place.privateFolder), fs::directory_iterator()), 3);
            if (folder) {
                EXPECT_TRUE(converter::holdsAudio(scene.album + "-moved/track.wav"));
            }
        }
    }
}

// A source is opened beneath its folder right before it is read: a link another user put on the
// way is refused, and a name swapped after the open is not what the driver, the cover look-up,
// the rate look-up or the declared length read (the victim's file: 48 kHz, 3 s, a cover).
TEST(ReservedOutput, ASourceIsReadFromWhatWasOpenedBeneathItsFolder)
{
    if (!canActAsOtherUser())
        GTEST_SKIP() << "needs root to act as another user";
    const Scene scene;
    const std::string picture = jpegBytes();
    const FlacPicture cover{"image/jpeg", picture};
    writeFlac(scene.victim, PcmSpec{2, 48000, 16, false, 3 * 48000}, {}, &cover);
    const std::string image = scene.album + "/image.wav";
    writeWav(image, 44100, 2, 1.0);
    const platform::HeldFolder folder(scene.place.shared);

    // A link to the victim's folder on the way.
    ASSERT_TRUE(asOtherUser([&] { return ::symlink(scene.place.privateFolder.c_str(), (scene.place.shared + "/disc").c_str()) == 0; }));
    const platform::HeldSource through(folder.fd, scene.place.shared, "disc/track.wav");
    EXPECT_FALSE(through.isHeld());
    EXPECT_NE(through.error().find("symbolic link"), std::string::npos) << through.error();

    // The name swapped for a link once the source is open.
    const platform::HeldSource source(folder.fd, scene.place.shared, "album/image.wav");
    ASSERT_TRUE(source.isHeld()) << source.error();
    ASSERT_TRUE(asOtherUser([&] {
        return ::rename(image.c_str(), (image + ".old").c_str()) == 0 && ::symlink(scene.victim.c_str(), image.c_str()) == 0;
    }));
    EXPECT_EQ(converter::audioSampleRate(image), 44100);
    EXPECT_EQ(converter::fileCover(image).stream, -1);
    EXPECT_EQ(converter::coverArguments(converter::fileCover(image), true), (std::vector<std::string>{"-map", "0:a:0"}));
    EXPECT_NEAR(converter::audioSeconds(image), 1.0, 0.01);
    DriverHarness h(Open::Everything);
    const std::string out = scene.dir.file("cut.wav");
    ASSERT_EQ(h.run({"halvoran", "-y", "-i", image, out}), 0);
    EXPECT_NEAR(converter::audioSeconds(out), 1.0, 0.01);
}

// A held source that no format reads is named as one even when another file, or nothing, has its
// name by the time the run looks: the driver decides by the file held, never by the name.
TEST(ReservedOutput, AHeldSourceIsJudgedByTheFileHeldNotByItsName)
{
    TempDir dir;
    const std::string notes = dir.file("notes.m4a"), out = dir.file("out.wav");
    writeFile(notes, "a text file under an audio name\n");
    const platform::HeldSource source(notes);
    ASSERT_TRUE(source.isHeld()) << source.error();
    for (const bool folderInItsPlace : {false, true}) {
        SCOPED_TRACE(folderInItsPlace ? "a folder at its name" : "nothing at its name");
        fs::remove(notes);
        if (folderInItsPlace)
            fs::create_directory(notes);
        DriverHarness h(Open::Everything);
        EXPECT_NE(h.run({"halvoran", "-y", "-i", notes, out}), 0);
        EXPECT_TRUE(std::any_of(h.messages.begin(), h.messages.end(), [&](const auto& m) {
            return m.second == notes + ": not a media file (no format matches its content and no stream can be read)\n";
        }));
        fs::remove_all(notes);
    }
}

// Two jobs of one source (a list that names a file twice): the second takes the file the first
// holds, even when the name was given to another file in between, and whichever ends first, the
// other still reads that file until it ends too.
TEST(ReservedOutput, TwoJobsOfOneSourceReadTheFileTheFirstOpened)
{
    TempDir dir;
    const std::string path = dir.file("song.wav");
    for (const bool firstEndsFirst : {true, false}) {
        SCOPED_TRACE(firstEndsFirst ? "the first job ends first" : "the second job ends first");
        writeWav(path, 8000, 1, 1.0);
        auto first = std::make_unique<platform::HeldSource>(path);
        ASSERT_TRUE(first->isHeld()) << first->error();
        fs::rename(path, path + ".old");
        writeWav(path, 8000, 1, 0.5);
        auto second = std::make_unique<platform::HeldSource>(path);
        ASSERT_TRUE(second->isHeld()) << second->error();
        EXPECT_NEAR(converter::audioSeconds(path), 1.0, 0.01);
        (firstEndsFirst ? first : second).reset();
        EXPECT_NEAR(converter::audioSeconds(path), 1.0, 0.01);
        (firstEndsFirst ? second : first).reset();
        EXPECT_NEAR(converter::audioSeconds(path), 0.5, 0.01);
        EXPECT_FALSE(platform::isHeldName(path));
    }
}

// A held output folder is reached through the user's own links and those of the owner of the
// folder a link stands in, never through another user's link in a shared folder.
TEST(ReservedOutput, AHeldFolderFollowsOnlyTheLinksOfTheUserOrOfTheFoldersOwner)
{
    if (!canActAsOtherUser())
        GTEST_SKIP() << "needs to act as another user (root)";
    Scene s;
    const std::string theirs = s.place.shared + "/theirs";
    fs::create_directories(theirs);
    ASSERT_EQ(::chown(theirs.c_str(), kOtherUser, kOtherUser), 0);
    fs::create_directories(s.album + "/sub");
    const auto link = [](const std::string& to, const std::string& at, bool otherUsers) {
        fs::create_symlink(to, at);
        if (otherUsers)
            ASSERT_EQ(::lchown(at.c_str(), kOtherUser, kOtherUser), 0);
    };
    link(s.album, s.place.shared + "/own", false);
    link("own/sub", s.place.shared + "/own-chain", false);
    link(s.place.privateFolder, s.place.shared + "/foreign", true);
    link(s.album, theirs + "/their-own", true);
    link(s.victim, s.place.shared + "/to-a-file", false);
    struct Case {
        const char* path;   // beneath the shared folder
        std::string reaches;   // the folder held; empty: refused with `error`
        int error;
    } const cases[] = {
        {"album", s.album, 0},
        {"own", s.album, 0},
        {"own-chain", s.album + "/sub", 0},
        {"own/sub/..", s.album, 0},
        {"theirs/their-own", s.album, 0},
        {"foreign", "", EPERM},
        {"foreign/private", "", EPERM},
        {"to-a-file", "", ENOTDIR},
        {"missing", "", ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        errno = 0;
        const platform::HeldFolder held(s.place.shared + "/" + c.path);
        const int error = errno;
        if (c.reaches.empty()) {
            EXPECT_EQ(held.fd, -1);
            EXPECT_EQ(error, c.error);
            continue;
        }
        struct stat got {}, want {};
        ASSERT_GE(held.fd, 0) << std::strerror(error);
        ASSERT_EQ(::fstat(held.fd, &got), 0);
        ASSERT_EQ(::stat(c.reaches.c_str(), &want), 0);
        EXPECT_TRUE(got.st_dev == want.st_dev && got.st_ino == want.st_ino);
    }
}
