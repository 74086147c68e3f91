#pragma once

#include "tagging/editor/Id3FrameList.h"
#include "tagging/editor/TagEditMetaDic.h"

#include <array>
#include <optional>
#include <string>

namespace metaedit {

// What a DSD save does to the file's pictures.
enum class DsdArt {
    AsBefore, // every picture frame as it is
    Replace,  // the JPEG bytes as the front cover, in place of every picture frame
    Remove,   // no picture frame
};

struct DsdTagEdit {
    MetaValues values;
    std::array<bool, kMetaFieldCount> edited{}; // the fields whose frames are replaced
    DsdArt art = DsdArt::AsBefore;
    std::string jpeg; // with Replace
};

// The frames of the ID3 tag a DSF (`extension` "dsf") or DSDIFF ("dff") file holds, each edited
// field's frames replaced by one frame of its value (none for an empty value), in the place of its
// first one; every other frame as it is, in order. A file without a tag gets a version 2.3 one.
// nullopt, with the reason in `problem`, when the file's tag cannot be taken apart.
std::optional<Id3FrameList> editedDsdTag(const std::string& path, const std::string& extension, const DsdTagEdit& edit,
                                         std::string& problem);

// The frames of the tag of a DSD file (empty when it has none); nullopt when it cannot be read.
std::optional<Id3FrameList> dsdTagFrames(const std::string& path, const std::string& extension);

} // namespace metaedit
