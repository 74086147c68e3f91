#pragma once

#include "Converter/encoder/TagTexts.h"

#include <cstdint>
#include <string>
#include <vector>

namespace converter {

// A DSDIFF file keeps its ID3 tag after the FRM8 container or as an "ID3 " chunk inside it (of
// the container or of PROP), where libavformat does not read it; the player and the tag editor
// take that tag (the one after the container first) as the file's own. These are all its texts
// (album artist, user texts, lyrics too) under the keys libavformat gives the same frames where
// it reads them, as in a DSF file; nothing for a file of another extension.
TagTexts dsdiffTagTexts(const std::string& path);

// That tag's picture; empty when there is none or the file is not a DSDIFF file.
std::vector<std::uint8_t> dsdiffTagPicture(const std::string& path);

} // namespace converter
