#pragma once

#include "platform/foundation/UndeclaredText.h"

#include "tagging/editor/TagEditMetaDic.h"

#include <optional>
#include <string>
#include <string_view>

// What the tag editor reads from one file: the thirteen working values and the art.
struct MetaReadResult {
    // Negative when the file cannot be opened (-1), has no stream information (-2) or its
    // first packet cannot be read (the library's code); 0 otherwise.
    int result = -1;
    MetaValues values;                      // empty strings for what the file lacks
    std::string codecFormat;                // the path's extension, upper-cased
    std::optional<std::string> artBytes;    // encoded picture bytes found in the file
};

// Reads tags and art: DSF and DSDIFF through their ID3 tag when it holds text, everything
// else (and those without) through libavformat. Any thread.
MetaReadResult readMetaTags(const std::string& path);
// The same for a file of the given format (upper-case extension) whatever its name says.
MetaReadResult readMetaTags(const std::string& path, const std::string& codecFormat);

// The text a container tag value gives: the value's lines are read in order and the last
// non-empty one decides; a value stored as Latin-1 bytes (TagTextOrigin) or not UTF-8 at all is
// read as undeclared text (repairTagText, in tagPage when given). The result is trimmed.
std::string tagValueText(std::string_view value, bool storedAsLatin1,
                         std::optional<platform::text::CodePage> tagPage = std::nullopt);

// White space and line breaks removed at both ends.
std::string trimString(std::string_view text);

// The path's extension (after the last dot of its file name), upper-cased; empty when none.
std::string upperExtension(const std::string& path);
