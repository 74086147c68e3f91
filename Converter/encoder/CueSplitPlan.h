#pragma once

#include "Converter/encoder/HVAVEncoder.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace converter {

// One track of a CUE split: its number (1-based, in sheet order), title and cut (no output
// path yet).
struct PlannedTrack {
    int64_t number = 0;
    std::string title;
    HVAVEncoder::SplitCut cut;
    // The FILE name as the sheet writes it when it leads outside the sheet's folder (by its
    // steps or through a link): the track is refused and its cut has no source.
    std::optional<std::string> outsideFile;
};

// The cuts of a sheet's CueTrackEntry list. A track runs from its INDEX 01 to the next track's
// INDEX 01 in the same file, else to the end of its file; audio that a later file holds before
// its first track's INDEX 01 (that track's pregap) goes with the track before. Sources are
// "folder/name" with the name found as the player finds it (cuefile::Lookup: other case, other
// extension, Windows separators), or as written when the folder has no such file; a name that
// leads out of the folder, by its steps or through a link, is refused. The folder is listed at
// most once for the whole sheet. A cut's artist is its track's own performer (CueTrackEntry::performer),
// `artist` for a track without one.
std::vector<PlannedTrack> planCueSplit(const nlohmann::json& tracks, const std::string& folder,
                                       const std::string& artist, const std::string& album);

} // namespace converter
