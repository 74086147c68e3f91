/*
 * Wraps POSIX calls and std::filesystem in small path helpers that report through bool,
 * std::error_code or optional instead of throwing. The queries differ in whether links are
 * followed (stat against lstat). The path-text helpers never touch the disk and trim trailing
 * slashes first, so "a/b/" and "a/b" give the same answers.
 */
#include "platform/foundation/FileManager.h"

#include <cerrno>
#include <dirent.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::fs {

namespace stdfs = std::filesystem;

bool exists(const std::string& path)
{
    struct stat st {};
    // An empty path is answered false before any system call.
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

bool entryExists(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

bool isFolder(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isReadable(const std::string& path)
{
    return !path.empty() && ::access(path.c_str(), R_OK) == 0;
}

std::error_code makeFolders(const std::string& path)
{
    if (path.empty())
        return std::make_error_code(std::errc::invalid_argument);
    std::error_code ec;
    stdfs::create_directories(path, ec);
    if (ec)
        return ec;
    // Checked again after creating, so an existing non-folder at the path is reported as
    // not_a_directory.
    if (!isFolder(path))
        return std::make_error_code(std::errc::not_a_directory);
    return {};
}

std::optional<std::vector<std::string>> listFolder(const std::string& path)
{
    DIR* dir = ::opendir(path.c_str());
    if (!dir)
        return std::nullopt;
    std::vector<std::string> names;
    while (struct dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(std::move(name));
    }
    ::closedir(dir);
    return names;
}

std::error_code removeAll(const std::string& path)
{
    std::error_code ec;
    stdfs::remove_all(path, ec); // works on symlink_status: links are removed, not followed
    return ec;
}

std::error_code moveItem(const std::string& from, const std::string& to)
{
    std::error_code ec;
    // symlink_status, so a dangling link at the destination also counts as taken.
    if (stdfs::exists(stdfs::symlink_status(to, ec)))
        return std::make_error_code(std::errc::file_exists);
    if (::rename(from.c_str(), to.c_str()) == 0)
        return {};
    // Only a rename across file systems falls back to copying; every other failure is returned as
    // it is.
    if (errno != EXDEV)
        return {errno, std::generic_category()};
    stdfs::copy(from, to, stdfs::copy_options::recursive | stdfs::copy_options::copy_symlinks, ec);
    if (ec) {
        std::error_code ignored;
        // A partial copy is removed, so a failed move leaves only the source.
        stdfs::remove_all(to, ignored);
        return ec;
    }
    // The source is deleted only once the whole copy has succeeded.
    return removeAll(from);
}

std::optional<std::pair<unsigned long long, unsigned long long>> fileIdentity(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return std::pair<unsigned long long, unsigned long long>(st.st_dev, st.st_ino);
}

namespace {
std::string withoutTrailingSlashes(const std::string& path)
{
    std::string p = path;
    // Stops at one character so "/" stays the root instead of becoming empty; "a/b//" becomes
    // "a/b".
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return p;
}
} // namespace

std::string joinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string lastPathComponent(const std::string& path)
{
    std::string p = withoutTrailingSlashes(path);
    auto slash = p.find_last_of('/');
    // With no slash, or for the root itself, the whole trimmed path is the name.
    if (slash == std::string::npos || p == "/")
        return p;
    return p.substr(slash + 1);
}

std::string deletingLastPathComponent(const std::string& path)
{
    std::string p = withoutTrailingSlashes(path);
    auto slash = p.find_last_of('/');
    if (slash == std::string::npos)
        return "";
    // A slash at index 0 means the parent is the root.
    if (slash == 0)
        return "/";
    return p.substr(0, slash);
}

std::string pathExtension(const std::string& path)
{
    std::string name = lastPathComponent(path);
    auto dot = name.find_last_of('.');
    // A leading dot (".bashrc") or a trailing dot ("a.") gives no extension.
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size())
        return "";
    return name.substr(dot + 1);
}

std::string deletingPathExtension(const std::string& path)
{
    std::string ext = pathExtension(path);
    std::string p = withoutTrailingSlashes(path);
    if (ext.empty())
        return p;
    // Cuts the extension and its dot from the trimmed path: "a/b.flac/" gives "a/b".
    return p.substr(0, p.size() - ext.size() - 1);
}

} // namespace platform::fs
