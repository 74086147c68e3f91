#include "platform/foundation/FileReplace.h"

#include "platform/foundation/HeldNames.h"
#include "platform/foundation/NoLinkOpen.h"
#include "platform/foundation/StopSignals.h"
#include "platform/foundation/SwapSeam.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <mutex>
#include <random>
#include <thread>
#include <utility>
#include <vector>

namespace platform {

namespace {

constexpr int kMaxLinkHops = 40;
// How often a rewrite lock follows a file that its holders replaced.
constexpr int kLockAttempts = 100;
// Ends every temporary's name; the X's are mkstemp's.
constexpr std::string_view kTemporaryMarker = ".vorn-partial-";
constexpr std::string_view kRandomPart = "XXXXXX";
// The visible names a complete content is kept under after a failed copy-back: "<name>.new",
// then "<name>.new-2" and on.
constexpr std::string_view kKeptSuffix = ".new";
constexpr int kKeptNames = 99;

CopyBackHook copyBackHook = nullptr;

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

// The longest name the folder takes; the usual limit when the system does not say.
std::size_t nameLimitOf(const std::string& folder)
{
    const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
}

// `name` cut so that `room` bytes take it, never inside a UTF-8 sequence.
std::string_view cutToFit(std::string_view name, std::size_t room)
{
    if (name.size() <= room)
        return name;
    std::size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
        --cut;
    return name.substr(0, cut);
}

// A name for the folder made of `prefix`, `name` and `suffix`, `name` cut where the whole would be
// too long.
std::string fittedName(const std::string& folder, std::string_view prefix, std::string_view name, std::string_view suffix)
{
    const std::size_t limit = nameLimitOf(folder), taken = prefix.size() + suffix.size();
    return std::string(prefix).append(cutToFit(name, limit > taken ? limit - taken : 0)).append(suffix);
}

bool isRandomPart(std::string_view text)
{
    return text.size() == kRandomPart.size() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0;
    });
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

// The pattern's X's filled with random letters and digits.
std::string filledPattern(const std::string& pattern)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::string name = pattern;
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
    for (std::size_t i = name.size() - kRandomPart.size(); i < name.size(); ++i)
        name[i] = kAlphabet[pick(random)];
    return name;
}

// A new temporary of the folder from the pattern (a name), locked for as long as it is open. A
// sweep in another process may remove it between its creation and the lock; then another is made.
int createLockedTemporary(int folderFd, const std::string& pattern, std::string& name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = filledPattern(pattern);
        const int fd = ::openat(folderFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return -1;
        struct stat held {}, named {};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0
            && ::fstatat(folderFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && held.st_ino == named.st_ino
            && held.st_dev == named.st_dev)
            return fd;
        ::close(fd);
    }
    errno = EAGAIN;
    return -1;
}

// Removes the temporaries of the target that earlier writers left behind when they were stopped:
// the names of its pattern, nothing else.
void sweepStaleTemporaries(int folderFd, const std::string& patternName)
{
    const std::string_view fixed = std::string_view(patternName).substr(0, patternName.size() - kRandomPart.size());
    const int listFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!d) {
        if (listFd >= 0)
            ::close(listFd);
        return;
    }
    while (const dirent* entry = ::readdir(d)) {
        const std::string_view name = entry->d_name;
        if (name.size() == fixed.size() + kRandomPart.size() && name.starts_with(fixed)
            && isRandomPart(name.substr(fixed.size())))
            removeStaleTemporary(::dirfd(d), entry->d_name);
    }
    ::closedir(d);
}

// The files this process holds rewrite locks on, with how many: a second lock of the process on
// a file it holds already is granted at once, as one process never waits for itself.
struct HeldFile {
    dev_t device;
    ino_t inode;
    int count;
};
std::mutex heldMutex;
std::vector<HeldFile> heldFiles;

// The names this process's rewrite locks were taken under, with the file each locked: a
// replacement of such a name is for that file.
std::vector<std::pair<std::string, FileIdentity>> lockedNames;

