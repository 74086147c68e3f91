#pragma once

#include "libsacd/disc_handle.h"

#include <string>

namespace sacd {

// The CUE sheet of an edit master (UTF-8 with a byte-order mark) for the area, naming the audio
// file audio_name. The text itself, and the sheet written into the file reserved at path (a new
// file, or the empty one of this user made there; never through a link: openEmptyFileForWriting):
// 0, or -1 with errno when it cannot be written.
std::string cue_sheet_text(const disc_handle& handle, const std::string& audio_name, int area);
int cue_write(const disc_handle& handle, const std::string& audio_name, int area, const std::string& path);

} // namespace sacd
