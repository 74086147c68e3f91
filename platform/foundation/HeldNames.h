#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>

namespace platform {

// The names of files this process made and holds open (a reserved output, a replacement's
// temporary), each with its descriptor and the folder it was made in, so that a writer in the
// process given such a name writes through the descriptor it was made with, or replaces it in
// that folder, instead of looking the name up again: whatever another user puts at the name or
// above it meanwhile is never written.

// Registers `path` (as callers will give it) for the file `fd`, made as `name` in the folder
// `folderFd`; both descriptors stay the caller's and open until it calls releaseHeldName. A file
// held without its folder (`folderFd` -1) has none to lend: a replacement of the name finds its
// folder as for any name. A name held twice answers with the later hold until it is released.
void holdName(const std::string& path, int folderFd, const std::string& name, int fd);
// Ends the hold of `path` made with `fd`; other holds of the name stay.
void releaseHeldName(const std::string& path, int fd);
// A new descriptor (close-on-exec) of the file held under `path`, or -1 when none is.
int openHeldName(const std::string& path);
bool isHeldName(const std::string& path);
// A new descriptor (close-on-exec) for reading the file a reader in this process takes for the
// name held under `path`: a held source or temporary itself; for a reservation, the regular file
// at its name in its folder now (a file put in its place, as by a replacement, never through a
// link). -1 when none is held (`held` false) or it cannot be opened (`held` true, errno set).
int openHeldForReading(const std::string& path, bool& held);
// A new descriptor (close-on-exec) for reading what a reader in this process takes for `path`:
// the file held under it (as openHeldForReading), else the regular file at the name now, opened
// without waiting (a FIFO or a device put there fails with EINVAL). -1 with errno set.
int openDescriptorForReading(const std::string& path);
// A new descriptor of the folder of the name held under `path`, its name in it set; -1 when none
// (or it is held without its folder).
int openHeldFolder(const std::string& path, std::string& name);
// Whether the file held under `path` is still at its name in its folder (a writer checks this
// once it is done: what it wrote is then where the caller looks for it).
bool heldNameIsInPlace(const std::string& path);

// Reserves `name` in `folder` (the one a HeldFolder lends under that path, else the folder at the
// path now) by making it (mode as given, less the umask), never through a link at the name, and holds it under folder + "/" + name until releaseReservation. 0, or the
// errno of the failure (EEXIST: the name is taken).
int reserveName(const std::string& folder, const std::string& name, mode_t mode);
// Lets go of a reservation; with `remove`, its name goes too while it is still the file reserved.
void releaseReservation(const std::string& path, bool remove);

} // namespace platform

namespace platform {

// A folder opened once, as it is named now (the user's own links followed), and held while this
// lives; fd is -1 when it could not be opened (EPERM: a link on the way is another user's, owned
// neither by this user nor by the owner of the folder it stands in). Lent to reservations, every reserveName in the
// process given its path (as given here) makes the file in the folder held here meanwhile, never
// in whatever has that name then (a batch's or a split's output folder, held for all its files).
// JustMade: the folder this process has just made at `path`, whose name another user may have
// taken meanwhile: a link or anything but a folder put at its name, or a folder of another owner,
// is not opened (fd -1; errno ELOOP, ENOTDIR or EPERM).
struct HeldFolder {
    enum class Lend { No, ToReservations };
    enum class Origin { Named, JustMade };
    explicit HeldFolder(const std::string& path, Lend lend = Lend::No, Origin origin = Origin::Named);
    ~HeldFolder();
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;
    int fd;

private:
    std::string lentAs_;   // the path lent under
    bool lent_ = false;
};

// A source opened beneath a folder the user chose (openBeneath: nothing above it, through no link
// that leads out) right before it is read, and held under folder + "/" + relative while this
// lives, so that every reader in the process given that name reads the file opened here
// (openForReading, heldReadIo in DescriptorIo.h).
// `folderFd`: that folder, opened when it was chosen (the caller's; -1 opens `folder` now).
class HeldSource {
public:
    HeldSource(int folderFd, const std::string& folder, const std::string& relative);
    // A source the user named (a converter job's), opened as it is named now, its own links
    // followed, as openForReading opens a name (without waiting; a regular file only), and held
    // under `path` while this lives. A name another HeldSource holds meanwhile is not opened
    // again: this holds the file held (two jobs of one source read one file, whichever ends first).
    // `folderFd`: the source's folder, held already (the name is then opened in it, not in the
    // folder at the path now); -1 opens the folder as it is named now.
    explicit HeldSource(const std::string& path, int folderFd = -1);
    ~HeldSource();
    HeldSource(const HeldSource&) = delete;
    HeldSource& operator=(const HeldSource&) = delete;

    bool isHeld() const { return fd_ >= 0; }
    // Why it could not be opened, when it could not.
    const std::string& error() const { return error_; }
    // Whether it was refused for a symbolic link on the way or a name that leads out of the folder.
    bool ledOutOfFolder() const { return ledOut_; }

private:
    std::string path_;
    int folderFd_ = -1;
    int fd_ = -1;
    std::string error_;
    bool ledOut_ = false;
};

// What a reader in this process reads for `path` ("rb"): while the name is held, the held file,
// through a descriptor of its own read at a position of its own (pread), whatever is at `path`
// now; else the file at `path`, opened without waiting and read only when it is a regular file (a
// FIFO or a device put there is refused, errno EINVAL). nullptr when it cannot be opened. The
// caller closes it (fclose).
std::FILE* openForReading(const std::string& path);

} // namespace platform