std::vector<HeldFile>::iterator findHeld(const struct stat& st)
{
    return std::find_if(heldFiles.begin(), heldFiles.end(),
        [&](const HeldFile& h) { return h.device == st.st_dev && h.inode == st.st_ino; });
}


} // namespace

std::string temporaryPatternFor(const std::string& target)
{
    const std::string folder = folderOf(target);
    const std::string suffix = std::string(kTemporaryMarker).append(kRandomPart);
    return (folder == "/" ? "" : folder) + "/" + fittedName(folder, ".", nameOf(target), suffix);
}

bool isTemporaryName(std::string_view name)
{
    const std::size_t tail = kTemporaryMarker.size() + kRandomPart.size();
    return name.size() > 1 + tail && name[0] == '.'
        && name.substr(name.size() - tail, kTemporaryMarker.size()) == kTemporaryMarker
        && isRandomPart(name.substr(name.size() - kRandomPart.size()));
}

int createTemporaryIn(int folderFd, const std::string& target, std::string& name)
{
    return createLockedTemporary(folderFd, nameOf(temporaryPatternFor(target)), name);
}

void setCopyBackHook(CopyBackHook hook)
{
    copyBackHook = hook;
}

FileIdentity identityOf(const struct stat& file)
{
    return {file.st_dev, file.st_ino};
}

std::optional<FileIdentity> lockedFileUnder(const std::string& path)
{
    const std::lock_guard guard(heldMutex);
    const auto named = std::find_if(lockedNames.rbegin(), lockedNames.rend(), [&](const auto& n) { return n.first == path; });
    return named == lockedNames.rend() ? std::nullopt : std::make_optional(named->second);
}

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
    syncFolderAt(AT_FDCWD, folder);
}

void syncFolderAt(int folderFd, const std::string& relative)
{
    const int fd = ::openat(folderFd, relative.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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

namespace {

// The whole file, under an open-file-description lock: one per open, not per process, and
// never dropped by another descriptor of the process closing.
struct flock wholeFile(short type)
{
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    return range;
}

enum class Locked { Yes, Busy, ReadersOnly, Unsupported };

Locked tryWriteLock(int fd)
{
    struct flock range = wholeFile(F_WRLCK);
    int result;
    while ((result = ::fcntl(fd, F_OFD_SETLK, &range)) != 0 && errno == EINTR) {
    }
    if (result == 0)
        return Locked::Yes;
    if (errno != EAGAIN && errno != EACCES)
        return Locked::Unsupported;
    // A read lock could be placed when no one holds a write lock: then only readers are in the
    // way, and a reader is never a rewriter.
    struct flock probe = wholeFile(F_RDLCK);
    if (::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type == F_UNLCK)
        return Locked::ReadersOnly;
    return Locked::Busy;
}

// Our rewriters' own claim on a file, which no reader takes, so that they take turns also while
// readers' read locks keep the write lock from them: an abstract socket name made of the user, the
// file's device and inode, bound and listened on by one process at a time and let go when that
// closes it or ends. A name another account bound is none of ours and is passed by.
enum class Claim { Made, Busy, Passed };

sockaddr_un claimAddress(const struct stat& file, socklen_t& length)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const int n = std::snprintf(address.sun_path + 1, sizeof address.sun_path - 1, "vorn-rewrite/%u/%llu/%llu",
                                unsigned(::geteuid()), static_cast<unsigned long long>(file.st_dev),
                                static_cast<unsigned long long>(file.st_ino));
    length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + std::min<size_t>(size_t(n), sizeof address.sun_path - 2));
    return address;
}

// Whether the name is bound by a process of this user (its listener says who it is).
bool claimedByThisUser(const sockaddr_un& address, socklen_t length)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    struct ucred peer {};
    socklen_t size = sizeof peer;
    const bool ours = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0
        && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
    ::close(fd);
    return ours;
}

Claim claimRewrite(const struct stat& file, int& claimFd)
{
    socklen_t length = 0;
    const sockaddr_un address = claimAddress(file, length);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Claim::Passed;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 && ::listen(fd, SOMAXCONN) == 0) {
        claimFd = fd;
        return Claim::Made;
    }
    const int error = errno;
    ::close(fd);
    return error == EADDRINUSE && claimedByThisUser(address, length) ? Claim::Busy : Claim::Passed;
}

} // namespace

