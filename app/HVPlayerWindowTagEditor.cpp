// Opening the tag editor on the playing entry.
#include "app/HVPlayerWindowController.h"

#include "core/HVFolderGrant.h"
#include "core/HVGlobalData.h"
#include "core/PlaylistEntry.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationNames.h"

namespace fs = platform::fs;

// Opens the editor on the playing row: a row without a path does nothing, and a file that exists
// but cannot be read first asks for folder access. The editor learns the row through the global
// meta index before popupmetaeditor is posted.
void HVPlayerWindowController::metaPlayingPlaylist()
{
    const std::int64_t row = playingIndex_;
    const auto path = rowPath(row);
    if (!path)
        return;
    if (fs::exists(*path) && !fs::isReadable(*path))
        HVFolderGrant::doAllowPowerBox();
    HVGlobalData::theGlobalData().setMetaIndex(static_cast<int>(row));
    post(platform::notification::popupmetaeditor);
}
