#pragma once

#include "platform/foundation/NotificationCenter.h"

#include <QWidget>

class QLabel;
class QPushButton;

// One playlist row: the playing mark, artist, title and time, and the format badge whose
// click asks the table for the row's context menu. The player window fills the fields.
class HVPlaylistCellView : public QWidget {
    Q_OBJECT
public:
    explicit HVPlaylistCellView(QWidget* parent = nullptr,
                                platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter());

    QLabel* imagePlay() const { return imagePlay_; }
    QLabel* labelArtist() const { return labelArtist_; }
    QLabel* labelTitle() const { return labelTitle_; }
    QLabel* labelTime() const { return labelTime_; }
    QLabel* imageFormat() const { return imageFormat_; }
    QPushButton* buttonFormat() const { return buttonFormat_; }

    void showContextMenu();

private:
    platform::NotificationCenter& center_;
    QLabel* imagePlay_;
    QLabel* labelArtist_;
    QLabel* labelTitle_;
    QLabel* labelTime_;
    QLabel* imageFormat_;
    QPushButton* buttonFormat_;
};