RewriteLock::RewriteLock(const std::string& path, std::function<bool()> cancelled)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + kRewriteLockWait;
    std::chrono::milliseconds pause{5};
    // Whether to wait on: false once the wait is cancelled or over, error_ saying which.
    const auto waitOn = [&] {
        if (cancelled && cancelled()) {
            cancelled_ = true;
            error_ = "the wait for another program's rewrite of " + path + " was cancelled";
            return false;
        }
        if (Clock::now() >= deadline) {
            error_ = "another program is rewriting " + path;
            return false;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(100));
        return true;
    };
    for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
        // Opened for writing (never truncated) so that a reader of the file cannot take this lock.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        struct stat held {}, named {};
        if (fd < 0)
            return;
        if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
            ::close(fd);
            return;
        }
        if (holdAgain(held, path)) {
            fd_ = fd;
            file_ = held;
            path_ = path;
            atSwapMoment(SwapMoment::Locked);
            return;
        }
        // Our own rewriters first, then any program's write lock.
        int claim = -1;
        while (claimRewrite(held, claim) == Claim::Busy) {
            if (!waitOn()) {
                ::close(fd);
                return;
            }
        }
        Locked locked;
        while ((locked = tryWriteLock(fd)) == Locked::Busy) {
            if (!waitOn()) {
                ::close(fd);
                if (claim >= 0)
                    ::close(claim);
                return;
            }
        }
        // The holder may have put a new file in the old one's place; that one is locked next.
        const bool same = ::stat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino;
        // Under readers' read locks (or without locks) the claim alone keeps our rewriters out.
        const bool holding = locked == Locked::Yes || claim >= 0;
        if (same && holding) {
            fd_ = fd;
            claimFd_ = claim;
            file_ = held;
            path_ = path;
            holdFirst(held, path);
            atSwapMoment(SwapMoment::Locked);
            return;
        }
        ::close(fd);
        if (claim >= 0)
            ::close(claim);
        if (!holding)
            return;
    }
}

