#pragma once

#include "platform/foundation/TrailingTags.h"
#include "core/ApeTag.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The tags that end a file behind its audio (an MP3's, a WavPack, APE, MPC or TTA file's): ID3v1,
// APE, Lyrics3 version 2 and appended ID3v2 tags, in any order.
namespace metaedit {

struct TailTags {
    uint64_t start = 0; // where they begin; the file's size when it ends with none
    std::vector<platform::TrailingTag> tags;
};

// The tags that end the file at `path`, past `notBefore` (the end of its leading tags); nullopt
// when it cannot be read.
std::optional<TailTags> readTailTags(const std::string& path, uint64_t notBefore);

// The bytes that take the tail's place in a save: each tag in its order, an ID3v1 tag with the
// edited fields it holds set (see Id3v1Tag.h), an APE tag as `ape` says, a Lyrics3 block and an
// appended ID3v2 tag as they are. Where the APE tag is the file's own (`ape.addsItems`) a tail
// without one gets a new one first, when it would hold an item, and an APE tag whose items cannot
// be taken apart fails; elsewhere such a tag stays as it is, logged. nullopt, with the reason in
// `problem`, when the tail cannot be read or made.
std::optional<std::string> editedTailTags(const std::string& path, const TailTags& tail, const apetag::ApeTagEdit& ape,
                                          std::string& problem);

} // namespace metaedit
