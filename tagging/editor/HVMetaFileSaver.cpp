#include "tagging/editor/HVMetaFileSaver.h"

#include "core/DsdId3.h"
#include "core/HVFileRewrite.h"
#include "core/HVGlobalData.h"
#include "platform/foundation/AsciiCase.h"
#include "platform/foundation/FileReplace.h"
#include "platform/foundation/LockedSource.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationNames.h"
#include "tagging/editor/AiffTagChunks.h"
#include "tagging/editor/AsfTagSave.h"
#include "tagging/editor/AudioBetweenTags.h"
#include "tagging/editor/DsdTagFrames.h"
#include "tagging/editor/FlacTagSave.h"
#include "tagging/editor/HVMetaEncoder.h"
#include "tagging/editor/HVMetaImage.h"
#include "tagging/editor/HVMetaTagReader.h"
#include "tagging/editor/MediaSamples.h"
#include "tagging/editor/MetaFileReplace.h"
#include "tagging/editor/MetaSaveCheck.h"
#include "tagging/editor/Mp3TagFrames.h"
#include "tagging/editor/Mp4ItemEdits.h"
#include "tagging/editor/OggComments.h"
#include "tagging/editor/TagRoutes.h"
#include "tagging/editor/WavTagChunks.h"
#include "tagging/editor/VorbisCommentMerge.h"
#include "tagging/mp4_tool/HVMetaMpegAudio.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>

