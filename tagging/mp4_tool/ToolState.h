#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::mp4_tool {

// The table grows with the file; this bound only keeps a crafted file of millions of empty
// atoms from taking the machine's memory (a day of one-second fragments needs a few hundred
// thousand records).
inline constexpr int kMaxAtoms = 1 << 22;

enum ContainerKind : uint8_t { kContainer = 0, kPlainContainer = 1, kDataContainer = 2, kLeaf = 3, kUnknown = 4 };
enum AtomClass : uint8_t { kBox = 50, kFullBox = 51, kUuidBox = 52, kPackedLanguageBox = 53, kAnyBox = 59 };

// How a node of the box tree is read and written. Known: by its row of the known-atom table.
// Opaque: an atom read from the file that no row names, or whose type is no name at all (four
// zero bytes): carried whole, byte for byte, never descended into. QuickTime: a 'meta' without
// version and flags, its first child right after its header.
enum class BoxForm : uint8_t { Known, Opaque, QuickTime };

struct Id3Tag;
class SourceFile;

inline constexpr uint16_t kAnyLanguage = 1497;
inline constexpr int kStyleITunes = 100;

// One atom (box) of the scanned file or one the tool created.
struct AtomRecord {
    int32_t atomNumber = 0;
    uint64_t start = 0;          // offset in the source; 0 for a created atom
    uint64_t length = 0;         // 1: 64-bit size in extendedLength; 0: runs to the end of the file
    uint64_t extendedLength = 0;
    std::array<char, 20> name{}; // four-character type, or a 16-byte uuid
    std::string reverseDnsName;
    std::string reverseDnsDomain;
    uint8_t containerKind = kLeaf;
    uint8_t atomClass = kBox;
    BoxForm form = BoxForm::Known;
    uint32_t versionFlags = 0;
    uint16_t packedLanguage = 0;
    uint8_t level = 1;
    // Payload after the header (and after version/flags for full boxes); none = copy from source.
    std::optional<std::vector<uint8_t>> data;
    // The box tree: the enclosing atom (-1 at file level) and the children in file order. `next`
    // (the atom after this one in file order, 0 at the end) and `level` are read from the tree
    // whenever it changes (AtomTable.h), for the walks in file order and the listings.
    int32_t parent = -1;
    std::vector<int32_t> children;
    int32_t next = 0;
    uint32_t ancillary = 0;
    uint8_t uuidStyle = 0;
    std::array<char, 4> uuidAppName{};
    bool written = false;
    bool zeroTerminator = false; // the four zero bytes that end a udta's list, carried as they are
    std::shared_ptr<Id3Tag> id3Tag; // the parsed tag of an ID32 atom

    std::string_view type() const { return {name.data(), 4}; }
    bool is(std::string_view fourChars) const { return type() == fourChars; }
    bool removed() const { return atomNumber < 0; }
};

struct PaddingPreferences {
    uint32_t defaultPad = 2048;
    uint32_t minPad = 0;
    uint32_t maxPad = 5000;
};

// Everything one run of the tool works on. A run makes a fresh state, so nothing of one run
// reaches the next and every buffer is released when the run ends.
struct ToolState {
    // The atom table; atoms[0] is the file's first atom. Records keep their place as the table grows.
    std::deque<AtomRecord> atoms;
    std::vector<int32_t> fileLevel; // the file-level atoms of the box tree, in file order
    bool parsed = false;
    bool deepScan = false;
    bool modified = false;
    bool paddingRemoved = false;
    bool keepModificationTimes = false; // the movie's and tracks' times stay as the file has them
    std::string sourcePath;         // the scanned file
    uint64_t sourceSize = 0;        // size of the source file on disk
    uint64_t fileSize = 0;          // source size plus the image bytes read
    uint64_t trailingZeros = 0;
    // Bytes that the last file-level mdat declares past the end of the file; it is read, checked
    // and written with the bytes the file holds.
    uint64_t mdatShortBy = 0;
    // Bytes after the last atom that are not atoms (an ID3v1 tag), carried to the end of the output.
    uint64_t trailerStart = 0;
    uint64_t trailerSize = 0;
    int metadataStyle = 0;
    uint32_t majorBrand = 0;
    bool msnvBrand = false;
    int hdlrAtom = -1;              // cached moov.udta.meta.hdlr
    int mvhdAtom = -1;              // cached moov.mvhd
    PaddingPreferences padding;
    int argCount = 0;
    bool tableFull = false;         // more atoms than kMaxAtoms: the run ends without writing
    int stopStatus = -1;            // >= 0: a condition the run cannot continue from
    std::string problem;            // the first error of the run, as report_error printed it
    int progressCalls = 0;
    uint64_t progressTotal = 0;
    uint64_t mediaDataTotal = 0;    // counted by the atom tree listing
    mutable std::shared_ptr<SourceFile> source; // the scanned file, opened once for the readers

    int atomCount() const { return int(atoms.size()); }
    bool stopped() const { return stopStatus >= 0 || tableFull; }
};

} // namespace vorn::mp4_tool