int RewriteLock::openLockedFile() const
{
    if (fd_ < 0) {
        errno = EBADF;
        return -1;
    }
    // The lock's descriptor is opened for writing only; its /proc entry is the open file itself.
    return ::open(("/proc/self/fd/" + std::to_string(fd_)).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

bool RewriteLock::holdAgain(const struct stat& file, const std::string& path)
{
    const std::lock_guard guard(heldMutex);
    const auto held = findHeld(file);
    if (held == heldFiles.end())
        return false;
    ++held->count;
    lockedNames.emplace_back(path, identityOf(file));
    return true;
}

void RewriteLock::holdFirst(const struct stat& file, const std::string& path)
{
    const std::lock_guard guard(heldMutex);
    const auto held = findHeld(file);
    if (held == heldFiles.end())
        heldFiles.push_back({file.st_dev, file.st_ino, 1});
    else
        ++held->count;
    lockedNames.emplace_back(path, identityOf(file));
}

void RewriteLock::release(const struct stat& file, const std::string& path)
{
    const std::lock_guard guard(heldMutex);
    const auto held = findHeld(file);
    if (held != heldFiles.end() && --held->count == 0)
        heldFiles.erase(held);
    const auto named = std::find(lockedNames.begin(), lockedNames.end(), std::make_pair(path, identityOf(file)));
    if (named != lockedNames.end())
        lockedNames.erase(named);
}

RewriteLock::~RewriteLock()
{
    if (fd_ < 0)
        return;
    release(file_, path_);
    ::close(fd_);
    if (claimFd_ >= 0)
        ::close(claimFd_);
}

FileReplacement::FileReplacement(const std::string& target, Existing existing) : target_(target), existing_(existing)
{
    open(existing == Existing::Replace ? lockedFileUnder(target) : std::nullopt);
}

FileReplacement::FileReplacement(const std::string& target, const FileIdentity& read)
    : target_(target), existing_(Existing::Replace)
{
    open(read);
}

FileReplacement::FileReplacement(int folderFd, const std::string& target, Existing existing)
    : target_(target), existing_(existing)
{
    open(existing == Existing::Replace ? lockedFileUnder(target) : std::nullopt, folderFd);
}

void FileReplacement::open(const std::optional<FileIdentity>& read, int folderFd)
{
    const std::string target = target_;
    atSwapMoment(SwapMoment::Replacement);
    if (folderFd >= 0) {
        folderFd_ = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
        name_ = nameOf(target);
        if (folderFd_ < 0) {
            fail("Could not open the folder of '" + target + "'");
            return;
        }
    } else {
        // A name this process reserved is replaced in the folder it was made in.
        folderFd_ = openHeldFolder(target, name_);
    }
    if (folderFd_ < 0) {
        // A new file is made at the name itself, never through a link there.
        target_ = existing_ == Existing::Refuse ? realPathOf(folderOf(target)) : resolvedPath(target);
        if (!target_.empty() && existing_ == Existing::Refuse)
            target_ = (target_ == "/" ? "" : target_) + "/" + nameOf(target);
        if (target_.empty()) {
            fail("The folder of '" + target + "' does not exist");
            return;
        }
        // Held from here on, so that a link swapped in for the folder or any folder above it since
        // its resolution changes nothing: every name below is looked up in this folder.
        folderFd_ = openWithoutLinks(folderOf(target_), O_PATH | O_DIRECTORY);
        if (folderFd_ < 0) {
            fail("Could not open the folder of '" + target_ + "'");
            return;
        }
        name_ = nameOf(target_);
    }
    struct stat st {};
    targetWasThere_ = ::fstatat(folderFd_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (targetWasThere_)
        targetThen_ = st;
    if (existing_ == Existing::Refuse && targetWasThere_ && !S_ISCHR(st.st_mode) && !S_ISFIFO(st.st_mode)) {
        // Taken already, if only by a link: a new file is never made through or over it.
        error_ = "Could not create '" + target_ + "': something has that name already";
        errno = EEXIST;
        return;
    }
    read_ = read;
    if (read_ && !targetIsTheFileRead(st))
        return;
    if (!read_ && targetWasThere_ && existing_ == Existing::Replace)
        read_ = identityOf(st);
    std::string pattern;
    if (targetWasThere_ && !S_ISREG(st.st_mode)) {
        if (!S_ISCHR(st.st_mode) && !S_ISFIFO(st.st_mode)) {
            error_ = "Cannot write '" + target_ + "': "
                + (S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file, a character device or a FIFO");
            errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
            return;
        }
        // A device or a FIFO is written into at commit(), never renamed over, so the temporary
        // need not be beside it.
        intoTarget_ = true;
        pattern = temporaryPatternFor(temporaryFolder() + "/" + name_);
        temporaryFolderFd_ = ::open(folderOf(pattern).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    } else {
        pattern = temporaryPatternFor(target_);
        temporaryFolderFd_ = ::fcntl(folderFd_, F_DUPFD_CLOEXEC, 0);
        if (temporaryFolderFd_ >= 0)
            sweepStaleTemporaries(temporaryFolderFd_, nameOf(pattern));
    }
    const StopSignalsHeld held;
    if (temporaryFolderFd_ >= 0)
        fd_ = createLockedTemporary(temporaryFolderFd_, nameOf(pattern), temporaryName_);
    if (fd_ < 0) {
        fail("Could not create a temporary file in '" + folderOf(pattern) + "' for '" + target_ + "'");
        temporaryName_.clear();
        return;
    }
    const std::string folder = folderOf(pattern);
    temporary_ = (folder == "/" ? "" : folder) + "/" + temporaryName_;
    stopHandle_ = removeOnStop(temporary_);
    holdName(temporary_, temporaryFolderFd_, temporaryName_, fd_);
    atSwapMoment(SwapMoment::Prepared);
}

FileReplacement::~FileReplacement()
{
    discard();
    for (int fd : {folderFd_, temporaryFolderFd_})
        if (fd >= 0)
            ::close(fd);
}

bool FileReplacement::targetExists() const
{
    struct stat st {};
    return folderFd_ >= 0 && ::fstatat(folderFd_, name_.c_str(), &st, 0) == 0;
}

int FileReplacement::closeTemporary()
{
    releaseHeldName(temporary_, fd_);
    return ::close(std::exchange(fd_, -1));
}

bool FileReplacement::targetIsTheFileRead(const struct stat& now)
{
    if (!read_ || (S_ISREG(now.st_mode) && identityOf(now) == *read_))
        return true;
    error_ = "Cannot write '" + target_ + "': another file took its place since it was read";
    errno = ESTALE;
    return false;
}

bool FileReplacement::fail(const std::string& what)
{
    error_ = what + ": " + std::strerror(errno);
    return false;
}

void FileReplacement::forgetTemporary()
{
    releaseHeldName(temporary_, fd_);
    keepOnStop(stopHandle_);
    stopHandle_ = -1;
    temporary_.clear();
    temporaryName_.clear();
}

void FileReplacement::discard()
{
    if (fd_ >= 0)
        closeTemporary();
    if (!temporaryName_.empty())
        ::unlinkat(temporaryFolderFd_, temporaryName_.c_str(), 0);
    forgetTemporary();
}

bool FileReplacement::write(std::string_view bytes)
{
    if (fd_ < 0)
        return false;
    return writeAll(fd_, bytes.data(), bytes.size()) || fail("Could not write '" + temporary_ + "'");
}

bool FileReplacement::flush()
{
    if (fd_ < 0)
        return false;
    return ::fsync(fd_) == 0 || fail("Could not write '" + temporary_ + "'");
}

void FileReplacement::startFlush()
{
    if (fd_ < 0 || intoTarget_)
        return;
    const off_t end = ::lseek(fd_, 0, SEEK_CUR);
    if (end > flushStarted_ && ::sync_file_range(fd_, flushStarted_, end - flushStarted_, SYNC_FILE_RANGE_WRITE) == 0)
        flushStarted_ = end;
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
        if ((regular && copyBackHook && !copyBackHook(total)) || !writeAll(targetFd, buffer, static_cast<std::size_t>(n)))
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
    atSwapMoment(SwapMoment::Committing);
    if (intoTarget_)
        return commitIntoTarget();
    struct stat original {};
    // Not followed: the target's links were resolved when the replacement was made.
    const bool replacing = ::fstatat(folderFd_, name_.c_str(), &original, AT_SYMLINK_NOFOLLOW) == 0;
    const int statError = replacing ? 0 : errno;
    atSwapMoment(SwapMoment::Commit);
    if ((replacing || targetWasThere_) && !targetIsTheFileRead(original)) {
        discard();
        return false;
    }
    if (replacing && existing_ == Existing::Refuse) {
        errno = EEXIST;
        fail("Could not create '" + target_ + "'");
        discard();
        return false;
    }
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
        if (statError != ENOENT || ::fchmod(fd_, ownerOnly_ ? 0600 : 0644 & ~mask) != 0) {
            fail("Could not prepare '" + target_ + "'");
            discard();
            return false;
        }
    } else if (original.st_nlink > 1
        || (::fchown(fd_, original.st_uid, original.st_gid) != 0 && original.st_uid != ::geteuid())) {
        // Every link keeps the new content; a file of another owner keeps its owner.
        return commitByCopyBack(original);
    } else if (::fchmod(fd_, original.st_mode & (ownerOnly_ ? 0700 : 07777)) != 0) {
        // A file of the user's own whose group the user is not in keeps its mode; the group is
        // then the user's.
        fail("Could not keep the mode of '" + target_ + "'");
        discard();
        return false;
    }
    if (keepTimes_)
        ::futimens(fd_, keptTimes_);
    if (closeTemporary() != 0) {
        fail("Could not write '" + temporary_ + "'");
        discard();
        return false;
    }
    if (existing_ == Existing::Refuse) {
        // A link, unlike a rename, never takes the place of a file that came meanwhile.
        if (::linkat(temporaryFolderFd_, temporaryName_.c_str(), folderFd_, name_.c_str(), 0) != 0) {
            fail("Could not create '" + target_ + "'");
            discard();
            return false;
        }
        discard();
    } else if (::renameat(temporaryFolderFd_, temporaryName_.c_str(), folderFd_, name_.c_str()) != 0) {
        fail("Could not replace '" + target_ + "'");
        discard();
        return false;
    }
    forgetTemporary();
    if (durable)
        syncFolderAt(folderFd_, ".");
    return true;
}

bool FileReplacement::commitByCopyBack(const struct stat& original)
{
    // Opened once, never through a link, and written only when it is the very file that was at
    // the name when it was examined and when the replacement was made (the file its caller read).
    const int targetFd = ::openat(folderFd_, name_.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (targetFd < 0) {
        fail("Could not open '" + target_ + "' for writing");
        discard();
        return false;
    }
    struct stat opened {};
    const auto same = [](const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; };
    if (::fstat(targetFd, &opened) != 0 || !S_ISREG(opened.st_mode) || !same(opened, original) || !targetWasThere_
        || !same(opened, targetThen_)) {
        error_ = "Cannot write '" + target_ + "': another file took its place while it was rewritten";
        ::close(targetFd);
        discard();
        return false;
    }
    struct stat temporary {};
    if (::fstat(fd_, &temporary) != 0) {
        fail("Could not read '" + temporary_ + "'");
        ::close(targetFd);
        discard();
        return false;
    }
    // The room is taken before a byte of the target changes, so a full disk leaves it whole. A
    // file system that cannot reserve is written without.
    if (temporary.st_size > original.st_size
        && ::fallocate(targetFd, FALLOC_FL_KEEP_SIZE, 0, temporary.st_size) != 0 && errno != EOPNOTSUPP && errno != ENOSYS) {
        fail("Could not reserve room in '" + target_ + "'");
        // Gives back what was reserved past its end; the error is already the one reported.
        [[maybe_unused]] const int truncated = ::ftruncate(targetFd, original.st_size);
        ::close(targetFd);
        discard();
        return false;
    }
    // A stop that comes in meanwhile takes effect once the target is complete.
    const StopSignalsHeld held;
    bool copied = copyInto(targetFd, true);
    if (copied && keepTimes_)
        ::futimens(targetFd, keptTimes_);
    if (::close(targetFd) != 0 && copied)
        copied = fail("Could not write '" + target_ + "'");
    if (!copied) {
        keepCompleteContent();
        return false;
    }
    discard();
    return true;
}

void FileReplacement::keepCompleteContent()
{
    // Linked while still locked, so that no sweep takes the temporary meanwhile.
    const std::string folder = folderOf(target_);
    std::string kept;
    for (int n = 1; n <= kKeptNames; ++n) {
        const std::string suffix = std::string(kKeptSuffix) + (n == 1 ? "" : "-" + std::to_string(n));
        const std::string path = (folder == "/" ? "" : folder) + "/" + fittedName(folder, "", nameOf(target_), suffix);
        const std::string name = nameOf(path);
        if (::linkat(temporaryFolderFd_, temporaryName_.c_str(), folderFd_, name.c_str(), 0) == 0) {
            ::unlinkat(temporaryFolderFd_, temporaryName_.c_str(), 0);
            kept = path;
            break;
        }
        if (errno != EEXIST)
            break;
    }
    closeTemporary();
    // Without a visible name the temporary stays where it is.
    error_ += "; the target may be damaged, the complete new content is in '" + (kept.empty() ? temporary_ : kept) + "'";
    forgetTemporary();
}

bool FileReplacement::commitIntoTarget()
{
    // Opening a FIFO waits for its reader.
    const int targetFd = ::openat(folderFd_, name_.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (targetFd < 0) {
        fail("Could not open '" + target_ + "'");
        discard();
        return false;
    }
    struct stat opened {};
    if (::fstat(targetFd, &opened) != 0 || !(S_ISCHR(opened.st_mode) || S_ISFIFO(opened.st_mode))) {
        error_ = "Cannot write '" + target_ + "': it is no longer a character device or a FIFO";
        ::close(targetFd);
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
