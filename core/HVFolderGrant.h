#pragma once

#include "platform/foundation/UserDefaults.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Folder grants. A grant is kept in the user defaults as a bookmark, which on this platform
// is the granted folder's absolute path; resolving gives the path back, and opening or
// closing access does nothing. The panel itself belongs to the user interface, which installs
// a runner; without one nothing is asked and nothing changes.
namespace HVFolderGrant {

inline constexpr const char* kRootBookmark = "sandboxRootBookmark";
inline constexpr const char* kPlaylistBookmark = "sandboxPlaylistBookmark";
inline constexpr const char* kConvertBookmark = "sandboxConvertBookmark";

struct PanelRequest {
    std::string startFolder;  // also the name field's text
    bool showAccessory = false;
};
// Returns the chosen folders, or nullopt when the panel was cancelled.
using PanelRunner = std::function<std::optional<std::vector<std::string>>(const PanelRequest&)>;
// Tells the user that no bookmark could be made for the path.
using ErrorPresenter = std::function<void(const std::string& path)>;

void setPanel(PanelRunner runner, ErrorPresenter presenter);

// The bookmark of a folder: its absolute path, when it is an existing folder.
std::optional<std::string> makeBookmark(const std::string& path);
// The folder a stored bookmark names; nullopt for a value that is not one.
std::optional<std::string> resolveBookmark(const std::optional<nlohmann::json>& stored);

// Runs the grant panel at "/" and stores a granted folder under "sandboxRootBookmark".
void doAllowPowerBox(platform::UserDefaults& defaults = platform::UserDefaults::standard());
// The same panel opened at `path`, storing under "sandboxPlaylistBookmark".
void doAllowSandBox(const std::string& path,
                    platform::UserDefaults& defaults = platform::UserDefaults::standard());

} // namespace HVFolderGrant
