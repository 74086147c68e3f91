#pragma once

#include "tagging/editor/TagEditMetaDic.h"

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// ID3v2 tags as lists of frames carried byte for byte (MP3 and the DSD formats).
namespace metaedit {

struct Id3RawFrame {
    std::string id;    // 3 characters in version 2.2, else 4
    std::string bytes; // header and content, as stored (after a whole tag's unsynchronisation is undone)
    int major = 0;     // the version of the tag it is in (2 to 4)
    bool operator==(const Id3RawFrame&) const = default;
};

struct Id3FrameList {
    int major = 0;           // of the first tag; 0 when there is none
    uint64_t size = 0;       // bytes the tags take, footers included
    bool framesRead = false; // frames holds every frame of the tags
    std::string problem;     // why they could not be taken apart, when not
    std::vector<Id3RawFrame> frames;
};

// The ID3v2 tags from `offset` of the file on, one right after another as readers take them, as
// one list of frames in stored order, each with its tag's version (versions 2.2 to 2.4, also
// mixed; padding and a tag's extended header are left out; a version 2.4 tag whose frame sizes
// are plain numbers is read as such). nullopt when the file cannot be read.
std::optional<Id3FrameList> readId3FrameList(const std::string& path, uint64_t offset);
// The same from a stream (a chunk's data, where the tags end with it).
std::optional<Id3FrameList> readId3FrameList(std::istream& in, uint64_t offset);

// The tags holding the frames, one right after another: a tag for each run of frames of one
// version, in that version (one of version `major` when there are no frames); the last padded so
// that the whole is `minimumSize` bytes when it would be shorter. nullopt when a tag would be too
// large.
std::optional<std::string> id3TagBytes(int major, const std::vector<Id3RawFrame>& frames, uint64_t minimumSize);

// A frame of version `major` (3 or 4) from its id and content.
Id3RawFrame id3Frame(int major, std::string_view id, const std::string& content);

// The frame groups of the thirteen fields (in the order of MetaField), then the encoder name and
// the pictures. The Publisher field is TENC (encoded by) in MP3 files, TPUB in DSD files.
inline constexpr std::size_t kId3EncoderGroup = kMetaFieldCount;
inline constexpr std::size_t kId3PictureGroup = kMetaFieldCount + 1;
inline constexpr std::size_t kId3GroupCount = kMetaFieldCount + 2;
enum class Id3Publisher { EncodedBy, Publisher };

// The group of a frame id of any version, or -1.
int id3FrameGroup(std::string_view id, Id3Publisher publisher);
// The id a field's text is written under in a tag of version `major` (2 to 4).
std::string id3FieldFrameId(std::size_t field, int major, Id3Publisher publisher);

// A version 2.3 or 2.4 frame as the version 2.2 frame of the same place: text frames and comments
// keep their content, a picture names its format by three letters. nullopt when it has no such
// counterpart (or a text encoding version 2.2 lacks).
std::optional<Id3RawFrame> id3Version2Frame(const Id3RawFrame& frame, Id3Publisher publisher);

// A version 2.3 frame as the frame of a tag of version `major` (2 to 4); nullopt when version 2.2
// has no counterpart of it.
std::optional<Id3RawFrame> id3FrameInVersion(int major, const Id3RawFrame& frame, Id3Publisher publisher);

// The frame a field's value takes in a tag of version `major` (2 to 4), as this program writes
// text frames (dsd_id3_text_frame); nullopt when version 2.2 has no such frame.
std::optional<Id3RawFrame> id3TextFrame(std::size_t field, int major, const std::string& value, Id3Publisher publisher);

// A version 2.2 frame as the version 2.3 frame of the same meaning, its content as it is (a PIC
// frame's three-letter format becomes a MIME type); nullopt for an id version 2.3 has no
// counterpart of.
std::optional<Id3RawFrame> id3Version3Frame(const Id3RawFrame& frame);

} // namespace metaedit
