#pragma once

#include <string>

namespace platform::paths {

// Name of the per-user folders of this program.
inline constexpr const char* kAppFolderName = "Vorn Player";

// The user's home folder: $HOME, else the password database entry. Read on every call.
std::string home();
// "$XDG_DATA_HOME/Vorn Player", default "~/.local/share/Vorn Player" (not created here).
std::string applicationFolder();
// "$XDG_CONFIG_HOME/Vorn Player", default "~/.config/Vorn Player" (not created here).
std::string configFolder();
// "~/Music".
std::string musicFolder();
// A leading "~" or "~/" becomes the home folder; other paths are returned unchanged.
std::string expandTilde(const std::string& path);

} // namespace platform::paths
