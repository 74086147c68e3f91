#pragma once

#include "Converter/encoder/DsdiffTags.h"

#include <string>

namespace converter {

// The source's tags whose stored text the player reads otherwise (text that is not UTF-8, as
// ID3v1 and RIFF INFO values or a frame that calls Latin-1 bytes UTF-8; Latin-1-stored text read
// by the undeclared-text rule), with the text the player shows: an output copying the source's
// tags gets these in their place. Nothing when the file cannot be opened.
TagTexts repairedSourceTags(const std::string& path);

} // namespace converter
