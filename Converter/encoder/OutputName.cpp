#include "Converter/encoder/OutputName.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace converter {

std::size_t nameLimit(const std::string& folder)
{
    const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
}

namespace {

bool continuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

} // namespace

std::string fittedName(const std::string& base, const std::string& suffix, const std::string& extension,
                       std::size_t limit)
{
    const std::string tail = suffix + "." + extension;
    std::size_t keep = base.size();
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
    std::string candidate = first;
    for (long n = 1;; ++n) {
        const int fd = ::open(candidate.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            return candidate;
        }
        if (errno != EEXIST)
            return first;
        candidate = prefix + fittedName(base, "(" + std::to_string(n) + ")", extension, limit);
    }
}

} // namespace converter
