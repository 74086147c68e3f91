/*
 * Asks for one output folder through an open panel and stores a bookmark for it under the convert
 * key; the folder becomes the last opened folder and is returned even when no bookmark could be
 * made.
 */
#include "Converter/ui/OutputFolderChoice.h"

#include "core/HVFolderGrant.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Localized.h"
#include "platform/ui/Modal.h"

using platform::ui::localized;

std::optional<std::string> chooseOutputFolder(const std::string& startFolder, HVGlobalData& globals,
                                              platform::UserDefaults& defaults)
{
    platform::ui::OpenPanelRequest panel;
    panel.chooseFiles = false;
    panel.chooseFolders = true;
    panel.multiple = false;
    panel.canCreateFolders = true;
    panel.message = localized("Select Output Directory for Converted Music Files.");
    panel.prompt = localized("Choose Output Directory");
    panel.startFolder = QString::fromStdString(startFolder);
    const auto chosen = platform::ui::modal()->runOpenPanel(panel);
    // A cancelled panel or an empty selection returns none before anything is logged or stored, so
    // the defaults and the last opened folder stay as they were.
    if (!chosen || chosen->paths.isEmpty())
        return std::nullopt;
    const std::string path = chosen->paths.front().toStdString();
    platform::log("tmpPath: " + path);
    if (const auto bookmark = HVFolderGrant::makeBookmark(path)) {
        platform::log("bookmarkconvert: " + *bookmark);
        defaults.set(HVFolderGrant::kConvertBookmark, *bookmark);
    } else {
        platform::log("Error creating bookmark for URL (" + path + "): not an existing folder");
        platform::ui::showAlert(localized("The folder permission could not be stored."), QString::fromStdString(path));
        // The earlier grant stays; the folder is still used.
    }
    // The defaults are flushed and the last opened folder is set on both branches; only the stored
    // bookmark depends on makeBookmark succeeding.
    defaults.synchronize();
    globals.setLastOpenDir(path);
    return path;
}
