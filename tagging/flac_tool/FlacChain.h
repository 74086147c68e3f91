#pragma once

#include "platform/foundation/FileReplace.h"
#include "tagging/flac_tool/ChainLayout.h"

#include <FLAC/metadata.h>

#include <array>
#include <memory>
#include <optional>
#include <string>

namespace vorn::flac_tool {

struct IteratorDeleter {
    void operator()(FLAC__Metadata_Iterator* it) const { FLAC__metadata_iterator_delete(it); }
};
using IteratorPtr = std::unique_ptr<FLAC__Metadata_Iterator, IteratorDeleter>;

// Throws std::bad_alloc when libFLAC cannot allocate it.
IteratorPtr new_iterator(FLAC__Metadata_Chain* chain);

// Whether a rewrite may change the file: it must have a write permission bit and be writable by
// this process (a file without any write bit is refused even where the process could override it).
bool flac_file_is_writable(const std::string& path);

// One file's metadata chain. Every write is checked before it reaches the file: the new
// metadata is read back by its declared lengths and must hold the chain's blocks with the audio
// frames right after them. A write that fits the old metadata is made into an image of the
// file's head and then copied in place; any other goes through a replacement of the file (its
// real path, owner, group, mode and hard links kept) that takes the file's place only once
// checked. A read-only file is refused. From read() on the chain holds the file's rewrite lock,
// so that another rewrite of the file waits until this one is done; a write is refused when the
// lock stayed with another program (the file can still be listed).
class FlacChain {
public:
    // Whose file the chain reads and writes.
    enum class File {
        Users,
        // A temporary of the caller's own, which its platform::FileReplacement holds open and
        // locked: read without the rewrite lock, and a write that does not fit the old metadata
        // moves the audio frames within the file, so that the file stays the replacement's and no
        // second copy is made.
        OwnTemporary,
    };

    explicit FlacChain(File file = File::Users); // throws std::bad_alloc
    ~FlacChain();
    FlacChain(const FlacChain&) = delete;
    FlacChain& operator=(const FlacChain&) = delete;

    FLAC__Metadata_Chain* get() const { return chain_; }

    bool read(const std::string& path, bool ogg);
    // `preserveModtime`: the file written keeps the access and modification times it had, set
    // through the descriptor that wrote it.
    bool write(bool usePadding, bool preserveModtime);
    // The status of the last failure (then reset to OK), like FLAC__metadata_chain_status.
    FLAC__Metadata_ChainStatus status();
    // What went wrong beyond the status, or empty; reset with it.
    const std::string& detail() const { return detail_; }

private:
    bool fail(FLAC__Metadata_ChainStatus status, std::string detail = {});
    bool failFromLibrary();
    // Gives the comment block `number` of the file the entries its bytes hold, whatever its count
    // says; false when they do not come apart into whole entries.
    bool takeHeldEntries(int fd, unsigned number, FLAC__StreamMetadata& block);
    // The layout of the file being rewritten; nullopt, failed as BAD_METADATA, when its block
    // lengths do not hold together.
    std::optional<FlacLayout> layoutOf(int fd);
    bool writeInPlace(bool usePadding, std::FILE* source);
    bool writeThroughReplacement(bool usePadding, std::FILE* source);
    bool writeMovingAudio(bool usePadding, std::FILE* source);
    // The file read() read, opened again by its name (a temporary through its replacement's
    // descriptor) with `flags`; -1 with errno ESTALE when another file is at the name now.
    int reopen(int flags);
    // Fails as a reopen that gave -1 says.
    bool failReopen();
    // Puts the kept times on the file written through `fd`, where the file system allows it.
    void keepTimes(int fd) const;

    FLAC__Metadata_Chain* chain_;
    File file_;
    std::optional<platform::RewriteLock> lock_;
    std::string path_;
    struct stat read_{};   // the file read() read
    std::optional<std::array<struct timespec, 2>> keptTimes_;  // the times a write keeps
    bool ogg_ = false;
    FLAC__Metadata_ChainStatus status_ = FLAC__METADATA_CHAIN_STATUS_OK;
    std::string detail_;
};

} // namespace vorn::flac_tool
