/*
 * Computes per-user folder paths as strings, reading the environment on every call and creating
 * nothing. home() prefers a non-empty $HOME, then the password entry for the real user id, then
 * "/". The XDG folders and the music folder are built on home().
 */
#include "platform/foundation/Paths.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace platform::paths {

namespace {

// An XDG base folder: the variable when it holds an absolute path, else the fallback below home.
std::string xdgFolder(const char* variable, const char* fallback)
{
    const char* value = std::getenv(variable);
    // A relative or empty variable is ignored: XDG_DATA_HOME=data gives home() + "/.local/share"
    // plus "/" and the app folder name.
    std::string base = (value && value[0] == '/') ? std::string(value) : home() + fallback;
    return base + "/" + kAppFolderName;
}

} // namespace

std::string home()
{
    if (const char* h = std::getenv("HOME"); h && *h)
        return h;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd pw {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return "/";
}

std::string applicationFolder()
{
    return xdgFolder("XDG_DATA_HOME", "/.local/share");
}

std::string configFolder()
{
    return xdgFolder("XDG_CONFIG_HOME", "/.config");
}

std::string musicFolder()
{
    return home() + "/Music";
}

std::string expandTilde(const std::string& path)
{
    if (path == "~")
        return home();
    // Only "~" alone or a "~/" prefix is expanded; "~user/x" comes back unchanged.
    if (path.rfind("~/", 0) == 0)
        return home() + path.substr(1);
    return path;
}

} // namespace platform::paths
