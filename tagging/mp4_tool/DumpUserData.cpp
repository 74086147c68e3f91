/*
 * Copies the raw bytes of the moov.udta atom, header included, from the scanned source into a new
 * file beside it. Returns that file's path, or an empty string after printing an error on any
 * failure.
 */
#include "tagging/mp4_tool/Artwork.h"

#include "tagging/mp4_tool/AtomTable.h"
#include "tagging/mp4_tool/ByteOrder.h"
#include "tagging/mp4_tool/Helpers.h"
#include "tagging/mp4_tool/SourceFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vorn::mp4_tool {

std::string dump_user_data(ToolState& s)
{
    const int udta = find_atom(s, "moov.udta", FindOptions{});
    // An atom with start 0 has no bytes in the source to copy.
    if (udta < 0 || s.atoms[size_t(udta)].start == 0) {
        std::printf("VornMP4 error: no moov.udta atom was found to dump out to file.\n");
        return {};
    }
    const AtomRecord& r = s.atoms[size_t(udta)];
    const SourceFile& source = shared_source(s);
    uint8_t sizeField[4];
    if (!source.readAt(r.start, sizeField, 4)) return {};
    const uint32_t size = read_be32(sizeField);
    std::vector<uint8_t> bytes(size < 8 ? 0 : size);
    if (bytes.empty() || !source.readAt(r.start, bytes.data(), bytes.size())) {
        std::printf("VornMP4 error: the moov.udta atom could not be read.\n");
        return {};
    }
    // The last four characters of the path are dropped: "song.m4a" gives names like
    // "song-dump-4821.raw".
    const std::string stem = s.sourcePath.substr(0, s.sourcePath.size() - std::min<size_t>(4, s.sourcePath.size()));
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string path = stem + "-dump-" + std::to_string(random_u64() % 100000) + ".raw";
        // O_EXCL never overwrites an existing file. EEXIST retries with another random number, up
        // to 100 times, and any other failure ends the loop. A failed write or close removes the
        // partial file.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) continue;
        const bool ok = fd >= 0 && write_all(fd, bytes.data(), bytes.size());
        if (fd >= 0 && (::close(fd) != 0 || !ok)) ::unlink(path.c_str());
        if (fd < 0 || !ok) break;
        std::printf(" Metadata dumped to %s\n", path.c_str());
        return path;
    }
    std::printf("VornMP4 error: the user data could not be dumped: %s\n", std::strerror(errno));
    return {};
}

} // namespace vorn::mp4_tool
