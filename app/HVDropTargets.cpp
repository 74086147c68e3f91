/*
 * Decides which drags the player picture and the playlist frame accept, and turns accepted drops
 * into their callbacks. Acceptance looks only at a drag's first URL. It takes that URL's local
 * file path, or the URL's path part for other URLs, and checks it with the global data's
 * music-file and folder tests. The player view remembers the accepted path on drag enter and opens
 * it on drop, so a drop uses whatever the last accepted enter stored. The playlist view instead
 * rereads the drop's data and adds every local-file URL.
 */
#include "app/HVDropTargets.h"

#include "core/HVGlobalData.h"
#include "platform/foundation/Log.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace HVDropRules {

namespace {
std::optional<QString> firstUrlPath(const QMimeData& data)
{
    if (!data.hasUrls())
        return std::nullopt;
    const QList<QUrl> urls = data.urls();
    if (urls.isEmpty())
        return std::nullopt;
    const QUrl& url = urls.front();
    return url.isLocalFile() ? url.toLocalFile() : url.path();
}
} // namespace

std::optional<QString> playerViewPath(const QMimeData& data)
{
    const auto path = firstUrlPath(data);
    // Only music files pass here; folders are refused, unlike the playlist's test.
    if (!path || !HVGlobalData::checkValidMusicFile(path->toStdString()))
        return std::nullopt;
    return path;
}

bool playlistViewAccepts(const QMimeData& data)
{
    const auto path = firstUrlPath(data);
    return path && (HVGlobalData::checkValidMusicFile(path->toStdString()) ||
                    HVGlobalData::checkValidDirectory(path->toStdString()));
}

QStringList playlistViewPaths(const QMimeData& data)
{
    QStringList paths;
    // Unlike acceptance, this looks at every URL and skips non-local ones, so a drag accepted
    // through a non-file first URL can yield an empty list.
    for (const QUrl& url : data.urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    return paths;
}

} // namespace HVDropRules

HVPlayerView::HVPlayerView(QWidget* parent) : QLabel(parent)
{
    setAcceptDrops(true);
}

bool HVPlayerView::draggingEntered(const QMimeData& data)
{
    const auto path = HVDropRules::playerViewPath(data);
    if (!path)
        return false;
    // Kept for performDragOperation; a rejected enter leaves the previous name in place.
    mFilename_ = *path;
    return true;
}

bool HVPlayerView::performDragOperation()
{
    platform::log("loadAudio : " + mFilename_.toStdString());
    if (onOpenFile)
        onOpenFile(mFilename_);
    return true;
}

void HVPlayerView::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData() && draggingEntered(*event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void HVPlayerView::dropEvent(QDropEvent* event)
{
    // No recheck here, because Qt delivers a drop only to a widget that accepted the drag's enter.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    performDragOperation();
}

HVPlaylistView::HVPlaylistView(QWidget* parent) : QFrame(parent)
{
    setAcceptDrops(true);
}

bool HVPlaylistView::draggingEntered(const QMimeData& data)
{
    return HVDropRules::playlistViewAccepts(data);
}

bool HVPlaylistView::performDragOperation(const QMimeData& data)
{
    // The table is brought back before adding, even when the drop yields no local paths.
    if (onReturnPlaylistTable)
        onReturnPlaylistTable();
    const QStringList paths = HVDropRules::playlistViewPaths(data);
    if (!paths.isEmpty() && onAddFiles)
        onAddFiles(paths);
    return true;
}

void HVPlaylistView::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData() && draggingEntered(*event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void HVPlaylistView::dropEvent(QDropEvent* event)
{
    event->setDropAction(Qt::CopyAction);
    event->accept();
    if (event->mimeData())
        performDragOperation(*event->mimeData());
}
