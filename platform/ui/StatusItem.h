#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace platform::ui {

// One item of the system status area (a tray icon): an image by name, a title (shown as the
// tooltip), and either an action run on a click or a menu.
class StatusItem : public QObject {
    Q_OBJECT
public:
    explicit StatusItem(QObject* parent = nullptr);
    ~StatusItem() override;

    void setImageName(const QString& name);
    QString imageName() const { return imageName_; }
    void setTitle(const QString& title);
    QString title() const { return title_; }

    // The item keeps the menu; a new one replaces (and deletes) the old.
    void setMenu(std::unique_ptr<QMenu> menu);
    QMenu* menu() const { return menu_.get(); }
    void setAction(std::function<void()> action) { action_ = std::move(action); }

    void show();
    bool isShown() const;
    // What a click does: the action, when there is one.
    void click();

private:
    std::unique_ptr<QSystemTrayIcon> icon_;
    std::unique_ptr<QMenu> menu_;
    std::function<void()> action_;
    QString imageName_;
    QString title_;
};

} // namespace platform::ui
