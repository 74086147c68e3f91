#pragma once

#include "tagging/mp4_tool/ItemEdit.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

// Puts cover art and items into MPEG-4 audio files through the MPEG-4 tag tool.
class HVMetaMpegAudio {
public:
    HVMetaMpegAudio();

    int loadMetaInfo(const std::string& path, const nlohmann::json& metaInfo);
    int saveMetaInfo(const std::string& path, const nlohmann::json& metaInfo);
    // 0 when the tool wrote outPath; -1 when there is no image, the image cannot be read or the
    // tool completed no output (the caller then keeps its own file).
    int saveAlbumArt(const std::optional<std::string>& mediaPath, const std::optional<std::string>& imagePath,
        const std::string& outPath);
    // Applies `edit` to the items of `path`, a file of the caller's own (the copy a save writes),
    // in place through the tool, under the tool's lock: every other atom stays as it is, the
    // media data keeps its bytes (moved, with the chunk offsets, when the movie atom before it
    // outgrows its padding). True when the file was updated or there was nothing to change;
    // false leaves it to be discarded, with the reason (also on standard error) in `problem`. The
    // update makes the tool's check before every write: every chunk lies in the media data.
    bool editItemsInPlace(const std::string& path, const vorn::mp4_tool::ItemEdit& edit, std::string* problem = nullptr);
    // What of the media of `original` the file `written` does not hold (the tool's media map of
    // both, every chunk compared byte for byte), under the tool's lock: empty when it holds all.
    std::string mediaDiffers(const std::string& original, const std::string& written);
    // One tool run on an argument list (first element "halvoran"); must run under the tool's
    // lock. Returns the tool's status, -1 when the arguments do not fit the tool's limits.
    int runMetaMpeg(const std::vector<std::string>& arguments, const std::string& outPath);

    const std::string& mpeg4Version() const { return mpeg4Version_; }
    void setMpeg4Version(std::string version) { mpeg4Version_ = std::move(version); }

private:
    std::string mpeg4Version_;
};
