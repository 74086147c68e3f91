#pragma once

#include <QFrame>
#include <QLabel>
#include <QStringList>

#include <functional>
#include <optional>

class QMimeData;

// What the drop targets accept. A drag "carries a URL" when its URI list is not empty; the
// first URL is the one looked at. Its file-name list is the local files among the URLs.
namespace HVDropRules {
// The player picture: the first URL's path, when it names a music file.
std::optional<QString> playerViewPath(const QMimeData& data);
// The playlist: the first URL names a music file or an existing folder.
bool playlistViewAccepts(const QMimeData& data);
// The files and folders a drop adds to the playlist.
QStringList playlistViewPaths(const QMimeData& data);
} // namespace HVDropRules

// The player window's picture area: dropping one music file plays it at once.
class HVPlayerView : public QLabel {
    Q_OBJECT
public:
    explicit HVPlayerView(QWidget* parent = nullptr);
    // The controller's openAudioFile(path, 0, 0).
    std::function<void(const QString& path)> onOpenFile;
    QString mFilename() const { return mFilename_; }

    // The drag-and-drop steps, callable without a real drag.
    bool draggingEntered(const QMimeData& data);
    bool performDragOperation();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QString mFilename_;
};

// The frame around the playlist table: dropping files and folders adds them.
class HVPlaylistView : public QFrame {
    Q_OBJECT
public:
    explicit HVPlaylistView(QWidget* parent = nullptr);
    // The controller's doReturnPlaylistTable and addPlayistFromArray:.
    std::function<void()> onReturnPlaylistTable;
    std::function<void(const QStringList& paths)> onAddFiles;

    bool draggingEntered(const QMimeData& data);
    bool performDragOperation(const QMimeData& data);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};
