/*
 * Builds output names that fit a folder's name limit, reserves a free numbered name through the
 * platform's held-name reservation, and copies a source into the reserved file through the
 * descriptor that reservation holds. Names are cut in bytes, but never inside a UTF-8 character.
 */
#include "Converter/encoder/OutputName.h"

#include "platform/foundation/Descriptor.h"
#include "platform/foundation/HeldNames.h"
#include "platform/foundation/NoLinkOpen.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <memory>
#include <utility>

namespace converter {

std::size_t nameLimit(const std::string& folder)
{
    // An empty folder means the current one; when pathconf gives -1, NAME_MAX is used.
    const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
}

namespace {

bool continuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

using platform::Descriptor;

bool writeAll(int fd, const char* data, std::size_t size)
{
    // Partial writes advance the data and interrupted writes are retried; a zero or failed write
    // gives false.
    while (size > 0) {
        const ssize_t put = ::write(fd, data, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        data += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

} // namespace

std::string fittedName(const std::string& base, const std::string& suffix, const std::string& extension,
                       std::size_t limit)
{
    const std::string tail = suffix + "." + extension;
    std::size_t keep = base.size();
    // Example: base "Café" (5 bytes), suffix "(1)", extension "mp3", limit 11: keep is 4, byte 4
    // continues é, so the name is "Caf(1).mp3".
    if (base.size() + tail.size() > limit) {
        keep = limit > tail.size() ? limit - tail.size() : 0;
        while (keep > 0 && continuationByte(base[keep]))
            --keep;
    }
    return base.substr(0, keep) + tail;
}

std::string reserveOutputPath(const std::string& folder, const std::string& base, const std::string& extension)
{
    const std::size_t limit = nameLimit(folder);
    const std::string prefix = folder + "/";
    const std::string first = prefix + fittedName(base, "", extension, limit);
    std::string name = fittedName(base, "", extension, limit);
    for (long n = 1;; ++n) {
        const int error = platform::reserveName(folder, name, 0644);
        if (error == 0)
            return prefix + name;
        // Only a taken name moves on to the next number, (1), (2) and so on; any other error
        // returns the first candidate uncreated.
        if (error != EEXIST)
            return first;
        name = fittedName(base, "(" + std::to_string(n) + ")", extension, limit);
    }
}

void releaseOutputPath(const std::string& reserved, bool remove)
{
    platform::releaseReservation(reserved, remove);
}

ReservedCopy copyIntoReserved(const std::string& source, const std::string& reserved)
{
    Descriptor out(platform::openHeldName(reserved));
    if (out.fd < 0)
        return ReservedCopy::NotReserved;
    // Emptying and rewinding makes the reserved file hold only the copy, whatever was written to
    // it before.
    if (::ftruncate(out.fd, 0) != 0 || ::lseek(out.fd, 0, SEEK_SET) != 0)
        return ReservedCopy::Failed;
    // A source this process holds is copied from the file it holds.
    const std::unique_ptr<FILE, int (*)(FILE*)> in(platform::openForReading(source), std::fclose);
    if (!in)
        return ReservedCopy::Failed;
    char buffer[1 << 16];
    for (;;) {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, in.get());
        if (got > 0 && !writeAll(out.fd, buffer, got))
            return ReservedCopy::Failed;
        // A short read means end of file or an error; ferror below tells them apart.
        if (got < sizeof buffer)
            break;
    }
    if (std::ferror(in.get()))
        return ReservedCopy::Failed;
    if (!out.close())
        return ReservedCopy::Failed;
    // The reserved name is checked last, so a file that took its place during the copy yields
    // NotReserved.
    return platform::heldNameIsInPlace(reserved) ? ReservedCopy::Copied : ReservedCopy::NotReserved;
}

} // namespace converter
