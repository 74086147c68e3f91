/*
 * Writes an export to standard output or to a named file, always through one caller-supplied write
 * callback. For a named target, a platform::FileReplacement is opened. Its descriptor is
 * duplicated and wrapped in an owned stdio stream, the callback writes into that stream, the
 * stream is closed, and only then is the replacement committed. Standard output bound to a
 * terminal is first written into a memory stream and then passed through
 * platform::writeForTerminal; any other standard output gets the bytes directly. Every failure
 * prints one line prefixed with the FLAC file's name and returns false.
 */
#include "tagging/flac_tool/ExportFile.h"

#include "tagging/flac_tool/FileHandle.h"

#include "platform/foundation/FileReplace.h"
#include "platform/foundation/TerminalText.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <optional>
#include <unistd.h>

namespace vorn::flac_tool {

bool export_to_file(const ToolIo& io, const std::string& flacFile, const std::string& target,
                    const std::function<bool(std::FILE*)>& write, const std::string& writeFailure)
{
    const char* file = flacFile.c_str();
    if (target.empty()) {
        std::fprintf(io.err, "%s: ERROR: empty export file name\n", file);
        return false;
    }
    // A named export is complete or not there: it is written to a temporary that takes the
    // file's place only once every byte is in.
    std::optional<platform::FileReplacement> replacement;
    FilePtr owned;
    std::FILE* out = io.out;
    if (target != "-") {
        replacement.emplace(target);
        // The descriptor is duplicated so that closing the stdio stream leaves the replacement's
        // own descriptor open for the commit below.
        const int fd = replacement->isOpen() ? ::dup(replacement->fd()) : -1;
        if (fd >= 0)
            owned.reset(::fdopen(fd, "wb"));
        if (!owned) {
            // errno is saved before close can overwrite it.
            const int error = errno;
            if (fd >= 0)
                ::close(fd);
            std::fprintf(io.err, "%s: ERROR: can't open export file %s: %s\n", file, target.c_str(), std::strerror(error));
            return false;
        }
        out = owned.get();
    }
    // Cleared so that a failed write that sets no errno is reported as EIO below, not as a stale
    // error.
    errno = 0;
    bool ok;
    if (!replacement && platform::writesToTerminal(out)) {
        // A terminal shows the export with what would make it act escaped.
        char* bytes = nullptr;
        std::size_t size = 0;
        std::FILE* memory = ::open_memstream(&bytes, &size);
        ok = memory && write(memory);
        // The memory stream is closed even after a failed write, so that bytes is settled and
        // freed; a failed close also fails the export.
        ok = memory && std::fclose(memory) == 0 && ok;
        if (ok)
            platform::writeForTerminal(out, std::string_view(bytes, size));
        std::free(bytes);
        ok = ok && std::fflush(out) == 0 && !std::ferror(out);
    } else {
        ok = write(out) && std::fflush(out) == 0 && !std::ferror(out);
    }
    // Closing the owned stream flushes what stdio still buffers, and a failure there stops the
    // commit.
    if (owned)
        ok = std::fclose(owned.release()) == 0 && ok;
    if (ok && replacement && !replacement->commit(platform::FileReplacement::Flush::WhenReplacing)) {
        std::fprintf(io.err, "%s: ERROR: writing export file %s: %s\n", file, target.c_str(), replacement->error().c_str());
        return false;
    }
    if (ok)
        return true;
    if (!writeFailure.empty())
        std::fprintf(io.err, "%s: ERROR: %s\n", file, writeFailure.c_str());
    else
        std::fprintf(io.err, "%s: ERROR: writing export file %s: %s\n", file, target.c_str(),
                     std::strerror(errno ? errno : EIO));
    return false;
}

} // namespace vorn::flac_tool
