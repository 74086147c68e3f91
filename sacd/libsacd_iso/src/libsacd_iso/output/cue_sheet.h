#pragma once

#include "libsacd/disc_handle.h"
#include "output/frame_list.h"

#include <string>
#include <vector>

namespace sacd {

// The CUE sheet of an edit master (UTF-8 with a byte-order mark) for the area, naming the audio
// file audio_name. The text itself, and the sheet written into the file reserved at path (a new
// file, or the empty one of this user made there; never through a link: openEmptyFileForWriting):
// 0, or -1 with errno when it cannot be written. written: the area's track accounts (scan_area),
// so each track is placed where its frames are in the audio file and a track none of whose
// frames could be read is named in a remark; none: the times of the table of contents.
std::string cue_sheet_text(const disc_handle& handle, const std::string& audio_name, int area,
                           const std::vector<track_account>* written = nullptr);
int cue_write(const disc_handle& handle, const std::string& audio_name, int area, const std::string& path,
              const std::vector<track_account>* written = nullptr);

} // namespace sacd
