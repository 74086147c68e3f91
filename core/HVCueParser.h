#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Reads a CUE sheet into the album's title, performer and file name and one CueTrackEntry per
// track. Values are found by plain substring search, as sheets are written in practice: TRACK
// lines are recognised when indented (" TRACK "), a keyword's value is the first quoted text
// after it.
class HVCueParser {
public:
    // The tracks in sheet order (a JSON array of CueTrackEntry), or nullopt when the sheet
    // cannot be read; also sets the album properties.
    std::optional<nlohmann::json> doParse(const std::string& path);
    // Reads only the album title and performer into cdAlbum and cdAlbumArtist.
    void doPaseAlbumTitle(const std::string& path);

    // The text inside the first pair of double quotes after the first occurrence of the word.
    static std::optional<std::string> getContent(std::string_view text, std::string_view word);
    // Start of the first " INDEX 01 " (mm:ss:ff, 75 frames a second) in seconds; 0 when absent.
    static float getIndex(std::string_view text);
    // For each "FILE " in the text, the quoted name after it ("" when none is quoted).
    static std::vector<std::string> getFileList(std::string_view text);

    const std::optional<std::string>& cdTitle() const { return cdTitle_; }
    const std::optional<std::string>& cdAlbum() const { return cdAlbum_; }
    const std::optional<std::string>& cdArtist() const { return cdArtist_; }
    const std::optional<std::string>& cdAlbumArtist() const { return cdAlbumArtist_; }
    const std::optional<std::string>& cdFilename() const { return cdFilename_; }
    long cdTracks() const { return cdTracks_; }

private:
    std::optional<std::string> cdTitle_, cdAlbum_, cdArtist_, cdAlbumArtist_, cdFilename_;
    long cdTracks_ = 0;
};