namespace {

// Whether the replacement's temporary is open; else its reason is the save's problem, logged.
bool replacementOpened(const platform::FileReplacement& replacement, const std::string& path, std::string& problem)
{
    if (replacement.isOpen())
        return true;
    problem = replacement.error();
    platform::log("Could not write '" + path + "': " + problem);
    return false;
}

// What every save starts from: the file as it was, and the art it is to hold.
struct SaveContext {
    const MetaSaveInput& input;
    HVGlobalData& g;
    platform::FileIdentity source; // the file locked and read, the only one a save replaces
    std::optional<std::string> artBefore; // the file's own first picture
    SavedArt art = SavedArt::AsBefore;
};

// The fields a save writes: those the user edited or cleared.
std::array<bool, kMetaFieldCount> writtenFields(const MetaSaveInput& input)
{
    std::array<bool, kMetaFieldCount> written{};
    for (std::size_t i = 0; i < kMetaFieldCount; ++i)
        written[i] = input.edited[i] || input.cleared[i];
    return written;
}

// The JPEG bytes of the new front cover when the save stores the well's image (else none, and
// true); false, logged, when they cannot be made.
bool newCover(const SaveContext& save, std::optional<std::string>& cover, std::string& problem)
{
    if (save.art != SavedArt::NewImage)
        return true;
    if ((cover = metaedit::artJpegBytes(save.input.image)))
        return true;
    problem = "its picture cannot be made";
    platform::log("Could not make the picture of '" + save.input.path + "'; it is left as it was.");
    return false;
}

// The writer gets the values of the fields the user changed only: the others stay as the file
// holds them, whatever their length.
HVMetaEncoder encoderFor(const MetaSaveInput& input)
{
    HVMetaEncoder encoder;
    encoder.setPassedFields(writtenFields(input));
    return encoder;
}

// Whether a run of the tag writer wrote the file; a failure's reason, where no step gave one, is
// the writer's own or that it failed.
bool writerSucceeded(int result, const HVMetaEncoder& encoder, std::string& problem)
{
    if (result != 0 && problem.empty())
        problem = encoder.problem().empty() ? "the tag writer could not write it" : encoder.problem();
    return result == 0;
}

// The written temporary read back as the editor reads files, then put in the file's place. A
// failure's reason goes to `problem` as well as to the log.
bool commitWhenHeld(const SaveContext& save, platform::FileReplacement& replacement, std::string& problem)
{
    const MetaSaveInput& input = save.input;
    if (!holdsWhatWasSaved(input, replacement.temporaryPath(), save.art, save.artBefore, problem)) {
        platform::log("The tags of '" + input.path + "' could not be saved; it is left as it was.");
        return false;
    }
    if (!replacement.commit()) {
        problem = replacement.error();
        platform::log("Could not replace '" + input.path + "': " + problem);
        return false;
    }
    return true;
}

// DSF and DSDIFF: the file's own tag with the frames of the edited fields and, when the art
// changed, the pictures replaced, written where the file keeps its tag (behind a copy of the
// audio, or in a DSDIFF file's "ID3 " chunk) straight into the replacement's temporary; the
// written tag is read back frame by frame. A failure's reason goes
// to `problem` as well as to the log.
bool saveDsd(const SaveContext& save, std::string& problem)
{
    const MetaSaveInput& input = save.input;
    const std::string extension = platform::asciiLower(input.codecFormat);
    metaedit::DsdTagEdit edit;
    edit.values = input.values;
    edit.edited = writtenFields(input);
    if (save.art == SavedArt::NewImage) {
        const auto jpeg = metaedit::jpegBytes(input.image);
        if (!jpeg) {
            problem = "its picture cannot be made";
            platform::log("Could not make the picture of '" + input.path + "'; it is left as it was.");
            return false;
        }
        edit.art = metaedit::DsdArt::Replace;
        edit.jpeg = *jpeg;
    } else if (save.art == SavedArt::None) {
        edit.art = metaedit::DsdArt::Remove;
    }
    if (save.art != SavedArt::AsBefore)
        save.g.setArtWorkDone(true);
    const std::optional<metaedit::Id3FrameList> tag = metaedit::editedDsdTag(input.path, extension, edit, problem);
    const std::optional<std::string> bytes = tag ? metaedit::id3TagBytes(tag->major, tag->frames, 0) : std::nullopt;
    if (!bytes) {
        if (tag)
            problem = "its tag is too large";
        platform::log("The tags of '" + input.path + "' cannot be saved: " + problem + "; it is left as it was.");
        return false;
    }
    HVFileRewrite::Scope rewriting;
    // Written straight into the replacement's temporary: one copy of the file.
    platform::FileReplacement replacement(input.path, save.source);
    if (!replacementOpened(replacement, input.path, problem))
        return false;
    const std::string& temporary = replacement.temporaryPath();
    const int64_t written = dsd_save_file_with_tag(input.path.c_str(), temporary.c_str(), *bytes, extension.c_str(), &problem);
    platform::log("encode_res=" + std::to_string(written));
    if (written == 0) {
        platform::log("The tags of '" + input.path + "' could not be saved: " + problem + "; it is left as it was.");
        return false;
    }
    const std::optional<metaedit::Id3FrameList> held = metaedit::dsdTagFrames(temporary, extension);
    if (!held || held->frames != tag->frames || (tag->frames.empty() && held->major != tag->major)) {
        problem = "the tag written does not hold the frames it was given";
        platform::log("The tags of '" + input.path + "' could not be saved: " + problem + "; it is left as it was.");
        return false;
    }
    return commitWhenHeld(save, replacement, problem);
}

metaedit::Id3Pictures id3Pictures(SavedArt art)
{
    return art == SavedArt::AsBefore   ? metaedit::Id3Pictures::Kept
           : art == SavedArt::NewImage ? metaedit::Id3Pictures::NewFrontCover
                                       : metaedit::Id3Pictures::Removed;
}

// Writes the replacement's temporary with `write` (the source's own layout with the edit, the
// audio copied as it is, read back by the writer), then reads it back as the editor reads files
// and commits it. A failure's reason goes to `problem` as well as to the log.
bool saveThroughLayout(const SaveContext& save, std::string& problem,
                       const std::function<bool(platform::FileReplacement&, std::string&)>& write)
{
    const MetaSaveInput& input = save.input;
    if (save.art != SavedArt::AsBefore)
        save.g.setArtWorkDone(true);
    HVFileRewrite::Scope rewriting;
    platform::FileReplacement replacement(input.path, save.source);
    if (!replacementOpened(replacement, input.path, problem))
        return false;
    const bool written = write(replacement, problem);
    platform::log("encode_res=" + std::to_string(written ? 0 : -1));
    if (!written) {
        platform::log("The tags of '" + input.path + "' could not be saved: " + problem + "; it is left as it was.");
        return false;
    }
    return commitWhenHeld(save, replacement, problem);
}

// MP3 and the APE-tagged formats: the file's own tags with the edit, written around a copy of its
// audio straight into the replacement's temporary, read back part by part and as the editor reads
// files. A failure's reason goes to `problem` as well as to the log.
bool saveAudioBetweenTags(const SaveContext& save, metaedit::TagPlace place, std::string& problem)
{
    const MetaSaveInput& input = save.input;
    metaedit::AudioTagEdit edit;
    edit.values = input.values;
    edit.edited = writtenFields(input);
    edit.pictures = id3Pictures(save.art);
    if (!newCover(save, edit.cover, problem))
        return false;
    return saveThroughLayout(save, problem, [&](platform::FileReplacement& output, std::string& why) {
        return metaedit::writeAudioBetweenTags(input.path, place, edit, output, why);
    });
}

// FLAC: its own metadata blocks with the comment block and the pictures edited, written around
// a copy of its frames straight into the replacement's temporary, read back block by block and as
// the editor reads files. A failure's reason goes to `problem` as well as to the log.
bool saveFlac(const SaveContext& save, std::string& problem)
{
    const MetaSaveInput& input = save.input;
    metaedit::FlacTagEdit edit;
    edit.values = input.values;
    edit.edited = writtenFields(input);
    edit.pictures = id3Pictures(save.art);
    std::optional<std::string> cover;
    if (!newCover(save, cover, problem))
        return false;
    if (cover) {
        const QSize size = metaedit::imageFromBytes(*cover).size();
        edit.coverBlock = metaedit::frontCoverBlockContent(*cover, "image/jpeg", uint32_t(size.width()), uint32_t(size.height()));
    }
    return saveThroughLayout(save, problem, [&](platform::FileReplacement& output, std::string& why) {
        return metaedit::writeFlacTags(input.path, edit, output, why);
    });
}

// MPEG-4: a copy of the file in the replacement's temporary whose items the MPEG-4 tag tool
// edits in place: the edited fields' items and the cover change, every other atom and the media
// data stay as they are. Only a copy that reads back as saved and holds every chunk of the
// file's media, byte for byte, replaces it.
bool saveMp4(const SaveContext& save, std::string& problem)
{
    const MetaSaveInput& input = save.input;
    std::optional<std::string> cover;
    if (save.art == SavedArt::NewImage && !(cover = metaedit::artJpegBytes(input.image))) {
        problem = "its picture cannot be made";
        platform::log("Could not make the picture of '" + input.path + "'; it is left as it was.");
        return false;
    }
    std::array<bool, kMetaFieldCount> edited{};
    for (std::size_t i = 0; i < kMetaFieldCount; ++i)
        edited[i] = input.edited[i] || input.cleared[i];
    const metaedit::Mp4Cover coverEdit = save.art == SavedArt::AsBefore ? metaedit::Mp4Cover::Keep
                                         : cover                        ? metaedit::Mp4Cover::Replace
                                                                        : metaedit::Mp4Cover::Remove;
    const auto edit = metaedit::mp4ItemEdit(input.values, edited, coverEdit, cover.value_or(std::string()), problem);
    if (!edit) {
        platform::log("The tags of '" + input.path + "' cannot be saved: " + problem + "; it is left as it was.");
        return false;
    }
    if (save.art != SavedArt::AsBefore)
        save.g.setArtWorkDone(true);
    HVFileRewrite::Scope rewriting;
    platform::FileReplacement replacement(input.path, save.source);
    if (!replacementOpened(replacement, input.path, problem))
        return false;
    const std::string& temporary = replacement.temporaryPath();
    if (!metaedit::copyFileInto(input.path, replacement)) {
        problem = "it cannot be copied";
        platform::log("Could not copy '" + input.path + "'; it is left as it was.");
        return false;
    }
    const bool written = HVMetaMpegAudio().editItemsInPlace(temporary, *edit, &problem);
    platform::log("encode_res=" + std::to_string(written ? 0 : -1));
    if (!written) {
        platform::log("The tags of '" + input.path + "' could not be saved: " + problem + "; it is left as it was.");
        return false;
    }
    if (!metaedit::holdsEveryMediaChunk(input.path, temporary, problem))
        return false;
    return commitWhenHeld(save, replacement, problem);
}

// What an Ogg save does to its picture entries: nothing while the art stays, else the new
// cover's entry in their place, or none.
std::optional<std::optional<std::string>> pictureEntryChange(SavedArt art, const std::optional<std::string>& cover)
{
    if (art == SavedArt::AsBefore)
        return std::nullopt;
    if (!cover)
        return std::make_optional(std::optional<std::string>());
    const QSize size = metaedit::imageFromBytes(*cover).size();
    return std::make_optional(std::make_optional(
        metaedit::pictureCommentEntry(*cover, "image/jpeg", uint32_t(size.width()), uint32_t(size.height()))));
}

// AIFF and WAV: the file's chunks again, each byte for byte and in order, but for the edited
// fields' text chunks, INFO entries and ID3 frames and, when the art changed, the ID3 chunk's
// pictures.
bool saveChunks(const SaveContext& save, TagRoute route, std::string& problem)
{
    const MetaSaveInput& input = save.input;
    std::optional<std::string> cover;
    if (!newCover(save, cover, problem))
        return false;
    return saveThroughLayout(save, problem, [&](platform::FileReplacement& replacement, std::string& reason) {
        const auto write = route == TagRoute::Aiff ? metaedit::writeAiffTags : metaedit::writeWavTags;
        return write(input.path, replacement.temporaryPath(), writtenFields(input), input.values, id3Pictures(save.art), cover,
                     reason);
    });
}

// Ogg: the first stream's comment header with the edit, the audio pages as they are.
bool saveOgg(const SaveContext& save, std::string& problem)
{
    const MetaSaveInput& input = save.input;
    std::optional<std::string> cover;
    if (!newCover(save, cover, problem))
        return false;
    const auto pictures = pictureEntryChange(save.art, cover);
    return saveThroughLayout(save, problem, [&](platform::FileReplacement& replacement, std::string& reason) {
        return metaedit::writeOggComments(input.path, writtenFields(input), input.values, pictures, replacement, reason);
    });
}

// WMA: its header objects with the edited fields' attributes changed, written in front of a copy
// of its data object and what follows straight into the replacement's temporary, read back
// object by object and as the editor reads files; libavformat must find every audio sample in it.
bool saveAsf(const SaveContext& save, std::string& problem)
{
    const MetaSaveInput& input = save.input;
    metaedit::AsfTagEdit edit;
    edit.values = input.values;
    edit.edited = writtenFields(input);
    return saveThroughLayout(save, problem, [&](platform::FileReplacement& output, std::string& why) {
        if (!metaedit::writeAsfTags(input.path, edit, output, why))
            return false;
        if (!metaedit::holdsEveryAudioSample(input.path, output.temporaryPath())) {
            why = "the written file does not hold every audio sample of the file";
            return false;
        }
        return true;
    });
}

// What has no layout here (Matroska and the like): the driver's rewrite of the tags, which must
// hold what was saved.
bool saveRewrite(const SaveContext& save, std::string& problem)
{
    const MetaSaveInput& input = save.input;
    if (!input.image.isNull())
        save.g.setArtWorkDone(true);
    HVMetaEncoder encoder = encoderFor(input);
    encoder.setSourceFile(save.source);
    encoder.setCompletion([&](const std::string&, const std::string& output) {
        return holdsWhatWasSaved(input, output, save.art, save.artBefore, problem);
    });
    HVFileRewrite::Scope rewriting;
    const int result = encoder.saveMetaInfo(input.path, makeTagEditMetaDic(input.values));
    platform::log("encode_res=" + std::to_string(result));
    return writerSucceeded(result, encoder, problem);
}

// The art a save leaves: the well's content when the user changed it (in multi-edit only a
// picture replaces), else the file's own.
bool changesArt(const MetaSaveInput& input)
{
    return input.artChanged && (!input.isMultiEdit || !input.image.isNull());
}

SavedArt savedArt(const MetaSaveInput& input)
{
    if (!changesArt(input) || !formatHoldsPictures(input.codecFormat))
        return SavedArt::AsBefore;
    return input.image.isNull() ? SavedArt::None : SavedArt::NewImage;
}

} // namespace

