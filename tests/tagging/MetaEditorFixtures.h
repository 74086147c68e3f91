#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vorn::test::metaedit {

using Tags = std::vector<std::pair<std::string, std::string>>;

// What a file holds as libavformat reads it: global tags, then those of the first audio stream
// that the container lacks (keys lower-cased), the audio packets' bytes and the attached
// pictures' bytes.
struct Probe {
    bool ok = false;
    std::map<std::string, std::string> tags;
    std::vector<std::string> audio;
    std::vector<std::string> pictures;
};
Probe probe(const std::string& path);

// The samples per channel a player decodes from the first audio stream, with the decoder
// delay and padding the container announces taken off; -1 when the file cannot be decoded.
long long decodedSamples(const std::string& path);

// Small files of a tenth of a second with the given tags and an optional picture (JPEG or PNG
// bytes). The format follows the extension: mp3, flac, m4a, wav (the picture in an ID3 chunk),
// aiff, ogg (Vorbis), opus, dsf, dff.
void writeTagged(const std::string& path, const Tags& tags, const std::string& picture = {});

// The comments ("KEY=value") of an Ogg Vorbis or Opus file's first stream, in stored order, read
// from the pages themselves.
std::vector<std::string> oggComments(const std::string& path);

// Puts a comment header of the vendor string and the entries (each "KEY=value" as given, repeats
// and all) into an Ogg Vorbis or Opus file of one stream in place of its own, on one page of its
// own or as many as it takes, the later pages renumbered.
void setOggComments(const std::string& path, const std::string& vendor, const std::vector<std::string>& entries);

// A METADATA_BLOCK_PICTURE comment entry as taggers write it: the base64 of a FLAC picture block's
// content (type, MIME type, description, 16 x 16 pixels of depth 24, the picture).
std::string pictureEntry(const std::string& picture, const std::string& mime = "image/png", uint32_t type = 3,
                         const std::string& description = "Front");

// A chained Ogg file: the Ogg files one after another, the streams of each given a serial number
// of their own.
void chainOggFiles(const std::string& path, const std::vector<std::string>& parts);

// The frames of the ID3v2 tags (versions 2.2 to 2.4, not unsynchronised) from `offset` of a file
// on, one tag right after another: each as its id and its bytes, header included.
std::vector<std::pair<std::string, std::string>> id3RawFrames(const std::string& path, std::size_t offset = 0);

// The frames (id, content) of the ID3v2.3 or v2.4 tag at the start of a file, in stored order.
std::vector<std::pair<std::string, std::string>> id3Frames(const std::string& path);

// Whether this process waits for the rewrite lock of the file that the descriptor `holder` holds
// (the waiter has the file open for writing meanwhile).
bool someoneWaitsForTheLockOf(const std::string& path, int holder);

// Names of the files in a folder, sorted.
std::vector<std::string> folderNames(const std::string& folder);

} // namespace vorn::test::metaedit
