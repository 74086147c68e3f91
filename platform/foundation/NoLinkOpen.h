#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <string>

namespace platform {

// Opens `path` (absolute, or relative to the working folder) when no component of it is a
// symbolic link; a link anywhere on the way fails with ELOOP. Meant for a path whose links were
// resolved already (platform::resolvedPath), so that a link swapped in since cannot take the open
// elsewhere. Flags and mode as for open(2), close-on-exec added.
int openWithoutLinks(const std::string& path, int flags, mode_t mode = 0);

// Opens `relative` beneath the folder `folderFd`, never above it: a ".." or a symbolic link that
// leads out, an absolute link or path fail with EXDEV; a relative link that stays beneath is
// followed (where the kernel lacks openat2, no link is: ELOOP). Flags and mode as for open(2),
// close-on-exec added.
int openBeneath(int folderFd, const std::string& relative, int flags, mode_t mode = 0);

// Opens `path` (relative to the folder `folderFd`, the working folder by default) for reading
// without waiting (a FIFO's open waits for a writer), with `flags` added (O_NOFOLLOW, ...), and
// keeps it only when it is a regular file, as checked on the descriptor opened: anything else (a
// FIFO or a device put at the name, a folder) fails with EINVAL. Close-on-exec; -1 with errno set.
int openRegularFile(const std::string& path, int folderFd = AT_FDCWD, int flags = 0);

} // namespace platform
