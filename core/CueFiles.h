#pragma once

#include "platform/foundation/FolderNames.h"

#include <optional>
#include <string>
#include <unordered_map>

// Where the audio file a CUE sheet names lies: the one lookup of the player and the splitter.
// Names are taken relative to the sheet's folder and stay inside it, also through symbolic links:
// a link to a file or folder of the sheet's folder is followed, one that leads out of it is not.
namespace cuefile {

// The files of one sheet's folder as the lookup sees them. Each folder is listed at most once
// (for the names that differ from the disk's only in case or normal form), so a sheet of many missing names
// costs one listing per folder. Not for use on several threads at once.
class Lookup {
public:
    explicit Lookup(const std::string& folder);

    // What a sheet's name leads to.
    enum class Where {
        Found,
        Missing,
        Outside,   // out of the folder, by its name or through a link
    };
    struct Result {
        Where where = Where::Missing;
        // Found: the file relative to the folder, spelt as on disk; Missing: the name as written
        // relative to the folder, its "." and ".." steps resolved.
        std::string name;
    };
    // What a name that leads out of the folder by its own steps is taken for.
    enum class OutsideName {
        Refused,         // Where::Outside
        LastComponent,   // its last component, looked up inside the folder
    };

    // The file the folder holds under the sheet's name: the name itself; else one that differs
    // only in the case of its ASCII letters (the sheet was written on a system that ignores case)
    // or in its Unicode normal form (composed accents in the sheet, decomposed on the disk);
    // else the name's base with each extension of HVGlobalData::cueFileTypeList in turn, found the
    // same way (the image was converted after the sheet was written). A name with backslashes is
    // then read with them as separators, and a Windows path from a drive, a share or the root
    // ("C:\Music\image.flac") as its last component, since the file can only be beside the sheet.
    Result find(const std::string& name, OutsideName outside = OutsideName::Refused);

private:
    Result search(const std::string& relative);
    Result spelled(const std::string& relative);
    // The entry of a folder (relative, as spelt on disk) named `component`, or one that differs
    // from it only in ASCII case or normal form (the first in name order); empty when there is none.
    std::string entryNamed(const std::string& folder, const std::string& component);
    // What the path, relative to the folder, leads to once every link is followed.
    enum class Place { Nothing, File, Folder, Outside };
    Place placeOf(const std::string& relative);

    std::string folder_;
    std::string root_;   // the folder's real path; empty when it has none
    platform::fs::FolderNames names_{platform::fs::NameCase::Ignored};
    // What each path looked at (relative, as spelt on disk) leads to.
    std::unordered_map<std::string, Place> places_;
};

// The name the player shows for a sheet's name it cannot find: the name relative to the folder,
// or for a name that leads outside the folder its last component.
std::string playerName(const std::string& folder, const std::string& name);
// The player's lookup: a name that leads out of the folder by its own steps is looked up as its
// last component inside it.
std::optional<std::string> findForPlayer(const std::string& folder, const std::string& name);

} // namespace cuefile
