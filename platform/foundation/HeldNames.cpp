/*
 * Keeps a process-wide registry, keyed by path strings, of files this process holds open, so that
 * later opens of such a path reach the held descriptor instead of looking the name up again.
 * Sources (HeldSource, holdName) keep the descriptors they own; reservations (reserveName) own
 * theirs and their folder's and close them on release. The entry inserted last for a path answers
 * every lookup. HeldFolder lends folder descriptors that reservations in that folder are made
 * through. openFolderThroughOwnLinks resolves folders one component at a time and refuses links of
 * other users. heldMutex guards the registry and the lent folders.
 */
#include "platform/foundation/HeldNames.h"

#include "platform/foundation/NoLinkOpen.h"
#include "platform/foundation/SwapSeam.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>

namespace platform {

namespace {

// name is relative to folderFd. When owned is false, fd and folderFd belong to a HeldSource, which
// closes them itself.
struct Held {
    int folderFd;
    std::string name;
    int fd;
    bool owned;   // a reservation: its descriptors are closed on release
};

// latest, dropReservation and closeOwned take no lock themselves; their callers hold this mutex.
std::mutex heldMutex;
// Never destroyed: objects destroyed at exit (a pending playlist save's temporary) release their
// names here after every other static is gone. One name may have several holders of one file
// (HeldSources of one source); the last held answers.
std::multimap<std::string, Held>& heldNames()
{
    static auto* names = new std::multimap<std::string, Held>;
    return *names;
}

// The holder that answers for `path`; end() when none.
std::multimap<std::string, Held>::iterator latest(const std::string& path)
{
    auto& names = heldNames();
    const auto [first, last] = names.equal_range(path);
    // A multimap puts a new entry after existing entries with the same key, so std::prev(last) is
    // the holder inserted most recently.
    return first == last ? names.end() : std::prev(last);
}

// The folders HeldFolders lend to reservations, by the path they were lent under; the latest
// holder of a path lends it.
std::multimap<std::string, int>& lentFolders()
{
    static auto* folders = new std::multimap<std::string, int>;
    return *folders;
}

// A new descriptor of the folder reservations in `folder` are made in.
int reservationFolder(const std::string& folder)
{
    {
        const std::lock_guard guard(heldMutex);
        const auto [first, last] = lentFolders().equal_range(folder);
        if (first != last)
            return ::fcntl(std::prev(last)->second, F_DUPFD_CLOEXEC, 0);
    }
    // With no folder lent, the folder is opened by its name, "." for an empty one. O_PATH is
    // enough because the descriptor serves only as the base of openat.
    return ::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

void closeOwned(const Held& held)
{
    if (!held.owned)
        return;
    ::close(held.fd);
    ::close(held.folderFd);
}

// Ends a reservation held under `path`, which gives way to a new hold of that name.
void dropReservation(const std::string& path)
{
    // Only a reservation gives way. A source already holding the name stays, and the new hold
    // simply becomes the latest.
    if (const auto old = latest(path); old != heldNames().end() && old->second.owned) {
        closeOwned(old->second);
        heldNames().erase(old);
    }
}

// A new descriptor of the file held under `path` when a source holds it (not a reservation).
int sharedSource(const std::string& path)
{
    const std::lock_guard guard(heldMutex);
    const auto held = latest(path);
    // A reservation is never shared here: -1 makes the caller open the file itself.
    return held == heldNames().end() || held->second.owned ? -1 : ::fcntl(held->second.fd, F_DUPFD_CLOEXEC, 0);
}

} // namespace

void holdName(const std::string& path, int folderFd, const std::string& name, int fd)
{
    const std::lock_guard guard(heldMutex);
    dropReservation(path);
    heldNames().emplace(path, Held{folderFd, name, fd, false});
}

void releaseHeldName(const std::string& path, int fd)
{
    const std::lock_guard guard(heldMutex);
    auto& names = heldNames();
    const auto [first, last] = names.equal_range(path);
    // Erases the entry of this source's own descriptor, not the latest one, so several HeldSources
    // of one path can end in any order.
    for (auto held = first; held != last; ++held)
        if (!held->second.owned && held->second.fd == fd) {
            names.erase(held);
            return;
        }
}

int openHeldName(const std::string& path)
{
    const std::lock_guard guard(heldMutex);
    const auto held = latest(path);
    // Any latest holder answers, reservations included, so a writer given a temporary's name
    // reaches the very file reserved.
    return held == heldNames().end() ? -1 : ::fcntl(held->second.fd, F_DUPFD_CLOEXEC, 0);
}

bool isHeldName(const std::string& path)
{
    const std::lock_guard guard(heldMutex);
    return heldNames().count(path) != 0;
}

int openHeldForReading(const std::string& path, bool& held)
{
    const std::lock_guard guard(heldMutex);
    const auto found = latest(path);
    held = found != heldNames().end();
    if (!held)
        return -1;
    // A source's descriptor is duplicated. A reservation's file is opened again by its name in its
    // folder, without following a link at that name.
    if (!found->second.owned)
        return ::fcntl(found->second.fd, F_DUPFD_CLOEXEC, 0);
    return openRegularFile(found->second.name, found->second.folderFd, O_NOFOLLOW);
}

int openDescriptorForReading(const std::string& path)
{
    bool held = false;
    const int fd = openHeldForReading(path, held);
    // Only a name that is not held is opened by its path. A held name whose reopening failed
    // returns -1 and is not looked up again.
    return held ? fd : openRegularFile(path);
}

int openHeldFolder(const std::string& path, std::string& name)
{
    const std::lock_guard guard(heldMutex);
    const auto held = latest(path);
    if (held == heldNames().end() || held->second.folderFd < 0)
        return -1;
    name = held->second.name;
    return ::fcntl(held->second.folderFd, F_DUPFD_CLOEXEC, 0);
}

bool heldNameIsInPlace(const std::string& path)
{
    const std::lock_guard guard(heldMutex);
    const auto held = latest(path);
    struct stat file {}, named {};
    // The name still counts as in place only while it leads, link not followed, to the same device
    // and inode as the held descriptor; a removed or replaced name gives false.
    return held != heldNames().end() && ::fstat(held->second.fd, &file) == 0
        && ::fstatat(held->second.folderFd, held->second.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0
        && file.st_dev == named.st_dev && file.st_ino == named.st_ino;
}

int reserveName(const std::string& folder, const std::string& name, mode_t mode)
{
    atSwapMoment(SwapMoment::Create);
    const int folderFd = reservationFolder(folder);
    if (folderFd < 0)
        return errno;
    // O_EXCL together with O_NOFOLLOW fails with EEXIST on anything at the name, a dangling link
    // included, so a reservation is always a new file. The function returns 0 or the errno value,
    // never a descriptor.
    const int fd = ::openat(folderFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        const int error = errno;
        ::close(folderFd);
        return error;
    }
    const std::lock_guard guard(heldMutex);
    auto& names = heldNames();
    const std::string path = folder + "/" + name;
    const auto [first, last] = names.equal_range(path);
    // Every earlier holder of the path is dropped, sources too, but only reservations' descriptors
    // are closed, since sources close their own.
    for (auto old = first; old != last; ++old)
        closeOwned(old->second);
    names.erase(path);
    names.emplace(path, Held{folderFd, name, fd, true});
    return 0;
}

void releaseReservation(const std::string& path, bool remove)
{
    const std::lock_guard guard(heldMutex);
    auto& names = heldNames();
    const auto found = latest(path);
    if (found == names.end() || !found->second.owned)
        return;
    const Held& held = found->second;
    struct stat reserved {}, named {};
    // The name is removed only while it still leads to the reserved file, so a file another writer
    // has put at that name meanwhile is kept.
    if (remove && ::fstat(held.fd, &reserved) == 0
        && ::fstatat(held.folderFd, held.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0
        && named.st_dev == reserved.st_dev && named.st_ino == reserved.st_ino)
        ::unlinkat(held.folderFd, held.name.c_str(), 0);
    closeOwned(held);
    names.erase(found);
}

} // namespace platform

namespace platform {

namespace {

// The folder `path` names, resolved from `from` (a folder descriptor or AT_FDCWD) a component at a
// time through descriptors, following only the symbolic links that are this user's or the owner's
// of the folder they stand in (as the kernel protects links in shared folders): another user's link
// in a shared folder never chooses where this user writes (EPERM). Each link is read from the very
// link checked. An O_PATH descriptor, or -1 with errno set.
int openFolderThroughOwnLinks(int from, const std::string& path, int& links)
{
    const bool absolute = !path.empty() && path[0] == '/';
    // A relative path given with a folder descriptor starts from a duplicate of it; an absolute
    // path starts from "/", and a relative one from AT_FDCWD starts from ".".
    int at = !absolute && from != AT_FDCWD ? ::fcntl(from, F_DUPFD_CLOEXEC, 0)
                                           : ::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    std::size_t begin = 0;
    while (at >= 0 && begin < path.size()) {
        const std::size_t slash = path.find('/', begin);
        const std::string part = path.substr(begin, slash == std::string::npos ? std::string::npos : slash - begin);
        begin = slash == std::string::npos ? path.size() : slash + 1;
        if (part.empty() || part == ".")
            continue;
        // O_NOFOLLOW with O_PATH opens a link as itself, so it can be checked before it is
        // followed.
        const int next = ::openat(at, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        struct stat st {}, folder {};
        // A component that is not a link becomes the new base; one that failed leaves -1, which
        // ends the loop with its errno. A file that is not a folder is caught after the loop.
        if (next < 0 || ::fstat(next, &st) != 0 || !S_ISLNK(st.st_mode)) {
            const int error = errno;
            ::close(at);
            at = next;
            errno = error;
            continue;
        }
        int error = 0;
        char target[PATH_MAX];
        ssize_t length = -1;
        // A link is followed only if this user or the owner of the folder holding it owns it: in a
        // root-owned shared folder like /tmp, another user's link gives EPERM.
        if (::fstat(at, &folder) != 0)
            error = errno;
        else if (st.st_uid != ::geteuid() && st.st_uid != folder.st_uid)
            error = EPERM;
        else if (++links > 40)
            error = ELOOP;
        else if ((length = ::readlinkat(next, "", target, sizeof target)) < 0)
            error = errno;
        ::close(next);
        // The target is resolved with the same checks, from the folder holding the link or from
        // "/" when it is absolute, and the result replaces the base.
        const int resolved = error != 0 ? -1 : openFolderThroughOwnLinks(at, std::string(target, std::size_t(length)), links);
        error = error != 0 ? error : errno;
        ::close(at);
        at = resolved;
        errno = error;
    }
    struct stat st {};
    if (at >= 0 && (::fstat(at, &st) != 0 || !S_ISDIR(st.st_mode))) {
        ::close(at);
        errno = ENOTDIR;
        return -1;
    }
    return at;
}

int openFolder(const std::string& path, HeldFolder::Origin origin)
{
    // With Origin::JustMade only the last component is opened, never through a link, and it is
    // accepted only if this user owns it.
    const bool made = origin == HeldFolder::Origin::JustMade;
    if (!made) {
        int links = 0;
        return openFolderThroughOwnLinks(AT_FDCWD, path, links);
    }
    const int fd = ::open(path.empty() ? "." : path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return fd;
    struct stat st {};
    const int error = ::fstat(fd, &st) != 0 ? errno : st.st_uid != ::geteuid() ? EPERM : 0;
    if (error == 0)
        return fd;
    ::close(fd);
    errno = error;
    return -1;
}

} // namespace

HeldFolder::HeldFolder(const std::string& path, Lend lend, Origin origin) : fd(openFolder(path, origin))
{
    // A lent descriptor is registered under the path as given, so reserveName for that same folder
    // string opens through it.
    if (fd < 0 || lend == Lend::No)
        return;
    const std::lock_guard guard(heldMutex);
    lentFolders().emplace(path, fd);
    lentAs_ = path;
    lent_ = true;
}

HeldFolder::~HeldFolder()
{
    if (fd < 0)
        return;
    if (lent_) {
        const std::lock_guard guard(heldMutex);
        auto [first, last] = lentFolders().equal_range(lentAs_);
        // Only this object's own entry, matched by its descriptor, is removed, so other
        // HeldFolders lending the same path keep theirs.
        for (; first != last; ++first)
            if (first->second == fd) {
                lentFolders().erase(first);
                break;
            }
    }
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
    // Anything but a regular file is refused with EINVAL.
    if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd_);
        fd_ = -1;
        errno = EINVAL;
    }
    if (fd_ < 0) {
        // ELOOP or EXDEV from openBeneath sets ledOut_, and the message then reports a link on the
        // way or a path outside the folder.
        ledOut_ = errno == ELOOP || errno == EXDEV;
        error_ = "Could not open '" + relative + "' beneath '" + folder + "': "
            + (ledOut_ ? std::string("a symbolic link is on the way or it lies outside the folder")
                       : std::string(std::strerror(errno)));
        return;
    }
    // Held under folder + "/" + relative, the key later lookups must spell the same way.
    holdName(path_, folderFd_, relative, fd_);
}

HeldSource::HeldSource(const std::string& path, int folderFd) : path_(path)
{
    const std::string::size_type slash = path.find_last_of('/');
    // Splits the path, e.g. "a" → "." and "a", "/a" → "/" and "a", "x/y/a" → "x/y" and "a".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    folderFd_ = folderFd >= 0 ? ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0)
                              : ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    // A source already holding this path lends its open file, so HeldSources of one source share
    // it. Otherwise the name is opened in the caller's folder when one was given, else by its
    // path.
    if (folderFd_ >= 0 && (fd_ = sharedSource(path)) < 0)
        fd_ = folderFd >= 0 ? openRegularFile(name, folderFd_) : openRegularFile(path);
    if (fd_ < 0) {
        error_ = "Could not open '" + path + "': " + std::strerror(errno);
        return;
    }
    holdName(path_, folderFd_, name, fd_);
}

HeldSource::~HeldSource()
{
    if (fd_ >= 0) {
        releaseHeldName(path_, fd_);
        ::close(fd_);
    }
    if (folderFd_ >= 0)
        ::close(folderFd_);
}

namespace {

// A read-only stream's view of a held descriptor: its own position.
struct HeldStream {
    int fd;
    off64_t position = 0;

    static ssize_t read(void* cookie, char* to, size_t size)
    {
        auto& stream = *static_cast<HeldStream*>(cookie);
        ssize_t n;
        // pread keeps this stream's own position, apart from the offset of any duplicate of the
        // descriptor. A read cut short by a signal (EINTR) is retried.
        while ((n = ::pread(stream.fd, to, size, stream.position)) < 0 && errno == EINTR) {
        }
        if (n > 0)
            stream.position += n;
        return n;
    }

    static int seek(void* cookie, off64_t* offset, int whence)
    {
        auto& stream = *static_cast<HeldStream*>(cookie);
        off64_t base = 0;
        struct stat st {};
        if (whence == SEEK_CUR)
            base = stream.position;
        else if (whence == SEEK_END) {
            if (::fstat(stream.fd, &st) != 0)
                return -1;
            base = st.st_size;
        } else if (whence != SEEK_SET) {
            errno = EINVAL;
            return -1;
        }
        // A position below zero is refused, e.g. SEEK_CUR with -10 at position 4.
        if (base + *offset < 0) {
            errno = EINVAL;
            return -1;
        }
        *offset = stream.position = base + *offset;
        return 0;
    }

    static int close(void* cookie)
    {
        const auto* stream = static_cast<HeldStream*>(cookie);
        const int result = ::close(stream->fd);
        // The descriptor closed is this stream's duplicate; the held one stays open.
        delete stream;
        return result;
    }
};

} // namespace

std::FILE* openForReading(const std::string& path)
{
    bool held = false;
    int fd = openHeldForReading(path, held);
    if (!held) {
        fd = openRegularFile(path);
        std::FILE* file = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
        if (!file && fd >= 0)
            ::close(fd);
        return file;
    }
    if (fd < 0)
        return nullptr;
    auto* stream = new HeldStream{fd};
    // No write function is given, so the stream is read-only.
    std::FILE* file = ::fopencookie(stream, "rb", {HeldStream::read, nullptr, HeldStream::seek, HeldStream::close});
    // When fopencookie fails, the cookie's close frees both the descriptor and the stream object.
    if (!file)
        HeldStream::close(stream);
    return file;
}

} // namespace platform
