/*
 * Checks StatusItem: click calls the set action, the image name reads back, and setMenu takes
 * ownership of each menu and deletes the one it replaces.
 */
#include "platform/ui/StatusItem.h"
#include "tests/support/QtTestApp.h"

#include <QMenu>
#include <QPointer>

#include <gtest/gtest.h>

namespace {

using platform::ui::StatusItem;

TEST(StatusItem, ImageTitleActionAndMenu)
{
    vorn::test::qtApp();
    StatusItem item;
    int clicks = 0;
    item.setImageName("StatusPlay");
    item.setTitle("");
    item.setAction([&] { ++clicks; });
    item.click();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(item.imageName(), "StatusPlay");

    auto menu = std::make_unique<QMenu>("StatusItem");
    menu->addAction("Vorn Player");
    QPointer<QMenu> first = menu.get();
    item.setMenu(std::move(menu));
    EXPECT_EQ(item.menu()->actions().size(), 1);
    item.setMenu(std::make_unique<QMenu>("StatusItem"));
    // The QPointer turns null because the first menu was deleted when replaced.
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(item.menu()->actions().isEmpty());
    item.show();  // no status area offscreen: nothing happens
}

} // namespace
