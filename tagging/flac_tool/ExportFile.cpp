#include "tagging/flac_tool/ExportFile.h"

#include "tagging/flac_tool/FileHandle.h"

#include <cerrno>
#include <cstring>

namespace vorn::flac_tool {

bool export_to_file(const ToolIo& io, const std::string& flacFile, const std::string& target,
                    const std::function<bool(std::FILE*)>& write, const std::string& writeFailure)
{
    const char* file = flacFile.c_str();
    if (target.empty()) {
        std::fprintf(io.err, "%s: ERROR: empty export file name\n", file);
        return false;
    }
    FilePtr owned;
    std::FILE* out = io.out;
    if (target != "-") {
        owned.reset(std::fopen(target.c_str(), "wb"));
        if (!owned) {
            std::fprintf(io.err, "%s: ERROR: can't open export file %s: %s\n", file, target.c_str(), std::strerror(errno));
            return false;
        }
        out = owned.get();
    }
    errno = 0;
    bool ok = write(out) && std::fflush(out) == 0 && !std::ferror(out);
    if (owned)
        ok = std::fclose(owned.release()) == 0 && ok;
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
