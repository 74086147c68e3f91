#include "tagging/editor/Mp3TagFrames.h"

#include "platform/foundation/Log.h"
#include "tagging/editor/Id3FrameList.h"
#include "tagging/editor/MetaFileReplace.h"

#include <algorithm>
#include <fstream>
#include <vector>

namespace metaedit {

namespace {

constexpr Id3Publisher kMp3Publisher = Id3Publisher::EncodedBy;

int groupOf(const Id3RawFrame& frame)
{
    return id3FrameGroup(frame.id, kMp3Publisher);
}

// The rewrite's frames of a group, in the form of a tag of version `major`; nullopt, logged,
// when one has no such form.
std::optional<std::vector<Id3RawFrame>> rewrittenFrames(const Id3FrameList& rewrite, std::size_t group, int major,
                                                        const std::string& source)
{
    std::vector<Id3RawFrame> taken;
    for (const Id3RawFrame& frame : rewrite.frames) {
        if (groupOf(frame) != int(group))
            continue;
        const std::optional<Id3RawFrame> written = major == 2 ? id3Version2Frame(frame, kMp3Publisher) : frame;
        if (!written) {
            platform::log("The frame " + frame.id + " of the edit of '" + source + "' has no ID3v2.2 form.");
            return std::nullopt;
        }
        taken.push_back(*written);
    }
    return taken;
}

// The picture type of an APIC (or version 2.2 PIC) frame; -1 when it is cut short.
int pictureType(const Id3RawFrame& frame)
{
    const std::size_t header = frame.id.size() == 3 ? 6 : 10;
    const std::size_t type = frame.id.size() == 3 ? header + 4 : frame.bytes.find('\0', header + 1) + 1;
    return type != 0 && type < frame.bytes.size() ? uint8_t(frame.bytes[type]) : -1;
}

// The source's picture a new image replaces: its front cover, else its first picture (the one
// the editor shows); frames.size() when it has none.
std::size_t replacedPicture(const std::vector<Id3RawFrame>& frames)
{
    std::size_t first = frames.size();
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (groupOf(frames[i]) != int(kId3PictureGroup))
            continue;
        if (pictureType(frames[i]) == 3)
            return i;
        first = std::min(first, i);
    }
    return first;
}

// The frames the output's tag gets: the source's, each replaced group's in the place of its
// first frame the rewrite's; with a new image the rewrite's first picture (the new one) in the
// place of the picture it replaces, the source's other pictures as they are.
std::optional<std::vector<Id3RawFrame>> carriedFrames(const Id3FrameList& from, const Id3FrameList& rewrite,
                                                      const std::array<bool, kId3GroupCount>& replaced,
                                                      Id3Pictures pictures, const std::string& source)
{
    std::vector<Id3RawFrame> frames;
    std::array<bool, kId3GroupCount> placed{};
    const auto place = [&](std::size_t group) {
        placed[group] = true;
        const auto taken = rewrittenFrames(rewrite, group, from.major, source);
        if (taken)
            frames.insert(frames.end(), taken->begin(), taken->end());
        return taken.has_value();
    };
    const auto placeNewPicture = [&]() {
        const auto taken = rewrittenFrames(rewrite, kId3PictureGroup, from.major, source);
        if (taken && !taken->empty())
            frames.push_back(taken->front());
        return taken.has_value();
    };
    const std::size_t newPicture = pictures == Id3Pictures::NewFrontCover ? replacedPicture(from.frames) : from.frames.size();
    for (std::size_t i = 0; i < from.frames.size(); ++i) {
        const Id3RawFrame& frame = from.frames[i];
        const int group = groupOf(frame);
        if (i == newPicture) {
            if (!placeNewPicture())
                return std::nullopt;
        } else if (group < 0 || !replaced[std::size_t(group)]) {
            frames.push_back(frame);
        } else if (!placed[std::size_t(group)] && !place(std::size_t(group))) {
            return std::nullopt;
        }
    }
    for (std::size_t group = 0; group < kId3GroupCount; ++group)
        if (replaced[group] && !placed[group] && !place(group))
            return std::nullopt;
    if (pictures == Id3Pictures::NewFrontCover && newPicture == from.frames.size() && !placeNewPicture())
        return std::nullopt;
    return frames;
}

} // namespace

int leadingId3Version(const std::string& path)
{
    const std::optional<Id3FrameList> tag = readId3FrameList(path, 0);
    return tag ? tag->major : 0;
}

std::optional<std::string> leadingId3Tag(const std::string& path)
{
    const std::optional<Id3FrameList> tag = readId3FrameList(path, 0);
    if (!tag)
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::string bytes(std::size_t(tag->size), '\0');
    if (!in.read(bytes.data(), std::streamsize(bytes.size())))
        return std::nullopt;
    return bytes;
}

bool keepUneditedId3Frames(const std::string& source, const std::string& output,
                           const std::array<bool, kMetaFieldCount>& edited, Id3Pictures pictures)
{
    const std::optional<Id3FrameList> from = readId3FrameList(source, 0);
    const std::optional<Id3FrameList> into = readId3FrameList(output, 0);
    if (!from || !into || !into->framesRead || into->major < 3) {
        platform::log("Could not read the ID3 tags of '" + source + "' and its rewrite '" + output + "'.");
        return false;
    }
    if (!from->framesRead) {
        platform::log("The ID3 tag of '" + source + "' cannot be carried over: " + from->problem + ".");
        return false;
    }
    std::vector<Id3RawFrame> frames;
    if (from->major == 0) {
        // Nothing to carry: the rewrite's tag as it is, but for its own encoder name.
        for (const Id3RawFrame& frame : into->frames)
            if (groupOf(frame) != int(kId3EncoderGroup))
                frames.push_back(frame);
    } else {
        std::array<bool, kId3GroupCount> replaced{};
        std::copy(edited.begin(), edited.end(), replaced.begin());
        replaced[kId3PictureGroup] = pictures == Id3Pictures::Removed;
        std::optional<std::vector<Id3RawFrame>> carried = carriedFrames(*from, *into, replaced, pictures, source);
        if (!carried)
            return false;
        frames = std::move(*carried);
    }
    // In place of the rewrite's tag: within its bytes when they fit, else with room to spare.
    constexpr uint64_t kPadding = 1024;
    const int major = from->major == 0 ? into->major : from->major;
    std::optional<std::string> tag = id3TagBytes(major, frames, into->size);
    if (tag && tag->size() > into->size)
        tag = id3TagBytes(major, frames, tag->size() + kPadding);
    if (!tag || !replaceFileRange(output, 0, into->size, *tag)) {
        platform::log("Could not write the ID3 tag of '" + output + "'.");
        return false;
    }
    // Read back: the written tag holds exactly these frames.
    const std::optional<Id3FrameList> written = readId3FrameList(output, 0);
    if (!written || !written->framesRead || written->major != major || written->frames != frames) {
        platform::log("The ID3 tag written to '" + output + "' does not hold the frames it was given.");
        return false;
    }
    return true;
}

} // namespace metaedit
