/*
 * Prints a file's brand summary: its major brand and version, its compatible brands, and the
 * tagging schemes they allow. brand_box finds and reads the brand box. metadata_style_for_brand
 * turns the major brand into the style whose switch case prints the scheme lines. For an isom
 * major brand, a full scan_file run clears that style when the scan stops. An mp42 or iso2
 * compatible brand, or style 307, adds the ID3 line.
 */
#include "tagging/mp4_tool/ListingHooks.h"

#include "tagging/mp4_tool/ByteOrder.h"
#include "tagging/mp4_tool/FileScan.h"
#include "tagging/mp4_tool/Helpers.h"
#include "tagging/mp4_tool/Listing.h"
#include "tagging/mp4_tool/SourceFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace vorn::mp4_tool {

namespace {

// Caps how much of the brand box is read, so a huge declared size costs at most 4096 bytes.
constexpr uint64_t kMaxBrandBox = 4096;

// The bytes of the brand box (ftyp at 0, or after a JPEG 2000 signature box); empty when none.
std::vector<uint8_t> brand_box(const std::string& path)
{
    const uint64_t size = file_size(path);
    SourceFile f(path);
    uint8_t head[24] = {};
    // head stays zeroed past a short read, so a file of 16 to 23 bytes can only match the
    // ftyp-at-0 form; the JPEG 2000 test also checks size >= 24.
    if (!f.isOpen() || size < 16 || !f.readAt(0, head, size_t(std::min<uint64_t>(size, sizeof head)))) return {};
    uint64_t base;
    if (std::memcmp(head + 4, "ftyp", 4) == 0) base = 0;
    else if (size >= 24 && std::memcmp(head, kJpeg2000Signature, 12) == 0
        && (std::memcmp(head + 16, "ftypmjp2", 8) == 0 || std::memcmp(head + 16, "ftypmj2s", 8) == 0))
        base = 12;
    else return {};
    uint8_t sizeField[4];
    if (!f.readAt(base, sizeField, 4)) return {};
    // Example: an ftyp declaring 28 bytes in a large file gives a 28-byte box, with the major
    // brand at 8, the version at 12 and three compatible brands at 16, 20 and 24.
    const uint64_t boxSize = std::min({uint64_t(read_be32(sizeField)), size - base, kMaxBrandBox});
    if (boxSize < 16) return {};
    std::vector<uint8_t> box(static_cast<size_t>(boxSize));
    if (!f.readAt(base, box.data(), box.size())) return {};
    return box;
}

} // namespace

void print_brands(const std::string& path)
{
    ToolState s;
    bool id3Capable = false;
    const std::vector<uint8_t> box = brand_box(path);
    if (!box.empty()) {
        write_listing_bom();
        std::printf(" Major Brand: %.4s", reinterpret_cast<const char*>(box.data() + 8));
        const uint32_t major = read_be32(box.data() + 8);
        metadata_style_for_brand(s, major);
        if (major == four_cc("isom")) {
            // scan() turns a still-negative stopStatus into 1 when it refuses the first atom.
            s.stopStatus = -1;
            scan_file(s, path, false);
            // A file the scan refuses cannot take tags of any style.
            if (s.stopped()) s.metadataStyle = 0;
        }
        std::printf("  -  version %u\n", read_be32(box.data() + 12));
        std::printf(" Compatible Brands:");
        for (size_t at = 16; at + 4 <= box.size(); at += 4) {
            const uint32_t brand = read_be32(box.data() + at);
            if (brand == 0) continue;
            std::printf(" %.4s", reinterpret_cast<const char*>(box.data() + at));
            if (brand == four_cc("mp42") || brand == four_cc("iso2")) id3Capable = true;
        }
        std::printf("\n");
    }
    std::printf(" Tagging schemes available:\n");
    switch (s.metadataStyle) {
    case 100: std::printf("   iTunes-style metadata allowed.\n"); break;
    case 300:
    case 306:
    case 307:
    case 320: std::printf("   3GP-style asset metadata allowed.\n"); break;
    case 321:
        std::printf("   3GP-style asset metadata allowed [& unimplemented GAD (Geographical Area Description) asset].\n");
        break;
    default: break;
    }
    if (id3Capable || s.metadataStyle == 307) std::printf("   ID3 tags on ID32 atoms @ file/movie/track level allowed.\n");
    std::printf("   ISO-copyright notices @ movie and/or track level allowed.\n   uuid private user extension tags allowed.\n");
}

} // namespace vorn::mp4_tool
