#pragma once

#include <string>

namespace platform {

// Opens `path` for writing when nothing has the name yet (the file is made, mode 0666 less the
// umask) or when it is the empty regular file of this user with a single link that the caller
// reserved there (an O_EXCL reservation, a FileReplacement's temporary); a name this process
// holds (HeldNames.h) through the descriptor it was made with, never looked up again. Never
// through a symbolic link, and never into a FIFO, a device, a hard-linked, another user's or a
// non-empty file. The descriptor (close-on-exec), or -1 with errno set.
int openEmptyFileForWriting(const std::string& path);

} // namespace platform
