#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Replaces the file with the bytes: writes a temporary file in the same folder, flushes it to
// disk, then renames it over the target. On failure the temporary is removed, the old file is
// left untouched and false is returned. The folder must exist.
bool writeFileAtomically(const std::string& path, std::string_view bytes);
// The same for a file only its owner may read (FileReplacement::keepToOwner): settings and
// records of what was played.
bool writePrivateFileAtomically(const std::string& path, std::string_view bytes);

// The same for a file that must be new: made at the name itself (never through a link there),
// complete or not at all; false with errno EEXIST when something has the name by then.
bool writeNewFileAtomically(const std::string& path, std::string_view bytes);
// The same at the path's name in the folder `folderFd` holds (opened when the name was chosen).
bool writeNewFileAtomically(int folderFd, const std::string& path, std::string_view bytes);

// The whole content of a regular file; nullopt when it cannot be read.
std::optional<std::string> readWholeFile(const std::string& path);

// A regular file read from its start, piece by piece: opened without waiting, so a FIFO or
// anything else that is no regular file is refused (isOpen() false) rather than waited on.
class RegularFileReader {
public:
    explicit RegularFileReader(const std::string& path);
    ~RegularFileReader();
    RegularFileReader(const RegularFileReader&) = delete;
    RegularFileReader& operator=(const RegularFileReader&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // The file's size when it was opened.
    std::size_t size() const { return size_; }
    // Appends up to `most` bytes to `out`; false when the read failed. atEnd() once all is read.
    bool readInto(std::string& out, std::size_t most);
    bool atEnd() const { return atEnd_; }

private:
    int fd_ = -1;
    std::size_t size_ = 0;
    bool atEnd_ = false;
};

} // namespace platform
