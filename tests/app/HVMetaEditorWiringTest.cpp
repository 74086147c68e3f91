#include "app/HVMetaEditorWindow.h"

#include "core/PlaylistEntry.h"
#include "platform/foundation/NotificationNames.h"
#include "tests/app/AppFakes.h"
#include "tests/tagging/MetaEditorFixtures.h"

#include <QLineEdit>
#include <QPushButton>

namespace note = platform::notification;

TEST_F(DelegateTest, TheTagEditorOpensOnTheRowAndClosesThroughTheDelegate)
{
    HVGlobalData& g = HVGlobalData::theGlobalData();
    HVWindowFactories f = factories();
    HVMetaEditorWindow* editor = nullptr;
    f.metaEditorWindow = [this, &editor, &g] {
        auto w = std::make_unique<HVMetaEditorWindow>(g, center);
        editor = w.get();
        return w;
    };
    launch(std::move(f));
    const std::string path = dir.file("wired.mp3");
    vorn::test::metaedit::writeTagged(path, {{"title", "Wired"}, {"artist", "Someone"}});
    auto list = std::make_shared<HVSharedRows>();
    list->append({{PlaylistEntry::filepath, path}, {PlaylistEntry::title, "Wired"}});
    g.setCurPlayList(list);
    g.setMetaIndex(0);
    g.setMetaIndexSet(std::nullopt);
    g.setOsVersion(15);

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
