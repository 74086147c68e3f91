#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

// Puts cover art into MPEG-4 audio files through one run of the MPEG-4 tag tool.
class HVMetaMpegAudio {
public:
    HVMetaMpegAudio();

    int loadMetaInfo(const std::string& path, const nlohmann::json& metaInfo);
    int saveMetaInfo(const std::string& path, const nlohmann::json& metaInfo);
    // 0 when the tool wrote outPath; -1 when there is no image, the image cannot be read or the
    // tool completed no output (the caller then keeps its own file).
    int saveAlbumArt(const std::optional<std::string>& mediaPath, const std::optional<std::string>& imagePath,
        const std::string& outPath);
    // Adds `image` (JPEG or PNG bytes) to the cover item of `path`, a file of the caller's own
    // (the temporary of a save), in place through the tool, under the tool's lock; the item
    // list the file has takes it (an empty cover item, where the caller wants the cover, is
    // filled). True when the file was updated; false leaves it to be discarded, with the reason
    // (also on standard error) in `problem`. The update makes the tool's check before every
    // write: every chunk lies in the media data.
    bool addAlbumArtInPlace(const std::string& path, const std::string& image, std::string* problem = nullptr);
    // One tool run on an argument list (first element "halvoran"); must run under the tool's
    // lock. Returns the tool's status, -1 when the arguments do not fit the tool's limits.
    int runMetaMpeg(const std::vector<std::string>& arguments, const std::string& outPath);

    const std::string& mpeg4Version() const { return mpeg4Version_; }
    void setMpeg4Version(std::string version) { mpeg4Version_ = std::move(version); }

private:
    std::string mpeg4Version_;
};
