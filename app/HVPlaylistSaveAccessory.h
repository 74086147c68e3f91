#pragma once

#include <QWidget>

#include <memory>
#include <string>

class QComboBox;
class QLineEdit;

// What the save dialog's accessory view chose: the file name and the format.
struct HVPlaylistSaveChoice {
    QString name = QStringLiteral("NewPlaylist");
    int format = 0;  // 0 vnl, 1 m3u, 2 pls, 3 xspf
    // "vnl", "m3u", "pls" or "xspf" of the chosen item.
    std::string extension() const;
};

// The save dialog's accessory view (400 by 56): the "Playlist" label, the name field and the
// format pop-up. Every change is written into the shared choice, which outlives the dialog.
class HVPlaylistSaveAccessory : public QWidget {
    Q_OBJECT
public:
    explicit HVPlaylistSaveAccessory(std::shared_ptr<HVPlaylistSaveChoice> choice, QWidget* parent = nullptr);

    QLineEdit* nameField() const { return name_; }
    QComboBox* formatPopup() const { return format_; }

private:
    std::shared_ptr<HVPlaylistSaveChoice> choice_;
    QLineEdit* name_ = nullptr;
    QComboBox* format_ = nullptr;
};
