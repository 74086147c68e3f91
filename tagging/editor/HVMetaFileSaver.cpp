#include "tagging/editor/HVMetaFileSaver.h"

#include "core/DsdId3.h"
#include "core/HVFileRewrite.h"
#include "core/HVGlobalData.h"
#include "platform/foundation/AsciiCase.h"
#include "platform/foundation/FileReplace.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationNames.h"
#include "tagging/editor/FlacKeptBlocks.h"
#include "tagging/editor/HVMetaEncoder.h"
#include "tagging/editor/HVMetaImage.h"
#include "tagging/editor/HVMetaTagReader.h"
#include "tagging/editor/MetaFileReplace.h"
#include "tagging/editor/MetaSaveCheck.h"
#include "tagging/editor/Mp3TagFrames.h"
#include "tagging/editor/Mp4ItemCarry.h"
#include "tagging/flac_tool/HVMetaFlac.h"
#include "tagging/mp4_tool/HVMetaMpegAudio.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>

namespace {

char* copyText(const std::string& text)
{
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy)
        std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

void replaceField(char*& field, const std::string& value)
{
    std::free(field);
    field = copyText(value);
}

void setPicture(DsdId3Tags& tags, const std::string& jpeg)
{
    std::free(tags.picture);
    tags.picture = static_cast<unsigned char*>(std::malloc(jpeg.size()));
    if (!tags.picture) {
        tags.picture_length = 0;
        tags.picture_type = 0;
        return;
    }
    std::memcpy(tags.picture, jpeg.data(), jpeg.size());
    tags.picture_length = static_cast<uint32_t>(jpeg.size());
    tags.picture_type = 1;
}

void removePicture(DsdId3Tags& tags)
{
    std::free(tags.picture);
    tags.picture = nullptr;
    tags.picture_length = 0;
    tags.picture_type = 0;
}

// MPEG-4 audio: songs and audiobooks, written by the tag writer and the MPEG-4 tag tool.
bool isMpeg4Audio(const std::string& format)
{
    return format == "M4A" || format == "M4B";
}

// What every save starts from: the file as it was, and the art it is to hold.
struct SaveContext {
    const MetaSaveInput& input;
    HVGlobalData& g;
    std::optional<std::string> artBefore; // the file's own first picture
    SavedArt art = SavedArt::AsBefore;
};

// The last step of every save: the complete temporary takes the file's place only when it holds
// what was saved; either way it is gone afterwards.
bool checkAndReplace(const SaveContext& save, const std::string& temporary)
{
    if (!holdsWhatWasSaved(save.input, temporary, save.art, save.artBefore)) {
        metaedit::removeFileIfPresent(temporary);
        platform::log("The tags of '" + save.input.path + "' could not be saved; it is left as it was.");
        return false;
    }
    return metaedit::replaceFileWith(temporary, save.input.path);
}

bool saveDsd(const SaveContext& save)
{
    const MetaSaveInput& input = save.input;
    const std::string extension = platform::asciiLower(input.codecFormat);
    DsdId3TagsPtr tags(dsd_id3_tags_new());
    if (!tags)
        return false;
    dsd_id3_read(input.path.c_str(), tags.get(), extension.c_str());
    for (std::size_t i = 0; i < kMetaFieldCount; ++i) {
        // In multi-edit a blank field keeps what the file has; the delete-all marker empties it.
        if (!input.isMultiEdit || !input.values[i].empty() || input.cleared[i])
            replaceField(tags.get()->*kMetaFields[i].dsdField, input.values[i]);
    }
    if (save.art == SavedArt::NewImage) {
        const auto jpeg = metaedit::jpegBytes(input.image);
        if (jpeg)
            setPicture(*tags, *jpeg);
        save.g.setArtWorkDone(true);
    } else if (save.art == SavedArt::None) {
        removePicture(*tags);
        save.g.setArtWorkDone(true);
    }
    // Art the user did not change: the file's own picture stays exactly as it is.
    HVFileRewrite::Scope rewriting;
    // Written straight into the replacement's temporary: one copy of the file.
    platform::FileReplacement replacement(input.path);
    if (!replacement.isOpen()) {
        platform::log("Could not write '" + input.path + "': " + replacement.error());
        return false;
    }
    const std::string& temporary = replacement.temporaryPath();
    const int64_t written = dsd_id3_save_file(input.path.c_str(), temporary.c_str(), tags.get(), extension.c_str());
    platform::log("encode_res=" + std::to_string(written));
    if (written == 0 || !holdsWhatWasSaved(input, temporary, save.art, save.artBefore)) {
        platform::log("The tags of '" + input.path + "' could not be saved; it is left as it was.");
        return false;
    }
    if (!replacement.commit()) {
        platform::log("Could not replace '" + input.path + "': " + replacement.error());
        return false;
    }
    return true;
}

// The FLAC tool reads a name holding "|" as a picture description (TYPE|MIME|...), so such a name never
// reaches it: the picture goes to the convert temp folder instead, or nothing is written.
std::string flacPicturePath(const std::string& path, HVGlobalData& g)
{
    std::string candidate = pictureTemporaryPath(path, "FLAC");
    if (candidate.find('|') == std::string::npos)
        return candidate;
    const std::string folder = g.HV_CONVERT_TEMP_FOLDER();
    if (folder.empty() || folder.find('|') != std::string::npos)
        return {};
    return HVGlobalData::renameDuplicate(folder + "/meta_editor_art.png");
}

// FLAC: the driver rewrites the tags around the audio into a temporary, the file's own blocks
// that the rewrite drops go into it untouched (seek table, application data, cue sheet, and the
// pictures unless the user changed the art), then the new picture; only a complete result
// replaces the file, so any failure leaves the file as it was.
bool saveFlac(const SaveContext& save)
{
    const MetaSaveInput& input = save.input;
    const bool artChanged = save.art != SavedArt::AsBefore;
    // A new image replaces the front cover only.
    std::optional<std::vector<metaedit::FlacBlockPtr>> kept = metaedit::readFlacKeptBlocks(
        input.path, save.art == SavedArt::AsBefore ? metaedit::KeptPictures::All
                    : save.art == SavedArt::None   ? metaedit::KeptPictures::None
                                                   : metaedit::KeptPictures::AllButFrontCover);
    if (!kept)
        return false;
    // With a new front cover, the other pictures follow it.
    std::vector<metaedit::FlacBlockPtr> otherPictures;
    if (save.art == SavedArt::NewImage) {
        const auto pictures = std::stable_partition(kept->begin(), kept->end(), [](const metaedit::FlacBlockPtr& block) {
            return block->type != FLAC__METADATA_TYPE_PICTURE;
        });
        std::move(pictures, kept->end(), std::back_inserter(otherPictures));
        kept->erase(pictures, kept->end());
    }
    std::optional<std::string> picture;
    if (save.art == SavedArt::NewImage) {
        const std::string path = flacPicturePath(input.path, save.g);
        if (path.empty()) {
            platform::log("No picture file name the FLAC tool can take for '" + input.path + "'; it is left as it was.");
            return false;
        }
        if (!metaedit::saveImage(input.image, path)) {
            platform::log("Could not write the picture file '" + path + "'; '" + input.path + "' is left as it was.");
            metaedit::removeFileIfPresent(path);
            return false;
        }
        picture = path;
    }
    if (artChanged)
        save.g.setArtWorkDone(true);

    const std::string output = HVMetaEncoder::outputPath(input.path);
    HVFileRewrite::Scope rewriting;
    const int result = HVMetaEncoder().saveAudioWithTagsTo(input.path, makeTagEditMetaDic(input.values), output);
    platform::log("encode_res=" + std::to_string(result));
    bool ok = result == 0 && metaedit::keepUneditedComments(input.path, output, input.edited);
    if (ok && !kept->empty())
        ok = metaedit::appendFlacBlocks(output, *kept);
    if (ok && picture) {
        // The import deletes the picture file, also when it fails.
        ok = HVMetaFlac().importPicture(output, *picture) == 0;
        platform::log("flac+encode_res=" + std::string(ok ? "0" : "1"));
    }
    if (ok && !otherPictures.empty())
        ok = metaedit::appendFlacBlocks(output, otherPictures);
    // An ID3v2 tag an older tagger put in front of the stream stays there.
    if (ok) {
        const std::optional<std::string> id3 = metaedit::leadingId3Tag(input.path);
        ok = id3 && (id3->empty() || metaedit::replaceFileRange(output, 0, 0, *id3));
    }
    if (picture)
        metaedit::removeFileIfPresent(*picture);
    if (!ok) {
        metaedit::removeFileIfPresent(output);
        platform::log("The tags of '" + input.path + "' could not be saved; it is left as it was.");
        return false;
    }
    return checkAndReplace(save, output);
}

// M4A: the driver rewrites the tags into a temporary (audio and pictures as they are when the
// art stays, else the audio only and the tag tool adds the new art), the file's '----' items
// are carried over (the rewrite drops them), and only a complete result replaces the file.
bool saveM4a(const SaveContext& save, const std::optional<std::string>& picture, bool keepStreams)
{
    const MetaSaveInput& input = save.input;
    const nlohmann::json dic = makeTagEditMetaDic(input.values);
    HVMetaEncoder encoder;
    HVFileRewrite::Scope rewriting;
    const std::string rewritten = HVMetaEncoder::m4aOutputPath(input.path);
    const int result = keepStreams ? encoder.saveKeptStreamsTo(input.path, dic, rewritten)
                                   : encoder.saveMetaInfoM4A(input.path, dic);
    platform::log("encode_res=" + std::to_string(result));
    const auto discard = [&](const std::string& path) {
        metaedit::removeFileIfPresent(path);
        if (picture)
            metaedit::removeFileIfPresent(*picture);
        return false;
    };
    // The items of the fields the user did not edit (and the cover item when the art stays) as
    // the source holds them.
    if (result != 0 || !metaedit::fileExists(rewritten)
        || !metaedit::keepUneditedMp4Items(input.path, rewritten, input.edited, keepStreams))
        return discard(rewritten);
    HVMetaMpegAudio tool;
    std::string current = rewritten;
    const std::string withItems = HVGlobalData::renameDuplicate(input.path + "_tmp_.items.m4a");
    const int carried = tool.copyReverseDnsItems(input.path, rewritten, withItems);
    if (carried < 0) {
        platform::log("The '----' items of '" + input.path + "' could not be carried over; it is left as it was.");
        metaedit::removeFileIfPresent(withItems);
        return discard(rewritten);
    }
    if (carried == 0) {
        metaedit::removeFileIfPresent(rewritten);
        current = withItems;
    }
    if (!picture)
        return checkAndReplace(save, current);
    const std::string withArt = HVGlobalData::renameDuplicate(input.path + "_tmp_.art.m4a");
    const bool ok = tool.saveAlbumArt(current, *picture, withArt) == 0;
    platform::log("m4a+encode_res=" + std::string(ok ? "0" : "-1"));
    discard(current);
    if (!ok) {
        metaedit::removeFileIfPresent(withArt);
        return false;
    }
    return checkAndReplace(save, withArt);
}

bool saveContainer(const SaveContext& save)
{
    const MetaSaveInput& input = save.input;
    const std::string& format = input.codecFormat;
    if (format == "FLAC")
        return saveFlac(save);
    const bool aiff = format == "AIF" || format == "AIFF";
    const bool mp3 = format == "MP3";
    // MP3, M4A and AIFF whose art stays copy their own pictures as they are (every one of them),
    // never re-encoded from the well.
    const bool mpeg4 = isMpeg4Audio(format);
    const bool keepStreams = (mp3 || mpeg4 || aiff) && save.art == SavedArt::AsBefore;
    HVMetaEncoder encoder;
    // Before the rewrite replaces the file: an MP3 gets back the frames of the fields the user did
    // not edit, and every rewrite must hold what was saved.
    encoder.setCompletion([&](const std::string& source, const std::string& output) {
        return (!mp3 || metaedit::keepUneditedId3Frames(source, output, input.edited))
               && holdsWhatWasSaved(input, output, save.art, save.artBefore);
    });
    if (keepStreams && !mpeg4) {
        const int result = encoder.saveMetaInfoKeepingStreams(input.path, makeTagEditMetaDic(input.values));
        platform::log("encode_res=" + std::to_string(result));
        return result == 0;
    }
    if (keepStreams)
        return saveM4a(save, std::nullopt, true);
    if (!input.image.isNull())
        save.g.setArtWorkDone(true);
    std::optional<std::string> picture;
    if (save.art == SavedArt::NewImage) {
        const std::string path = pictureTemporaryPath(input.path, format);
        if (!metaedit::saveImage(input.image, path)) {
            // Going on would drop the file's art: nothing is written.
            platform::log("Could not write the picture file '" + path + "'; '" + input.path + "' is left as it was.");
            metaedit::removeFileIfPresent(path);
            return false;
        }
        picture = path;
    }
    if (mpeg4)
        return saveM4a(save, picture, false);

    const nlohmann::json dic = makeTagEditMetaDic(input.values);
    HVFileRewrite::Scope rewriting;
    int result = 0;
    if (mp3 || aiff)
        result = encoder.saveMetaInfoWithAlbumArt(input.path, dic, picture);
    else
        result = encoder.saveMetaInfo(input.path, dic);
    platform::log("encode_res=" + std::to_string(result));
    if (picture)
        metaedit::removeFileIfPresent(*picture);
    return result == 0;
}

// Which formats take a picture from the well: the others keep the pictures they have.
bool takesPictures(const std::string& format)
{
    for (const char* taking : {"MP3", "M4A", "M4B", "AIF", "AIFF", "FLAC", "DSF", "DFF"})
        if (format == taking)
            return true;
    return false;
}

// The art a save leaves: the well's content when the user changed it (in multi-edit only a
// picture replaces), else the file's own.
SavedArt savedArt(const MetaSaveInput& input)
{
    const bool changed = input.artChanged && (!input.isMultiEdit || !input.image.isNull());
    if (!changed || !takesPictures(input.codecFormat))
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

std::string pictureTemporaryPath(const std::string& path, const std::string& codecFormat)
{
    return HVGlobalData::renameDuplicate(isMpeg4Audio(codecFormat) ? path + "_tmp_.m4a.png" : path + "_tmp_.png");
}

MetaSaveResult saveMetaInfoFile(const MetaSaveInput& input, HVGlobalData& g, platform::NotificationCenter& center)
{
    if (input.isError)
        return MetaSaveResult::Unchanged;
    const bool wanted = input.changed || input.artChanged;
    if (!metaedit::folderWritable(input.path) || !metaedit::fileWritable(input.path)) {
        if (!wanted)
            return MetaSaveResult::Unchanged;
        platform::log("'" + input.path + "' cannot be written; its tags are left as they were.");
        return MetaSaveResult::Failed;
    }
    center.post(platform::notification::restartplay);
    if (!wanted)
        return MetaSaveResult::Unchanged;
    const SaveContext save{input, g, readMetaTags(input.path, input.codecFormat).artBytes, savedArt(input)};
    const bool written = input.codecFormat == "DSF" || input.codecFormat == "DFF" ? saveDsd(save) : saveContainer(save);
    return written ? MetaSaveResult::Written : MetaSaveResult::Failed;
}
