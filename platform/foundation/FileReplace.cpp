#include "platform/foundation/FileReplace.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kMaxLinkHops = 40;

std::string realPathOf(const std::string& path)
{
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

std::string nameOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows a chain of links that ends in a name that does not exist yet.
std::string followDanglingLinks(std::string path)
{
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        std::string link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n <= 0)
            return path;
        link.resize(static_cast<std::size_t>(n));
        path = link.front() == '/' ? link : folderOf(path) + "/" + link;
    }
    return path;
}

bool writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

void syncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

std::string resolvedPath(const std::string& path)
{
    if (path.empty())
        return {};
    std::string real = realPathOf(path);
    if (!real.empty())
        return real;
    const std::string last = followDanglingLinks(path);
    const std::string folder = realPathOf(folderOf(last));
    if (folder.empty())
        return {};
    return (folder == "/" ? "" : folder) + "/" + nameOf(last);
}

FileReplacement::FileReplacement(const std::string& target)
{
    target_ = resolvedPath(target);
    if (target_.empty()) {
        fail("The folder of '" + target + "' does not exist");
        return;
    }
    temporary_ = folderOf(target_) + "/." + nameOf(target_) + ".XXXXXX";
    fd_ = ::mkostemp(temporary_.data(), O_CLOEXEC);
    if (fd_ < 0) {
        fail("Could not create a temporary file beside '" + target_ + "'");
        temporary_.clear();
    }
}

FileReplacement::~FileReplacement()
{
    discard();
}

bool FileReplacement::targetExists() const
{
    struct stat st {};
    return !target_.empty() && ::stat(target_.c_str(), &st) == 0;
}

bool FileReplacement::fail(const std::string& what)
{
    error_ = what + ": " + std::strerror(errno);
    return false;
}

void FileReplacement::discard()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
    temporary_.clear();
}

bool FileReplacement::write(std::string_view bytes)
{
    if (fd_ < 0)
        return false;
    return writeAll(fd_, bytes.data(), bytes.size()) || fail("Could not write '" + temporary_ + "'");
}

bool FileReplacement::copyBackInto(int targetFd)
{
    if (::lseek(fd_, 0, SEEK_SET) != 0)
        return fail("Could not read '" + temporary_ + "'");
    char buffer[1 << 16];
    off_t total = 0;
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail("Could not read '" + temporary_ + "'");
        if (n == 0)
            break;
        if (::pwrite(targetFd, buffer, static_cast<std::size_t>(n), total) != n)
            return fail("Could not write '" + target_ + "'");
        total += n;
    }
    if (::ftruncate(targetFd, total) != 0 || ::fsync(targetFd) != 0)
        return fail("Could not write '" + target_ + "'");
    return true;
}

bool FileReplacement::commit(Flush flush)
{
    if (fd_ < 0)
        return false;
    struct stat original {};
    const bool replacing = ::stat(target_.c_str(), &original) == 0;
    const int statError = replacing ? 0 : errno;
    const bool durable = replacing || flush == Flush::Always;
    if (durable && ::fsync(fd_) != 0) {
        fail("Could not write '" + temporary_ + "'");
        discard();
        return false;
    }
    if (!replacing) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        errno = statError;
        if (statError != ENOENT || ::fchmod(fd_, 0644 & ~mask) != 0) {
            fail("Could not prepare '" + target_ + "'");
            discard();
            return false;
        }
    } else if (original.st_nlink > 1) {
        const int targetFd = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
        if (targetFd < 0) {
            fail("Could not open '" + target_ + "'");
            discard();
            return false;
        }
        const bool copied = copyBackInto(targetFd);
        ::close(targetFd);
        if (!copied) {
            // The target may be partly written: keep the complete content where the user finds it.
            ::close(fd_);
            fd_ = -1;
            error_ += "; the complete new content is in '" + temporary_ + "'";
            temporary_.clear();
            return false;
        }
        discard();
        return true;
    } else if ((::fchown(fd_, original.st_uid, original.st_gid) != 0 && original.st_uid != ::geteuid())
        || ::fchmod(fd_, original.st_mode & 07777) != 0) {
        // A file of the user's own whose group the user is not in keeps its mode; the group is
        // then the user's.
        fail("Could not keep the owner and mode of '" + target_ + "'");
        discard();
        return false;
    }
    if (::close(fd_) != 0) {
        fd_ = -1;
        fail("Could not write '" + temporary_ + "'");
        discard();
        return false;
    }
    fd_ = -1;
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        fail("Could not replace '" + target_ + "'");
        discard();
        return false;
    }
    temporary_.clear();
    if (durable)
        syncFolder(folderOf(target_));
    return true;
}

} // namespace platform
