#include "tagging/editor/Mp3TagFrames.h"

#include "tagging/editor/Id3FrameList.h"

#include <algorithm>
#include <vector>

namespace metaedit {

namespace {

constexpr Id3Publisher kMp3Publisher = Id3Publisher::EncodedBy;

// The description of a TXXX frame when it is plain ASCII (in any of its encodings), lower-cased;
// empty otherwise.
std::string asciiDescription(const Id3RawFrame& frame)
{
    if (frame.bytes.size() < 11)
        return {};
    const uint8_t encoding = uint8_t(frame.bytes[10]);
    const bool wide = encoding == 1 || encoding == 2;
    std::size_t at = 11;
    bool littleEndian = false;
    if (encoding == 1 && frame.bytes.size() >= 13) {
        littleEndian = uint8_t(frame.bytes[11]) == 0xff;
        at = 13;
    }
    std::string text;
    for (; at + (wide ? 1 : 0) < frame.bytes.size(); at += wide ? 2 : 1) {
        const uint8_t high = wide ? uint8_t(frame.bytes[littleEndian ? at + 1 : at]) : 0;
        const uint8_t low = uint8_t(frame.bytes[wide && !littleEndian ? at + 1 : at]);
        if (high == 0 && low == 0)
            return text;
        if (high != 0 || low >= 0x80)
            return {};
        text += char(low >= 'A' && low <= 'Z' ? low - 'A' + 'a' : low);
    }
    return {};
}

// The group of a frame; a TXXX frame described "comment" is the comment, as the rewrite writes
// it and readers take it.
int groupOf(const Id3RawFrame& frame)
{
    if (frame.id == "TXXX" && asciiDescription(frame) == "comment")
        return int(MetaField::Comment);
    return id3FrameGroup(frame, kMp3Publisher);
}

// The rewrite's frames of a group.
std::vector<Id3RawFrame> rewrittenFrames(const Id3FrameList& rewrite, std::size_t group)
{
    std::vector<Id3RawFrame> taken;
    for (const Id3RawFrame& frame : rewrite.frames)
        if (groupOf(frame) == int(group))
            taken.push_back(frame);
    return taken;
}

// The picture type of an APIC frame; -1 when it is cut short.
int pictureType(const Id3RawFrame& frame)
{
    const std::size_t type = frame.bytes.find('\0', 11) + 1;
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

// The frames the output's tags get: the source's, each replaced group's in the place of its
// first frame the rewrite's; with a new image the rewrite's first picture (the new one) in the
// place of the source's first picture, the picture it replaces gone, the source's other pictures
// as they are. The rewrite's frames
// are of its version: one whose place is past the source's first tag of that version goes to
// that tag's end (a tag of its own in front when the source begins with another version).
std::vector<Id3RawFrame> carriedFrames(const Id3FrameList& from, const Id3FrameList& rewrite,
                                       const std::array<bool, kId3GroupCount>& replaced, Id3Pictures pictures)
{
    std::size_t firstTagEnd = 0;
    while (firstTagEnd < from.frames.size() && from.frames[firstTagEnd].major == rewrite.major)
        ++firstTagEnd;
    std::vector<Id3RawFrame> frames, later;
    std::size_t at = 0;
    const auto put = [&](const std::vector<Id3RawFrame>& taken) {
        std::vector<Id3RawFrame>& into = at < firstTagEnd ? frames : later;
        into.insert(into.end(), taken.begin(), taken.end());
    };
    std::array<bool, kId3GroupCount> placed{};
    const auto place = [&](std::size_t group) {
        placed[group] = true;
        put(rewrittenFrames(rewrite, group));
    };
    const auto placeNewPicture = [&]() {
        const std::vector<Id3RawFrame> taken = rewrittenFrames(rewrite, kId3PictureGroup);
        if (!taken.empty())
            put({taken.front()});
    };
    // The new picture goes where the first picture was, so that it is the one readers show; the
    // one it replaces goes.
    const bool newImage = pictures == Id3Pictures::NewFrontCover;
    const std::size_t newPicture = newImage ? replacedPicture(from.frames) : from.frames.size();
    const auto firstPicture = std::find_if(from.frames.begin(), from.frames.end(), [](const Id3RawFrame& frame) {
        return groupOf(frame) == int(kId3PictureGroup);
    });
    const std::size_t newPlace = newImage ? std::size_t(firstPicture - from.frames.begin()) : from.frames.size();
    std::size_t firstTagEndOut = 0;
    for (; at < from.frames.size(); ++at) {
        if (at == firstTagEnd)
            firstTagEndOut = frames.size();
        const Id3RawFrame& frame = from.frames[at];
        const int group = groupOf(frame);
        if (at == newPlace)
            placeNewPicture();
        if (at == newPicture)
            continue;
        if (group < 0 || !replaced[std::size_t(group)])
            frames.push_back(frame);
        else if (!placed[std::size_t(group)])
            place(std::size_t(group));
    }
    if (firstTagEnd == from.frames.size())
        firstTagEndOut = frames.size();
    for (std::size_t group = 0; group < kId3GroupCount; ++group)
        if (replaced[group] && !placed[group])
            place(group);
    if (pictures == Id3Pictures::NewFrontCover && newPicture == from.frames.size())
        placeNewPicture();
    frames.insert(frames.begin() + std::ptrdiff_t(firstTagEndOut), later.begin(), later.end());
    return frames;
}

// The language of the source's own comment frame; "eng" when it has none.
std::string commentLanguage(const Id3FrameList& source)
{
    for (const Id3RawFrame& frame : source.frames)
        if ((frame.id == "COMM" || frame.id == "COM") && groupOf(frame) == int(MetaField::Comment))
            if (const std::optional<std::string> content = id3FrameContent(frame); content && content->size() >= 4)
                return content->substr(1, 3);
    return "eng";
}

} // namespace

std::optional<Id3FrameList> id3ValueFrames(int major, const std::array<bool, kMetaFieldCount>& wanted, const MetaValues& values,
                                           const Id3FrameList& source, const std::optional<std::string>& cover)
{
    Id3FrameList made;
    made.major = major;
    made.framesRead = true;
    for (std::size_t field = 0; field < kMetaFieldCount; ++field) {
        if (!wanted[field] || values[field].empty())
            continue;
        std::optional<Id3RawFrame> frame = id3TextFrame(field, major, values[field], kMp3Publisher);
        if (!frame)
            return std::nullopt;
        // Encoding, then the language.
        if (field == std::size_t(MetaField::Comment))
            frame->bytes.replace(frame->id.size() == 3 ? 7 : 11, 3, commentLanguage(source));
        made.frames.push_back(std::move(*frame));
    }
    if (cover) {
        // Encoding 0, MIME type, front cover, empty description.
        const std::string nul(1, '\0');
        made.frames.push_back(id3Frame(major, "APIC", nul + "image/jpeg" + nul + "\x03" + nul + *cover));
    }
    return made;
}

int leadingId3Version(const std::string& path)
{
    const std::optional<Id3FrameList> tag = readId3FrameList(path, 0);
    return tag ? tag->major : 0;
}

Id3FrameList carriedId3Frames(const Id3FrameList& source, const Id3FrameList& rewrite,
                              const std::array<bool, kMetaFieldCount>& edited, Id3Pictures pictures)
{
    // A version 2.2 tag's frames become 2.3 ones, each under its 2.3 id with its content as it is:
    // the reader and the rewrite know the fields by those ids. Those 2.3 has no counterpart of
    // stay as they are, in a 2.2 tag behind the others.
    Id3FrameList own = source;
    if (std::any_of(source.frames.begin(), source.frames.end(), [](const Id3RawFrame& frame) { return frame.major == 2; })) {
        own.frames.clear();
        std::vector<Id3RawFrame> kept;
        for (const Id3RawFrame& frame : source.frames) {
            std::optional<Id3RawFrame> inVersion3 = frame.major == 2 ? id3Version3Frame(frame) : frame;
            if (inVersion3)
                own.frames.push_back(std::move(*inVersion3));
            else
                kept.push_back(frame);
        }
        own.frames.insert(own.frames.end(), kept.begin(), kept.end());
        if (own.major == 2)
            own.major = 3;
    }
    std::array<bool, kId3GroupCount> replaced{};
    std::copy(edited.begin(), edited.end(), replaced.begin());
    replaced[kId3PictureGroup] = pictures == Id3Pictures::Removed;
    Id3FrameList carried;
    carried.major = own.major == 0 ? rewrite.major : own.major;
    carried.framesRead = true;
    carried.frames = carriedFrames(own, rewrite, replaced, pictures);
    return carried;
}

} // namespace metaedit
