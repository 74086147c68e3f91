/*
 * Adds a small uuid box, marked by the fixed 16-byte identifier below, inside one track's avc1
 * sample entry, but only after the avcC profile and level bytes and a block count taken from the
 * entry pass fixed checks. It needs a deep scan, since only then are the sample entry and its
 * children in the table. Each refusal prints a message and returns false.
 */
#include "tagging/mp4_tool/Artwork.h"
#include "tagging/mp4_tool/Helpers.h"

#include "tagging/mp4_tool/AtomTable.h"
#include "tagging/mp4_tool/ByteOrder.h"
#include "tagging/mp4_tool/SourceFile.h"
#include "tagging/mp4_tool/Uuid.h"

#include <cstdio>
#include <cstring>

namespace vorn::mp4_tool {

namespace {

// The uuid that marks a higher-resolution AVC track, in file order.
constexpr uint8_t kIpodUuid[16] = {0x6b, 0x68, 0x40, 0xf2, 0x5f, 0x24, 0x4f, 0xc5, 0xba, 0x39, 0xa5, 0x1b, 0xcf, 0x03,
    0x23, 0xf3};

// Prints the shared failure message and returns false, so callers can return its result directly.
bool cannot_create()
{
    std::printf("An error occured trying to create the ipod uuid atom for the avc track\n");
    return false;
}

} // namespace

bool add_ipod_uuid(ToolState& s, unsigned track)
{
    const std::string entryPath = "moov.trak[" + std::to_string(track) + "].mdia.minf.stbl.stsd.avc1";
    // The sample entry and its children are atoms of the table only after a deep scan.
    const int avc1 = s.deepScan ? find_atom(s, entryPath, FindOptions{}) : -1;
    const int avcC = avc1 >= 0 ? nth_child_named(s, avc1, "avcC", 1) : -1;
    if (avcC < 0) return cannot_create();
    const SourceFile& file = shared_source(s);
    uint8_t size[4], config[4];
    const AtomRecord& entry = s.atoms[size_t(avc1)];
    if (!file.readAt(entry.start + 32, size, 4) || !file.readAt(s.atoms[size_t(avcC)].start + 8, config, 4))
        return cannot_create();
    const unsigned profile = config[1], level = config[3];
    // Two big-endian 16-bit values 32 bytes into the entry, each divided by 16: 640 by 480 gives
    // 40 × 30 = 1200, accepted; 320 by 240 gives 300, refused because the lower bound is
    // exclusive.
    const unsigned macroblocks = (read_be16(size) / 16u) * (read_be16(size + 2) / 16u);
    if (profile != 66 || level > 30) {
        std::printf("VornMP4 warning: the AVC track profile/level was too high. The ipod hi-res uuid was not added.\n");
        return false;
    }
    if (macroblocks <= 300 || macroblocks > 1200) {
        std::printf("VornMP4 warning: the AVC track macroblocks were not in the required range (300-1200). Skipping.\n");
        return false;
    }
    uint8_t host[16];
    std::memcpy(host, kIpodUuid, 16);
    // The path carries the uuid as 16 raw bytes in host order. Searching with the same options
    // before creating keeps a second copy from being made.
    uuid_swap_byte_order(host);
    const std::string path = entryPath + ".uuid=" + std::string(reinterpret_cast<const char*>(host), 16);
    FindOptions find;
    find.atomClass = kUuidBox;
    find.fullUuids = true;
    if (find_atom(s, path, find) >= 0) {
        std::printf("the ipod higher-resolution uuid is already present.\n");
        return false;
    }
    find.create = true;
    const int uuid = find_atom(s, path, find);
    if (uuid < 0) return cannot_create();
    AtomRecord& r = s.atoms[size_t(uuid)];
    r.containerKind = kLeaf;
    r.atomClass = kUuidBox;
    r.uuidStyle = 3;
    r.data = std::vector<uint8_t>{0, 0, 0, 1};
    // 24 bytes for size, type and the 16-byte uuid, plus the 4 data bytes: 28.
    r.length = 24 + r.data->size();
    s.modified = true;
    mark_modified_time(s, uuid);
    return true;
}

} // namespace vorn::mp4_tool
