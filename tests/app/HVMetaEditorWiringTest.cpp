#include "app/HVMetaEditorWindow.h"

#include "core/HVMetaPaser.h"
#include "core/PlaylistEntry.h"
#include "platform/foundation/FileReplace.h"
#include "platform/foundation/NotificationNames.h"
#include "tests/app/AppFakes.h"
#include "tests/support/AvFixture.h"
#include "tests/support/FileLockHolder.h"
#include "tests/support/TagFixtures.h"
#include "tests/tagging/MetaEditorFixtures.h"

#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace note = platform::notification;

namespace {

// The factories with the real tag editor, which `editor` names once the delegate made it.
HVWindowFactories withTheRealEditor(HVWindowFactories f, platform::NotificationCenter& center,
                                    HVMetaEditorWindow*& editor)
{
    f.metaEditorWindow = [&center, &editor] {
        auto w = std::make_unique<HVMetaEditorWindow>(HVGlobalData::theGlobalData(), center);
        editor = w.get();
        return w;
    };
    return f;
}

// The shown list becomes one row of the file, the one the editor opens on.
void editOneRow(const std::string& path, const std::string& title)
{
    HVGlobalData& g = HVGlobalData::theGlobalData();
    auto list = std::make_shared<HVSharedRows>();
    list->append({{PlaylistEntry::filepath, path}, {PlaylistEntry::title, title}});
    g.setCurPlayList(list);
    g.setMetaIndex(0);
    g.setMetaIndexSet(std::nullopt);
    g.setOsVersion(15);
}

} // namespace

TEST_F(DelegateTest, TheTagEditorOpensOnTheRowAndClosesThroughTheDelegate)
{
    HVGlobalData& g = HVGlobalData::theGlobalData();
    HVMetaEditorWindow* editor = nullptr;
    launch(withTheRealEditor(factories(), center, editor));
    const std::string path = dir.file("wired.mp3");
    vorn::test::metaedit::writeTagged(path, {{"title", "Wired"}, {"artist", "Someone"}});
    editOneRow(path, "Wired");

    center.post(note::popupmetaeditor);
    queue->pump();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->window()->isVisible());
    EXPECT_EQ(editor->controller().fieldText(MetaField::Title), "Wired");
    EXPECT_EQ(editor->controller().fieldText(MetaField::Artist), "Someone");
    EXPECT_EQ(delegate->mainMenu().menuMetaEditorWindow->text(), "Hide Vorn Meta Editor");

    editor->controller().closeButton()->click();
    queue->pump();
    EXPECT_FALSE(editor->window()->isVisible());
    EXPECT_FALSE(g.isMetaEditorOpened());
    EXPECT_EQ(delegate->mainMenu().menuMetaEditorWindow->text(), "Show Vorn Meta Editor");
    g.setCurPlayList(nullptr);
}

// A WavPack file whose APE tag an ID3v1 tag follows, as taggers leave both: the playlist's reader
// and the tag editor opened on the row show one reading, the APE tag's values, longer than
// ID3v1's fields.
TEST_F(DelegateTest, TheRowAndTheTagEditorReadTheApeTagBeforeAnId3v1Tag)
{
    HVMetaEditorWindow* editor = nullptr;
    launch(withTheRealEditor(factories(), center, editor));
    const std::string title = "A Song Whose Title Runs Past Thirty", artist = "An Artist Whose Name Is Longer Still";
    const std::string path = dir.file("both.wv");
    vorn::test::writeAvFile(path, vorn::test::AvSpec{"wv", "wavpack", vorn::test::PcmSpec{2, 44100, 16, false, 4410},
                                                     {{"title", title}, {"artist", artist}}, {}});
    vorn::test::writeFile(path, vorn::test::readFile(path) + vorn::test::id3v1Tag("Old Title", "Old Artist", "Old Album", "2001", "", 1, 17));
    nlohmann::json meta;
    std::vector<std::uint8_t> art;
    ASSERT_EQ(HVMetaPaser::getAudioInfo(path, meta, false, art), 0);
    EXPECT_EQ(meta.value("title", ""), title);
    EXPECT_EQ(meta.value("artist", ""), artist);
    editOneRow(path, meta.value("title", ""));

    center.post(note::popupmetaeditor);
    queue->pump();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->controller().fieldText(MetaField::Title).toStdString(), title);
    EXPECT_EQ(editor->controller().fieldText(MetaField::Artist).toStdString(), artist);
    editor->controller().closeButton()->click();
    queue->pump();
    HVGlobalData::theGlobalData().setCurPlayList(nullptr);
}

// A quit while a save waits for another program's rewrite of the file (which holds the file's
// rewrite lock) waits as for any rewrite, so the edit is not lost: it is refused with the alert,
// and once the other program is done the save is written and the quit goes through. Quitting ends
// every later loop of the process, so this runs in a child process; the alarm ends one that hangs.
TEST_F(DelegateTest, AQuitWhileASaveWaitsForAnotherRewriteWaitsForTheSave)
{
    const auto quitWhileTheSaveWaits = [this] {
        ::alarm(30);
        HVMetaEditorWindow* editor = nullptr;
        launch(withTheRealEditor(factories(), center, editor));
        const std::string path = dir.file("held.flac");
        vorn::test::metaedit::writeTagged(path, {{"title", "Old"}});
        const std::string bytes = vorn::test::readFile(path);
        editOneRow(path, "Old");
        center.post(note::popupmetaeditor);
        queue->pump();

        vorn::test::FileLockHolder held(path);
        if (!held.isHeld())
            std::_Exit(2);
        editor->controller().setFieldText(MetaField::Title, "New");
        editor->controller().saveButton()->click();
        while (!vorn::test::metaedit::someoneWaitsForTheLockOf(path, held.fd())) {
            queue->pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (delegate->applicationShouldTerminate() || modal->alerts.size() != 1 || vorn::test::readFile(path) != bytes)
            std::_Exit(3);
        held.release();
        while (editor->controller().isBusy()) {
            queue->pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        queue->pump();
        delegate->requestQuit();
        delegate.reset();
        const std::vector<std::string> names = vorn::test::metaedit::folderNames(dir.path().string());
        const bool saved = vorn::test::metaedit::probe(path).tags["title"] == "New"
                           && std::none_of(names.begin(), names.end(), [](const std::string& name) {
                                  return platform::isTemporaryName(name);
                              });
        std::exit(saved ? 0 : 4);
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(quitWhileTheSaveWaits(), ::testing::ExitedWithCode(0), "");
}
