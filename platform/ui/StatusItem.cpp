/*
 * Wraps one QSystemTrayIcon. The setters store the image name and title and push them to the icon.
 * A tray click or double click goes through click(), which runs the action when one is set, or
 * else pops the owned menu up at the icon's centre.
 */
#include "platform/ui/StatusItem.h"

#include "platform/ui/NamedImage.h"

#include <QMenu>
#include <QSystemTrayIcon>

namespace platform::ui {

StatusItem::StatusItem(QObject* parent)
    : QObject(parent), icon_(std::make_unique<QSystemTrayIcon>())
{
    connect(icon_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            click();
    });
}

StatusItem::~StatusItem()
{
    // menu_ is declared after icon_, so it is destroyed first. Detaching it here keeps the icon
    // from pointing at a deleted menu for the rest of destruction.
    icon_->setContextMenu(nullptr);
}

void StatusItem::setImageName(const QString& name)
{
    imageName_ = name;
    icon_->setIcon(namedIcon(name));
}

void StatusItem::setTitle(const QString& title)
{
    title_ = title;
    icon_->setToolTip(title);
}

void StatusItem::setMenu(std::unique_ptr<QMenu> menu)
{
    icon_->setContextMenu(menu.get());
    menu_ = std::move(menu);
}

void StatusItem::show()
{
    if (QSystemTrayIcon::isSystemTrayAvailable())
        icon_->show();
}

bool StatusItem::isShown() const
{
    return icon_->isVisible();
}

void StatusItem::click()
{
    if (action_)
        action_();
    else if (menu_ && QSystemTrayIcon::isSystemTrayAvailable())
        menu_->popup(icon_->geometry().center());
}

} // namespace platform::ui
