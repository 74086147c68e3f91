/*
 * Builds the file-writing helpers on one FileReplacement per call: open a replacement for the
 * path, restrict it to its owner when asked, write the bytes, then commit, stopping at the first
 * step that fails. Reading goes through RegularFileReader, which keeps an opened file's descriptor
 * and its size at open time and appends chunks to a caller's string until a read returns zero;
 * readWholeFile repeats those reads until atEnd().
 */
#include "platform/foundation/AtomicFile.h"

#include "platform/foundation/FileReplace.h"
#include "platform/foundation/NoLinkOpen.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

bool replaceWith(const std::string& path, std::string_view bytes, bool ownerOnly,
                 FileReplacement::Existing existing = FileReplacement::Existing::Replace)
{
    FileReplacement replacement(path, existing);
    if (ownerOnly)
        replacement.keepToOwner();
    // Short-circuits in order: a replacement that did not open gets no write, and a failed write
    // is never committed.
    return replacement.isOpen() && replacement.write(bytes) && replacement.commit();
}

} // namespace

bool writeFileAtomically(const std::string& path, std::string_view bytes)
{
    return replaceWith(path, bytes, false);
}

bool writePrivateFileAtomically(const std::string& path, std::string_view bytes)
{
    return replaceWith(path, bytes, true);
}

bool writeNewFileAtomically(const std::string& path, std::string_view bytes)
{
    return replaceWith(path, bytes, false, FileReplacement::Existing::Refuse);
}

bool writeNewFileAtomically(int folderFd, const std::string& path, std::string_view bytes)
{
    FileReplacement replacement(folderFd, path, FileReplacement::Existing::Refuse);
    return replacement.isOpen() && replacement.write(bytes) && replacement.commit();
}

RegularFileReader::RegularFileReader(const std::string& path) : fd_(openRegularFile(path))
{
    struct stat st {};
    if (fd_ >= 0 && ::fstat(fd_, &st) == 0)
        size_ = static_cast<std::size_t>(std::max<off_t>(st.st_size, 0));
}

RegularFileReader::~RegularFileReader()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool RegularFileReader::readInto(std::string& out, std::size_t most)
{
    if (fd_ < 0)
        return false;
    const std::size_t used = out.size();
    // Grows out by the whole request first so read() writes straight into its storage; the resizes
    // below trim it back to what arrived, so bytes already in out are kept and no unread space is
    // left.
    out.resize(used + most);
    std::size_t got = 0;
    while (got < most) {
        const ssize_t n = ::read(fd_, out.data() + used + got, most - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            out.resize(used + got);
            return false;
        }
        // A zero read means end of file; atEnd_ stays set, so readWholeFile's loop stops.
        if (n == 0) {
            atEnd_ = true;
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    out.resize(used + got);
    return true;
}

std::optional<std::string> readWholeFile(const std::string& path)
{
    RegularFileReader file(path);
    if (!file.isOpen())
        return std::nullopt;
    // Read straight into a text of the file's size; a file that grows meanwhile still reads whole.
    std::string out;
    // The one spare byte lets the first read see the end: a 10-byte file asks for at least 11
    // bytes, gets 10, and the following zero read sets atEnd() in the same call.
    out.reserve(file.size() + 1);
    while (!file.atEnd())
        if (!file.readInto(out, std::max<std::size_t>(out.capacity() - out.size(), 1 << 16)))
            return std::nullopt;
    return out;
}

} // namespace platform
