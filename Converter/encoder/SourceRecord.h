#pragma once

#include "Converter/encoder/MediaCheck.h"
#include "Converter/encoder/TagTexts.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {
class HeldSource;
}

namespace converter {

// One conversion job's source. Opened as it is named when the record is made (its own links
// followed, without waiting, a regular file only) and held under that name while the record
// lives, so that every reader in the process given the name, the driver's runs among them,
// reads the file opened here, whatever is put at the name meanwhile. What the job takes from the
// source is read once, through that descriptor, when the record is made.
class SourceRecord {
public:
    // Implicit, so that a builder given a name reads it once for its one job. `folderFd`: the
    // source's folder, held already by the caller (the batch's folder beside its sources): the
    // source is opened in it, not in whatever has the folder's name now.
    SourceRecord(const std::string& path, int folderFd = -1);
    ~SourceRecord();
    SourceRecord(const SourceRecord&) = delete;
    SourceRecord& operator=(const SourceRecord&) = delete;

    const std::string& path() const { return path_; }
    // Whether the source was opened and is held.
    bool isHeld() const;
    // 0 once read; -1 when it could not be opened (every fact empty); -2 when libavformat finds
    // no stream information in it (only the carried texts and the cover are read then).
    int status() const { return status_; }

    struct Names {
        std::string title, artist, album;
    };
    // The title, artist and album an output's name is made of: the container's, what it leaves
    // empty from the first audio stream, then a DSDIFF file's ID3 tag over both; each the last
    // non-empty line of its value, repaired as the tag editor repairs it.
    const Names& names() const { return names_; }
    // The texts an output carries in place of, or beside, what it would copy from the source:
    // those the player reads otherwise than stored (repairedTagValues), a WAV file's ID3 texts
    // that libavformat passes over for its INFO entries (passedOverTags), then a DSDIFF file's
    // ID3 tag.
    const TagTexts& carried() const { return carried_; }
    // The cover an output takes: a DSDIFF file's ID3 picture, which libavformat does not read
    // (as a front cover, its stream -1), else the one among libavformat's streams (fileCover).
    const Cover& cover() const { return cover_; }
    // Whether the tags are on the first audio stream, the container holding none (Ogg).
    bool tagsOnAudioStream() const { return tagsOnAudioStream_; }
    // The lyrics arguments of an MPEG-4 output (mpeg4LyricsArguments).
    const std::vector<std::string>& mpeg4Lyrics() const { return mpeg4Lyrics_; }

private:
    std::string path_;
    std::unique_ptr<platform::HeldSource> held_;
    int status_ = -1;
    Names names_;
    TagTexts carried_;
    Cover cover_;
    bool tagsOnAudioStream_ = false;
    std::vector<std::string> mpeg4Lyrics_;
};

} // namespace converter
