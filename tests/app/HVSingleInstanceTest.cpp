/*
 * Tests the single-instance channel between launches of the player. parseRequest keeps only the
 * absolute lines of a newline-separated request. listen creates the socket and a private folder
 * for it, and handOver connects to a running listener and delivers a file list; that list reaches
 * the listener's callback only while the Qt event loop is served. Further cases check that a
 * leftover socket file is replaced, and that socketPath refuses runtime folders not private to
 * this user. They also check that a listener of another user gets nothing, and that unfinished
 * connections are dropped by time-out or by the held-connection cap.
 */
#include "app/HVSingleInstance.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/ScopedChdir.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A user id other than root's. The root-only cases chown folders to it and drop a forked
// listener's ids to it, so socketPath and handOver meet something owned by another user.
constexpr uid_t kOtherUser = 65534;

// Serves the Qt events until the condition holds (at most ten seconds).
bool serveUntil(const std::function<bool()>& condition)
{
    QElapsedTimer timer;
    timer.start();
    // Each pass gives the event loop up to 20 ms, so the condition is checked about every 20 ms;
    // false comes back once more than 10000 ms have gone by without it holding.
    while (!condition()) {
        if (timer.elapsed() > 10000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

TEST(HVSingleInstance, OnlyAbsolutePathsAreTaken)
{
    // The relative line is dropped and the empty line skipped. The line with ".." is expected back
    // in its normalised form, and the last line's UTF-8 bytes must come back decoded.
    const QByteArray request = "/music/a.flac\nrelative/b.flac\n\n/music/../music/c.dsf\n/music/d\xc3\xa9.wav\n";
    EXPECT_EQ(HVSingleInstance::parseRequest(request),
              (QStringList{"/music/a.flac", "/music/c.dsf", QString::fromUtf8("/music/d\xc3\xa9.wav")}));
    EXPECT_TRUE(HVSingleInstance::parseRequest("").isEmpty());
    // A line that does not begin with '/' is refused even though it contains one.
    EXPECT_TRUE(HVSingleInstance::parseRequest("rm -rf /\n").isEmpty());
}

TEST(HVSingleInstance, ASecondLaunchHandsItsFilesToTheFirst)
{
    vorn::test::qtApp();
    vorn::test::TempDir dir;
    // The socket lies two folders below "run" and only "run" is created here, so listen has to
    // create "vorn-player" itself.
    const QString path = QString::fromStdString(dir.file("run/vorn-player/instance"));
    ::mkdir(dir.file("run").c_str(), 0755);
    {
        HVSingleInstance first([](const QStringList&) {});
        ASSERT_TRUE(first.listen(path));
        struct stat info {};
        ASSERT_EQ(::stat(dir.file("run/vorn-player").c_str(), &info), 0);
        // Only the permission bits are compared; the folder listen made must give no access to
        // group or others.
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }

    // A launch with files hands them over; one without files hands over an empty request, which
    // brings the running player forward instead of starting a second one.
    const std::vector<QStringList> launches = {{"/music/a.flac", "/music/b.flac"}, {}};
    // Each pass makes a fresh listener on the same path after the previous one went out of scope,
    // so this also shows the path can be listened on again.
    for (const QStringList& files : launches) {
        std::vector<QStringList> received;
        HVSingleInstance first([&](const QStringList& paths) { received.push_back(paths); });
        ASSERT_TRUE(first.listen(path));
        EXPECT_TRUE(HVSingleInstance::handOver(files, path)) << files.size();
        // The callback runs from the event loop, so events must be served before received is
        // filled.
        serveUntil([&] { return !received.empty(); });
        // An empty file list arrives as one call with an empty QStringList, not as no call at all.
        EXPECT_EQ(received, std::vector<QStringList>{files});
    }
}

TEST(HVSingleInstance, NoRunningInstanceMeansNoHandOver)
{
    vorn::test::qtApp();
    vorn::test::TempDir dir;
    // The folder "none" does not exist, so there is no listener to connect to and handOver must
    // report false.
    EXPECT_FALSE(HVSingleInstance::handOver({"/music/a.flac"}, QString::fromStdString(dir.file("none/instance"))));
}

TEST(HVSingleInstance, AStaleSocketIsReplaced)
{
    vorn::test::qtApp();
    vorn::test::TempDir dir;
    const QString path = QString::fromStdString(dir.file("vorn-player/instance"));
    {
        HVSingleInstance crashed([](const QStringList&) {});
        ASSERT_TRUE(crashed.listen(path));
    }
    // Puts a plain empty file where the socket was, as a crashed run would leave behind; listen
    // must still succeed on that path.
    vorn::test::writeFile(path.toStdString(), "");  // left behind
    HVSingleInstance next([](const QStringList&) {});
    EXPECT_TRUE(next.listen(path));
}

// Where the runtime folder is not a private folder of this user, no instance is shared: a
// listener put where the socket would be (for an unset runtime folder, under the relative name
// "vorn-player/instance") gets nothing.
TEST(HVSingleInstance, OnlyAPrivateRuntimeFolderHoldsTheSocket)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "folders of another user need root";
    vorn::test::qtApp();
    vorn::test::TempDir dir;
    namespace fs = std::filesystem;
    fs::create_directories(dir.path() / "tmp");
    const std::string ownPrivate = dir.file("own");
    ::mkdir(ownPrivate.c_str(), 0700);
    struct Case {
        const char* name;
        // nullopt stands for the variable unset and an empty string for it set to empty, as the
        // case names state.
        std::optional<std::string> runtime;   // $XDG_RUNTIME_DIR
        std::function<void()> prepare;
        // Whether socketPath should return the expected path and handOver should reach the
        // listener.
        bool shared;
    };
    // Without $XDG_RUNTIME_DIR, Qt's fallback folder in $TMPDIR; another user made it first.
    const auto foreignFallback = [] {
        // With the runtime variable unset or empty, Qt's RuntimeLocation is its fallback under
        // TMPDIR; giving that folder to kOtherUser makes it foreign.
        const QString fallback = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        ASSERT_FALSE(fallback.isEmpty());
        ASSERT_EQ(::chown(QFile::encodeName(fallback).constData(), kOtherUser, kOtherUser), 0);
    };
    const std::vector<Case> cases = {
        {"private", ownPrivate, [] {}, true},
        {"unset, the fallback another user's", std::nullopt, foreignFallback, false},
        {"empty, the fallback another user's", std::string(), foreignFallback, false},
        {"relative", std::string("run"), [] { ::mkdir("run", 0700); }, false},
        {"another user's", dir.file("foreign"),
         [&] {
             ::mkdir(dir.file("foreign").c_str(), 0700);
             ASSERT_EQ(::chown(dir.file("foreign").c_str(), kOtherUser, kOtherUser), 0);
         },
         false},
        {"open to others", dir.file("open"), [&] { ::mkdir(dir.file("open").c_str(), 0755); }, false},
        {"a symbolic link", dir.file("link"), [&] { fs::create_directory_symlink(ownPrivate, dir.file("link")); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vorn::test::TempDir shared;
        // A fresh working folder per case, so the relative runtime "run" and the relative socket
        // name land in a clean place.
        vorn::test::ScopedChdir into(shared.path());
        vorn::test::ScopedEnv tmp("TMPDIR", dir.file("tmp"));
        vorn::test::ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime);
        c.prepare();
        const std::string runtimeFolder = c.runtime.value_or("");
        // For example, a runtime of ".../own" gives ".../own/vorn-player/instance", while an unset
        // or empty one gives the relative "vorn-player/instance".
        const QString expected =
            QString::fromStdString(runtimeFolder.empty() ? "vorn-player/instance" : runtimeFolder + "/vorn-player/instance");
        // A relative socket name lies in the temporary folder, for the listener as for the client.
        const fs::path socketFolder =
            fs::path(QDir(QDir::tempPath()).absoluteFilePath(expected).toStdString()).parent_path();
        fs::create_directories(socketFolder);
        // The listener's own folder is made private in every case, so the cases differ only in the
        // runtime folder above it.
        fs::permissions(socketFolder, fs::perms::owner_all);
        QLocalServer listener;
        // A real listener sits at the expected place in every case. A false from handOver can
        // therefore come only from socketPath refusing the folder, not from a missing server.
        ASSERT_TRUE(listener.listen(expected)) << listener.errorString().toStdString();

        const QString path = HVSingleInstance::socketPath();
        // A refused folder yields an empty path.
        EXPECT_EQ(path, c.shared ? expected : QString());
        EXPECT_EQ(HVSingleInstance::handOver({"/music/a.flac"}), c.shared);
        // Emptying TMPDIR between cases removes the fallback folder a case chowned, so the next
        // case's lookup starts afresh.
        fs::remove_all(dir.path() / "tmp");
        fs::create_directories(dir.path() / "tmp");
    }
}

// A socket of this user's folder that another user listens on (left there by root, say) is
// not handed anything.
TEST(HVSingleInstance, AListenerOfAnotherUserGetsNothing)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a process of another user needs root";
    vorn::test::qtApp();
    vorn::test::TempDir dir;
    const std::string folder = dir.file("vorn-player");
    ::mkdir(folder.c_str(), 0700);
    const std::string path = folder + "/instance";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path has a fixed size and must keep room for the terminating zero that address{} leaves
    // after the copied bytes.
    ASSERT_LT(path.size(), sizeof address.sun_path);
    path.copy(address.sun_path, path.size());

    // The child writes one byte once it listens. Reading that byte orders the handOver after the
    // listener is ready.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The listener's credentials are taken when it starts listening.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // bind runs while still root, so the socket file can be made in the root-owned private
        // folder; the ids drop before listen.
        if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::setresuid(kOtherUser, kOtherUser, kOtherUser) != 0 || ::listen(fd, 8) != 0)
            ::_exit(1);
        const char byte = 1;
        if (::write(ready[1], &byte, 1) != 1)
            ::_exit(1);
        // The child never returns into the test; it waits for the SIGKILL below.
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    const bool listening = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    // handOver is tried only when the child reported listening. The child is killed and reaped
    // before the assertions, so a failed ASSERT leaves no process behind.
    const bool handedOver = listening && HVSingleInstance::handOver({"/music/a.flac"}, QString::fromStdString(path));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ASSERT_TRUE(listening);
    EXPECT_FALSE(handedOver);
}

// Connections that never finish their request are closed after the time-out, and of too many
// at once the oldest go; a whole request still gets through.
TEST(HVSingleInstance, UnfinishedRequestsAreDropped)
{
    vorn::test::qtApp();
    vorn::test::TempDir dir;
    const QString path = QString::fromStdString(dir.file("vorn-player/instance"));
    struct Case {
        const char* name;
        int timeoutMs;
        int connections;
    };
    // A 200 ms time-out closes all three idle connections. A ten-minute time-out never fires in
    // the test, so only the cap acts: kMaxHeldConnections+5 connections leave five closed.
    const std::vector<Case> cases = {
        {"idle past the time-out", 200, 3},
        {"more than are held", 600000, HVSingleInstance::kMaxHeldConnections + 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<QStringList> received;
        HVSingleInstance first([&](const QStringList& paths) { received.push_back(paths); });
        first.setRequestTimeout(c.timeoutMs);
        ASSERT_TRUE(first.listen(path));
        std::vector<std::unique_ptr<QLocalSocket>> clients;
        for (int i = 0; i < c.connections; ++i) {
            clients.push_back(std::make_unique<QLocalSocket>());
            clients.back()->connectToServer(path);
            ASSERT_TRUE(clients.back()->waitForConnected(1000));
            // No newline ends the line, so the listener holds the connection waiting for more.
            clients.back()->write("/music/half");   // no end
            clients.back()->flush();
            // Waiting until the listener holds a connection before opening the next keeps
            // acceptance in creation order, so the oldest connections are the lowest indexes.
            ASSERT_TRUE(serveUntil([&] { return first.heldConnections() > 0; }));
        }
        // timeoutMs below 1000 marks the time-out case, where every connection closes. Otherwise
        // connections minus the cap close, so with kMaxHeldConnections+5 connections exactly 5
        // close.
        const int expectedClosed = c.timeoutMs < 1000 ? c.connections : c.connections - HVSingleInstance::kMaxHeldConnections;
        const auto closed = [&] {
            int n = 0;
            for (const auto& client : clients)
                n += client->state() == QLocalSocket::UnconnectedState;
            return n;
        };
        EXPECT_TRUE(serveUntil([&] { return closed() == expectedClosed; })) << closed();
        EXPECT_LE(first.heldConnections(), HVSingleInstance::kMaxHeldConnections);
        // The oldest are the ones closed.
        for (int i = 0; i < expectedClosed; ++i)
            EXPECT_EQ(clients[std::size_t(i)]->state(), QLocalSocket::UnconnectedState) << i;

        // After the drops, a whole request on a new connection still reaches the callback.
        EXPECT_TRUE(HVSingleInstance::handOver({"/music/a.flac"}, path));
        EXPECT_TRUE(serveUntil([&] { return !received.empty(); }));
        EXPECT_EQ(received, std::vector<QStringList>{{"/music/a.flac"}});
    }
}

} // namespace
