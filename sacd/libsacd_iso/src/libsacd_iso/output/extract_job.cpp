/*
 * Manages the output file of an extraction job. The file is written as a temporary inside the
 * target folder, reached through a held folder descriptor, with a 1 MiB stdio buffer. It is then
 * either committed by flush, fsync, close and a rename onto the final name, or discarded by
 * unlinking the temporary. Each checked write, seek and tell latches io_failed on the first
 * failure and reports only that one, so later calls return false and commit_file deletes instead
 * of renaming. create_file must succeed before any write; the destructor discards a file still
 * open and closes the folder descriptor.
 */
#include "output/extract_job.h"

#include "output/output_format.h"

#include "platform/foundation/FileReplace.h"
#include "platform/foundation/SwapSeam.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sacd {

namespace {

constexpr std::size_t FILE_BUFFER_SIZE = 1 << 20;

// The mode a plainly created file gets: 0666 less the umask. The umask is read where the system
// shows it, so that it never changes under the process's other threads.
mode_t created_file_mode()
{
    // For example, a line "Umask:\t0022" gives 0666 & ~022 = 0644. The fallback briefly sets the
    // umask to 0 and then restores it.
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status))
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
        if (found)
            return 0666 & ~static_cast<mode_t>(mask);
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

int sweep_stale_temporaries(int folder_fd)
{
    // fdopendir takes over the descriptor it is given and closedir closes it, so a fresh
    // descriptor of the folder is opened and folder_fd stays open for the caller. A folder that
    // cannot be listed counts as none removed.
    const int listed = ::openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!d) {
        if (listed >= 0)
            ::close(listed);
        return 0;
    }
    int removed = 0;
    while (const dirent* entry = ::readdir(d)) {
        if (platform::isTemporaryName(entry->d_name) && platform::removeStaleTemporary(::dirfd(d), entry->d_name))
            ++removed;
    }
    ::closedir(d);
    return removed;
}

extract_job::extract_job() = default;

extract_job::~extract_job()
{
    if (file)
        discard_file();
    if (folder_fd >= 0)
        ::close(folder_fd);
}

void extract_job::fail(const char* what, int error)
{
    // exchange makes the report happen once, even when the DST write thread fails at the same
    // moment.
    if (!io_failed.exchange(true))
        std::fprintf(stderr, "Cannot %s %s: %s\n", what, path.c_str(), std::strerror(error));
}

bool extract_job::create_file(int folder)
{
    // The folder descriptor is taken once per job. A folder passed in is duplicated, so the
    // destructor can close the job's own copy.
    if (folder_fd < 0) {
        const std::string name = platform::folderOf(path);
        folder_fd = folder >= 0 ? ::fcntl(folder, F_DUPFD_CLOEXEC, 0) : ::open(name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    platform::atSwapMoment(platform::SwapMoment::Create);
    std::string name;
    const int fd = folder_fd >= 0 ? platform::createTemporaryIn(folder_fd, path, name) : -1;
    if (fd < 0) {
        std::fprintf(stderr, "Cannot create %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    ::fchmod(fd, created_file_mode());
    file = ::fdopen(fd, "w+b");
    if (!file) {
        std::fprintf(stderr, "Cannot create %s: %s\n", path.c_str(), std::strerror(errno));
        ::close(fd);
        ::unlinkat(folder_fd, name.c_str(), 0);
        return false;
    }
    temp_name = std::move(name);
    file_buffer.resize(FILE_BUFFER_SIZE);
    // The buffer is a member, so it outlives the stream; setvbuf has to come before any I/O on the
    // stream.
    std::setvbuf(file, file_buffer.data(), _IOFBF, file_buffer.size());
    return true;
}

bool extract_job::commit_file()
{
    // Once the job has failed, flushing and syncing are skipped, but the stream is still closed so
    // its descriptor is released.
    if (!io_failed) {
        if (std::fflush(file) != 0)
            fail("write", errno);
        else if (::fsync(::fileno(file)) != 0)
            fail("sync", errno);
    }
    const int closed = std::fclose(file);
    // errno is saved at once, since later calls may overwrite it.
    const int close_error = errno;
    file = nullptr;
    if (closed != 0)
        fail("write", close_error);
    const std::size_t slash = path.rfind('/');
    // The rename target is the base name relative to folder_fd, which is the same folder the
    // temporary is in.
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (!io_failed && ::renameat(folder_fd, temp_name.c_str(), folder_fd, name.c_str()) != 0)
        fail("rename the temporary file onto", errno);
    if (!io_failed) {
        // The name is cleared so that a later discard_file or the destructor unlinks nothing.
        temp_name.clear();
        return true;
    }
    ::unlinkat(folder_fd, temp_name.c_str(), 0);
    temp_name.clear();
    return false;
}

void extract_job::discard_file()
{
    if (file) {
        std::fclose(file);
        file = nullptr;
    }
    if (!temp_name.empty())
        ::unlinkat(folder_fd, temp_name.c_str(), 0);
    temp_name.clear();
}

bool extract_job::write(const void* data, std::size_t length)
{
    if (io_failed)
        return false;
    // A zero length writes nothing and still succeeds; bytes_written grows only by what was
    // actually written.
    if (length > 0 && std::fwrite(data, 1, length, file) != length) {
        fail("write", errno);
        return false;
    }
    bytes_written += length;
    return true;
}

bool extract_job::seek(std::uint64_t offset)
{
    if (io_failed)
        return false;
    // What is still buffered is written first, so that its failure is named as one.
    if (std::fflush(file) != 0) {
        fail("write", errno);
        return false;
    }
    if (std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0) {
        fail("seek in", errno);
        return false;
    }
    return true;
}

std::uint64_t extract_job::tell()
{
    const long at = std::ftell(file);
    // On failure the job is marked failed and 0 is returned; callers can tell this apart from a
    // real offset 0 only through io_failed.
    if (at < 0) {
        fail("seek in", errno);
        return 0;
    }
    return static_cast<std::uint64_t>(at);
}

} // namespace sacd