std::array<bool, kMetaFieldCount> editedFields(const MetaValues& read, const MetaValues& values)
{
    std::array<bool, kMetaFieldCount> edited{};
    for (std::size_t i = 0; i < kMetaFieldCount; ++i)
        edited[i] = read[i] != values[i];
    return edited;
}

MetaSaveOutcome saveMetaInfoFile(const MetaSaveInput& input, HVGlobalData& g, platform::NotificationCenter& center,
                                 const std::function<bool()>& cancelled)
{
    if (input.isError)
        return {MetaSaveResult::Unchanged, input.values, {}};
    const bool wanted = input.changed || input.artChanged;
    if (const std::string notWritable = metaedit::whyNotWritable(input.path); !notWritable.empty()) {
        if (!wanted)
            return {MetaSaveResult::Unchanged, input.values, {}};
        platform::log("'" + input.path + "' cannot be written (" + notWritable + "); its tags are left as they were.");
        return {MetaSaveResult::Failed, input.values, notWritable};
    }
    center.post(platform::notification::restartplay);
    if (!wanted)
        return {MetaSaveResult::Unchanged, input.values, {}};
    // An art change the format cannot store is refused, not dropped.
    if (changesArt(input) && !formatHoldsPictures(input.codecFormat)) {
        const std::string problem = "its format cannot hold a picture; nothing was saved";
        platform::log("'" + input.path + "' was not saved: " + problem + ".");
        return {MetaSaveResult::Failed, input.values, problem};
    }
    // Held from the first read to the commit: another rewrite of the file (vornflac, vornmp4)
    // ends first and this one starts from what it left, so neither update is lost. A quit
    // meanwhile waits for the save as for the rewrite itself.
    const HVFileRewrite::Scope saving;
    const platform::RewriteLock lock(input.path, cancelled);
    if (lock.refused()) {
        platform::log("'" + input.path + "' was not saved: " + lock.error() + ".");
        return {MetaSaveResult::Failed, input.values, lock.error()};
    }
    // Every read of the file until the commit reads the file locked, whatever another user puts
    // at its name meanwhile, and only that file is replaced.
    const platform::LockedSource source(lock, input.path);
    if (!source.isOpen()) {
        platform::log("'" + input.path + "' was not saved: " + source.error() + ".");
        return {MetaSaveResult::Failed, input.values, source.error()};
    }
    // A field the user did not edit is saved as the file holds it now, also when another program
    // changed it since the editor read it.
    const MetaReadResult now = readMetaTags(input.path, input.codecFormat);
    MetaSaveInput current = input;
    for (std::size_t i = 0; i < kMetaFieldCount; ++i)
        if (now.result >= 0 && !input.edited[i] && !input.cleared[i])
            current.values[i] = now.values[i];
    const SaveContext save{current, g, source.identity(), now.artBytes, savedArt(current)};
    std::string problem;
    bool written = false;
    switch (const TagRoute route = fileTagRoute(current.path, current.codecFormat)) {
    case TagRoute::Dsd: written = saveDsd(save, problem); break;
    case TagRoute::Id3InFront: written = saveAudioBetweenTags(save, metaedit::TagPlace::Id3InFront, problem); break;
    case TagRoute::ApeBehind: written = saveAudioBetweenTags(save, metaedit::TagPlace::ApeBehind, problem); break;
    case TagRoute::Mpeg4: written = saveMp4(save, problem); break;
    case TagRoute::Flac: written = saveFlac(save, problem); break;
    case TagRoute::Ogg: written = saveOgg(save, problem); break;
    case TagRoute::Aiff:
    case TagRoute::Wav: written = saveChunks(save, route, problem); break;
    case TagRoute::Asf: written = saveAsf(save, problem); break;
    case TagRoute::Rewrite: written = saveRewrite(save, problem); break;
    }
    if (!written)
        return {MetaSaveResult::Failed, input.values, problem};
    return {MetaSaveResult::Written, std::move(current.values), {}};
}
