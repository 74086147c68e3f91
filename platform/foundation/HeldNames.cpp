#include "platform/foundation/HeldNames.h"

#include "platform/foundation/NoLinkOpen.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

namespace platform {

namespace {

struct Held {
    int folderFd;
    std::string name;
    int fd;
    bool owned;   // a reservation: its descriptors are closed on release
};

std::mutex heldMutex;
std::map<std::string, Held>& heldNames()
{
    static std::map<std::string, Held> names;
    return names;
}

void closeOwned(const Held& held)
{
    if (!held.owned)
        return;
    ::close(held.fd);
    ::close(held.folderFd);
}

} // namespace

void holdName(const std::string& path, int folderFd, const std::string& name, int fd)
{
    const std::lock_guard guard(heldMutex);
    auto& names = heldNames();
    if (const auto old = names.find(path); old != names.end()) {
        closeOwned(old->second);
        names.erase(old);
    }
    names.emplace(path, Held{folderFd, name, fd, false});
}

void releaseHeldName(const std::string& path)
{
    const std::lock_guard guard(heldMutex);
    auto& names = heldNames();
    if (const auto held = names.find(path); held != names.end() && !held->second.owned)
        names.erase(held);
}

int openHeldName(const std::string& path)
{
    const std::lock_guard guard(heldMutex);
    const auto held = heldNames().find(path);
    return held == heldNames().end() ? -1 : ::fcntl(held->second.fd, F_DUPFD_CLOEXEC, 0);
}

int openHeldFolder(const std::string& path, std::string& name)
{
    const std::lock_guard guard(heldMutex);
    const auto held = heldNames().find(path);
    if (held == heldNames().end())
        return -1;
    name = held->second.name;
    return ::fcntl(held->second.folderFd, F_DUPFD_CLOEXEC, 0);
}

bool heldNameIsInPlace(const std::string& path)
{
    const std::lock_guard guard(heldMutex);
    const auto held = heldNames().find(path);
    struct stat file {}, named {};
    return held != heldNames().end() && ::fstat(held->second.fd, &file) == 0
        && ::fstatat(held->second.folderFd, held->second.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0
        && file.st_dev == named.st_dev && file.st_ino == named.st_ino;
}

int reserveName(const std::string& folder, const std::string& name, mode_t mode)
{
    const int folderFd = ::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return errno;
    const int fd = ::openat(folderFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        const int error = errno;
        ::close(folderFd);
        return error;
    }
    const std::lock_guard guard(heldMutex);
    auto& names = heldNames();
    const std::string path = folder + "/" + name;
    if (const auto old = names.find(path); old != names.end()) {
        closeOwned(old->second);
        names.erase(old);
    }
    names.emplace(path, Held{folderFd, name, fd, true});
    return 0;
}

void releaseReservation(const std::string& path, bool remove)
{
    const std::lock_guard guard(heldMutex);
    auto& names = heldNames();
    const auto found = names.find(path);
    if (found == names.end() || !found->second.owned)
        return;
    const Held& held = found->second;
    struct stat reserved {}, named {};
    if (remove && ::fstat(held.fd, &reserved) == 0
        && ::fstatat(held.folderFd, held.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0
        && named.st_dev == reserved.st_dev && named.st_ino == reserved.st_ino)
        ::unlinkat(held.folderFd, held.name.c_str(), 0);
    closeOwned(held);
    names.erase(found);
}

} // namespace platform

namespace platform {

HeldFolder::HeldFolder(const std::string& path)
    : fd(::open(path.empty() ? "." : path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC))
{
}

HeldFolder::~HeldFolder()
{
    if (fd >= 0)
        ::close(fd);
}

HeldSource::HeldSource(int folderFd, const std::string& folder, const std::string& relative)
    : path_(folder + "/" + relative)
{
    folderFd_ = folderFd >= 0 ? ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0)
                              : ::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folderFd_ >= 0)
        fd_ = openBeneath(folderFd_, relative, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    struct stat st {};
    if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd_);
        fd_ = -1;
        errno = EINVAL;
    }
    if (fd_ < 0) {
        error_ = "Could not open '" + relative + "' beneath '" + folder + "': "
            + (errno == ELOOP || errno == EXDEV ? std::string("a symbolic link is on the way or it lies outside the folder")
                                                : std::string(std::strerror(errno)));
        return;
    }
    holdName(path_, folderFd_, relative, fd_);
}

HeldSource::~HeldSource()
{
    if (fd_ >= 0) {
        releaseHeldName(path_);
        ::close(fd_);
    }
    if (folderFd_ >= 0)
        ::close(folderFd_);
}

HeldForReading::HeldForReading(const std::string& path) : fd_(openHeldName(path))
{
    name_ = fd_ >= 0 ? "/proc/self/fd/" + std::to_string(fd_) : path;
}

HeldForReading::~HeldForReading()
{
    if (fd_ >= 0)
        ::close(fd_);
}

} // namespace platform
