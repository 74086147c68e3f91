#include "app/HVMetaEditorWindow.h"

#include "core/PlaylistEntry.h"
#include "platform/foundation/FileReplace.h"
#include "platform/foundation/NotificationNames.h"
#include "tests/app/AppFakes.h"
#include "tests/tagging/MetaEditorFixtures.h"

#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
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

// Quitting while a save waits for another program's rewrite of the file (which holds the file's
// rewrite lock) is not held up by that wait, and leaves the file whole with no temporary beside
// it. Quitting ends every later loop of the process, so this runs in a child process; the alarm
// ends a child that hangs.
TEST_F(DelegateTest, QuittingWhileASaveWaitsForAnotherRewriteEnds)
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

        const int held = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (held < 0 || ::flock(held, LOCK_EX) != 0)
            std::_Exit(2);
        editor->controller().setFieldText(MetaField::Title, "New");
        editor->controller().saveButton()->click();
        while (!vorn::test::metaedit::someoneWaitsForTheLockOf(path)) {
            queue->pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        delegate->requestQuit();
        delegate.reset();
        const std::vector<std::string> names = vorn::test::metaedit::folderNames(dir.path().string());
        const bool whole = vorn::test::readFile(path) == bytes
                           && std::none_of(names.begin(), names.end(), [](const std::string& name) {
                                  return platform::isTemporaryName(name);
                              });
        std::exit(whole ? 0 : 3);
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(quitWhileTheSaveWaits(), ::testing::ExitedWithCode(0), "");
}
