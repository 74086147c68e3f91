#include "app/HVSingleInstance.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <vector>

namespace {

TEST(HVSingleInstance, OnlyAbsolutePathsAreTaken)
{
    const QByteArray request = "/music/a.flac\nrelative/b.flac\n\n/music/../music/c.dsf\n/music/d\xc3\xa9.wav\n";
    EXPECT_EQ(HVSingleInstance::parseRequest(request),
              (QStringList{"/music/a.flac", "/music/c.dsf", QString::fromUtf8("/music/d\xc3\xa9.wav")}));
    EXPECT_TRUE(HVSingleInstance::parseRequest("").isEmpty());
    EXPECT_TRUE(HVSingleInstance::parseRequest("rm -rf /\n").isEmpty());
}

TEST(HVSingleInstance, ASecondLaunchHandsItsFilesToTheFirst)
{
    vorn::test::qtApp();
    vorn::test::TempDir dir;
    const QString path = QString::fromStdString(dir.file("run/vorn-player/instance"));
    ::mkdir(dir.file("run").c_str(), 0755);
    {
        HVSingleInstance first([](const QStringList&) {});
        ASSERT_TRUE(first.listen(path));
        struct stat info {};
        ASSERT_EQ(::stat(dir.file("run/vorn-player").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }

    // A launch with files hands them over; one without files hands over an empty request, which
    // brings the running player forward instead of starting a second one.
    const std::vector<QStringList> launches = {{"/music/a.flac", "/music/b.flac"}, {}};
    for (const QStringList& files : launches) {
        std::vector<QStringList> received;
        HVSingleInstance first([&](const QStringList& paths) { received.push_back(paths); });
        ASSERT_TRUE(first.listen(path));
        EXPECT_TRUE(HVSingleInstance::handOver(files, path)) << files.size();
        QElapsedTimer timer;
        timer.start();
        while (received.empty() && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(received, std::vector<QStringList>{files});
    }
}

TEST(HVSingleInstance, NoRunningInstanceMeansNoHandOver)
{
    vorn::test::qtApp();
    vorn::test::TempDir dir;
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
    vorn::test::writeFile(path.toStdString(), "");  // left behind
    HVSingleInstance next([](const QStringList&) {});
    EXPECT_TRUE(next.listen(path));
}

} // namespace
