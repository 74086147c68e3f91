#pragma once

#include "tagging/editor/TagEditMetaDic.h"

#include <array>
#include <string>

// The ID3v1, APE and appended ID3v2 tags that may end an MP3 file, behind its audio.
namespace metaedit {

// Gives the rewritten MP3 `output` (which ends with its audio) the tags that end `source`, in
// their order, each with the fields the user edited updated where it holds them and every other
// byte as it was (an APE tag whose items cannot be taken apart stays as it is, logged; an appended
// ID3v2 tag stays as it is). The
// output's end is read back and must be those tags. True when the output was completed (also
// when the source ends with no such tag); false, logged, when it could not be (the output is
// then to be discarded).
bool keepMp3TailTags(const std::string& source, const std::string& output, const std::array<bool, kMetaFieldCount>& edited,
                     const MetaValues& values);

} // namespace metaedit
