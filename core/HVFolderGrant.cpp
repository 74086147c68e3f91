/*
 * Asks the user for a folder through a panel that the user interface installs, and stores the
 * chosen folder's bookmark in the user defaults. A grant copies the installed runner and presenter
 * out under a mutex before running. Only a choice of exactly one existing folder changes the
 * stored value. resolveBookmark reads a stored value back.
 */
#include "core/HVFolderGrant.h"

#include "core/HVGlobalData.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"

#include <cstdio>
#include <filesystem>
#include <mutex>

namespace HVFolderGrant {

namespace {

// Guards the two handlers while setPanel replaces them or a grant copies them.
std::mutex panelMutex;
PanelRunner panelRunner;
ErrorPresenter errorPresenter;

// The accessory explanation needs OS version 10.11 or later; ours reads as "10.<minor>".
void logVersionAndDecide(PanelRequest& request)
{
    // Minor 15 gives 10.0 + 15 / 100 = 10.15 and turns the accessory on; minor 9 would give 10.09
    // and leave it off.
    const double version = 10.0 + double(HVGlobalData::getSystemVersionInt()) / 100.0;
    if (version >= 10.11) {
        char line[32];
        std::snprintf(line, sizeof line, "version=%0.2f", version);
        platform::log(line);
        request.showAccessory = true;
    }
}

void runGrantPanel(const std::string& start, const char* key, bool logBookmark,
                   platform::UserDefaults& defaults)
{
    PanelRunner runner;
    ErrorPresenter presenter;
    {
        // Working on copies taken under the lock lets the panel run unlocked, unaffected by a
        // setPanel made meanwhile.
        std::lock_guard lock(panelMutex);
        runner = panelRunner;
        presenter = errorPresenter;
    }
    if (!runner)
        return;
    PanelRequest request{start, false};
    logVersionAndDecide(request);
    const auto chosen = runner(request);
    // A cancel stores nothing, an empty choice is only logged, and more than one folder is dropped
    // without a message.
    if (!chosen)
        return;
    if (chosen->empty()) {
        platform::log("Powerbox Error");
        return;
    }
    if (chosen->size() > 1)
        return;
    const std::string& folder = chosen->front();
    const auto bookmark = makeBookmark(folder);
    if (!bookmark) {
        platform::log("Error creating bookmark for URL (" + folder + "): not an existing folder");
        if (presenter)
            presenter(folder);
        // The earlier grant stays: a failed bookmark must not take away a working one.
        return;
    }
    if (logBookmark)
        platform::log("bookmark: " + *bookmark);
    defaults.set(key, *bookmark);
    defaults.synchronize();
}

} // namespace

void setPanel(PanelRunner runner, ErrorPresenter presenter)
{
    std::lock_guard lock(panelMutex);
    panelRunner = std::move(runner);
    errorPresenter = std::move(presenter);
}

std::optional<std::string> makeBookmark(const std::string& path)
{
    // Empty paths and paths that are not existing folders give no bookmark. A relative path is
    // made absolute against the working directory and normalised, so "a/./b" from "/x" becomes
    // "/x/a/b".
    if (path.empty() || !HVGlobalData::checkValidDirectory(path))
        return std::nullopt;
    std::error_code error;
    const auto absolute = std::filesystem::absolute(path, error);
    if (error)
        return std::nullopt;
    return absolute.lexically_normal().string();
}

std::optional<std::string> resolveBookmark(const std::optional<nlohmann::json>& stored)
{
    if (!stored || !stored->is_string())
        return std::nullopt;
    const std::string path = stored->get<std::string>();
    // Only a non-empty absolute path is accepted; whether the folder still exists is not checked.
    if (path.empty() || path.front() != '/')
        return std::nullopt;
    return path;
}

void doAllowPowerBox(platform::UserDefaults& defaults)
{
    runGrantPanel("/", kRootBookmark, true, defaults);
}

void doAllowSandBox(const std::string& path, platform::UserDefaults& defaults)
{
    runGrantPanel(path, kPlaylistBookmark, false, defaults);
}

} // namespace HVFolderGrant
