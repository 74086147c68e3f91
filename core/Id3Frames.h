#pragma once

// The frames of one ID3v2 tag in a file, versions 2.2 to 2.4: frame sizes synchsafe in 2.4,
// unsynchronisation undone (of the whole tag in 2.2 and 2.3, of the frame in 2.4), the
// extended header passed over, grouping and data-length bytes removed from the content.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

struct Id3Frame {
    int version = 0;     // 2, 3 or 4
    std::string id;      // 3 characters in version 2.2, else 4
    std::string content; // the frame's bytes after its header
};

// A version 2.2 id padded with a space or a NUL in a later tag ("TP1 ", "TP1\0"), as some
// encoders write them: the id it stands for; any other id as it is.
std::string_view id3UnpaddedId(std::string_view id);
// Whether the bytes are a frame id: capital letters and digits, a four-character one perhaps
// padded (id3UnpaddedId).
bool id3IsFrameId(std::string_view id);

// Hands each frame of the tag whose header is at the offset to the visitor, in order, a padded
// version 2.2 id as the id it stands for. Compressed and encrypted frames and frames larger than
// maxFrame bytes are passed over; the walk ends at padding and where the tag ends, and fails, with
// the reason in `problem` (else empty), at bytes that are no frame (an id that is not one), at a
// frame that reaches past the tag, where the file ends inside the tag, and at a tag of a version
// or kind it cannot read. A version 2.4 tag whose synchsafe sizes lead to what is no frame, while
// plain sizes do not, is read with plain sizes (as some writers made them). Returns the offset
// just after the tag (its footer included), or -1 when there is no ID3v2 header at the offset.
int64_t walkId3v2Frames(FILE* file, int64_t offset, uint64_t maxFrame, std::string& problem,
                        const std::function<void(const Id3Frame&)>& visit);

// Where the text of a comment frame's content (COMM, COM: encoding, language, description, text)
// starts, past the description's terminator; nullopt when the description has no end.
std::optional<size_t> id3CommentTextStart(std::string_view content);

// Whether a comment frame's content is the file's comment: one whose description is empty.
// A described comment ("iTunNORM", "ID3v1 Comment") is data of its own that readers list under
// its description.
bool id3IsPlainComment(std::string_view content);
