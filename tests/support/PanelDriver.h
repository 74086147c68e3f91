#pragma once

// Drives the real open panel (QFileDialog) from the event loop it runs, as a person does: once
// `item` is listed, selects it alone and clicks the default button when that is enabled (else
// cancels the panel). A panel that never lists the item is cancelled after about five seconds.

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QListView>
#include <QPushButton>
#include <QTimer>

namespace vorn::test {

class PanelDriver {
public:
    explicit PanelDriver(QString item) : item_(std::move(item))
    {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog || pressed_)
                return;
            auto* list = dialog->findChild<QListView*>("listView");
            auto* files = list ? qobject_cast<QFileSystemModel*>(list->model()) : nullptr;
            const QModelIndex index = files ? files->index(item_) : QModelIndex();
            if (!index.isValid()) {
                if (++ticks_ > 250)
                    dialog->reject();
                return;
            }
            list->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            QPushButton* open = dialog->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Open);
            pressed_ = true;
            enabled_ = open && open->isEnabled();
            if (enabled_)
                open->click();
            else
                dialog->reject();
        });
        timer_.start();
    }
    // The item was selected and the default button tried.
    bool pressed() const { return pressed_; }
    // The default button was enabled with the item selected.
    bool enabled() const { return enabled_; }

private:
    QString item_;
    QTimer timer_;
    int ticks_ = 0;
    bool pressed_ = false, enabled_ = false;
};

} // namespace vorn::test
