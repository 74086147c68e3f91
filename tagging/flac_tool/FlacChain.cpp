#include "tagging/flac_tool/FlacChain.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn::flac_tool {
namespace {

size_t ioRead(void* ptr, size_t size, size_t n, FLAC__IOHandle h) { return std::fread(ptr, size, n, static_cast<FILE*>(h)); }
size_t ioWrite(const void* ptr, size_t size, size_t n, FLAC__IOHandle h) { return std::fwrite(ptr, size, n, static_cast<FILE*>(h)); }
int ioSeek(FLAC__IOHandle h, FLAC__int64 offset, int whence) { return fseeko(static_cast<FILE*>(h), off_t(offset), whence); }
FLAC__int64 ioTell(FLAC__IOHandle h) { return ftello(static_cast<FILE*>(h)); }
int ioEof(FLAC__IOHandle h) { return std::feof(static_cast<FILE*>(h)); }

constexpr FLAC__IOCallbacks kStdio{ioRead, ioWrite, ioSeek, ioTell, ioEof, nullptr};

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Flushes the stream to the disk and closes it; false on any failure.
bool flushSyncClose(FilePtr file)
{
    bool ok = std::fflush(file.get()) == 0 && fsync(fileno(file.get())) == 0;
    ok = std::fclose(file.release()) == 0 && ok;
    return ok;
}

std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

void syncFolder(const std::string& folder)
{
    // Makes the rename durable; a folder that cannot be opened leaves it to the system.
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

} // namespace

IteratorPtr new_iterator(FLAC__Metadata_Chain* chain)
{
    IteratorPtr it(FLAC__metadata_iterator_new());
    if (!it)
        throw std::bad_alloc();
    FLAC__metadata_iterator_init(it.get(), chain);
    return it;
}

FlacChain::FlacChain() : chain_(FLAC__metadata_chain_new())
{
    if (!chain_)
        throw std::bad_alloc();
}

FlacChain::~FlacChain()
{
    FLAC__metadata_chain_delete(chain_);
}

bool FlacChain::fail(FLAC__Metadata_ChainStatus status)
{
    status_ = status;
    return false;
}

bool FlacChain::failFromLibrary()
{
    return fail(FLAC__metadata_chain_status(chain_));
}

FLAC__Metadata_ChainStatus FlacChain::status()
{
    const FLAC__Metadata_ChainStatus s = status_;
    status_ = FLAC__METADATA_CHAIN_STATUS_OK;
    return s;
}

bool FlacChain::read(const std::string& path, bool ogg)
{
    path_ = path;
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return fail(FLAC__METADATA_CHAIN_STATUS_ERROR_OPENING_FILE);
    const bool ok = ogg ? FLAC__metadata_chain_read_ogg_with_callbacks(chain_, file.get(), kStdio)
                        : FLAC__metadata_chain_read_with_callbacks(chain_, file.get(), kStdio);
    return ok || failFromLibrary();
}

bool FlacChain::write(bool usePadding, bool preserveModtime)
{
    struct stat before{};
    if (stat(path_.c_str(), &before) != 0)
        return fail(FLAC__METADATA_CHAIN_STATUS_ERROR_OPENING_FILE);
    const bool ok = FLAC__metadata_chain_check_if_tempfile_needed(chain_, usePadding)
                        ? writeThroughTempfile(usePadding, before.st_mode & 07777)
                        : writeInPlace(usePadding);
    if (ok && preserveModtime) {
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        // The edit itself is done; the times are put back where the file system allows it.
        utimensat(AT_FDCWD, path_.c_str(), times, 0);
    }
    return ok;
}

bool FlacChain::writeInPlace(bool usePadding)
{
    FilePtr file(std::fopen(path_.c_str(), "r+b"));
    if (!file)
        return fail(errno == EACCES || errno == EPERM || errno == EROFS ? FLAC__METADATA_CHAIN_STATUS_NOT_WRITABLE
                                                                        : FLAC__METADATA_CHAIN_STATUS_ERROR_OPENING_FILE);
    if (!FLAC__metadata_chain_write_with_callbacks(chain_, usePadding, file.get(), kStdio))
        return failFromLibrary();
    return flushSyncClose(std::move(file)) || fail(FLAC__METADATA_CHAIN_STATUS_WRITE_ERROR);
}

bool FlacChain::writeThroughTempfile(bool usePadding, unsigned mode)
{
    FilePtr source(std::fopen(path_.c_str(), "rb"));
    if (!source)
        return fail(FLAC__METADATA_CHAIN_STATUS_ERROR_OPENING_FILE);

    const std::string folder = folderOf(path_);
    const size_t slash = path_.rfind('/');
    std::string pattern = folder + "/." + (slash == std::string::npos ? path_ : path_.substr(slash + 1)) + ".XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
        return fail(errno == EACCES || errno == EPERM || errno == EROFS ? FLAC__METADATA_CHAIN_STATUS_NOT_WRITABLE
                                                                        : FLAC__METADATA_CHAIN_STATUS_ERROR_OPENING_FILE);
    const std::string temp = pattern;
    FilePtr out(fdopen(fd, "wb"));
    if (!out) {
        close(fd);
        unlink(temp.c_str());
        return fail(FLAC__METADATA_CHAIN_STATUS_ERROR_OPENING_FILE);
    }
    fchmod(fd, mode_t(mode)); // the new file keeps the old one's permissions

    if (!FLAC__metadata_chain_write_with_callbacks_and_tempfile(chain_, usePadding, source.get(), kStdio, out.get(), kStdio)) {
        out.reset();
        unlink(temp.c_str());
        return failFromLibrary();
    }
    if (!flushSyncClose(std::move(out))) {
        unlink(temp.c_str());
        return fail(FLAC__METADATA_CHAIN_STATUS_WRITE_ERROR);
    }
    if (std::rename(temp.c_str(), path_.c_str()) != 0) {
        unlink(temp.c_str());
        return fail(FLAC__METADATA_CHAIN_STATUS_RENAME_ERROR);
    }
    syncFolder(folder);
    return true;
}

} // namespace vorn::flac_tool
