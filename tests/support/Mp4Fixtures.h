#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// MPEG-4 fixtures: hand-built atom trees and small M4A files made with libavformat.
namespace vorn::test::mp4 {

std::string be16(uint16_t v);
std::string be32(uint32_t v);
std::string be64(uint64_t v);
std::string box(std::string_view type, const std::string& payload);
std::string fullBox(std::string_view type, uint32_t versionFlags, const std::string& payload);

struct TinyOptions {
    std::string brand = "M4A ";
    bool mdatFirst = true;       // ftyp, free(8), mdat, moov; else ftyp, moov, mdat
    bool withTags = true;        // moov.udta.meta (hdlr, ilst with a title)
    bool co64 = false;
    uint32_t drefFlags = 1;      // 1: media data in this file
    std::string drefLocation;    // location of the 'url ' entry (none when empty)
    bool withDinf = true;        // false: the track has no dinf/dref at all
    uint8_t mvhdVersion = 0;
    bool mdat64 = false;         // size field 1 with a 64-bit size
    bool mdatToEnd = false;      // size field 0 (mdat last)
    size_t trailingZeros = 0;
    size_t mediaFill = 0;        // patterned media bytes after the three chunks
    std::string extraFileLevel;  // bytes inserted after ftyp
    std::string extraItems;      // items appended to ilst (with withTags)
    std::string extraMeta;       // atoms appended to moov.udta.meta after ilst (with withTags)
    std::string extraUserData;   // atoms at the start of moov.udta
};
// A one-track audio file of three chunks with distinct bytes; chunkBytes() gives them.
std::string tinyM4a(const TinyOptions& options = {});
std::vector<std::string> tinyChunks();

struct BoxRef {
    size_t offset = 0;
    uint64_t size = 0;
};
// Finds an atom by dotted path ("moov.udta.meta.ilst.covr"); "[n]" picks the n-th sibling.
std::optional<BoxRef> findBox(const std::string& file, std::string_view path);
// Types of the children of an atom (empty path: the file level), with their sizes.
std::vector<std::pair<std::string, uint64_t>> childBoxes(const std::string& file, std::string_view path);
// The atom at `path` replaced by `bytes`, `bytes` inserted before it, or `bytes` appended as the
// last child of the atom at `path`; the 32-bit sizes of the enclosing atoms follow. Offsets into the file are not changed, so
// edits after the media data (moov last) keep the chunk offsets right.
std::string replaceBox(const std::string& file, std::string_view path, const std::string& bytes);
std::string insertBefore(const std::string& file, std::string_view path, const std::string& bytes);
std::string appendChild(const std::string& file, std::string_view path, const std::string& bytes);
// Entries of the first track's stco or co64.
std::vector<uint64_t> chunkOffsets(const std::string& file);

struct M4aOptions {
    std::string codec = "aac";   // or "alac"
    bool faststart = false;
    std::string title;           // empty: no tags
    std::string coverJpeg;       // empty: no cover
    std::string movflags;        // further muxer flags, e.g. "frag_keyframe+empty_moov"
    int64_t fragmentMicroseconds = 0; // with fragments: their longest duration (0: the muxer's choice)
    int frames = 12;             // encoded frames of 1024 samples (4096 for ALAC)
    // Chapter titles, the audio cut into equal parts: the muxer writes them as a text track the
    // audio refers to ("chap"), as audiobooks hold them.
    std::vector<std::string> chapters;
};
// Writes a short M4A file with libavformat's "ipod" muxer; throws on failure.
void writeM4a(const std::string& path, const M4aOptions& options);
// Audio packets as demuxed by libavformat, and the embedded cover images.
std::vector<std::string> audioPackets(const std::string& path);
std::vector<std::string> coverImages(const std::string& path);
// The samples of the best audio stream decoded by libavcodec, every plane of every frame in turn;
// empty when the file has no audio stream. Packets the decoder refuses add nothing.
std::string decodedAudio(const std::string& path);

} // namespace vorn::test::mp4
