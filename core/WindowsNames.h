#pragma once

#include <optional>
#include <string>
#include <string_view>

// Names of files as sheets and lists written on Windows give them ("CD1\image.flac",
// ".\Album\01.wav", "C:\Music\image.flac"), read as this system's names: the one reading of the
// CUE lookup and the playlist readers. A name here may hold a backslash, so callers take a name
// as written first and this reading only where the name as written names nothing.
namespace windowsname {

struct Reading {
    // The name with slashes for its backslashes, its "." and ".." steps resolved as Windows
    // resolves them (by the text: "Album\..\x.wav" is "x.wav").
    std::string path;
    // It starts at a drive ("C:\..."), a share ("\\server\...") or the root ("\Music\...").
    bool fromRoot = false;
};
// The reading of a name with backslashes; nullopt for a name without any.
std::optional<Reading> reading(std::string_view name);

} // namespace windowsname
