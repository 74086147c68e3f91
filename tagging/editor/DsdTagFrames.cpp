/*
 * Builds the edited ID3 frame list of a DSF or DSDIFF file from the frames its tag already holds.
 * dsdTagFrames finds the tag's offset and reads its frames, and editedDsdTag makes the new frames
 * of each edited field group and of the pictures. It then walks the old frames in order, putting
 * each replaced group's new frames where that group's first old frame was. Groups with no old
 * frame are added at the end.
 */
#include "tagging/editor/DsdTagFrames.h"

#include "core/DsdId3.h"

#include <vector>

namespace metaedit {

namespace {

constexpr Id3Publisher kDsdPublisher = Id3Publisher::Publisher;

// The frame is built as ID3 version 3 and then carried into the tag's own major version, which can
// fail, giving nullopt.
std::optional<Id3RawFrame> pictureFrame(int major, const std::string& jpeg)
{
    // Encoding 0, MIME type, front cover, empty description.
    const std::string content = std::string(1, '\0') + "image/jpeg" + std::string(1, '\0') + "\x03" + std::string(1, '\0') + jpeg;
    return id3FrameInVersion(major, id3Frame(3, "APIC", content), kDsdPublisher);
}

} // namespace

std::optional<Id3FrameList> dsdTagFrames(const std::string& path, const std::string& extension)
{
    // An offset of zero or less means the file holds no ID3 tag, which is not an error: the result
    // is an empty list marked as read.
    const int64_t offset = dsd_id3_tag_position(path.c_str(), extension.c_str());
    if (offset <= 0) {
        Id3FrameList none;
        none.framesRead = true;
        return none;
    }
    return readId3FrameList(path, uint64_t(offset));
}

std::optional<Id3FrameList> editedDsdTag(const std::string& path, const std::string& extension, const DsdTagEdit& edit,
                                         std::string& problem)
{
    std::optional<Id3FrameList> from = dsdTagFrames(path, extension);
    if (!from) {
        problem = "it cannot be read";
        return std::nullopt;
    }
    if (!from->framesRead) {
        problem = from->problem;
        return std::nullopt;
    }
    Id3FrameList tag;
    // A tag-less file reads with major 0, so the new tag is made as version 2.3.
    tag.major = from->major == 0 ? 3 : from->major;
    tag.framesRead = true;
    // The new frames of each replaced group.
    std::array<bool, kId3GroupCount> replaced{};
    std::array<std::vector<Id3RawFrame>, kId3GroupCount> made;
    for (std::size_t field = 0; field < kMetaFieldCount; ++field) {
        // The group arrays are indexed by field number here, so each field's group shares its
        // index. An edited field with an empty value still marks its group replaced, with no new
        // frame, so its old frames are only removed.
        replaced[field] = edit.edited[field];
        if (!edit.edited[field] || edit.values[field].empty())
            continue;
        std::optional<Id3RawFrame> frame = id3TextFrame(field, tag.major, edit.values[field], kDsdPublisher);
        if (!frame) {
            problem = "its " + std::string(kMetaFields[field].dicKey) + " has no frame in its tag's version";
            return std::nullopt;
        }
        made[field].push_back(std::move(*frame));
    }
    replaced[kId3PictureGroup] = edit.art != DsdArt::AsBefore;
    if (edit.art == DsdArt::Replace) {
        std::optional<Id3RawFrame> frame = pictureFrame(tag.major, edit.jpeg);
        if (!frame) {
            problem = "its picture cannot be put into a frame";
            return std::nullopt;
        }
        made[kId3PictureGroup].push_back(std::move(*frame));
    }
    std::array<bool, kId3GroupCount> placed{};
    // Appends a group's new frames once, at the current end, which is the spot of that group's
    // first old frame. Later old frames of the same group are then skipped.
    const auto place = [&](std::size_t group) {
        placed[group] = true;
        tag.frames.insert(tag.frames.end(), made[group].begin(), made[group].end());
    };
    for (const Id3RawFrame& frame : from->frames) {
        const int group = id3FrameGroup(frame.id, kDsdPublisher);
        // Frames outside every group (group < 0) and frames of groups not being replaced stay as
        // they are, in order.
        if (group < 0 || !replaced[std::size_t(group)])
            tag.frames.push_back(frame);
        else if (!placed[std::size_t(group)])
            place(std::size_t(group));
    }
    // Replaced groups that had no frame in the old tag get their new frames after all the old
    // ones.
    for (std::size_t group = 0; group < kId3GroupCount; ++group)
        if (replaced[group] && !placed[group])
            place(group);
    return tag;
}

} // namespace metaedit
