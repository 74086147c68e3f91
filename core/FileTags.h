#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct AVDictionary;
struct AVFormatContext;

// The tag readers that the player's format set-up and the metadata reader share; each caller
// chooses its own keys.

// One piece of a container tag: the tag's name as stored, its text, and whether the piece was
// text that Latin-1 can hold (then repaired, see repairTagText).
struct ContainerTagPiece {
    std::string name;
    std::string text;
    bool latin1 = false;
};

// The dictionary that holds a file's tags: the container's; when the container holds no tag
// ("language", "encoder" and empty values do not count), the first audio stream's (Ogg Vorbis and
// Opus keep their comments there, Matroska files often on the track). The player, the metadata reader and the converter decide by it.
const AVDictionary* fileTagDictionary(const AVFormatContext* context);
// Whether fileTagDictionary is the first audio stream's, holding tags.
bool tagsOnAudioStream(const AVFormatContext* context);

// Texts by name, in order; names compare without ASCII case, as in an AVDictionary.
using TagList = std::vector<std::pair<std::string, std::string>>;

// Every text of an ID3v2 tag (its bytes from the header on) under the name libavformat gives it
// wherever it reads the tag (as in an MP3 or DSF file, or a WAV file's only tag): its own reader
// reads the bytes, in front of no audio. Empty texts are left out.
TagList id3TagTexts(const std::string& tagBytes);

// The texts of a WAV file's first ID3 chunk (id3TagTexts) that fileTagDictionary holds no text
// under, in order; none for other files. libavformat passes over that chunk when it finds INFO
// entries or a bext chunk, so the composer, disc, album artist and conductor, which INFO has no
// entry for, are read from it; where both hold a text, INFO's counts, as libavformat shows it.
TagList passedOverTags(const AVFormatContext* context, const std::string& path);

// The cover of a file's own tag, as the tag editor shows it: in the APE tag of a WavPack, APE, MPC
// or TTA file, the front cover, else the first; in an ASF (WMA) file's header, the first
// WM/Picture. nullopt for other files, a tag without one and a header that cannot be walked.
std::optional<std::string> fileTagCover(const AVFormatContext* context, const std::string& path);

// Visits the file's tags (fileTagDictionary, then passedOverTags; for a WavPack, APE, MPC or TTA
// file with an APE tag, the tag's text items in place of both; for an ASF file whose header can
// be walked, the first text of each of its attributes, under libavformat's names) in order. "language", empty
// values and names that are not UTF-8 are skipped; a value that is not UTF-8 is read as undeclared
// text (repairTagText); a value is cut at line breaks into pieces of at most 255 bytes. A Latin-1 piece is repaired; otherwise
// the text is the whole value.
void forEachContainerTag(const AVFormatContext* context, const std::string& path,
                         const std::function<void(const ContainerTagPiece&)>& visit);

// The file's tags (fileTagDictionary) whose whole value the tag text repair changes (a value
// that is not UTF-8, Latin-1-stored text read again), by name, in order: what a copy of the
// tags puts in place of the stored bytes.
std::vector<std::pair<std::string, std::string>> repairedTagValues(const AVFormatContext* context, const std::string& path);

// The ID3 tag of a DSF or DSDIFF file: the UTF-8 texts of its fields under lower-case keys
// ("title", "artist", "album", "composer", "conductor", "disc", "track", "genre", "publisher",
// "year", "comment", "copyright"), in that order, and its picture.
struct DsdTagTexts {
    std::vector<std::pair<std::string, std::string>> texts;
    std::vector<std::uint8_t> picture;
};
// nullopt when the file's tag cannot be read.
std::optional<DsdTagTexts> readDsdTagTexts(const std::string& path, const std::string& ext);
