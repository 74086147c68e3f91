#pragma once

// Disc reader (a sector input chosen per reader) and the parser of an SACD image's tables of
// contents into a disc_handle. Messages go to standard error.

#include "libsacd/disc_handle.h"
#include "libsacd/sector_input.h"

#include <memory>
#include <span>
#include <string>

namespace sacd {

struct disc_reader {
    std::string path;
    std::unique_ptr<sector_input> input;
};

void disc_reader_close(disc_reader* reader);
void disc_close(disc_handle* handle);

struct disc_reader_closer {
    void operator()(disc_reader* reader) const { disc_reader_close(reader); }
};
struct disc_handle_closer {
    void operator()(disc_handle* handle) const { disc_close(handle); }
};
using disc_reader_ptr = std::unique_ptr<disc_reader, disc_reader_closer>;
using disc_handle_ptr = std::unique_ptr<disc_handle, disc_handle_closer>;

// Opens an image file, a device or (for the network form of the path) the network input. stop
// (none: no stop) ends the network input's exchanges at once when it is requested.
disc_reader_ptr disc_reader_open(const char* path, const input_stop* stop = nullptr);
// A reader over an input that is already open (a memory image, for example).
disc_reader_ptr disc_reader_from_input(std::unique_ptr<sector_input> input, std::string path = {});

// Reads buffer.size() / 2048 sectors; returns the sectors read, 0 or negative when none.
int disc_reader_read_sectors(disc_reader* reader, std::uint32_t first_sector, std::span<std::uint8_t> buffer);
std::uint32_t disc_reader_total_sectors(const disc_reader* reader);
// The bytes of the image's last sector when the image ends inside it (a cut copy), else 0.
std::uint32_t disc_reader_partial_sector_bytes(const disc_reader* reader);

// Reads the Master TOC, the disc texts and the Area TOCs; none when the disc is not readable.
// The reader must stay open for as long as the handle.
disc_handle_ptr disc_open(disc_reader* reader);

// "2ch.", "5ch.", "5.1ch" or "Unknown".
const char* area_channel_name(const area_toc& toc);
// "Lossless DST", "DSD 3 in 14", "DSD 3 in 16" or "Unknown".
const char* frame_format_name(const area_toc& toc);

} // namespace sacd
