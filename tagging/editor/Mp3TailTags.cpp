/*
 * Copies the tags that end an MP3 source (ID3v1, APE, or an appended ID3v2) onto the end of a
 * rewritten output file, updating the edited fields inside ID3v1 and APE tags. tailTagsOf asks
 * driver::trailing_tags to locate the tags through a seek-and-read callback on a shared stream,
 * and drops any tag that starts inside the leading ID3v2 tags. bytesAt then reads each tag's bytes
 * through that same stream. keepMp3TailTags joins the tags in order and appends them after the
 * output's current last byte. It then reopens the output and requires the same number of tags to
 * read back, the first one starting at the old end, with identical bytes.
 */
#include "tagging/editor/Mp3TailTags.h"

#include "Converter/driver/TrailingTags.h"
#include "platform/foundation/Log.h"
#include "tagging/editor/ApeTag.h"
#include "tagging/editor/Id3FrameList.h"
#include "tagging/editor/Id3v1Tag.h"
#include "tagging/editor/MetaFileReplace.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

namespace metaedit {

namespace {

struct TailTags {
    uint64_t fileSize = 0;
    // Ordered as trailing_tags returns them. The front tag's offset is compared with the leading
    // tags' size here, and with the output's old end on read-back.
    std::vector<driver::TrailingTag> tags;
};

// The tags that end a file, behind its leading ID3v2 tags; nullopt when it cannot be read.
std::optional<TailTags> tailTagsOf(std::ifstream& in, const std::string& path)
{
    std::error_code error;
    const uint64_t size = std::filesystem::file_size(path, error);
    const std::optional<Id3FrameList> leading = readId3FrameList(path, 0);
    if (error || !in || !leading)
        return std::nullopt;
    TailTags tail{size, driver::trailing_tags(int64_t(size), [&in](int64_t offset, uint8_t* to, size_t n) {
                      // An earlier failed or short read leaves failbit set, which would make this
                      // seekg fail too, so the state is cleared before every read.
                      in.clear();
                      return bool(in.seekg(offset)) && bool(in.read(reinterpret_cast<char*>(to), std::streamsize(n)));
                  })};
    // A tag cannot lie within the leading ones.
    while (!tail.tags.empty() && uint64_t(tail.tags.front().offset) < leading->size)
        tail.tags.erase(tail.tags.begin());
    return tail;
}

std::optional<std::string> bytesAt(std::ifstream& in, uint64_t offset, uint64_t size)
{
    std::string bytes(std::size_t(size), '\0');
    // The stream is shared across calls, so a failure from an earlier read must not block this
    // one.
    in.clear();
    if (!in.seekg(std::streamoff(offset)) || !in.read(bytes.data(), std::streamsize(size)))
        return std::nullopt;
    return bytes;
}

} // namespace

bool keepMp3TailTags(const std::string& source, const std::string& output, const std::array<bool, kMetaFieldCount>& edited,
                     const MetaValues& values)
{
    std::ifstream from(source, std::ios::binary);
    const std::optional<TailTags> tail = tailTagsOf(from, source);
    if (!tail) {
        platform::log("Could not read the end of '" + source + "'.");
        return false;
    }
    // With no trailing tags there is nothing to append, and the output already counts as complete.
    if (tail->tags.empty())
        return true;
    std::string bytes;
    for (const driver::TrailingTag& tag : tail->tags) {
        std::optional<std::string> own = bytesAt(from, uint64_t(tag.offset), uint64_t(tag.size));
        if (!own) {
            platform::log("Could not read the tags at the end of '" + source + "'.");
            return false;
        }
        if (tag.kind == driver::TrailingTagKind::Id3v1) {
            bytes += editedId3v1Tag(*own, edited, values);
            continue;
        }
        // An ID3v2 tag appended behind the audio is no tag the editor reads: it stays as it is.
        if (tag.kind == driver::TrailingTagKind::Id3v2) {
            bytes += *own;
            continue;
        }
        std::string problem;
        const std::optional<std::string> ape = editedApeTag(*own, edited, values, problem);
        if (!ape)
            platform::log("The APE tag of '" + source + "' is kept as it is: " + problem + ".");
        // When editedApeTag returns nullopt, the source's APE bytes are appended unchanged.
        bytes += ape.value_or(*own);
    }
    std::error_code error;
    // The output's current size is the offset where the tags start. replaceFileRange is given that
    // offset and a length of 0.
    const uint64_t end = std::filesystem::file_size(output, error);
    if (error || !replaceFileRange(output, end, 0, bytes)) {
        platform::log("Could not write the tags at the end of '" + output + "'.");
        return false;
    }
    // Read back: the output ends with these tags, and with no other.
    std::ifstream written(output, std::ios::binary);
    const std::optional<TailTags> held = tailTagsOf(written, output);
    const std::optional<std::string> heldBytes = bytesAt(written, end, bytes.size());
    if (!held || held->tags.size() != tail->tags.size() || uint64_t(held->tags.front().offset) != end || heldBytes != bytes) {
        platform::log("The tags written at the end of '" + output + "' do not read back as written.");
        return false;
    }
    return true;
}

} // namespace metaedit
