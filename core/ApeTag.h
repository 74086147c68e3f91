#pragma once

#include "core/MetaFields.h"

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// An APEv2 tag (items between an optional header and a footer, "APETAGEX"): one that may end an
// MP3 beside its ID3 tags, and the one tag of WavPack, APE, MPC and TTA files. The one reader and
// writer of its items, for the tag editor and the player's metadata readers.
namespace apetag {

// What a save does to an APE tag.
struct ApeTagEdit {
    std::array<bool, kMetaFieldCount> edited{};
    MetaValues values;
    // The file's own tag: an edited field it has no item for gets one, after the others.
    bool addsItems = false;
    // The pictures ("Cover Art (...)" binary items) are replaced: by a front cover of `cover`'s
    // JPEG bytes in the place of the first of them, or by none.
    bool picturesReplaced = false;
    std::optional<std::string> cover;
};

// The tag with the text items of the edited fields (keys of any case) given way to one item of the
// new value in the place of the first (none for an empty value), the pictures as `edit` says;
// every other item (binary ones, an item of several values) byte for byte and in order, the
// header's and footer's other bytes as they were. nullopt, with the reason in `problem`, when its
// items cannot be taken apart.
std::optional<std::string> editedApeTag(const std::string& tag, const ApeTagEdit& edit, std::string& problem);

// A new tag (version 2.0, with a header) of the edited fields' values and the cover; empty when it
// would hold no item.
std::string newApeTag(const ApeTagEdit& edit);

// What a tag holds for the editor, as its saves write it: each field's first text item (its first
// value, as stored), and the front cover's picture (else the first cover's), whatever the cover's
// file name says.
struct ApeTagContent {
    MetaValues values;
    std::optional<std::string> cover;
};
// nullopt, with the reason in `problem`, when its items cannot be taken apart.
std::optional<ApeTagContent> apeTagContent(const std::string& tag, std::string& problem);

// Every text item as a container tag: its key as stored and its first value, in order, a key
// given once (the first of the items whose keys differ only in case). nullopt, with the reason in
// `problem`, when its items cannot be taken apart.
std::optional<std::vector<std::pair<std::string, std::string>>> apeTagTexts(const std::string& tag, std::string& problem);

// The first APE tag among the tags that end the file at `path` (trailing_tags), whole; empty when
// it has none, nullopt when the file cannot be read.
std::optional<std::string> fileApeTag(const std::string& path);

} // namespace apetag
