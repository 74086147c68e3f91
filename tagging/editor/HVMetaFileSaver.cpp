#include "tagging/editor/HVMetaFileSaver.h"

#include "core/DsdId3.h"
#include "core/HVFileRewrite.h"
#include "core/HVGlobalData.h"
#include "platform/foundation/AsciiCase.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationNames.h"
#include "tagging/editor/FlacKeptBlocks.h"
#include "tagging/editor/HVMetaEncoder.h"
#include "tagging/editor/HVMetaImage.h"
#include "tagging/editor/MetaFileReplace.h"
#include "tagging/flac_tool/HVMetaFlac.h"
#include "tagging/mp4_tool/HVMetaMpegAudio.h"

#include <cstdlib>
#include <cstring>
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

bool saveDsd(const MetaSaveInput& input, HVGlobalData& g)
{
    const std::string extension = platform::asciiLower(input.codecFormat);
    const std::string temporary = dsdTemporaryPath(input.path);
    DsdId3TagsPtr tags(dsd_id3_tags_new());
    if (!tags)
        return false;
    dsd_id3_read(input.path.c_str(), tags.get(), extension.c_str());
    for (std::size_t i = 0; i < kMetaFieldCount; ++i) {
        // In multi-edit a blank field keeps what the file has; the delete-all marker empties it.
        if (!input.isMultiEdit || !input.values[i].empty() || input.cleared[i])
            replaceField(tags.get()->*kMetaFields[i].dsdField, input.values[i]);
    }
    if (input.artChanged && !input.image.isNull()) {
        const auto jpeg = metaedit::jpegBytes(input.image);
        if (jpeg)
            setPicture(*tags, *jpeg);
        g.setArtWorkDone(true);
    } else if (input.artChanged && !input.isMultiEdit) {
        removePicture(*tags);
        g.setArtWorkDone(true);
    }
    // Art the user did not change: the file's own picture stays exactly as it is.
    HVFileRewrite::Scope rewriting;
    const int64_t written = dsd_id3_save_file(input.path.c_str(), temporary.c_str(), tags.get(), extension.c_str());
    platform::log("encode_res=" + std::to_string(written));
    if (written == 0 || !metaedit::fileExists(temporary)) {
        metaedit::removeFileIfPresent(temporary);
        return false;
    }
    return metaedit::replaceFileWith(temporary, input.path);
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
bool saveFlac(const MetaSaveInput& input, HVGlobalData& g, bool artChanged)
{
    const std::optional<std::vector<metaedit::FlacBlockPtr>> kept = metaedit::readFlacKeptBlocks(input.path, !artChanged);
    if (!kept)
        return false;
    std::optional<std::string> picture;
    if (artChanged && !input.image.isNull()) {
        const std::string path = flacPicturePath(input.path, g);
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
        g.setArtWorkDone(true);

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
    if (picture)
        metaedit::removeFileIfPresent(*picture);
    if (!ok) {
        metaedit::removeFileIfPresent(output);
        platform::log("The tags of '" + input.path + "' could not be saved; it is left as it was.");
        return false;
    }
    return metaedit::replaceFileWith(output, input.path);
}

// M4A: the driver rewrites the tags into a temporary (audio and pictures as they are when the
// art stays, else the audio only and the tag tool adds the new art), the file's '----' items
// are carried over (the rewrite drops them), and only a complete result replaces the file.
bool saveM4a(const MetaSaveInput& input, const std::optional<std::string>& picture, bool keepStreams)
{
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
    if (result != 0 || !metaedit::fileExists(rewritten))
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
        return metaedit::replaceFileWith(current, input.path);
    const bool ok = tool.saveAlbumArt(current, *picture, input.path) == 0;
    platform::log("m4a+encode_res=" + std::string(ok ? "0" : "-1"));
    discard(current);
    return ok;
}

bool saveContainer(const MetaSaveInput& input, HVGlobalData& g)
{
    const std::string& format = input.codecFormat;
    // Whether the art is replaced: the user changed the well (which shows the file's own art, or
    // in multi-edit the art all selected files share); in multi-edit only by a picture.
    const bool userChangedArt = input.artChanged && (!input.isMultiEdit || !input.image.isNull());
    if (format == "FLAC")
        return saveFlac(input, g, userChangedArt);
    const bool aiff = format == "AIF" || format == "AIFF";
    // MP3, M4A and AIFF whose art stays copy their own pictures as they are (every one of them),
    // never re-encoded from the well.
    const bool keepStreams = (format == "MP3" || format == "M4A" || aiff) && !userChangedArt;
    if (keepStreams && format != "M4A") {
        const int result = HVMetaEncoder().saveMetaInfoKeepingStreams(input.path, makeTagEditMetaDic(input.values));
        platform::log("encode_res=" + std::to_string(result));
        return result == 0;
    }
    if (keepStreams)
        return saveM4a(input, std::nullopt, true);
    if (!input.image.isNull())
        g.setArtWorkDone(true);
    // Which formats take a picture file: M4A, MP3 and AIFF (here their art changed).
    const bool wantsPicture = format == "M4A" || format == "MP3" || aiff;
    std::optional<std::string> picture;
    if (!input.image.isNull() && wantsPicture) {
        const std::string path = pictureTemporaryPath(input.path, format);
        if (!metaedit::saveImage(input.image, path)) {
            // Going on would drop the file's art: nothing is written.
            platform::log("Could not write the picture file '" + path + "'; '" + input.path + "' is left as it was.");
            metaedit::removeFileIfPresent(path);
            return false;
        }
        picture = path;
    }
    if (format == "M4A")
        return saveM4a(input, picture, false);

    const nlohmann::json dic = makeTagEditMetaDic(input.values);
    HVMetaEncoder encoder;
    HVFileRewrite::Scope rewriting;
    int result = 0;
    if (format == "MP3" || aiff)
        result = encoder.saveMetaInfoWithAlbumArt(input.path, dic, picture);
    else
        result = encoder.saveMetaInfo(input.path, dic);
    platform::log("encode_res=" + std::to_string(result));
    if (picture)
        metaedit::removeFileIfPresent(*picture);
    return result == 0;
}

} // namespace

std::array<bool, kMetaFieldCount> editedFields(const MetaValues& read, const MetaValues& values)
{
    std::array<bool, kMetaFieldCount> edited{};
    for (std::size_t i = 0; i < kMetaFieldCount; ++i)
        edited[i] = read[i] != values[i];
    return edited;
}

std::string dsdTemporaryPath(const std::string& path)
{
    return HVGlobalData::renameDuplicate(path + "_tmp_");
}

std::string pictureTemporaryPath(const std::string& path, const std::string& codecFormat)
{
    return HVGlobalData::renameDuplicate(codecFormat == "M4A" ? path + "_tmp_.m4a.png" : path + "_tmp_.png");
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
    const bool written = input.codecFormat == "DSF" || input.codecFormat == "DFF" ? saveDsd(input, g) : saveContainer(input, g);
    return written ? MetaSaveResult::Written : MetaSaveResult::Failed;
}
