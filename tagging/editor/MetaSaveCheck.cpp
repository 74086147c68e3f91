/*
 * Verifies a save by reading the written file back with the editor's reader. It compares each
 * field's text, and the first picture's pixel size, with what the save meant to store. Every
 * difference is logged, only the first goes into problem, and any difference makes the check fail.
 */
#include "tagging/editor/MetaSaveCheck.h"

#include "platform/foundation/Log.h"
#include "tagging/editor/HVMetaImage.h"
#include "tagging/editor/HVMetaTagReader.h"

namespace {

// No bytes give an invalid size, which sizeText shows as "none".
QSize pictureSize(const std::optional<std::string>& bytes)
{
    return bytes ? metaedit::imageFromBytes(*bytes).size() : QSize();
}

std::string sizeText(const QSize& size)
{
    return size.isValid() ? std::to_string(size.width()) + "x" + std::to_string(size.height()) : "none";
}

} // namespace

bool holdsWhatWasSaved(const MetaSaveInput& input, const std::string& written, SavedArt art,
                       const std::optional<std::string>& artBefore, std::string& problem)
{
    const MetaReadResult read = readMetaTags(written, input.codecFormat);
    if (read.result < 0) {
        problem = "the saved file cannot be read back";
        platform::log("The saved tags of '" + input.path + "' cannot be read back.");
        return false;
    }
    bool same = true;
    // Writes problem only for the first difference; later ones just keep same false.
    const auto differs = [&](const std::string& what) {
        if (same)
            problem = "the saved file holds " + what;
        same = false;
    };
    for (std::size_t i = 0; i < kMetaFieldCount; ++i) {
        // The saved value in text form, compared with the reader's text.
        const std::string wanted = tagValueText(input.values[i], false);
        // A field the save left alone that read empty may read now: a value the file held where
        // the reader did not look (an ID3v2.2 frame, now in its 2.3 form).
        const bool nowSeen = wanted.empty() && !input.edited[i] && !input.cleared[i];
        if (read.values[i] != wanted && !nowSeen) {
            const std::string what = std::string(kMetaFields[i].dicKey) + "='" + read.values[i] + "' where '" + wanted + "' was saved";
            platform::log("The saved file of '" + input.path + "' holds " + what + ".");
            differs(what);
        }
    }
    QSize wantedArt;
    if (art == SavedArt::NewImage) {
        // The wanted size is that of the bytes this format's save stores: jpegBytes for DSF and
        // DFF, artJpegBytes for the rest. Any rescaling done by those encoders therefore counts as
        // wanted.
        const auto stored = input.codecFormat == "DSF" || input.codecFormat == "DFF" ? metaedit::jpegBytes(input.image)
                                                                                    : metaedit::artJpegBytes(input.image);
        wantedArt = pictureSize(stored);
    } else if (art == SavedArt::AsBefore) {
        wantedArt = pictureSize(artBefore);
    }
    // With SavedArt::None, wantedArt stays invalid, so any picture read back differs.
    const QSize heldArt = pictureSize(read.artBytes);
    if (heldArt != wantedArt) {
        const std::string what = "a picture of " + sizeText(heldArt) + " where " + sizeText(wantedArt) + " was saved";
        platform::log("The saved file of '" + input.path + "' holds " + what + ".");
        differs(what);
    }
    return same;
}
