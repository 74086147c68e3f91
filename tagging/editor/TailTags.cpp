/*
 * Reads and rebuilds the tags that sit behind a file's audio. readTailTags locates them with
 * platform::trailing_tags over a ReadStream and drops any that start before the leading tags end,
 * keeping the offset where the kept tags begin. editedTailTags reads each kept tag again by its
 * offset and size and joins the replacement bytes in the same order. A newly made APE tag may go
 * in front of them, and the result is the string that takes the tail's place.
 */
#include "tagging/editor/TailTags.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/ReadStream.h"
#include "tagging/editor/Id3v1Tag.h"

#include <algorithm>

namespace metaedit {

std::optional<TailTags> readTailTags(const std::string& path, uint64_t notBefore)
{
    platform::ReadStream in(path);
    const long long size = in.size();
    // A negative size or a failed stream means the file could not be opened or measured, which is
    // reported as nullopt rather than as an empty tail.
    if (size < 0 || !in)
        return std::nullopt;
    // start begins at the file size, so a file with no tail tags reports start equal to its size.
    // The reader clears the stream's error state before every seek, so that one short read does
    // not make every later read fail.
    TailTags tail{uint64_t(size), platform::trailing_tags(int64_t(size), [&in](int64_t offset, uint8_t* to, size_t n) {
                      in.clear();
                      return bool(in.seekg(offset)) && bool(in.read(reinterpret_cast<char*>(to), std::streamsize(n)));
                  })};
    // A tag cannot lie within the leading ones.
    while (!tail.tags.empty() && uint64_t(tail.tags.front().offset) < notBefore)
        tail.tags.erase(tail.tags.begin());
    // start moves to the first tag that was kept; if every tag was dropped, it stays at the file
    // size.
    if (!tail.tags.empty())
        tail.start = uint64_t(tail.tags.front().offset);
    return tail;
}

std::optional<std::string> editedTailTags(const std::string& path, const TailTags& tail, const apetag::ApeTagEdit& ape,
                                          std::string& problem)
{
    platform::ReadStream in(path);
    std::string bytes;
    const bool withApe = std::any_of(tail.tags.begin(), tail.tags.end(),
                                     [](const platform::TrailingTag& tag) { return tag.kind == platform::TrailingTagKind::Ape; });
    // The new APE tag is put in front of all existing tail tags, and only when the APE tag belongs
    // to this format and the tail has none.
    if (ape.addsItems && !withApe)
        bytes += apetag::newApeTag(ape);
    for (const platform::TrailingTag& tag : tail.tags) {
        std::string own(std::size_t(tag.size), '\0');
        in.clear();
        // The stream is cleared again before each seek, for the same reason as in readTailTags.
        if (!in.seekg(std::streamoff(tag.offset)) || !in.read(own.data(), std::streamsize(own.size()))) {
            problem = "the tags at its end cannot be read";
            return std::nullopt;
        }
        if (tag.kind == platform::TrailingTagKind::Id3v1) {
            bytes += editedId3v1Tag(own, ape.edited, ape.values);
        } else if (tag.kind == platform::TrailingTagKind::Ape) {
            const std::optional<std::string> edited = apetag::editedApeTag(own, ape, problem);
            // editedApeTag leaves its reason in `problem`. When the APE tag is the file's own,
            // that failure aborts the whole tail; otherwise the reason is only logged and the old
            // bytes are kept.
            if (!edited && ape.addsItems)
                return std::nullopt;
            if (!edited)
                platform::log("The APE tag of '" + path + "' is kept as it is: " + problem + ".");
            bytes += edited.value_or(own);
        } else {
            // An ID3v2 tag appended behind the audio and a Lyrics3 block are no tags the editor reads.
            bytes += own;
        }
    }
    // The result can be empty when the tail has no tags and no new APE tag is needed.
    return bytes;
}

} // namespace metaedit
