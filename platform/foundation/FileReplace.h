#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace platform {

// The file a write to `path` lands on: every symbolic link resolved, also when the last component
// does not exist yet (then only its folder is resolved). Empty when the folder does not exist.
std::string resolvedPath(const std::string& path);

// The folder part of a path: "." when it has none, "/" for a name at the root.
std::string folderOf(const std::string& path);

// Makes a rename or a new file in the folder durable; a folder that cannot be opened is left to
// the system. syncFolderAt: the folder `relative` to the folder descriptor (AT_FDCWD, ".", ...).
void syncFolder(const std::string& folder);
void syncFolderAt(int folderFd, const std::string& relative);

// Removes the file `name` of the folder when it is a regular file that no live writer holds locked
// (the writers of temporaries lock them while they write); whether it was removed. Callers pass
// only names that isTemporaryName() accepts, so that no file of the user's is ever touched.
bool removeStaleTemporary(int folderFd, const char* name);

// The mkstemp pattern of a temporary for `target`, in the target's folder: a hidden name that ends
// in a marker no user or other program picks and six X's, the target's name cut at a character
// boundary where the whole would pass the folder's limit on the length of a name.
std::string temporaryPatternFor(const std::string& target);
// Whether a name is one that temporaryPatternFor() gives (its X's filled in), for any target.
bool isTemporaryName(std::string_view name);
// Makes a temporary for `target` (named as temporaryPatternFor says) in the folder `folderFd` holds,
// never through a link, mode 0600, locked while it is open (removeStaleTemporary passes it by).
// Its descriptor (close-on-exec) and its name in the folder, or -1 with errno set.
int createTemporaryIn(int folderFd, const std::string& target, std::string& name);

// Test seam: called before each block that commit() copies back into a file it keeps (a hard-linked
// one, or one whose owner cannot be kept), with the bytes copied so far; false makes that write fail
// with errno as the hook left it. nullptr (the default) copies undisturbed.
using CopyBackHook = bool (*)(long long copied);
void setCopyBackHook(CopyBackHook hook);

// The file a caller read or locked (its device and inode): what a replacement may take the place of.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};
FileIdentity identityOf(const struct stat& file);
// The file a RewriteLock of this process holds, taken under `path` (as given); none when no lock is.
std::optional<FileIdentity> lockedFileUnder(const std::string& path);

// How long a RewriteLock waits for another holder before it gives up.
inline constexpr std::chrono::milliseconds kRewriteLockWait{5000};

// Held from before a program reads a user's file until its rewrite is committed, so that two
// rewrites of one file take turns and neither loses the other's update: an open-file-description
// write lock on a descriptor opened for writing, which only who may write the file can take, and
// our rewriters' own claim on the file (a name of the user's that no reader takes), which keeps
// this user's rewriters taking turns also while readers' read locks keep the write lock from
// them. It waits at most kRewriteLockWait while another process holds either (or until
// `cancelled` returns true; it is asked while waiting), and follows the file should the holder
// have replaced it meanwhile; a wait that ends without the lock is refused() and no rewrite may
// start. Only a write lock and a claim of this user's are waited for: a reader's read lock never
// holds a rewrite up; a file that cannot be opened for writing (a read-only file, a FIFO) is read
// unlocked, as is one that neither lock nor claim can be had on. A process that holds the lock
// of a file already is given it again at once.
class RewriteLock {
public:
    explicit RewriteLock(const std::string& path, std::function<bool()> cancelled = {});
    ~RewriteLock();
    RewriteLock(const RewriteLock&) = delete;
    RewriteLock& operator=(const RewriteLock&) = delete;

    bool isHeld() const { return fd_ >= 0; }
    // The file locked, while isHeld().
    FileIdentity identity() const { return identityOf(file_); }
    // A new descriptor (close-on-exec) for reading the very file locked (its open file, never its
    // name looked up again), or -1 with errno set (EBADF when none is held).
    int openLockedFile() const;
    // Another program kept the lock all the wait, or the wait was cancelled; error() says which.
    bool refused() const { return !error_.empty(); }
    bool wasCancelled() const { return cancelled_; }
    // "another program is rewriting FILE" (FILE as given), or that the wait for it was cancelled.
    const std::string& error() const { return error_; }

private:
    static bool holdAgain(const struct stat& file, const std::string& path);
    static void holdFirst(const struct stat& file, const std::string& path);
    static void release(const struct stat& file, const std::string& path);

    int fd_ = -1;
    int claimFd_ = -1;   // our rewriters' claim
    struct stat file_ {};
    std::string path_;   // the name it was taken under
    std::string error_;
    bool cancelled_ = false;
};

