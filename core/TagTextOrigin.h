#pragma once

#include "platform/foundation/UndeclaredText.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>

// Where the tag texts of one file came from, as far as the tag text repair needs it.
//
// libavformat hands every ID3 text over as UTF-8 and drops the frame's encoding byte, so the
// file's ID3 tags are read again: only a text stored as Latin-1 bytes (ID3v2 encoding 0, or an
// ID3v1 tag) can be EUC-KR read as Latin-1; a frame that declares UTF-8 or UTF-16 never is.
class TagTextOrigin {
public:
    // The tags libavformat reads with that demuxer: an MP3's tags at its start and its ID3v1
    // tag, the "ID3 " chunk of WAV and AIFF files, the tag a DSF header points to, and a DSDIFF
    // file's "ID3 " chunk and the tag after its container.
    TagTextOrigin(std::string path, std::string_view demuxerName);

    // Whether the value (a whole tag value as libavformat gives it) holds letters beyond ASCII
    // that were stored as Latin-1 bytes. The file is read on the first call that needs it.
    bool storedAsLatin1(std::string_view value) const;
    // The repaired form (repairTagText) of a piece of that value, in the code page of the file's
    // Latin-1 texts.
    std::string repair(std::string_view piece, std::string_view value) const;
    // The code page of the file's Latin-1 texts read together; nullopt when not told.
    std::optional<platform::text::CodePage> latin1Page() const { return texts().page; }

private:
    struct Texts {
        std::set<std::string> latin1, unicode; // UTF-8 forms of the texts of each kind
        // The code page the Latin-1 texts read in together (an artist's name alone may not tell
        // one Latin page from another, the title beside it does); nullopt when not told.
        std::optional<platform::text::CodePage> page;
    };
    const Texts& texts() const;
    std::string path_;
    std::string demuxer_;
    mutable std::optional<Texts> texts_;
};
