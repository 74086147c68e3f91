#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The places an MPEG-4 file's tables address, read with a walker of its own (not the tool's scan).
namespace vorn::test::mp4 {

// One address: a chunk of a track whose data is in this file (stco or co64 entry), the base data
// offset of a track fragment (tfhd), or the data start of a track run (trun: its data offset from
// the fragment's base, or the base itself for a first run without one).
struct MediaReference {
    std::string kind; // "chunk", "tfhd" or "trun"
    uint64_t offset = 0;
};

// The references in file order: the tracks' chunks, then each fragment's base and runs.
std::vector<MediaReference> mediaReferences(const std::string& file);

// Whether every reference of `before` that addresses the bytes of a file-level mdat addresses
// the same bytes (up to 16, within that mdat) in `after`: an empty text, else what differs.
std::string mediaReferencesDiffer(const std::string& before, const std::string& after);

} // namespace vorn::test::mp4
