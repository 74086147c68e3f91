#pragma once

#include "libsacd/disc_handle.h"

#include <string>

namespace sacd {

// The CUE sheet of an edit master (UTF-8 with a byte-order mark) for the area, naming the audio
// file audio_name. The text itself, and the sheet written to path (replacing a file there only
// once the new one is complete): 0, or -1 when it cannot be written.
std::string cue_sheet_text(const disc_handle& handle, const std::string& audio_name, int area);
int cue_write(const disc_handle& handle, const std::string& audio_name, int area, const std::string& path);

} // namespace sacd
