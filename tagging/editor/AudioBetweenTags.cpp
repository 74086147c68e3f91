#include "tagging/editor/AudioBetweenTags.h"

#include "platform/foundation/FileReplace.h"
#include "platform/foundation/ReadStream.h"
#include "tagging/editor/Id3FrameList.h"
#include "tagging/editor/MetaFileReplace.h"
#include "tagging/editor/TailTags.h"


namespace metaedit {

namespace {

// Room left in a leading tag that outgrows the source's.
constexpr uint64_t kPadding = 1024;

// The new leading tags: the source's frames with the edit, in the room its tags took where they
// fit. A source without a tag gets one of every field's value when an edit gives it a frame
// (readers that find an ID3v2 tag pass over an ID3v1 tag behind the audio); none otherwise.
std::optional<std::string> leadingTags(const Id3FrameList& from, const AudioTagEdit& edit, Id3FrameList& carried,
                                       std::string& problem)
{
    std::array<bool, kMetaFieldCount> wanted = edit.edited;
    bool framed = edit.pictures == Id3Pictures::NewFrontCover;
    for (std::size_t field = 0; field < kMetaFieldCount; ++field)
        framed = framed || (edit.edited[field] && !edit.values[field].empty());
    if (from.major == 0 && framed)
        wanted.fill(true);
    const std::optional<Id3FrameList> made =
        id3ValueFrames(from.major == 4 ? 4 : 3, wanted, edit.values, from,
                       edit.pictures == Id3Pictures::NewFrontCover ? edit.cover : std::nullopt);
    if (!made) {
        problem = "an edited field has no frame in its ID3 tag's version";
        return std::nullopt;
    }
    carried = carriedId3Frames(from, *made, wanted, edit.pictures);
    if (from.major == 0 && carried.frames.empty())
        return std::string();
    std::optional<std::string> tag = id3TagBytes(carried.major, carried.frames, from.size);
    if (tag && tag->size() > from.size)
        tag = id3TagBytes(carried.major, carried.frames, tag->size() + kPadding);
    if (!tag)
        problem = "its ID3 tag would be too large";
    return tag;
}

} // namespace

bool writeAudioBetweenTags(const std::string& source, TagPlace place, const AudioTagEdit& edit,
                           platform::FileReplacement& output, std::string& problem)
{
    platform::ReadStream in(source);
    std::optional<Id3FrameList> from = readId3FrameList(source, 0);
    if (!in || !from) {
        problem = "it cannot be read";
        return false;
    }
    if (!from->framesRead) {
        problem = from->problem;
        return false;
    }
    // A file whose tag is at its end keeps any ID3v2 tag in front of its audio as it is.
    Id3FrameList carried;
    std::optional<std::string> head = std::string();
    if (place == TagPlace::Id3InFront && !(head = leadingTags(*from, edit, carried, problem)))
        return false;
    const uint64_t audioAt = place == TagPlace::Id3InFront ? from->size : 0;
    const std::optional<TailTags> tail = readTailTags(source, from->size);
    if (!tail) {
        problem = "its end cannot be read";
        return false;
    }
    apetag::ApeTagEdit ape;
    ape.edited = edit.edited;
    ape.values = edit.values;
    if (place == TagPlace::ApeBehind) {
        ape.addsItems = true;
        ape.picturesReplaced = edit.pictures != Id3Pictures::Kept;
        ape.cover = edit.pictures == Id3Pictures::NewFrontCover ? edit.cover : std::nullopt;
    }
    const std::optional<std::string> end = editedTailTags(source, *tail, ape, problem);
    if (!end)
        return false;
    const uint64_t audio = tail->start - audioAt;
    if (!output.write(*head) || !copyFileRange(in, audioAt, audio, output) || !output.write(*end)) {
        problem = output.error().empty() ? "it cannot be read" : output.error();
        return false;
    }
    // Read back, each part by a walk of its own.
    const std::string& written = output.temporaryPath();
    if (place == TagPlace::Id3InFront) {
        const std::optional<Id3FrameList> frames = readId3FrameList(written, 0);
        if (!frames || !frames->framesRead || frames->size != head->size() || frames->frames != carried.frames) {
            problem = "the ID3 tag written does not hold the frames it was given";
            return false;
        }
    }
    if (!sameFileBytes(source, audioAt, written, head->size(), audio)) {
        problem = "the audio written is not the file's";
        return false;
    }
    const std::optional<TailTags> heldTail = readTailTags(written, head->size());
    platform::ReadStream back(written);
    std::string heldEnd(end->size(), '\0');
    if (!heldTail || heldTail->start != head->size() + audio || !back.seekg(std::streamoff(heldTail->start))
        || !back.read(heldEnd.data(), std::streamsize(heldEnd.size())) || heldEnd != *end) {
        problem = "the tags written at its end do not read back as written";
        return false;
    }
    return true;
}

} // namespace metaedit
