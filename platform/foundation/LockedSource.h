#pragma once

#include "platform/foundation/FileReplace.h"

#include <string>

namespace platform {

// The file a rewrite reads and then replaces, opened once as the RewriteLock taken under `path`
// holds it (without the lock, as the name leads now: a regular file, never waited on) and held
// under `path` while this lives, so that every reader in the process given that name
// (openForReading, openDescriptorForReading, ReadStream, the demuxers of DescriptorIo.h) reads
// this file, whatever another user puts at the name meanwhile. A name this process holds already
// is left to its holder.
class LockedSource {
public:
    LockedSource(const RewriteLock& lock, const std::string& path);
    ~LockedSource();
    LockedSource(const LockedSource&) = delete;
    LockedSource& operator=(const LockedSource&) = delete;

    bool isOpen() const { return error_.empty(); }
    // Why the file could not be opened, when it could not.
    const std::string& error() const { return error_; }
    // The file read: what the replacement of `path` may take the place of.
    const FileIdentity& identity() const { return identity_; }

private:
    std::string path_;
    int fd_ = -1;         // the file held, while this holds the name
    bool held_ = false;   // this holds the name (no one else in the process did)
    FileIdentity identity_;
    std::string error_;
};

} // namespace platform
