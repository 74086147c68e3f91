#include "platform/foundation/FileReplace.h"

#include "platform/foundation/StopSignals.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kMaxLinkHops = 40;
constexpr std::string_view kTemporarySuffix = ".XXXXXX";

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

std::string temporaryFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

// A new temporary from the pattern, locked for as long as it is open. A sweep in another process
// may remove it between its creation and the lock; then another is made.
int createLockedTemporary(std::string& path)
{
    const std::string pattern = path;
    for (int attempt = 0; attempt < 10; ++attempt) {
        path = pattern;
        const int fd = ::mkostemp(path.data(), O_CLOEXEC);
        if (fd < 0)
            return -1;
        struct stat held {}, named {};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0
            && held.st_ino == named.st_ino && held.st_dev == named.st_dev)
            return fd;
        ::close(fd);
    }
    errno = EAGAIN;
    return -1;
}

// Whether the name is one that FileReplacement gives the temporaries of `targetName`.
bool isTemporaryOf(std::string_view name, std::string_view targetName)
{
    if (name.size() != 1 + targetName.size() + kTemporarySuffix.size() || name[0] != '.'
        || name.substr(1, targetName.size()) != targetName)
        return false;
    const std::string_view suffix = name.substr(1 + targetName.size());
    return suffix[0] == '.' && std::all_of(suffix.begin() + 1, suffix.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0;
    });
}

// Removes the temporaries of the file that earlier writers left behind when they were stopped.
void sweepStaleTemporaries(const std::string& folder, const std::string& targetName)
{
    DIR* d = ::opendir(folder.c_str());
    if (!d)
        return;
    while (const dirent* entry = ::readdir(d))
        if (isTemporaryOf(entry->d_name, targetName))
            removeStaleTemporary(::dirfd(d), entry->d_name);
    ::closedir(d);
}

} // namespace

bool removeStaleTemporary(int folderFd, const char* name)
{
    const int fd = ::openat(folderFd, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st {};
    // A temporary still being written is locked by its writer.
    const bool removed = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0
        && ::unlinkat(folderFd, name, 0) == 0;
    ::close(fd);
    return removed;
}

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
    std::string folder = folderOf(target_);
    struct stat st {};
    if (::stat(target_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (!S_ISCHR(st.st_mode) && !S_ISFIFO(st.st_mode)) {
            error_ = "Cannot write '" + target_ + "': "
                + (S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file, a character device or a FIFO");
            return;
        }
        // A device or a FIFO is written into at commit(), never renamed over, so the temporary
        // need not be beside it.
        intoTarget_ = true;
        folder = temporaryFolder();
    } else {
        sweepStaleTemporaries(folder, nameOf(target_));
    }
    temporary_ = folder + "/." + nameOf(target_) + std::string(kTemporarySuffix);
    const StopSignalsHeld held;
    fd_ = createLockedTemporary(temporary_);
    if (fd_ < 0) {
        fail("Could not create a temporary file in '" + folder + "' for '" + target_ + "'");
        temporary_.clear();
        return;
    }
    stopHandle_ = removeOnStop(temporary_);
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

void FileReplacement::forgetTemporary()
{
    keepOnStop(stopHandle_);
    stopHandle_ = -1;
    temporary_.clear();
}

void FileReplacement::discard()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
    forgetTemporary();
}

bool FileReplacement::write(std::string_view bytes)
{
    if (fd_ < 0)
        return false;
    return writeAll(fd_, bytes.data(), bytes.size()) || fail("Could not write '" + temporary_ + "'");
}

bool FileReplacement::copyInto(int targetFd, bool regular)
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
        if (!writeAll(targetFd, buffer, static_cast<std::size_t>(n)))
            return fail("Could not write '" + target_ + "'");
        total += n;
    }
    if (regular && (::ftruncate(targetFd, total) != 0 || ::fsync(targetFd) != 0))
        return fail("Could not write '" + target_ + "'");
    return true;
}

bool FileReplacement::commit(Flush flush)
{
    if (fd_ < 0)
        return false;
    if (intoTarget_)
        return commitIntoTarget();
    struct stat original {};
    const bool replacing = ::stat(target_.c_str(), &original) == 0;
    const int statError = replacing ? 0 : errno;
    if (replacing && !S_ISREG(original.st_mode)) {
        error_ = "Cannot write '" + target_ + "': it is no longer a regular file";
        discard();
        return false;
    }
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
        const bool copied = copyInto(targetFd, true);
        ::close(targetFd);
        if (!copied) {
            // The target may be partly written: keep the complete content where the user finds it.
            ::close(fd_);
            fd_ = -1;
            error_ += "; the complete new content is in '" + temporary_ + "'";
            forgetTemporary();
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
    forgetTemporary();
    if (durable)
        syncFolder(folderOf(target_));
    return true;
}

bool FileReplacement::commitIntoTarget()
{
    // Opening a FIFO waits for its reader.
    const int targetFd = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
    if (targetFd < 0) {
        fail("Could not open '" + target_ + "'");
        discard();
        return false;
    }
    bool ok = copyInto(targetFd, false);
    if (::close(targetFd) != 0 && ok)
        ok = fail("Could not write '" + target_ + "'");
    discard();
    return ok;
}

} // namespace platform
