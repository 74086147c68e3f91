#pragma once

#include <FLAC/metadata.h>

#include <memory>
#include <string>

namespace vorn::flac_tool {

struct IteratorDeleter {
    void operator()(FLAC__Metadata_Iterator* it) const { FLAC__metadata_iterator_delete(it); }
};
using IteratorPtr = std::unique_ptr<FLAC__Metadata_Iterator, IteratorDeleter>;

// Throws std::bad_alloc when libFLAC cannot allocate it.
IteratorPtr new_iterator(FLAC__Metadata_Chain* chain);

// One file's metadata chain. The file is read and written through stdio callbacks so that a
// rewrite goes through a temporary file of our own: complete, flushed and synced before it is
// renamed over the original, and removed on failure. A write that fits the old metadata is
// made in place.
class FlacChain {
public:
    FlacChain(); // throws std::bad_alloc
    ~FlacChain();
    FlacChain(const FlacChain&) = delete;
    FlacChain& operator=(const FlacChain&) = delete;

    FLAC__Metadata_Chain* get() const { return chain_; }

    bool read(const std::string& path, bool ogg);
    bool write(bool usePadding, bool preserveModtime);
    // The status of the last failure (then reset to OK), like FLAC__metadata_chain_status.
    FLAC__Metadata_ChainStatus status();

private:
    bool fail(FLAC__Metadata_ChainStatus status);
    bool failFromLibrary();
    bool writeInPlace(bool usePadding);
    bool writeThroughTempfile(bool usePadding, unsigned mode);

    FLAC__Metadata_Chain* chain_;
    std::string path_;
    FLAC__Metadata_ChainStatus status_ = FLAC__METADATA_CHAIN_STATUS_OK;
};

} // namespace vorn::flac_tool