// The replacement of a user's file: a temporary in the folder of the file's real path that,
// once complete, takes the file's place with its owner, group and mode. The folder is resolved
// once, when the replacement is made, and held open: every name in it is looked up through that
// descriptor and no link at the target's name is followed afterwards. The file replaced is the
// one its caller read: the identity given, else the file this process holds a RewriteLock on
// under the target's name, else the file at the name when the replacement was made; where the
// name leads to another file, when the replacement is made or at commit(), it is refused (a link
// or a file another user swapped in after the caller's read is never written or renamed over). A file with several hard
// links keeps its inode (the checked bytes are copied back into it), so every link sees the new
// content; so does a file of another owner that the user may write (a shared file in a group's
// folder). A copy-back opens the target once, never through a link, writes only into the very
// file that was at the name when the replacement was made (the file its caller read), first
// reserves the room it needs and holds the stop signals off until it is done. A character device or a FIFO is never renamed over: commit() writes the bytes into it
// (the temporary is then in the temporary folder), and any other kind of file is refused. Until
// commit() succeeds the original is untouched; the destructor removes a temporary that was not
// committed, a stop signal (see StopSignals) removes it too, and the temporaries of the same file
// that stopped writers left behind are removed when the next replacement starts.
class FileReplacement {
public:
    // Whether commit() may take the place of a file that is at the target then.
    enum class Existing { Replace, Refuse };

    // Creates the temporary (mode 0600) beside the real path of `target`. On failure isOpen() is
    // false, error() says why and errno holds the system's code for it. With Existing::Refuse,
    // commit() only makes a new file, at the target's name itself (a link there is never
    // followed); a name taken already by anything but a device or a FIFO fails here (EEXIST).
    explicit FileReplacement(const std::string& target, Existing existing = Existing::Replace);
    // The same with the target's name in the folder `folderFd` holds (the caller's, opened when
    // the name was chosen), never in whatever has the name of the target's folder by now.
    FileReplacement(int folderFd, const std::string& target, Existing existing);
    // The replacement of the file `read` (the one the caller read or locked) at `target`.
    FileReplacement(const std::string& target, const FileIdentity& read);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // Descriptor of the temporary, open for reading and writing until commit() or discard(); a
    // writer of this process given temporaryPath() writes through it (platform::openHeldName).
    int fd() const { return fd_; }
    const std::string& temporaryPath() const { return temporary_; }
    // The real path that commit() replaces.
    const std::string& targetPath() const { return target_; }
    // Whether a file is at the target path now, so that commit() would replace it.
    bool targetExists() const;
    const std::string& error() const { return error_; }

    // Appends the bytes to the temporary; false with error() set when they could not be written.
    bool write(std::string_view bytes);
    // Flushes what was written so far to the disk now, so that a later commit() finds nothing
    // left to flush (a replacement prepared ahead of the moment it is to take place); false with
    // error() set when the disk did not take it.
    bool flush();
    // Starts writing what was written so far to the disk and returns without waiting, so that a
    // later flush() or commit() finds less left to flush. Only a hint: a failure shows at flush().
    void startFlush();

    // When commit() flushes the temporary to the disk before it takes the target's place. A
    // derived output, one that can be made again from a source that stays, need not be flushed
    // when no file is there yet: a crash then loses nothing that cannot be written again.
    enum class Flush { Always, WhenReplacing };

    // Flushes the temporary (as `flush` says) and puts it in the target's place, keeping the
    // target's owner, group and mode (0644 less the umask for a new file; see keepToOwner()).
    // false with error() set on any failure; the original is then unchanged, except when a
    // copy-back failed part way, in which case the complete new content is kept under a visible
    // name beside the target that error() names.
    bool commit(Flush flush = Flush::Always);
    // Has commit() leave the file to its owner alone: a new file gets mode 0600, a file renamed
    // over loses its group's and others' permissions (a copy-back keeps the mode as it is).
    void keepToOwner() { ownerOnly_ = true; }
    // Has commit() give the file these access and modification times, through the descriptor it
    // writes (where the file system allows it: a file of another owner keeps the new ones).
    void keepTimes(const struct timespec& accessed, const struct timespec& modified)
    {
        keptTimes_[0] = accessed;
        keptTimes_[1] = modified;
        keepTimes_ = true;
    }
    // Closes and removes the temporary.
    void discard();

private:
    // folderFd: the folder given to make it in, -1 to find it from the target's name.
    void open(const std::optional<FileIdentity>& read, int folderFd = -1);
    // Whether the file at the target's name now is the one this replacement is for; error() says
    // why not.
    bool targetIsTheFileRead(const struct stat& now);
    bool fail(const std::string& what);
    // Lets go of the temporary's name in the held names and closes its descriptor.
    int closeTemporary();
    bool copyInto(int targetFd, bool regular);
    bool commitIntoTarget();
    bool commitByCopyBack(const struct stat& original);
    // After a failed copy-back: the complete temporary under a visible name, which error() gives.
    void keepCompleteContent();
    // The temporary stays where it is, no longer this object's.
    void forgetTemporary();

    std::string target_;
    int folderFd_ = -1;          // the target's folder
    std::string name_;           // the target's name in it
    bool targetWasThere_ = false;
    struct stat targetThen_ {};  // the file at the name when the replacement was made
    std::optional<FileIdentity> read_;  // the file the caller read, where it named or locked one
    int temporaryFolderFd_ = -1;
    std::string temporaryName_;
    std::string temporary_;
    std::string error_;
    int fd_ = -1;
    int stopHandle_ = -1;
    off_t flushStarted_ = 0;    // bytes startFlush() has handed to the disk
    bool intoTarget_ = false;   // a device or a FIFO, written into
    bool ownerOnly_ = false;    // keepToOwner()
    bool keepTimes_ = false;    // keepTimes()
    struct timespec keptTimes_[2] {};
    Existing existing_;
};

} // namespace platform
