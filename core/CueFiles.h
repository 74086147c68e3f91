#pragma once

#include <optional>
#include <string>

// Where the audio file a CUE sheet names lies: the one lookup of the player and the splitter.
// Names are taken relative to the sheet's folder and stay inside it.
namespace cuefile {

// The name relative to the folder, its "." and ".." steps resolved ("" for the folder itself);
// nullopt when it leads outside the folder: an absolute name elsewhere, or one that climbs
// above it ("../x.wav", "sub/../../x.wav").
std::optional<std::string> nameInFolder(const std::string& folder, const std::string& name);

// The file the folder holds under a name that stays inside it (nullopt for any other), spelt as
// on disk: the name itself; else a name that differs only in the case of its ASCII letters (the
// sheet was written on a system that ignores case); else the name's base with each extension of
// HVGlobalData::cueFileTypeList in turn, found the same way (the image was converted after the
// sheet was written). Relative to the folder; nullopt when there is no such file.
std::optional<std::string> findInFolder(const std::string& folder, const std::string& name);

// The name the player looks up for a sheet's name: nameInFolder, or for a name that leads
// outside the folder its last component inside it.
std::string playerName(const std::string& folder, const std::string& name);
// findInFolder of the player's name.
std::optional<std::string> findForPlayer(const std::string& folder, const std::string& name);

} // namespace cuefile
