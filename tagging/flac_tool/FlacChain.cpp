/*
 * Reads a FLAC file's metadata chain through libFLAC and writes changes back only after checking
 * the result. read() opens only a regular file, takes the rewrite lock for a user's file, and
 * gives comment blocks whose count disagrees with their bytes the entries those bytes hold.
 * write() picks one of three paths. If the new metadata fits, libFLAC rewrites an in-memory image
 * of the head, which is then copied in place. If it does not fit, the file goes through a
 * replacement, or, for an own temporary, the audio moves within the file. Each path rescans the
 * new bytes with scan_flac_layout and check_layout_against_chain before the file changes, and each
 * failure goes through fail() into the status and detail that status() hands out once.
 */
#include "tagging/flac_tool/FlacChain.h"

#include "platform/foundation/FileRange.h"
#include "platform/foundation/FileReplace.h"
#include "platform/foundation/HeldNames.h"
#include "platform/foundation/NoLinkOpen.h"
#include "tagging/flac_tool/ChainLayout.h"
#include "tagging/flac_tool/CommentEntries.h"
#include "tagging/flac_tool/FileHandle.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vorn::flac_tool {
namespace {

// libFLAC's I/O callbacks on a plain FILE*, which is itself the handle; seek and tell use fseeko
// and ftello for 64-bit offsets.
size_t ioRead(void* ptr, size_t size, size_t n, FLAC__IOHandle h) { return std::fread(ptr, size, n, static_cast<FILE*>(h)); }
size_t ioWrite(const void* ptr, size_t size, size_t n, FLAC__IOHandle h) { return std::fwrite(ptr, size, n, static_cast<FILE*>(h)); }
int ioSeek(FLAC__IOHandle h, FLAC__int64 offset, int whence) { return fseeko(static_cast<FILE*>(h), off_t(offset), whence); }
FLAC__int64 ioTell(FLAC__IOHandle h) { return ftello(static_cast<FILE*>(h)); }
int ioEof(FLAC__IOHandle h) { return std::feof(static_cast<FILE*>(h)); }

// No close callback: the streams stay owned by FilePtr.
constexpr FLAC__IOCallbacks kStdio{ioRead, ioWrite, ioSeek, ioTell, ioEof, nullptr};

// A file's head held in memory, written by libFLAC's in-place writer before the file is.
struct Image {
    std::string bytes;
    // Read and write offset; it may lie past the end after a seek, where a read gives nothing and
    // a write zero-fills the gap.
    size_t position = 0;
    // Set by a short read and cleared by any seek, as feof behaves on a stdio stream.
    bool eof = false;
};

// Hands out whole items only: with 10 bytes left, size 4 and n 3, it copies 2 items (8 bytes) and
// sets eof because 2 < 3.
size_t imageRead(void* ptr, size_t size, size_t n, FLAC__IOHandle h)
{
    Image& image = *static_cast<Image*>(h);
    // A zero item size would divide by zero below.
    if (size == 0)
        return 0;
    const size_t items = std::min(n, (image.bytes.size() - std::min(image.position, image.bytes.size())) / size);
    std::memcpy(ptr, image.bytes.data() + image.position, items * size);
    image.position += items * size;
    image.eof = items < n;
    return items;
}

// Grows the string to cover position + count, so 3 bytes written at position 8 of a 5-byte image
// zero-fill bytes 5 to 7 first; the write never comes up short.
size_t imageWrite(const void* ptr, size_t size, size_t n, FLAC__IOHandle h)
{
    Image& image = *static_cast<Image*>(h);
    const size_t count = size * n;
    if (image.bytes.size() < image.position + count)
        image.bytes.resize(image.position + count);
    std::memcpy(image.bytes.data() + image.position, ptr, count);
    image.position += count;
    return n;
}

// Measures from the start, the position or the end as whence says, and any whence other than
// SEEK_SET or SEEK_CUR counts from the end; a target before 0 gives -1 with the position kept,
// while one past the end is allowed.
int imageSeek(FLAC__IOHandle h, FLAC__int64 offset, int whence)
{
    Image& image = *static_cast<Image*>(h);
    const FLAC__int64 base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? FLAC__int64(image.position)
                                                                         : FLAC__int64(image.bytes.size());
    if (base + offset < 0)
        return -1;
    image.position = size_t(base + offset);
    image.eof = false;
    return 0;
}

FLAC__int64 imageTell(FLAC__IOHandle h) { return FLAC__int64(static_cast<Image*>(h)->position); }
int imageEof(FLAC__IOHandle h) { return static_cast<Image*>(h)->eof; }

// Callbacks over an Image, with the Image* as the handle.
constexpr FLAC__IOCallbacks kImage{imageRead, imageWrite, imageSeek, imageTell, imageEof, nullptr};

// Reads up to n bytes at offset with pread, so the descriptor's offset never moves, retrying on
// EINTR and looping over short reads; the count falls short only at end of file or on an error, so
// callers compare it with n.
ReadAt readerOf(int fd)
{
    return [fd](uint64_t offset, unsigned char* to, size_t n) {
        size_t done = 0;
        while (done < n) {
            const ssize_t got = pread(fd, to + done, n - done, off_t(offset + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            done += size_t(got);
        }
        return done;
    };
}

// Reads from a string held by reference, so the string must outlive the reader; an offset at or
// past its end gives 0.
ReadAt readerOf(const std::string& bytes)
{
    return [&bytes](uint64_t offset, unsigned char* to, size_t n) {
        if (offset >= bytes.size())
            return size_t(0);
        const size_t count = std::min(n, bytes.size() - size_t(offset));
        std::memcpy(to, bytes.data() + offset, count);
        return count;
    };
}

// The new head of a file followed by the file's audio frames from `audioFrom` on: the file as it
// is once the audio has moved behind the head.
ReadAt joinedReader(const std::string& head, int fd, uint64_t audioFrom)
{
    return [&head, fd, audioFrom](uint64_t offset, unsigned char* to, size_t n) {
        size_t done = readerOf(head)(offset, to, n);
        // Once a read runs past the head's end, the rest comes from the file. For example, with a
        // 100-byte head and audioFrom 400, a read of 20 at offset 90 takes 10 bytes from the head
        // and 10 from file offset 400.
        if (done < n && offset + done >= head.size())
            done += readerOf(fd)(audioFrom + (offset + done - head.size()), to + done, n - done);
        return done;
    };
}

uint64_t sizeOf(int fd)
{
    struct stat st{};
    // 0 when fstat fails.
    return fstat(fd, &st) == 0 ? uint64_t(st.st_size) : 0;
}

// The first n bytes of the file; nullopt when they cannot be read.
std::optional<std::string> headOf(int fd, size_t n)
{
    std::string bytes(n, '\0');
    // A short read, including a file smaller than n, gives nullopt.
    if (readerOf(fd)(0, reinterpret_cast<unsigned char*>(bytes.data()), n) != n)
        return std::nullopt;
    return bytes;
}

// Errors that mean the write is not permitted; they are reported as NOT_WRITABLE rather than as an
// opening error.
bool isDenied(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// Ends the detail of failures that happen before the file is changed.
constexpr const char* kUnchanged = "; the file was left unchanged";

// Audio bytes the in-place check compares beyond the metadata.
constexpr uint64_t kImageTail = 1 << 16;

} // namespace

IteratorPtr new_iterator(FLAC__Metadata_Chain* chain)
{
    IteratorPtr it(FLAC__metadata_iterator_new());
    if (!it)
        throw std::bad_alloc();
    // The iterator starts at the chain's first block.
    FLAC__metadata_iterator_init(it.get(), chain);
    return it;
}

// chain_ is created here and freed in the destructor.
FlacChain::FlacChain(File file) : chain_(FLAC__metadata_chain_new()), file_(file)
{
    if (!chain_)
        throw std::bad_alloc();
}

FlacChain::~FlacChain()
{
    FLAC__metadata_chain_delete(chain_);
}

// Records the failure for status() and detail() and returns false, so callers can end with return
// fail(...).
bool FlacChain::fail(FLAC__Metadata_ChainStatus status, std::string detail)
{
    status_ = status;
    detail_ = std::move(detail);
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
    detail_.clear();
    return s;
}

bool flac_file_is_writable(const std::string& path)
{
    struct stat st{};
    // stat follows a link, so the mode bits are those of its target; 0222 covers the owner, group
    // and other write bits.
    return stat(path.c_str(), &st) == 0 && (st.st_mode & 0222) != 0 && access(path.c_str(), W_OK) == 0;
}

bool FlacChain::read(const std::string& path, bool ogg)
{
    path_ = path;
    ogg_ = ogg;
    // A second read drops the lock of the first before taking one on the new path.
    lock_.reset();
    if (file_ == File::Users)
        lock_.emplace(path);
    // An own temporary is first sought through the descriptor its replacement holds; -1 falls back
    // to opening by name.
    int fd = file_ == File::OwnTemporary ? platform::openHeldName(path) : -1;
    // A FIFO or a device put at the name is refused, never waited on.
    if (fd < 0)
        fd = platform::openRegularFile(path);
    // FilePtr closes the stream on every return below; a failed fdopen leaves fd to be closed by
    // hand.
    FilePtr file(fd >= 0 ? fdopen(fd, "rb") : nullptr);
    if (!file) {
        if (fd >= 0)
            close(fd);
        return fail(FLAC__METADATA_CHAIN_STATUS_ERROR_OPENING_FILE);
    }
    // read_ keeps the device and inode of exactly this descriptor, which reopen() and
    // writeThroughReplacement later compare against.
    if (fstat(fileno(file.get()), &read_) != 0)
        return fail(FLAC__METADATA_CHAIN_STATUS_ERROR_OPENING_FILE);
    // The file read is the one locked: every later write is checked against it.
    if (lock_ && lock_->isHeld() && platform::identityOf(read_) != lock_->identity())
        return fail(FLAC__METADATA_CHAIN_STATUS_ERROR_OPENING_FILE,
                    "Another file took the place of " + path + " since it was locked" + kUnchanged + ".");
    const bool ok = ogg ? FLAC__metadata_chain_read_ogg_with_callbacks(chain_, file.get(), kStdio)
                        : FLAC__metadata_chain_read_with_callbacks(chain_, file.get(), kStdio);
    if (!ok)
        return failFromLibrary();
    // libFLAC reads a comment block whose count claims more entries than it holds as one without
    // any, and a write would drop the entries that are there: such a block gets the entries its
    // bytes hold, so that it can be listed, removed or written with every entry; when its bytes
    // do not come apart into whole entries the file is refused, but for one whose counted entries
    // are all there and followed by bytes that are no entries, which stays as libFLAC reads it.
    IteratorPtr it = new_iterator(chain_);
    // Counts blocks from 0 in chain order, the index takeHeldEntries looks up in the file's own
    // layout.
    unsigned number = 0;
    do {
        FLAC__StreamMetadata* block = FLAC__metadata_iterator_get_block(it.get());
        if (block->type != FLAC__METADATA_TYPE_VORBIS_COMMENT)
            continue;
        const FLAC__StreamMetadata_VorbisComment& comments = block->data.vorbis_comment;
        // The bytes the parsed comments take: 4 for the vendor length, the vendor string, 4 for
        // the count, and 4 plus the text for each entry. For example, a 10-byte vendor and entries
        // of 5 and 7 bytes give 8 + 10 + 9 + 11 = 38.
        uint64_t held = 8 + uint64_t(comments.vendor_string.length);
        for (FLAC__uint32 i = 0; i < comments.num_comments; ++i)
            held += 4 + uint64_t(comments.comments[i].length);
        // At least 4 spare bytes means room for another entry. An Ogg file is then refused, while
        // a native one takes its entries from the bytes and is refused only when that fails.
        if (block->length >= held + 4 && !(!ogg && takeHeldEntries(fileno(file.get()), number, *block)))
            return fail(FLAC__METADATA_CHAIN_STATUS_READ_ERROR,
                        "block #" + std::to_string(number) + " (VORBIS_COMMENT): its comment count does not match "
                        "the entries it holds; the file is left as it was.");
    } while (++number, FLAC__metadata_iterator_next(it.get()));
    return true;
}

bool FlacChain::takeHeldEntries(int fd, unsigned number, FLAC__StreamMetadata& block)
{
    const std::optional<FlacLayout> layout = scan_flac_layout(readerOf(fd), sizeOf(fd));
    // The block must sit at the same index with the same length in the file's own layout, so that
    // the bytes read are the ones libFLAC parsed.
    if (!layout || number >= layout->blocks.size() || layout->blocks[number].length != block.length)
        return false;
    // The offset is found by adding the marker's 4 bytes, then each earlier block's 4-byte header
    // and body, and the +4 below skips this block's header. For example, with the marker at 0 and
    // blocks of 34 and 12 bytes before it, at = 4 + 38 + 16 = 58 and the body starts at 62.
    uint64_t at = layout->marker + 4;
    for (unsigned i = 0; i < number; ++i)
        at += 4 + layout->blocks[i].length;
    std::string bytes(block.length, '\0');
    if (readerOf(fd)(at + 4, reinterpret_cast<unsigned char*>(bytes.data()), bytes.size()) != bytes.size())
        return false;
    const std::optional<HeldComments> held = held_comments(bytes);
    if (!held)
        return false;
    // Where the counted entries stand, libFLAC read them as every reader takes the block.
    if (held->counted)
        return held->entries.size() == block.data.vorbis_comment.num_comments;
    const std::vector<std::string>& entries = held->entries;
    // Sizes the comment array to the entries the bytes hold, then each slot is refilled below.
    if (!FLAC__metadata_object_vorbiscomment_resize_comments(&block, FLAC__uint32(entries.size())))
        return false;
    for (size_t i = 0; i < entries.size(); ++i) {
        // Unchecked: an entry stays as the file holds it, UTF-8 or not (libFLAC owns it, with a
        // NUL after it as it keeps them).
        FLAC__StreamMetadata_VorbisComment_Entry& slot = block.data.vorbis_comment.comments[i];
        std::free(slot.entry);
        // The length is zeroed first, so that a failed malloc leaves an empty slot rather than one
        // sized for freed memory.
        slot.length = 0;
        slot.entry = static_cast<FLAC__byte*>(std::malloc(entries[i].size() + 1));
        if (!slot.entry)
            return false;
        std::memcpy(slot.entry, entries[i].c_str(), entries[i].size() + 1);
        slot.length = FLAC__uint32(entries[i].size());
    }
    block.length = unsigned(bytes.size());
    return true;
}

bool FlacChain::write(bool usePadding, bool preserveModtime)
{
    if (ogg_)
        return fail(FLAC__METADATA_CHAIN_STATUS_INTERNAL_ERROR,
                    "Ogg FLAC files can be listed but not changed; the file is left as it was.");
    if (lock_ && lock_->refused())
        return fail(FLAC__METADATA_CHAIN_STATUS_INTERNAL_ERROR, "Cannot write the file: " + lock_->error() + kUnchanged + ".");
    struct stat before{};
    // Filled by name first to catch a vanished path, then filled again through the reopened
    // descriptor for the times.
    if (stat(path_.c_str(), &before) != 0)
        return fail(FLAC__METADATA_CHAIN_STATUS_ERROR_OPENING_FILE);
    if (!flac_file_is_writable(path_))
        return fail(FLAC__METADATA_CHAIN_STATUS_NOT_WRITABLE);
    // Reopened read-only and checked to be the very file read() read, not whatever the name holds
    // now.
    const int sourceFd = reopen(O_RDONLY);
    FilePtr source(sourceFd >= 0 ? fdopen(sourceFd, "rb") : nullptr);
    if (!source) {
        if (sourceFd >= 0)
            close(sourceFd);
        return failReopen();
    }
    // The times of the very file read, not of whatever is at its name now.
    keptTimes_.reset();
    if (preserveModtime && fstat(sourceFd, &before) == 0)
        keptTimes_ = std::array<struct timespec, 2>{before.st_atim, before.st_mtim};
    // libFLAC decides whether the new metadata fits the old space. A fit is written in place;
    // otherwise the audio must move, within the file for an own temporary or into a replacement.
    return !FLAC__metadata_chain_check_if_tempfile_needed(chain_, usePadding) ? writeInPlace(usePadding, source.get())
           : file_ == File::OwnTemporary ? writeMovingAudio(usePadding, source.get())
                                         : writeThroughReplacement(usePadding, source.get());
}

void FlacChain::keepTimes(int fd) const
{
    // The edit itself is done; a file system that refuses the times keeps the new ones.
    if (keptTimes_)
        futimens(fd, keptTimes_->data());
}

std::optional<FlacLayout> FlacChain::layoutOf(int fd)
{
    std::optional<FlacLayout> layout = scan_flac_layout(readerOf(fd), sizeOf(fd));
    if (!layout)
        fail(FLAC__METADATA_CHAIN_STATUS_BAD_METADATA,
             std::string("The lengths of the file's metadata blocks do not hold together") + kUnchanged + ".");
    return layout;
}

bool FlacChain::writeInPlace(bool usePadding, std::FILE* source)
{
    const int sourceFd = fileno(source);
    const uint64_t size = sizeOf(sourceFd);
    const std::optional<FlacLayout> old = layoutOf(sourceFd);
    if (!old)
        return false;
    // The head of the file: the metadata and the first audio bytes after it.
    Image image;
    // The metadata plus up to kImageTail bytes of audio, or the whole file if smaller, so the
    // check can see whether libFLAC's write reaches into the audio.
    std::optional<std::string> head = headOf(sourceFd, size_t(std::min(size, old->audio + kImageTail)));
    if (!head)
        return fail(FLAC__METADATA_CHAIN_STATUS_READ_ERROR);
    image.bytes = std::move(*head);
    // Kept unchanged so that the audio bytes can be compared after the write.
    const std::string original = image.bytes;
    // libFLAC rewrites the image through kImage; the file itself is not yet touched.
    if (!FLAC__metadata_chain_write_with_callbacks(chain_, usePadding, &image, kImage))
        return failFromLibrary();

    const ReadAt written = readerOf(image.bytes);
    const std::optional<FlacLayout> layout = scan_flac_layout(written, image.bytes.size());
    std::string problem;
    // The checks run in order: same size, marker and audio start; then the audio bytes in the
    // image unchanged; then the blocks read back matching the chain.
    if (!layout || image.bytes.size() != original.size() || layout->audio != old->audio
        || layout->marker != old->marker)
        problem = "the new metadata does not take the place of the old";
    else if (!same_bytes(written, layout->audio, readerOf(original), old->audio, original.size() - old->audio))
        problem = "the audio frames would be overwritten";
    else
        problem = check_layout_against_chain(chain_, *layout, written, image.bytes.size());
    if (!problem.empty())
        return fail(FLAC__METADATA_CHAIN_STATUS_BAD_METADATA,
                    "The rewritten metadata does not read back as written (" + problem + ")" + kUnchanged + ".");

    const int fd = reopen(O_WRONLY);
    if (fd < 0)
        return failReopen();
    // Only the bytes from the marker to the audio start are written back. For example, a marker at
    // 0 and audio at 8192 write 8192 bytes at offset 0, leaving the audio as it is.
    const size_t from = size_t(old->marker);
    const size_t count = size_t(old->audio) - from;
    bool ok = pwrite(fd, image.bytes.data() + from, count, off_t(from)) == ssize_t(count);
    // The times are put back only after the whole head was written.
    if (ok)
        keepTimes(fd);
    // fsync and close run even after a failed pwrite; any of the three failing reports
    // WRITE_ERROR.
    ok = fsync(fd) == 0 && ok;
    ok = close(fd) == 0 && ok;
    return ok || fail(FLAC__METADATA_CHAIN_STATUS_WRITE_ERROR);
}

int FlacChain::reopen(int flags)
{
    // A temporary its replacement holds is opened through the replacement's own descriptor.
    int fd = file_ == File::OwnTemporary ? platform::openHeldName(path_) : -1;
    if (fd < 0)
        fd = open(path_.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat now{};
    // The device and inode must match read_; otherwise errno ESTALE tells failReopen that the name
    // now holds another file.
    if (fstat(fd, &now) != 0 || now.st_dev != read_.st_dev || now.st_ino != read_.st_ino) {
        close(fd);
        errno = ESTALE;
        return -1;
    }
    // Blocking mode is restored for the reads and writes that follow.
    const int status = fcntl(fd, F_GETFL);
    if (status >= 0)
        fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    return fd;
}

bool FlacChain::failReopen()
{
    if (errno == ESTALE)
        return fail(FLAC__METADATA_CHAIN_STATUS_ERROR_OPENING_FILE,
                    "Another file took the place of " + path_ + " since it was read" + kUnchanged + ".");
    // EACCES, EPERM or EROFS report NOT_WRITABLE; any other errno reports an opening error.
    return fail(isDenied(errno) ? FLAC__METADATA_CHAIN_STATUS_NOT_WRITABLE : FLAC__METADATA_CHAIN_STATUS_ERROR_OPENING_FILE);
}

bool FlacChain::writeThroughReplacement(bool usePadding, std::FILE* source)
{
    // The replacement of the very file read(): a file put at the name since is never renamed over.
    platform::FileReplacement replacement(path_, platform::identityOf(read_));
    if (!replacement.isOpen())
        return fail(isDenied(errno) ? FLAC__METADATA_CHAIN_STATUS_NOT_WRITABLE
                                    : FLAC__METADATA_CHAIN_STATUS_ERROR_OPENING_FILE,
                    replacement.error() + kUnchanged + ".");
    // A duplicate, so that closing temp leaves the replacement's descriptor open for the checks
    // and the commit below.
    const int tempFd = dup(replacement.fd());
    FilePtr temp(tempFd >= 0 ? fdopen(tempFd, "w+b") : nullptr);
    if (!temp) {
        if (tempFd >= 0)
            close(tempFd);
        return fail(FLAC__METADATA_CHAIN_STATUS_ERROR_OPENING_FILE);
    }
    // libFLAC copies the source into the temporary with the new metadata, both through the stdio
    // callbacks.
    if (!FLAC__metadata_chain_write_with_callbacks_and_tempfile(chain_, usePadding, source, kStdio, temp.get(), kStdio))
        return failFromLibrary();
    // Closing flushes the stdio buffer, so the reads through the descriptor below see every byte
    // written.
    if (std::fclose(temp.release()) != 0)
        return fail(FLAC__METADATA_CHAIN_STATUS_WRITE_ERROR, std::string("Could not write the new file") + kUnchanged + ".");

    // The old file and the new one are read through their descriptors, not by name.
    const ReadAt oldBytes = readerOf(fileno(source));
    const ReadAt newBytes = readerOf(replacement.fd());
    const uint64_t oldSize = sizeOf(fileno(source));
    const uint64_t newSize = sizeOf(replacement.fd());
    const std::optional<FlacLayout> old = scan_flac_layout(oldBytes, oldSize);
    const std::optional<FlacLayout> layout = scan_flac_layout(newBytes, newSize);
    std::string problem;
    // The checks run in order: both layouts parse; the audio has the same length and bytes in
    // both; the bytes before the marker are kept; the blocks match the chain.
    if (!old)
        problem = "the lengths of the old metadata blocks do not hold together";
    else if (!layout)
        problem = "the lengths of the new metadata blocks do not hold together";
    else if (newSize - layout->audio != oldSize - old->audio
             || !same_bytes(newBytes, layout->audio, oldBytes, old->audio, oldSize - old->audio))
        problem = "the audio frames were not copied whole";
    else if (layout->marker != old->marker || !same_bytes(newBytes, 0, oldBytes, 0, old->marker))
        problem = "the bytes in front of the metadata were not kept";
    else
        problem = check_layout_against_chain(chain_, *layout, newBytes, newSize);
    if (!problem.empty())
        return fail(FLAC__METADATA_CHAIN_STATUS_BAD_METADATA,
                    "The rewritten metadata does not read back as written (" + problem + ")" + kUnchanged + ".");
    // The times go onto the replacement before the commit, so the file that takes the name carries
    // them.
    if (keptTimes_)
        replacement.keepTimes((*keptTimes_)[0], (*keptTimes_)[1]);
    // Until the commit, the file at the name is untouched.
    if (!replacement.commit())
        return fail(FLAC__METADATA_CHAIN_STATUS_WRITE_ERROR, replacement.error() + ".");
    return true;
}

bool FlacChain::writeMovingAudio(bool usePadding, std::FILE* source)
{
    const int fd = fileno(source);
    const uint64_t size = sizeOf(fd);
    const std::optional<FlacLayout> old = layoutOf(fd);
    if (!old)
        return false;
    // The rewrite reads the old head alone, so the new file it writes is the new head.
    Image oldHead, head;
    std::optional<std::string> oldBytes = headOf(fd, size_t(old->audio));
    if (!oldBytes)
        return fail(FLAC__METADATA_CHAIN_STATUS_READ_ERROR);
    oldHead.bytes = std::move(*oldBytes);
    // Both images go through kImage, so the file is not touched yet.
    if (!FLAC__metadata_chain_write_with_callbacks_and_tempfile(chain_, usePadding, &oldHead, kImage, &head, kImage))
        return failFromLibrary();

    // The file's size once done. For example, a 5000-byte head over audio at 4096 in a 100000-byte
    // file gives 5000 + 95904 = 100904.
    const uint64_t newSize = head.bytes.size() + (size - old->audio);
    // Reads as the file will be, new head then the audio still at old->audio, so the result is
    // checked before anything moves.
    const ReadAt planned = joinedReader(head.bytes, fd, old->audio);
    const std::optional<FlacLayout> layout = scan_flac_layout(planned, newSize);
    std::string problem;
    if (!layout || layout->audio != head.bytes.size())
        problem = "the new metadata does not end where the audio frames will start";
    else if (layout->marker != old->marker || !same_bytes(planned, 0, readerOf(fd), 0, old->marker))
        problem = "the bytes in front of the metadata were not kept";
    else
        problem = check_layout_against_chain(chain_, *layout, planned, newSize);
    if (!problem.empty())
        return fail(FLAC__METADATA_CHAIN_STATUS_BAD_METADATA,
                    "The rewritten metadata does not read back as written (" + problem + ")" + kUnchanged + ".");

    const int out = reopen(O_RDWR);
    if (out < 0)
        return failReopen();
    // Replaces bytes 0 to old->audio with the new head, shifting the audio behind it; on failure
    // errno gives the reason.
    const bool moved = platform::replaceFileRange(out, 0, old->audio, head.bytes);
    std::string reason = moved ? "" : std::strerror(errno);
    // What the file holds now: the new metadata, the audio frames right behind it.
    const std::optional<FlacLayout> written = moved ? scan_flac_layout(readerOf(out), sizeOf(out)) : std::nullopt;
    // The file is rescanned through the descriptor: its size, audio start and blocks must all
    // match the plan.
    if (moved && !(written && sizeOf(out) == newSize && written->audio == layout->audio
                   && check_layout_against_chain(chain_, *written, readerOf(out), newSize).empty()))
        reason = "the result does not read back as written";
    // The times are put back only on a good result.
    if (reason.empty())
        keepTimes(out);
    // A failed close is reported only when nothing failed before it.
    if (close(out) != 0 && reason.empty())
        reason = std::strerror(errno);
    // By now the file may already be changed, so the detail says to discard it rather than that it
    // was left unchanged.
    return reason.empty()
        || fail(FLAC__METADATA_CHAIN_STATUS_WRITE_ERROR,
                "Could not move the audio frames within the file (" + reason + "); it is to be discarded.");
}

} // namespace vorn::flac_tool
