/*
 * Tests the desktop helpers through a fake backend that records each call. The fixture installs
 * the fake with setDesktopBackend and puts the earlier backend back afterwards. The helpers check
 * their input before calling the backend, so the counts of recorded calls show which inputs were
 * refused: web addresses without a host, missing files and programs that do not resolve to a
 * runnable path.
 */
#include "platform/ui/DesktopServices.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace platform::ui;

struct FakeBackend : DesktopBackend {
    bool openUrl(const QUrl& url) override
    {
        opened << url.toString();
        return true;
    }
    bool showItemInFileManager(const QUrl& file) override
    {
        shown << file.toLocalFile();
        // Returns fileManager, so a test can make the file manager fail and see the fallback.
        return fileManager;
    }
    bool moveToTrash(const QString& path) override
    {
        trashed << path;
        return true;
    }
    bool startProgram(const QString& program, const QStringList& arguments) override
    {
        started << program;
        startedArguments = arguments;
        return true;
    }
    bool fileManager = true;
    QStringList opened, shown, trashed, started, startedArguments;
};

class DesktopServices : public ::testing::Test {
protected:
    // setDesktopBackend hands back the backend it replaces, which is kept for TearDown.
    void SetUp() override { previous_ = setDesktopBackend(fake_); }
    void TearDown() override { setDesktopBackend(previous_); }
    std::shared_ptr<FakeBackend> fake_ = std::make_shared<FakeBackend>();
    std::shared_ptr<DesktopBackend> previous_;
};

TEST_F(DesktopServices, OnlyWebAddressesAreOpened)
{
    struct Case {
        const char* url;
        bool opened;
    };
    const Case cases[] = {
        {"https://www.example.com/results?search_query=a+b", true},
        {"http://example.com/", true},
        {"HTTPS://example.com/", true},
        {"file:///usr/bin/xterm", false},
        {"javascript:alert(1)", false},
        {"/etc/passwd", false},
        {"https:///nohost", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(openWebUrl(c.url), c.opened) << c.url;
    // Only the three http and https cases with a host reach the backend.
    EXPECT_EQ(fake_->opened.size(), 3);
}

TEST_F(DesktopServices, RevealAsksTheFileManagerThenOpensOnlyTheFolder)
{
    vorn::test::TempDir dir;
    const std::string file = dir.file("run me.sh");
    vorn::test::writeFile(file, "#!/bin/sh\n");
    EXPECT_TRUE(revealFile(QString::fromStdString(file)));
    ASSERT_EQ(fake_->shown.size(), 1);
    EXPECT_EQ(fake_->shown[0], QString::fromStdString(file));
    EXPECT_TRUE(fake_->opened.isEmpty());

    // With the file manager failing, revealFile opens the containing folder as a URL instead.
    fake_->fileManager = false;
    EXPECT_TRUE(revealFile(QString::fromStdString(file)));
    ASSERT_EQ(fake_->opened.size(), 1);
    EXPECT_EQ(QUrl(fake_->opened[0]).toLocalFile(), QString::fromStdString(dir.path().string()));

    // A missing file is refused before the backend is asked.
    EXPECT_FALSE(revealFile(QString::fromStdString(dir.file("missing"))));
}

TEST_F(DesktopServices, TrashNeedsAnExistingFile)
{
    vorn::test::TempDir dir;
    vorn::test::writeFile(dir.file("a.flac"), "x");
    EXPECT_TRUE(moveToTrash(QString::fromStdString(dir.file("a.flac"))));
    EXPECT_FALSE(moveToTrash(QString::fromStdString(dir.file("b.flac"))));
    EXPECT_EQ(fake_->trashed.size(), 1);
}

TEST_F(DesktopServices, ProgramsGetAnArgumentVector)
{
    // The two arguments reach the backend as the same two entries, unsplit.
    EXPECT_TRUE(launchProgram("sh", {"-c; rm -rf /", "two words"}));
    ASSERT_EQ(fake_->started.size(), 1);
    // A bare program name is resolved to a path ending in /sh.
    EXPECT_TRUE(fake_->started[0].endsWith("/sh"));
    EXPECT_EQ(fake_->startedArguments, (QStringList{"-c; rm -rf /", "two words"}));

    // A name not found, a relative name with a slash, a missing absolute path and a folder are all
    // refused, so the backend still holds a single start.
    EXPECT_FALSE(launchProgram("no-such-program-here"));
    EXPECT_FALSE(launchProgram("bin/sh"));
    EXPECT_FALSE(launchProgram("/nonexistent/editor"));
    EXPECT_FALSE(launchProgram("/tmp"));
    EXPECT_EQ(fake_->started.size(), 1);
}

} // namespace
