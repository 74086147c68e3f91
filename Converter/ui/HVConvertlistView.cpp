/*
 * Frames the convert-list table and accepts files and folders dropped from the file manager.
 * Entering a drag is allowed when the first local path is a convertible source or a folder. A drop
 * expands each folder into its music files, keeps the convertible ones and appends each as an
 * entry holding only its source. It then asks the controller to refresh the table and scroll to
 * the last row.
 */
#include "Converter/ui/HVConvertlistView.h"

#include "Converter/encoder/ConvertFormat.h"
#include "Converter/ui/HVConvertlistCommands.h"
#include "Converter/ui/HVConvertlistTableView.h"
#include "core/ConvertListEntry.h"
#include "core/HVGlobalData.h"
#include "platform/foundation/Log.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Non-local URLs are skipped, so a drop that mixes local and remote items keeps only the local
// files.
std::vector<std::string> localPaths(const QMimeData& data)
{
    std::vector<std::string> paths;
    if (!data.hasUrls())
        return paths;
    for (const QUrl& url : data.urls())
        if (url.isLocalFile())
            paths.push_back(url.toLocalFile().toStdString());
    return paths;
}

} // namespace

HVConvertlistView::HVConvertlistView(HVGlobalData& globals, HVConvertlistCommands& commands, QWidget* parent)
    : QFrame(parent), globals_(globals), commands_(commands), table_(new HVConvertlistTableView(globals, commands, this))
{
    setFrameShape(QFrame::StyledPanel);
    setAcceptDrops(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(table_);
}

bool HVConvertlistView::draggingEntered(const QMimeData& data) const
{
    const auto paths = localPaths(data);
    if (paths.empty())
        return false;
    // Only the first path decides whether the drag is accepted; every path is checked again at the
    // drop.
    return converter::isConvertibleSource(paths.front(), globals_) || HVGlobalData::checkValidDirectory(paths.front());
}

bool HVConvertlistView::performDragOperation(const QMimeData& data)
{
    // A drop without URLs counts as handled even though nothing is added.
    if (!data.hasUrls())
        return true;
    const auto paths = localPaths(data);
    platform::log("file cnt " + std::to_string(paths.size()));
    const auto list = globals_.convertList();
    for (const auto& path : paths) {
        platform::log("file " + path);
        if (HVGlobalData::checkValidDirectory(path)) {
            std::vector<std::string> files;
            // Files found in a folder are filtered again, so a folder holding no convertible files
            // adds nothing.
            HVGlobalData::getAllMusicFilsFromDictory(path, files, globals_);
            for (const auto& file : files)
                if (converter::isConvertibleSource(file, globals_))
                    list->append({{ConvertListEntry::source, file}});
        } else if (converter::isConvertibleSource(path, globals_)) {
            list->append({{ConvertListEntry::source, path}});
        }
    }
    commands_.refreshConvertlistTable();
    // This scrolls to the last row. If the list is still empty, the row passed is -1.
    commands_.scrollRowToVisibleConvertlist(static_cast<int64_t>(list->size()) - 1);
    return true;
}

void HVConvertlistView::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData() && draggingEntered(*event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void HVConvertlistView::dragMoveEvent(QDragMoveEvent* event)
{
    // Move events arrive only after dragEnterEvent accepted the drag, so every move over the frame
    // is accepted.
    event->acceptProposedAction();
}

void HVConvertlistView::dropEvent(QDropEvent* event)
{
    if (event->mimeData() && performDragOperation(*event->mimeData()))
        event->acceptProposedAction();
}
